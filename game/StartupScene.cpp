// Start-up, in order:
//   frame 1      note the start time
//   frame 2..    wait for the platform's core asset packs (30 s at most)
//   step 1       version record, engine core, log sink, screen, system store, identity,
//                run count, tween library, input manager, UI scale, layers, loading screen
//   step 2       the init request: endpoints of this run and the server time
//   step 3       the two init packages, downloaded (or cached) and unscrambled
//   step 4       mount the UI bundle, load the initial script assembly, call its Main
// Every branch that cannot go on ends in the fatal-error path with a message naming
// the cause, so the player sees the error scene and the report reaches the server.
#include "game/StartupScene.h"

#include <filesystem>
#include <fstream>
#include <random>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/GameTime.h"
#include "core/LogAppenders.h"
#include "core/VantorEngine.h"
#include "engine/AssetBundle.h"
#include "engine/Debug.h"
#include "engine/Device.h"
#include "engine/Resources.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "game/GameConfig.h"
#include "game/GameConst.h"
#include "game/GameScriptEnv.h"
#include "game/GameUtils.h"
#include "game/SysMsg.h"
#include "input/InputEventManager.h"
#include "lite/DataUtils.h"
#include "lite/Exception.h"
#include "lite/IOUtils.h"
#include "lite/JsonText.h"
#include "lite/LangUtils.h"
#include "lite/Log.h"
#include "lite/PropsSaveData.h"
#include "lite/SystemClock.h"
#include "lite/TextFilesSource.h"
#include "lite/TimeUtils.h"
#include "lite/ZipReader.h"
#include "lite/ZipUtils.h"
#include "loading/DownloadResTask.h"
#include "loading/LoadingTasks.h"
#include "net/GameServer.h"
#include "net/ClientUtils.h"
#include "platform/PirelUI.h"
#include "platform/Tween.h"
#include "res/AssetBundleSource.h"
#include "res/DevelopAssetSource.h"
#include "res/ResManager.h"

using namespace Zelk::Tarvo;
using Game::GameConst;
using Utils::GameUtils;
using Vantor::Sys::Log;

namespace {

// Gives the shortest text that reads back as the same float: 1920 / 1080 prints as 1.7777778.
std::string FloatText(float v) { return fmt::format("{}", v); }

std::string RectText(const Engine::Rect& r) {
    return fmt::format("(x:{:.2f}, y:{:.2f}, width:{:.2f}, height:{:.2f})", r.x, r.y, r.width, r.height);
}


}  // namespace

// Makes a random version 4 GUID as 32 lower-case hex digits without dashes, the form that
// IsValidUCID accepts and UCKeyOf parses.
std::string StartupScene::NewUCID() {
    std::random_device rd;
    std::array<uint8_t, 16> b{};
    for (auto& x : b) x = static_cast<uint8_t>(rd());
    // The two masks overwrite six random bits with fixed ones. A byte 6 of 0xA7 becomes 0x47, and
    // a byte 8 of 0xF3 becomes 0xB3.
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // variant
    std::string hex = vantor::utils::LangUtils::ToHexStr(b);
    for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return hex;
}

// Takes 32 hex digits in either case and refuses dashes. The version and variant bits are not
// looked at, so an id from another generator passes too.
bool StartupScene::IsValidUCID(const std::string& ucid) {
    if (ucid.size() != 32) return false;
    for (char c : ucid)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Needs a text that IsValidUCID accepted, since std::stoi throws on a pair that is not hex. As an
// example, "00112233445566778899aabbccddeeff" gives the key bytes 33 22 11 00 55 44 77 66 88 99 aa
// bb cc dd ee ff.
std::array<uint8_t, 16> StartupScene::UCKeyOf(const std::string& ucid) {
    std::array<uint8_t, 16> text{};
    for (size_t i = 0; i < 16; ++i) text[i] = static_cast<uint8_t>(std::stoi(ucid.substr(i * 2, 2), nullptr, 16));
    // The platform's GUID layout: the first three groups little-endian, the rest as written.
    static constexpr int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    std::array<uint8_t, 16> key{};
    for (size_t i = 0; i < 16; ++i) key[i] = text[static_cast<size_t>(order[i])];
    return key;
}

// The loader looks at GameConst::Res at the time of each call. Until a resource manager is set,
// packages come from the built-in resources; afterwards the manager is asked first and the
// built-in ones are the fallback. A path found in neither gives nullopt.
void StartupScene::InstallUIPackageLoader() {
    Pirel::UIPackage::SetLoader([](const std::string& path) -> std::optional<std::string> {
        if (auto res = GameConst::Res)
            if (auto text = res->LoadText(path)) return text;
        if (auto asset = Engine::Resources::LoadText(path)) return asset->text();
        return std::nullopt;
    });
}

void StartupScene::Start() {
    startupTime_ = Engine::Time::timeSinceStart();
}

// Drives start-up just as far as step 1. Init lets one frame pass, Start polls once a frame, and
// End does nothing; the later steps run from the callbacks of the init request and the downloads.
void StartupScene::Update() {
    switch (state_) {
        case StartupState::Init:
            state_ = StartupState::Start;
            break;
        case StartupState::Start:
            if (IsInited()) {
                // The state moves on before the step runs, so a step that fails or throws is not
                // started again on the next frame.
                state_ = StartupState::End;
                step1_initSystem();
            } else if (Engine::Time::timeSinceStart() - startupTime_ > 30.0) {
                state_ = StartupState::End;
                GameUtils::FinalError("Load asset packs timeout");
            }
            break;
        case StartupState::End:
            break;
    }
}

// An app that lists no core asset packs has nothing to wait for and counts as ready at once.
bool StartupScene::IsInited() const {
    const auto& app = Engine::AppInfo::Current();
    return app.coreAssetPacks.empty() || app.coreAssetPacksReady;
}

// The order matters. The version record decides the engine's mode, the log sink asks the engine
// for its platform, identity and run count live in the system store, the loading screen needs its
// layer, and the init request sends the identity and run count. The version record is the one step
// whose result can stop the chain here.
void StartupScene::step1_initSystem() {
    timing_.step1 = std::chrono::steady_clock::now();
    if (!loadVerInfo()) return;  // 1
    startEngine();               // 2
    installLogAppender();        // 3
    logScreen();                 // 4
    setAppSwitches();            // 5
    openSysData();               // 6
    initIdentity();              // 7
    countRun();                  // 8
    initTweenAndInput();         // 9
    scaleUI();                   // 10
    initUILayer();               // 11
    showLoadingUI();             // 12
    step2_initServer();          // 13
}

// The version record "ver" into the registry; an unreadable record ends start-up.
bool StartupScene::loadVerInfo() {
    auto verText = Engine::Resources::LoadText("ver");
    auto verJson = verText ? Vantor::Json::Parse(verText->text()) : nlohmann::json();
    // A missing text and a text that does not hold a JSON object end in the same message; fields
    // that cannot be converted are reported separately below, with their cause.
    if (!verText || !verJson.is_object()) {
        GameUtils::FinalError("Cannot read the version record \"ver\"");
        return false;
    }
    try {
        GameConst::Ver = std::make_shared<Data::VerInfo>(verJson.get<Data::VerInfo>());
    } catch (const std::exception& e) {
        GameUtils::FinalError(std::string("Bad version record \"ver\" : ") + e.what());
        return false;
    }
    // Release builds log at info level and never beside the scrambled requests their
    // plain data; development builds log everything.
    if (GameConst::Ver->IsRelease) Log::LogLevel = Vantor::Sys::LogType::Info;
    Vantor::Kandu::Net::GameServer::LogPlainData = !GameConst::Ver->IsRelease;
    // The level is tested before the call so that the record is not turned into JSON text when
    // debug logging is off.
    if (Log::DebugEnabled()) Log::Debug("Load ver info : " + nlohmann::ordered_json(*GameConst::Ver).dump());
    return true;
}

// The engine core, in development mode for builds that are not releases.
void StartupScene::startEngine() { Vantor::Kandu::Core::VantorEngine::Start(!GameConst::Ver->IsRelease); }

// Needs a started engine, because the choice rests on its platform. In each branch the sink is set
// before the mode line, so that line already goes to the new sink.
void StartupScene::installLogAppender() {
    namespace Core = Vantor::Kandu::Core;
    switch (Core::VantorEngine::Platform()) {
        case Core::Platform::IOS:
            Log::SetAppender(std::make_shared<Core::IOSLogAppender>());
            Log::Info("[Startup] iOS Mode");
            break;
        case Core::Platform::Android:
            Log::SetAppender(std::make_shared<Core::AndroidLogAppender>());
            Log::Info("[Startup] Android Mode");
            break;
        case Core::Platform::Editor:
            Log::SetAppender(std::make_shared<Core::KanduLogAppender>());
            Log::Info("[Startup] Editor Mode");
            break;
        default:
            Log::SetAppender(std::make_shared<Vantor::Sys::SimpleConsoleLogger>());
            Log::Info("[Startup] Unknown Mode");
            break;
    }
}

void StartupScene::logScreen() {
    const int w = Engine::Screen::width(), h = Engine::Screen::height();
    // The 60Hz is fixed text, not a measured refresh rate.
    Log::Info(fmt::format("Screen.resolution={}, Screen.width={}, Screen.height={}, Screen.safeArea={}",
                          fmt::format("{} x {} @ 60Hz", w, h), w, h, RectText(Engine::Screen::safeArea())));
}

void StartupScene::setAppSwitches() {
    // Taken by reference: a copy here would leave the application's own switches unchanged.
    auto& app = Engine::AppInfo::Current();
    app.runInBackground = true;
    app.neverSleep = true;
    app.fullScreen = true;
}

// Must run before initIdentity and countRun, which read and write through this store. Its key is
// the same one that later unscrambles the init packages.
void StartupScene::openSysData() {
    auto source = std::make_shared<Vantor::Persist::Source::TextFilesSource>(
        Vantor::Kandu::Utils::ClientUtils::ClientDataPath("sys"), GameConst::SysDataKey());
    GameConst::SysData = std::make_shared<Vantor::Persist::PropsSaveData>(source);
}

// The device identity (a stored value that is no GUID text is replaced).
void StartupScene::initIdentity() {
    auto ucid = GameConst::SysData->GetString("ucid");
    // A missing or empty id is normal on a first run and is replaced without an error line. After
    // this block the text is known to be 32 hex digits, which UCKeyOf relies on.
    if (!ucid || ucid->empty() || !IsValidUCID(*ucid)) {
        if (ucid && !ucid->empty()) Log::Error("Bad stored UCID, a new one is made");
        ucid = NewUCID();
        GameConst::SysData->SetString("ucid", ucid);
    }
    GameConst::UCID = *ucid;
    GameConst::UCKey = UCKeyOf(*ucid);
    Log::Info("UCID : " + *ucid);
}

void StartupScene::countRun() {
    // The stored count is raised before use, so Runs includes the present start: a stored 4
    // becomes 5, and 5 is what both GameServer objects are given.
    GameConst::Runs = GameConst::SysData->GetInt("runs") + 1;
    GameConst::SysData->SetInt("runs", GameConst::Runs);
}

void StartupScene::initTweenAndInput() {
    Tween::TweenManager::Init();
    GameConst::IEM = std::make_shared<Vantor::Kandu::InputEvent::InputEventManager>();
}

// The UI scale for a 1080 x 1920 design: match the width unless the screen is wide.
void StartupScene::scaleUI() {
    const int w = Engine::Screen::width(), h = Engine::Screen::height();
    // A width of 0 is replaced by 1 to keep the division defined.
    const float ratio = static_cast<float>(h) / static_cast<float>(w > 0 ? w : 1);
    Log::Info("Screen scale(height/width) == " + FloatText(ratio));
    // The limit of 0.75 is a 4:3 landscape screen. A 1080 x 2400 phone has a ratio of about 2.22
    // and matches the width; a 1920 x 1080 screen has 0.5625 and matches the height.
    Pirel::UIRoot::SetContentScaleFactor(1080, 1920, ratio >= 0.75f ? Pirel::ScreenMatchMode::MatchWidth
                                                                      : Pirel::ScreenMatchMode::MatchHeight);
}

// The layers join the root in the order dialog, loading, top. Their 100 x 100 size says nothing
// about the screen, which is why the loading screen takes its size from the root.
void StartupScene::initUILayer() {
    auto root = Pirel::UIRoot::inst();
    auto make = [&](const char* name) {
        auto layer = Pirel::UIComponent::Create(name);
        layer->SetSize(100, 100);
        root->AddChild(layer);
        return layer;
    };
    GameConst::UIDialogLayer = make("dialog_layer");
    GameConst::UILoadingLayer = make("loading_layer");
    GameConst::UITopLayer = make("top_layer");
}

void StartupScene::showLoadingUI() {
    Pirel::UIPackage::AddPackage("UI/StartupUI");
    auto ui = Pirel::UIPackage::CreateObject("StartupUI", "StartupUI");
    // A missing loading screen is logged but does not end start-up, since the steps after it do
    // not use the screen.
    if (!ui) {
        Log::Error("Cannot create the loading screen StartupUI");
        return;
    }
    auto root = Pirel::UIRoot::inst();
    ui->SetSize(root->width(), root->height());
    GameConst::UILoadingLayer->AddChild(ui);
    // The cast gives null both for a child that is absent and for one of another type, so a
    // changed layout loses the picture and nothing else.
    if (auto bg = std::dynamic_pointer_cast<Pirel::UILoader>(ui->GetChild("bg")))
        bg->setTexture(Engine::Resources::LoadTexture("UI/loading_bg"));
    if (auto logo = std::dynamic_pointer_cast<Pirel::UILoader>(ui->GetChild("logo")))
        logo->setTexture(Engine::Resources::LoadTexture("UI/logo_en"));
}

void StartupScene::step2_initServer() {
    const auto& ver = *GameConst::Ver;
    // Held in a member so that the server object outlives this function while the reply is
    // pending.
    initServer_ = std::make_shared<Vantor::Kandu::Net::GameServer>(ver.InitURL, GameConst::ServerKey(), *GameConst::UCID,
                                                                    GameConst::Runs, GameConst::Keys());
    const auto& dev = Engine::SystemInfo::Current();
    const auto& app = Engine::AppInfo::Current();
    // The ordered variant keeps the fields in the order they are assigned here, where the plain
    // json type would sort them by name.
    nlohmann::ordered_json d;
    d["OS"] = dev.operatingSystem;
    d["DeviceID"] = dev.deviceUniqueIdentifier;
    d["DeviceName"] = dev.deviceName;
    d["DeviceModel"] = dev.deviceModel;
    d["DeviceType"] = Engine::ToString(dev.deviceType);
    // MemorySize goes out as text, unlike GraphicsMemorySize, which is assigned as it stands.
    // Changing either one changes the JSON the server receives.
    d["MemorySize"] = std::to_string(dev.systemMemorySize);
    d["GraphicsType"] = Engine::ToString(dev.graphicsDeviceType);
    d["GraphicsName"] = dev.graphicsDeviceName;
    d["GraphicsMemorySize"] = dev.graphicsMemorySize;
    d["GraphicsId"] = dev.graphicsDeviceID;
    d["Screen"] = fmt::format("{},{},{}", Engine::Screen::width(), Engine::Screen::height(), FloatText(Engine::Screen::dpi()));
    d["AppID"] = app.identifier;
    d["ProductName"] = app.productName;
    d["CompanyName"] = app.companyName;
    d["KanduVersion"] = app.engineVersion;
    d["Language"] = Engine::ToString(app.systemLanguage);
    d["Region"] = app.regionName;
    d["RegionEn"] = app.regionEnglishName;
    d["UCID"] = *GameConst::UCID;
    d["VerName"] = ver.Name;
    d["VerGameID"] = ver.GameID;
    d["VerVersion"] = ver.Version;
    d["VerBuildVersion"] = ver.BuildVersion;
    d["VerTarget"] = ver.Target;
    d["VerTimeStamp"] = ver.TimeStamp;
    d["VerIsRelease"] = ver.IsRelease;
    // The wall-clock time of sending travels with the callback, because the game clock is later
    // adjusted from the server's time and this moment together. The steady clock on the next line
    // serves the timing report alone.
    const int64_t triggerTime = Vantor::Utils::TimeUtils::GetMSTimeStamp();
    timing_.initSent = std::chrono::steady_clock::now();
    // The pending request does not keep the scene alive. If the scene is gone when the reply
    // comes, the reply is dropped; otherwise the lock holds the scene until onInitReply returns.
    std::weak_ptr<StartupScene> self = std::static_pointer_cast<StartupScene>(shared_from_this());
    // The view points into a temporary string that dies when this statement ends, so Request must
    // use or copy the text before it returns.
    initServer_->Request("init", std::optional<std::string_view>(d.dump()),
                         [self, triggerTime](std::optional<std::string> text) {
                             // Start-up goes on without the scene's frames.
                             if (auto s = self.lock()) s->onInitReply(text, triggerTime);
                         });
}

// Checks the reply in stages, and each failure ends start-up: no text, not a valid record, a time
// too far off, an error sent by the server, no resource address. Past these it sets the shared
// Init, Server and Script objects, which step 3 and later steps use.
void StartupScene::onInitReply(const std::optional<std::string>& text, int64_t triggerTime) {
    timing_.initReply = std::chrono::steady_clock::now();
    if (!text || text->empty()) {
        GameUtils::FinalError(Data::SysMsg::NetworkError("init"));
        return;
    }
    auto j = Vantor::Json::Parse(*text);
    Data::InitInfo init;
    try {
        // The checks throw into the handler below so that a bad record has one way out: the log
        // gets the exact cause and the player sees the network error.
        if (!j.is_object()) throw std::runtime_error("not a JSON object");
        init = j.get<Data::InitInfo>();
        // Has to come before GameTime::Adjust, or a wrong server time would be taken over as the
        // game's clock.
        if (!Data::IsSaneServerTime(init.Time, Vantor::Sys::SystemClock::UtcNowMs()))
            throw std::runtime_error("Time is too far from the device's clock");
    } catch (const std::exception& e) {
        Log::Error(std::string("Init answer is not an init record: ") + e.what());
        GameUtils::FinalError(Data::SysMsg::NetworkError("init"));
        return;
    }
    GameConst::Init = std::make_shared<Data::InitInfo>(init);
    if (Log::DebugEnabled()) Log::Debug("Init : " + nlohmann::ordered_json(init).dump());
    Vantor::Kandu::Core::GameTime::Adjust(init.Time, triggerTime, true);
    // Looked at after the clock is set but before the addresses, so a server that reports an error
    // may leave ResURL empty and its own message is still the one shown.
    if (!init.Error.empty()) {
        GameUtils::FinalError(init.Error);
        return;
    }
    if (init.ResURL.empty()) {
        Log::Error("Init.ResURL is empty");
        GameUtils::FinalError("Init.ResURL is empty");
        return;
    }
    // The slash goes into the shared copy and not into the local init, so later code must read the
    // address from GameConst::Init. An address ending in "/v1" becomes "/v1/". The test for empty
    // above keeps back() defined.
    if (init.ResURL.back() != '/') GameConst::Init->ResURL += "/";
    GameConst::Server = std::make_shared<Vantor::Kandu::Net::GameServer>(
        init.ServerURL, GameConst::ServerKey(), *GameConst::UCID, GameConst::Runs, GameConst::Keys());
    // RunAssembly uses this environment without a null check, so it must exist before either form
    // of step 3 begins.
    GameConst::Script = Game::GameScriptEnv::Create();
    timing_.runtimeReady = std::chrono::steady_clock::now();
    if (Game::GameConfig::LocalMode) step3_loadLocalInitScript();
    else step3_loadInitScript();
}

void StartupScene::step3_loadInitScript() {
    namespace L = Vantor::Kandu::Loading;
    const std::string resURL = GameConst::Init->ResURL;
    auto ui = L::DownloadResTask::New("ui_init.res", resURL, GameConst::RES_PATH);
    auto script = L::DownloadResTask::New("init.res", resURL, GameConst::RES_PATH);
    tasks_ = std::make_shared<L::LoadingTasks>();
    tasks_->Add(ui);
    tasks_->Add(script);
    timing_.downloadStart = std::chrono::steady_clock::now();
    std::weak_ptr<StartupScene> self = std::static_pointer_cast<StartupScene>(shared_from_this());
    // The scene owns tasks_, so capturing the scene strongly could tie the two together in a
    // cycle; the weak pointer avoids that. The two downloads are captured as shared pointers and
    // stay available to the callback.
    tasks_->Start([self, ui, script] {
        auto s = self.lock();
        if (!s) return;
        s->timing_.downloadEnd = std::chrono::steady_clock::now();
        // The packages are handed over (the tasks keep none) and unscrambled in place.
        std::vector<uint8_t> bytes[2];
        const std::shared_ptr<L::DownloadResTask> tasks[2] = {ui, script};
        for (int i = 0; i < 2; ++i) {
            const auto& t = tasks[i];
            Log::Info(fmt::format("[Startup] Package {} from {}", t->Name(), L::ToString(t->ResType())));
            bytes[i] = t->TakeData();
            // Empty data is how a failed download shows itself here. Both packages are checked
            // before either one is unscrambled.
            if (bytes[i].empty()) {
                GameUtils::FinalError("Cannot load the init package " + t->Name());
                return;
            }
        }
        auto key = GameConst::SysDataKey();
        // XOR cannot tell a wrong key from the right one: it just yields other bytes. That is why
        // the messages in step 4 name a wrong key as a possible cause.
        Vantor::Utils::DataUtils::XorDecode(bytes[0], key);
        Vantor::Utils::DataUtils::XorDecode(bytes[1], key);
        s->timing_.unscrambleEnd = std::chrono::steady_clock::now();
        s->step4_runInitScript(std::move(bytes[0]), std::move(bytes[1]));
    });
}

void StartupScene::step4_runInitScript(std::vector<uint8_t> uiData, std::vector<uint8_t> scriptData) {
    namespace ResNs = Vantor::Kandu::Res;
    auto source = std::make_shared<ResNs::Source::AssetBundleSource>();
    auto bundle = Engine::AssetBundle::LoadFromMemory(std::move(uiData));
    if (!bundle) {
        Log::Error("AssetBundle is null : ui_init");
        GameUtils::FinalError("Cannot open the UI package ui_init (wrong key or damaged package)");
        return;
    }
    source->AddAssetBundle("ui_init", bundle);
    // From here on the loader set by InstallUIPackageLoader finds UI packages through this manager
    // first.
    GameConst::Res = std::make_shared<ResNs::ResManager>(source);

    if (Log::DebugEnabled()) Log::Debug(fmt::format("Load zip scirpt data : {} bytes", scriptData.size()));
    // The archive is read where it lies. A stored assembly is handed to the runtime in
    // place, with the package that holds it; a compressed one is inflated, and the
    // package goes.
    namespace Zip = Vantor::Tools::Zip;
    // The assembly ends up in one of two places: inPlace, a view into scriptData, or dll, a buffer
    // of its own. If the archive has no entry "0", both stay empty and RunAssembly reports the
    // failure.
    std::vector<uint8_t> dll;
    std::span<const uint8_t> inPlace;
    std::optional<std::vector<uint8_t>> pdb;
    // Tells the handler which message fits: still false means the reader refused the bytes as an
    // archive, true means that a later entry failed.
    bool opened = false;
    try {
        Zip::ZipReader zip(scriptData, "init.res");
        opened = true;
        auto entry = [&](std::string_view name) -> std::optional<Zip::CentralDirectoryFileHeader> {
            const auto files = zip.getFiles();
            for (size_t i = 0; i < files.size(); ++i) {
                if (files[i] != name) continue;
                auto rec = zip.getFileRecord(static_cast<int32_t>(i));
                // The declared size is tested before the entry is unpacked, so an oversized entry
                // is refused before room is made for it.
                if (rec.uncompressedSize > kMaxInitEntry)
                    throw std::runtime_error(fmt::format("entry {} declares {} bytes, more than the {} allowed", name,
                                                         rec.uncompressedSize, kMaxInitEntry));
                return rec;
            }
            return std::nullopt;
        };
        if (auto rec = entry("0")) {
            inPlace = zip.viewFile(*rec);
            // An empty view means the entry cannot be read in place, so it is inflated into its
            // own buffer.
            if (inPlace.empty()) dll = zip.decompressFile(*rec);
        }
        if (auto rec = entry("1")) pdb = zip.decompressFile(*rec);
    } catch (const std::exception& e) {
        Log::Error(std::string("Load zip script data error : ") + e.what());
        if (opened) {
            GameUtils::FinalError("The script package init.res is damaged (" + std::string(e.what()) + ")");
            return;
        }
        GameUtils::FinalError("The script package init.res is no zip archive (wrong key or damaged package)");
        return;
    }
    timing_.unzipEnd = std::chrono::steady_clock::now();
    // Moving a vector hands over its heap buffer without relocating it, so the view still points
    // at the right bytes. A copy here would leave it pointing into the old buffer.
    if (!inPlace.empty()) return RunAssembly(std::move(scriptData), pdb ? &*pdb : nullptr, inPlace);
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    // The package is thus gone before the assembly loads.
    std::vector<uint8_t>().swap(scriptData);
    RunAssembly(std::move(dll), pdb ? &*pdb : nullptr);
}

// Stands in for steps 3 and 4 in local mode: the script is read from its build folder beside the
// working directory, and resources come from Assets/Data. Symbols are optional, the assembly is
// not.
void StartupScene::step3_loadLocalInitScript() {
    namespace ResNs = Vantor::Kandu::Res;
    GameConst::Res = std::make_shared<ResNs::ResManager>(
        std::make_shared<ResNs::Source::DevelopAssetSource>(std::vector<std::string>{"Assets/Data"}));
    namespace fs = std::filesystem;
    const std::string folder =
        (fs::current_path() / ".." / LocalScriptFolder / "bin" / "netstandard2.0").string() + "/";
    auto dll = Vantor::Utils::IOUtils::ReadFile(folder + LocalScriptFolder + ".dll");
    auto pdb = Vantor::Utils::IOUtils::ReadFile(folder + LocalScriptFolder + ".pdb");
    if (!dll) {
        Engine::Debug::LogError("Cannot find script dll at " + folder);
        GameUtils::FinalError("Cannot find script dll at " + folder);
        return;
    }
    // Nothing is unzipped on this path, but the assembly load time is counted from this stamp. The
    // download and unscramble figures stay "-".
    timing_.unzipEnd = std::chrono::steady_clock::now();
    RunAssembly(std::move(*dll), pdb ? &*pdb : nullptr);
}

// Both ways of getting the script end here. When image is empty, dll is the assembly itself;
// otherwise dll is the package that holds it, and image marks where the assembly lies inside. The
// pdb pointer may be null and is borrowed from the caller for this call.
void StartupScene::RunAssembly(std::vector<uint8_t> dll, const std::vector<uint8_t>* pdb, std::span<const uint8_t> image) {
    // The runtime keeps the assembly's bytes: they are moved to it, not copied.
    if (dll.empty() || !GameConst::Script->Load(std::move(dll), pdb, image)) {
        GameUtils::FinalError("Cannot load the initial script assembly");
        return;
    }
    timing_.assemblyLoaded = std::chrono::steady_clock::now();
    // A missing or failing entry point is a failed start-up, not a quiet one.
    Vantor::Kandu::IL::ScrivoEnv::Outcome call;
    try {
        call = GameConst::Script->ExecuteStaticMethod("Zelk.Tarvo.InitMain", "Main");
    } catch (...) {  // outside the interpreter a script error reaches the caller
        auto ex = Vantor::Sys::Exception::FromCurrent();
        // A thrown error takes the same form as a reported one, marked as not yet logged, so the
        // single check below deals with both.
        call = {Vantor::Kandu::IL::StaticCall::Failed,
                "Exectue Scv static method Zelk.Tarvo.InitMain.Main() error : " + ex->Message(), false};
    }
    timing_.entryCalled = std::chrono::steady_clock::now();
    if (!call.Ran()) {
        // The flag keeps a cause that was already logged during the call from appearing twice.
        if (!call.logged) Log::Error(call.cause);
        GameUtils::FinalError(call.cause);
        return;
    }
    // Reached only after Main has run, so the flag stays unset on each failure above.
    entryPointCalled_ = true;
}

std::string StartupScene::TimingReport(std::chrono::steady_clock::time_point launch) const {
    const auto& t = timing_;
    auto ms = [&](std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
        // A time point of zero means the step was not reached, and the figure becomes "-" instead
        // of a huge number. Two stamps 250 ms apart print as "250.0".
        if (a.time_since_epoch().count() == 0 || b.time_since_epoch().count() == 0) return std::string("-");
        return fmt::format("{:.1f}", std::chrono::duration<double, std::milli>(b - a).count());
    };
    return fmt::format(
        "Start-up timing (ms): launch->step1 {} | init request {} | script runtime {} | downloads {} | "
        "unscramble {} | unzip+mount {} | assembly load {} | Main {} | total to entry point {} | peak resident MB {}",
        ms(launch, t.step1), ms(t.initSent, t.initReply), ms(t.initReply, t.runtimeReady), ms(t.downloadStart, t.downloadEnd),
        ms(t.downloadEnd, t.unscrambleEnd), ms(t.unscrambleEnd, t.unzipEnd), ms(t.unzipEnd, t.assemblyLoaded),
        ms(t.assemblyLoaded, t.entryCalled), ms(launch, t.entryCalled), PeakResidentMb());
}

// The process's own peak resident size (VmHWM: this program's, not its parent's, which
// a spawned process's resource usage would include).
std::string StartupScene::PeakResidentMb() {
    // This file exists on Linux-type systems. Elsewhere the stream does not open, the loop body
    // does not run, and the result is "-".
    std::ifstream in("/proc/self/status");
    std::string line;
    // The value is given in kB after the six characters of the label, and std::stod skips the
    // blanks and stops at the unit: "VmHWM: 204800 kB" becomes "200.0".
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return fmt::format("{:.1f}", std::stod(line.substr(6)) / 1024.0);
    return "-";
}
