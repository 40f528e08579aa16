#include "game/GameUtils.h"

#include <nlohmann/json.hpp>

#include "engine/Debug.h"
#include "engine/Device.h"
#include "engine/Time.h"
#include "game/GameConst.h"
#include "game/GameScene.h"
#include "game/GameScriptEnv.h"
#include "lite/Exception.h"
#include "lite/Log.h"
#include "net/WebUtils.h"

namespace Zelk::Tarvo::Utils {

using Game::GameConst;
using Vantor::Sys::Log;

void GameUtils::FinalError(const std::string& msg) {
    Log::Error("Final Error : " + msg);
    auto data = Game::GameScene::Load(Game::GameScene::ERROR);
    data->SetData("msg", msg);
    ReportError(msg);
}

std::string GameUtils::MakeStackTrace() {
    std::string script;
    if (auto env = GameConst::Script; env && env->Scv() && env->Scv()->Domain) {
        try {
            script = "[Scv]\n" + env->Scv()->Domain->CurrentStackTrace().value_or("") + "\n";
        } catch (const std::exception& e) {
            Engine::Debug::LogError(std::string("Make script stack trace error : ") + e.what());
            script.clear();
        }
    }
    return script + "[System]\n" + Vantor::Sys::CurrentStackTrace(0);
}

std::optional<std::string> GameUtils::BuildReport(const std::optional<std::string>& msg,
                                                  const std::optional<std::string>& trace,
                                                  const std::optional<std::string>& text) {
    auto init = GameConst::Init;
    if (!init || init->LogURL.empty()) return std::nullopt;
    std::string message = msg.value_or("<null>");
    if (message.find(init->LogURL) != std::string::npos || message.find("ReportError") != std::string::npos)
        return std::nullopt;
    std::string detail = text.value_or("");
    if (detail.find("ReportError") != std::string::npos) return std::nullopt;
    std::string stack = trace && !trace->empty() ? *trace : MakeStackTrace();

    const auto& dev = Engine::SystemInfo::Current();
    const auto& app = Engine::AppInfo::Current();
    auto ver = GameConst::Ver;
    nlohmann::ordered_json j;
    j["ucid"] = GameConst::UCID.value_or("");
    j["runs"] = GameConst::Runs;
    j["time"] = Engine::Time::timeSinceStart();
    j["message"] = message;
    j["detail"] = detail;
    j["trace"] = stack;
    j["gameId"] = ver ? ver->GameID : "";
    j["gameVer"] = ver ? ver->Version : "";
    j["buildVer"] = ver ? ver->BuildVersion : 0;
    j["lang"] = Engine::ToString(app.systemLanguage);
    j["device"] = std::string(Engine::ToString(dev.deviceType)) + "," + dev.deviceModel + "," + dev.deviceName;
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void GameUtils::ReportError(const std::optional<std::string>& msg, const std::optional<std::string>& trace,
                            const std::optional<std::string>& text) {
    auto report = BuildReport(msg, trace, text);
    if (!report) return;
    auto form = std::make_shared<Vantor::Kandu::Net::WWWForm>();
    form->AddField("data", *report);
    Vantor::Kandu::Utils::WebUtils::Request(GameConst::Init->LogURL + "client_error", form);
}

}  // namespace Zelk::Tarvo::Utils

void ErrorScene::Start() {
    auto data = Zelk::Tarvo::Game::GameScene::Data();
    auto go = Engine::GameObject::Find("txtMsg");
    auto label = go ? go->GetComponent<UIText>() : nullptr;
    if (!label) {
        Vantor::Sys::Log::Error("Error scene has no txtMsg text");
        return;
    }
    label->text = data ? data->GetString("msg") : std::string();
}
