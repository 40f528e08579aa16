// The behaviour of the first scene: takes the app from launch to the moment the
// downloaded scripts run (see StartupScene.cpp for the steps).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/Object.h"

namespace Vantor::Kandu::Net {
class GameServer;
}
namespace Vantor::Kandu::Loading {
class LoadingTasks;
}

class StartupScene : public Engine::Behaviour {
public:
    enum class StartupState : int32_t { Init = 0, Start = 1, End = 2 };

    StartupState state() const noexcept { return state_; }

    void Start() override;
    void Update() override;

    // The initial script's development folder, for local development mode (a setting
    // of the build; the client program may change it).
    static inline std::string LocalScriptFolder = "InitScript";
    // Where the UI toolkit reads its packages: the shared resource manager (the mounted
    // UI bundle) once it exists, else the built-in resources. The client installs it
    // before the start-up scene loads.
    static void InstallUIPackageLoader();
    // Identity helpers: a GUID's 32 hex digits and its 16 bytes in the platform layout.
    static std::string NewUCID();
    static bool IsValidUCID(const std::string& ucid);
    static std::array<uint8_t, 16> UCKeyOf(const std::string& ucid);

    // The largest entry of the script package (its assembly, its symbols) start-up reads:
    // an entry that declares or holds more ends start-up as a damaged package.
    static constexpr uint64_t kMaxInitEntry = 256u << 20;

    // Whether the initial script's entry point ran (found and returned) in this start-up.
    bool EntryPointCalled() const noexcept { return entryPointCalled_; }
    // Where start-up spent its time, measured from `launch`.
    std::string TimingReport(std::chrono::steady_clock::time_point launch) const;
    // This process's peak resident size in MB, as the report gives it.
    static std::string PeakResidentMb();
    struct Timings {
        std::chrono::steady_clock::time_point step1, initSent, initReply, runtimeReady, downloadStart, downloadEnd,
            unscrambleEnd, unzipEnd, assemblyLoaded, entryCalled;
    };
    const Timings& Timing() const noexcept { return timing_; }

private:
    bool IsInited() const;
    // Step 1, in its order.
    void step1_initSystem();
    bool loadVerInfo();
    void startEngine();
    void installLogAppender();
    void logScreen();
    void setAppSwitches();
    void openSysData();
    void initIdentity();
    void countRun();
    void initTweenAndInput();
    void scaleUI();
    void initUILayer();
    void showLoadingUI();
    // Steps 2 to 4.
    void step2_initServer();
    void onInitReply(const std::optional<std::string>& text, int64_t triggerTime);
    void step3_loadInitScript();
    void step3_loadLocalInitScript();
    void step4_runInitScript(std::vector<uint8_t> uiData, std::vector<uint8_t> scriptData);
    // `dll` is the assembly, or holds it at `image` (read in place); the runtime keeps it.
    void RunAssembly(std::vector<uint8_t> dll, const std::vector<uint8_t>* pdb, std::span<const uint8_t> image = {});

    StartupState state_ = StartupState::Init;
    double startupTime_ = 0;
    bool entryPointCalled_ = false;
    Timings timing_;
    std::shared_ptr<Vantor::Kandu::Net::GameServer> initServer_;
    std::shared_ptr<Vantor::Kandu::Loading::LoadingTasks> tasks_;
};
