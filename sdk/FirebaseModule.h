// Analytics and push messaging for the scripts: FirebaseModule starts the analytics SDK,
// keeps the push token and hands it to the script's handler, and logs analytics events
// from loosely typed name/value arrays; FirebaseInitiator waits for the start with a time
// limit; GoogleServicesAPI asks the host activity for the push token.
// Everything the SDK delivers on its own threads reaches handlers on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/AsyncActionSet.h"
#include "platform/JavaBridge.h"
#include "platform/AnalyticsSdk.h"

namespace HelvoSDK {

// A script value of an event's data array: none, numbers, text, a boolean, or any other
// object given by its text form.
struct OtherText {
    std::string text;
};
using EventDatum = std::variant<std::monostate, int32_t, int64_t, float, double, std::string, bool, OtherText>;

// The parameters of an event from alternating names and values (a trailing odd element is dropped).
std::vector<Sdks::AnalyticsParameter> EventParameters(const std::vector<EventDatum>& data);

class FirebaseModule {
public:
    using TokenHandlerFn = std::function<void(const std::string& token)>;

    // Starts the SDK; `callback` runs once on the main thread when the start is over.
    static void Init(std::function<void()> callback);
    static void LogEvent(const std::string& name, const std::vector<EventDatum>& data);
    static void SetUserId(const std::string& userId);
    static void SetUserProperty(const std::string& name, const std::string& value);

    // Safe to read from any thread.
    static bool IsActive() noexcept;
    static std::shared_ptr<void> App();
    static std::optional<std::string> Token();
    static TokenHandlerFn TokenHandler();
    // On the main thread: stores the handler and calls it at once with a known token.
    static void SetTokenHandler(TokenHandlerFn handler);

    // The SDK (a simulated one unless set); tests give their own.
    static std::shared_ptr<Sdks::IAnalyticsSdk> Sdk();
    static void SetSdk(std::shared_ptr<Sdks::IAnalyticsSdk> sdk);
    static void ResetForTests();
};

// Waits for FirebaseModule.Init for at most 10 seconds.
class FirebaseInitiator : public Vantor::Kandu::Core::IAsyncAction {
public:
    static constexpr int64_t kTimeoutMs = 10000;
    void Start() override;
    bool IsEnd() override;

private:
    int64_t timeout_ = 0;
    std::shared_ptr<bool> isEnd_ = std::make_shared<bool>(false);
};

// The engine's Android player class and its current activity, as the host sees them.
namespace AndroidPlayer {
inline constexpr const char* ClassName = "vantor/player/VantorPlayer";
inline constexpr const char* ActivityField = "currentActivity";
inline constexpr const char* ActivitySignature = "Lvantor/player/HostActivity;";
// The current activity, or null (no bridge, no class or no activity).
std::shared_ptr<Java::Handle> CurrentActivity();
}  // namespace AndroidPlayer

class GoogleServicesAPI {
public:
    // The push token from the host activity on Android; the empty string otherwise.
    static std::string GetFirebaseToken();
};

}  // namespace HelvoSDK
