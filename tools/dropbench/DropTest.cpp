/*
 * Boots the drop-table bench in a coroutine and supplies the functions its script calls back into.
 * Start installs the resource manager, then Boot replaces the shared script domain, reads the
 * assembly and its symbols one after the other across frames, loads them and calls the script's
 * Init. The Bind functions at the end reach the bench through the statics DropTest::appdomain and
 * DropUIManager::instacne, so what they do depends on both being set.
 */
#include "DropTest.h"

#include <mono/metadata/object.h>

#include "ToolsBindingsGen.h"
#include "engine/Application.h"
#include "engine/Debug.h"
#include "game/GameConst.h"
#include "net/WebRequest.h"
#include "res/DevelopAssetSource.h"
#include "res/ResManager.h"
#include "script/ScriptRuntime.h"
#include "tools/dropbench/DropGameDate.h"
#include "tools/dropbench/DropUIManager.h"

using Tarvo::Tools::DropTable::BenchDomain;
using Tarvo::Tools::DropTable::DropUIManager;
namespace Net = Vantor::Kandu::Net;

namespace {

std::string PackagedURL(const std::string& file) {
    std::string path = Engine::Application::packagedFolder() + file;
    if (path.find("://") != std::string::npos) return path;
    return "file://" + path;
}

// The routine's read of one packaged file through the web loader; the error, when the
// loader reports one, goes to the engine console.
struct Fetch {
    std::shared_ptr<Net::WebRequest> req;
    std::vector<uint8_t> bytes;
};

}  // namespace

DropTest::Settings& DropTest::settings() {
    static Settings s;
    return s;
}

void DropTest::Start() {
    namespace Res = Vantor::Kandu::Res;
    Zelk::Tarvo::Game::GameConst::Res =
        std::make_shared<Res::ResManager>(std::make_shared<Res::Source::DevelopAssetSource>(settings().assetFolders));
    StartCoroutine(Boot());
}

Engine::Routine DropTest::Boot() {
    // Static, so a second bench in the same process does not register the bindings again.
    static bool registered = false;
    Vantor::Kandu::IL::ScriptRuntime::Get();
    if (!registered) {
        Vantor::Kandu::IL::Bind::RegisterToolsBindings();
        registered = true;
    }
    // A new bench forgets the last one's buttons: their script functions lived in the
    // last domain.
    if (DropUIManager::instacne) DropUIManager::instacne->ClearAllButtons();
    appdomain.reset();
    appdomain = BenchDomain::Create();

    Fetch files[2];
    const std::string names[2] = {settings().assemblyFile, settings().symbolsFile};
    for (int i = 0; i < 2; ++i) {
        files[i].req = Net::WebRequest::Get(PackagedURL(names[i]));
        files[i].req->SendWebRequest();
        // Polls once a frame and yields, so the engine keeps running during the read. A failed
        // read is logged and the routine goes on with the bytes it got.
        while (!files[i].req->isDone()) {
            Net::WebRequest::PollFrame();
            co_await Engine::NextFrame();
        }
        if (files[i].req->result() != Net::WebRequestResult::Success) Engine::Debug::LogError(files[i].req->error());
        files[i].bytes = files[i].req->TakeData();
        files[i].req->Dispose();
    }
    auto stream = [](const std::vector<uint8_t>& b) {
        return std::make_unique<std::istringstream>(std::string(b.begin(), b.end()));
    };
    // The streams copy the bytes, which must happen before LoadAssembly moves both vectors away.
    fs = stream(files[0].bytes);
    p = stream(files[1].bytes);

    std::string error;
    if (!appdomain->LoadAssembly(std::move(files[0].bytes), std::move(files[1].bytes), &error))
        Engine::Debug::LogError(kLoadFailed);

    // Script actions handed to the bench's GUI buttons become GUI callbacks.
    std::weak_ptr<BenchDomain> weak = appdomain;
    // The domain stores this function itself, so capturing a shared pointer would keep the domain
    // alive for good.
    appdomain->RegisterDelegateConvertor<Engine::GuiAction>([weak](MonoObject* del) -> Engine::GuiAction {
        auto d = weak.lock();
        return d ? Engine::GuiAction(d->WrapAction(del)) : Engine::GuiAction();
    });
    // Also reached after a failed load; CallStatic then finds no such type and returns silently.
    appdomain->CallStatic(kEntryType, "Init");
    booted_ = true;
}

// Frees the streams only; the static domain stays until the next Boot replaces it.
void DropTest::OnDestroy() {
    fs.reset();
    p.reset();
}

// ---- What the bench's script reaches.
namespace Vantor::Kandu::IL::Bind {

using Tarvo::Tools::DropTable::DropGameDate;

int32_t DropGameDate_get_level() { return DropGameDate::level; }
std::optional<std::string> DropGameDate_get_NPC() { return DropGameDate::NPC; }
std::optional<std::string> DropGameDate_get_Castle() { return DropGameDate::Castle; }

// Throws without a UI or a domain, as only a domain can convert the delegate. ClearButtons and
// ButtonCount take a missing UI as having no buttons.
void DropUIManager_AddButton(std::optional<std::string> list, std::optional<std::string> text, MonoObject* onClick) {
    auto* ui = DropUIManager::instacne;
    if (!ui) throw Vantor::Sys::InvalidOperationException("The drop bench has no UI");
    if (!DropTest::appdomain) throw Vantor::Sys::InvalidOperationException("The drop bench has no script domain");
    ui->AddButton(list.value_or(""), text.value_or(""), DropTest::appdomain->ConvertDelegate<Engine::GuiAction>(onClick));
}

void DropUIManager_ClearButtons(std::optional<std::string> list) {
    if (auto* ui = DropUIManager::instacne) ui->ClearButtons(list.value_or(""));
}

int32_t DropUIManager_ButtonCount(std::optional<std::string> list) {
    auto* ui = DropUIManager::instacne;
    return ui ? static_cast<int32_t>(ui->Buttons(list.value_or("")).size()) : 0;
}

int32_t DropUIManager_get_OreLevel() { return DropUIManager::instacne ? DropUIManager::instacne->OreLevel : 0; }

}  // namespace Vantor::Kandu::IL::Bind
