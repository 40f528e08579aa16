/*
 * Signs players in and out through one shared object: a bridge to a Java class on Android, or a
 * simulation backed by preferences on other platforms. On Android a request passes through Call,
 * which gives the Java side a proxy. The proxy's answers are copied on the thread they arrive on,
 * posted to the main thread, and there become a user record, an empty success or a failure. The
 * simulation runs its handlers directly inside the request. The shared object is built under a
 * lock on first use and can be replaced through SetSelf.
 */
#include "sdk/ZelkSdk.h"

#include <fmt/format.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "core/MainThreadCallback.h"
#include "core/VantorEngine.h"
#include "engine/Application.h"
#include "lite/Log.h"

namespace HelvoSDK {

using Vantor::Sys::Log;
using Json = nlohmann::json;

namespace {

// Outside text, parsed shallowly: nesting beyond a few levels is dropped, never recursed into.
Json Parse(const std::string& text) {
    // The final false turns off exceptions: malformed text gives a discarded value, for which
    // is_object() is false. Callers therefore need only that one test.
    Json::parser_callback_t shallow = [](int depth, Json::parse_event_t, Json&) { return depth <= 8; };
    return Json::parse(text, shallow, false);
}

// Returns a reference, either into v or to the static empty string, so whoever needs the text
// later must copy it. A value of another type reads as "".
const std::string& Text(const Java::Value& v) {
    static const std::string empty;
    return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : empty;
}
int Int(const Java::Value& v) { return std::holds_alternative<int32_t>(v) ? std::get<int32_t>(v) : 0; }
// A missing argument reads as a default value instead of running past the end. A failure answer
// without arguments thus becomes code 0 with an empty message.
const Java::Value& Arg(const std::vector<Java::Value>& args, size_t i) {
    static const Java::Value none;
    return i < args.size() ? args[i] : none;
}

// The answer to Init, Login and Relogin: none for an empty text, else the user record.
void Succeed(const std::string& result, const UserHandler& onSuccess, const FailHandler& onFail) {
    // Empty text means the request worked but nobody is signed in, so the handler gets null.
    if (result.empty()) {
        if (onSuccess) onSuccess(nullptr);
        return;
    }
    // Empty text is already handled, so null here means the text was not a JSON object. An object
    // with no known fields still yields a user.
    auto user = APIUser::FromZelkUser(result);
    if (!user) {
        // A text that holds no user is a failure, not a success without a user.
        if (onFail) onFail(kBadUser, "Bad zelk user data");
        return;
    }
    if (onSuccess) onSuccess(std::move(user));
}

// Runs on the main thread, in the order the answers came.
void Post(std::function<void()> task) { Vantor::Kandu::Core::MainThreadCallback::Add(std::move(task)); }

// The mutex and the slot are function-local statics, built on first use, so code running during
// static initialisation can already reach them. Hold this lock whenever the slot is touched.
std::mutex& SelfLock() {
    static std::mutex m;
    return m;
}
std::shared_ptr<IZelkSdk>& SelfSlot() {
    static std::shared_ptr<IZelkSdk> s;
    return s;
}

}  // namespace

// Prepares an SDK answer for the log. Text that is not an object is cut after 200 bytes, so 450
// bytes become the first 200 plus "...".
std::string WithoutTicket(const std::string& json) {
    Json j = Parse(json);
    if (!j.is_object()) return json.size() > 200 ? json.substr(0, 200) + "..." : json;
    // The key stays with an empty value, so the log still shows that a ticket was present.
    if (j.contains("ticket")) j["ticket"] = "";
    // Invalid UTF-8 is replaced; the default handler would throw, and writing a log line could
    // then break the sign-in.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Returns null for missing, empty or non-object text, and logs only the last case.
std::shared_ptr<APIUser> APIUser::FromZelkUser(const std::optional<std::string>& json) {
    if (!json || json->empty()) return nullptr;
    Json j = Parse(*json);
    if (!j.is_object()) {
        Log::Error("Bad zelk user data : " + WithoutTicket(*json));
        return nullptr;
    }
    auto rec = std::make_shared<ZelkAndroidUser>();
    // A field that is absent or not a string keeps its default. A numeric "userId": 42 is
    // therefore not converted.
    auto read = [&j](const char* key, std::string& out) {
        auto it = j.find(key);
        if (it != j.end() && it->is_string()) out = it->get<std::string>();
    };
    read("userId", rec->userId);
    read("ticket", rec->ticket);
    read("sdkmemberType", rec->sdkmemberType);
    read("userName", rec->userName);
    read("facebookName", rec->facebookName);
    read("facebookId", rec->facebookId);
    read("facebookPortrait", rec->facebookPortrait);
    read("facebookEmail", rec->facebookEmail);
    read("bindEmail", rec->bindEmail);
    // The common fields are copied before rec is moved into Data; reading rec afterwards would go
    // through a null pointer. Mail comes from bindEmail, and facebookEmail stays reachable only
    // through Data.
    auto user = std::make_shared<APIUser>();
    user->UserId = rec->userId;
    user->Username = rec->userName;
    user->UserType = rec->sdkmemberType;
    user->Mail = rec->bindEmail;
    user->Data = std::move(rec);
    return user;
}

// ---------------------------------------------------------------- the singleton

std::shared_ptr<IZelkSdk> ZelkSdk::Self() {
    // Held while the object is built, so two first callers cannot create two SDKs with separate
    // state.
    std::lock_guard<std::mutex> g(SelfLock());
    auto& s = SelfSlot();
    if (!s) {
        if (Vantor::Kandu::Core::VantorEngine::Platform() == Vantor::Kandu::Core::Platform::Android)
            s = std::make_shared<ZelkSdkAndroid>(Java::DefaultBridge());
        else
            s = std::make_shared<ZelkSdkEditor>();
    }
    return s;
}

// Passing null makes the next Self() build the platform's default again. Callers that already hold
// the previous object keep it alive.
void ZelkSdk::SetSelf(std::shared_ptr<IZelkSdk> sdk) {
    std::lock_guard<std::mutex> g(SelfLock());
    SelfSlot() = std::move(sdk);
}

Vantor::Msg::MsgDispatcher& ZelkSdk::Msg() {
    static Vantor::Msg::MsgDispatcher m;
    return m;
}

// ---------------------------------------------------------------- Android

ZelkSdkAndroid::ZelkSdkAndroid(std::shared_ptr<Java::IJavaBridge> bridge, const std::string& className)
    : bridge_(std::move(bridge)) {
    // The class is looked up only through a bridge, so a set cls_ implies a non-null bridge_. The
    // methods below rely on this and test cls_ alone.
    if (bridge_) cls_ = bridge_->FindClass(className);
    if (!cls_) Log::Error("Cannot find ZelkSDK");
}

std::optional<std::string> ZelkSdkAndroid::ZelkId() {
    if (!cls_) return std::string();
    return bridge_->GetStaticString(cls_, "zelkId");
}
void ZelkSdkAndroid::SetZelkId(std::optional<std::string> v) {
    if (cls_) bridge_->SetStaticString(cls_, "zelkId", v);
}
std::optional<std::string> ZelkSdkAndroid::Lang() {
    // Without the class the language is null, whereas ZelkId gives an empty string.
    if (!cls_) return std::nullopt;
    return bridge_->GetStaticString(cls_, "lang");
}
void ZelkSdkAndroid::SetLang(std::optional<std::string> v) {
    if (cls_) bridge_->SetStaticString(cls_, "lang", v);
}
// A missing class and an unreadable field give the same default: true here and for ShowAgreement,
// -1 for UIVersion.
bool ZelkSdkAndroid::IsDebug() { return cls_ ? bridge_->GetStaticBool(cls_, "isDebug").value_or(true) : true; }
void ZelkSdkAndroid::SetIsDebug(bool v) {
    if (cls_) bridge_->SetStaticBool(cls_, "isDebug", v);
}
int ZelkSdkAndroid::UIVersion() { return cls_ ? bridge_->GetStaticInt(cls_, "uiVersion").value_or(-1) : -1; }
void ZelkSdkAndroid::SetUIVersion(int v) {
    if (cls_) bridge_->SetStaticInt(cls_, "uiVersion", v);
}
bool ZelkSdkAndroid::ShowAgreement() {
    return cls_ ? bridge_->GetStaticBool(cls_, "showAgreement").value_or(true) : true;
}
void ZelkSdkAndroid::SetShowAgreement(bool v) {
    if (cls_) bridge_->SetStaticBool(cls_, "showAgreement", v);
}

// Common path of the four requests. onFail is passed besides the answer proxy because a request
// that never reaches Java gets no answer from it. Such failures are posted too, so they arrive on
// the main thread like the SDK's own.
void ZelkSdkAndroid::Call(const char* method, const char* iface, const char* signature,
                          Java::IJavaBridge::ProxyCall answer, const FailHandler& onFail) {
    if (!cls_) {
        // Without the SDK nothing would ever answer: say so at once.
        Post([onFail, m = std::string(method)] {
            Log::Error("Cannot find ZelkSDK: " + m + " fails");
            if (onFail) onFail(kNoSdk, "ZelkSDK is not available");
        });
        return;
    }
    auto proxy = bridge_->NewProxy(iface, std::move(answer), true);
    // A null proxy short-circuits the test, so Java is never called without a receiver for its
    // answer.
    if (!proxy || !bridge_->CallStaticVoid(cls_, method, signature, {proxy})) {
        Post([onFail, m = std::string(method)] {
            if (onFail) onFail(kNoSdk, "ZelkSDK." + m + " cannot be called");
        });
    }
}

namespace {
// The answers of the result-cancel proxy of Login and Relogin.
Java::IJavaBridge::ProxyCall ResultCancel(UserHandler onSuccess, FailHandler onFail) {
    // Runs on the thread Java answers on, so it only picks the branch and copies the arguments.
    // The captures hold strings by value, since args may be gone when the posted task runs.
    // Unknown method names are ignored.
    return [onSuccess, onFail](const std::string& method, const std::vector<Java::Value>& args) {
        if (method == "onSuccess") {
            Post([onSuccess, onFail, result = Text(Arg(args, 0))] {
                Log::Info("ZelkCallback.OnSuccess() : " + WithoutTicket(result));
                Succeed(result, onSuccess, onFail);
            });
        } else if (method == "onCancel") {
            // Cancelling is reported through the failure handler with code -1, so callers tell it
            // apart by the code.
            Post([onFail] {
                Log::Info("ZelkCallback.OnCancel()");
                if (onFail) onFail(-1, "User canceled");
            });
        } else if (method == "onFail") {
            Post([onFail, code = Int(Arg(args, 0)), msg = Text(Arg(args, 1))] {
                Log::Info(fmt::format("ZelkCallback.OnFailure() : {0}, {1}", code, msg));
                if (onFail) onFail(code, msg);
            });
        }
    };
}
}  // namespace

// Handles success and failure only, as this callback interface is not the one with cancel that
// Login and Relogin use.
void ZelkSdkAndroid::Init(UserHandler onSuccess, FailHandler onFail) {
    auto answer = [onSuccess, onFail](const std::string& method, const std::vector<Java::Value>& args) {
        if (method == "onSuccess") {
            Post([onSuccess, onFail, result = Text(Arg(args, 0))] {
                Log::Info("ZelkInitCallback.OnSuccess() : " + WithoutTicket(result));
                Succeed(result, onSuccess, onFail);
            });
        } else if (method == "onFail") {
            Post([onFail, code = Int(Arg(args, 0)), msg = Text(Arg(args, 1))] {
                Log::Info("ZelkInitCallback.OnFailure() : " + msg);
                if (onFail) onFail(code, msg);
            });
        }
    };
    // The interface is named twice, once for the proxy and once in the JNI signature, which
    // describes one argument and a void return. Change both together, or the method lookup will
    // not match the proxy.
    Call("zelkInit", "zelk/sdk/IZelkResultCallback", "(Lzelk/sdk/IZelkResultCallback;)V", answer, onFail);
}

void ZelkSdkAndroid::Login(UserHandler onSuccess, FailHandler onFail) {
    Call("zelkLogin", "zelk/sdk/IZelkResultCancelCallback", "(Lzelk/sdk/IZelkResultCancelCallback;)V",
         ResultCancel(onSuccess, onFail), onFail);
}

void ZelkSdkAndroid::Relogin(UserHandler onSuccess, FailHandler onFail) {
    Call("zelkRelogin", "zelk/sdk/IZelkResultCancelCallback", "(Lzelk/sdk/IZelkResultCancelCallback;)V",
         ResultCancel(onSuccess, onFail), onFail);
}

void ZelkSdkAndroid::Logout(DoneHandler onSuccess, FailHandler onFail) {
    // Success carries no data here, so the arguments are read only for a failure.
    auto answer = [onSuccess, onFail](const std::string& method, const std::vector<Java::Value>& args) {
        if (method == "onSuccess") {
            Post([onSuccess] {
                Log::Info("ZelkCallback.OnSuccess()");
                if (onSuccess) onSuccess();
            });
        } else if (method == "onFail") {
            Post([onFail, code = Int(Arg(args, 0)), msg = Text(Arg(args, 1))] {
                Log::Info("ZelkCallback.OnFailure() : " + msg);
                if (onFail) onFail(code, msg);
            });
        }
    };
    Call("zelkLogout", "zelk/sdk/IZelkCallback", "(Lzelk/sdk/IZelkCallback;)V", answer, onFail);
}

// ---------------------------------------------------------------- editor

namespace {
std::string Describe(const std::shared_ptr<APIUser>& u) { return "name = " + u->Username + ", id = " + u->UserId; }
// Reads leading digits, so "12ab" gives 12. Text without a number, or one too large for int, gives
// 0 instead of an exception.
int ToInt(const std::string& s) {
    try {
        return std::stoi(s);
    } catch (...) {
        return 0;
    }
}
}  // namespace

// Builds a user from the stored numbers plus the given steps, without saving. A stored name of 20
// with nameAdd 10 gives "30", and preferences still hold 20 until Store runs.
std::shared_ptr<APIUser> ZelkSdkEditor::MakeUser(int nameAdd, int idAdd) const {
    auto u = std::make_shared<APIUser>();
    u->Username = std::to_string(Engine::Preferences::GetInt("userName") + nameAdd);
    u->UserId = std::to_string(Engine::Preferences::GetInt("userId") + idAdd);
    u->UserType = "A";
    return u;
}

// Needs a non-null user_; Login and Relogin make sure of that before calling.
void ZelkSdkEditor::Store() const {
    Engine::Preferences::SetInt("userName", ToInt(user_->Username));
    Engine::Preferences::SetInt("userId", ToInt(user_->UserId));
}

void ZelkSdkEditor::Init(UserHandler onSuccess, FailHandler) {
    // A non-zero userCheck imitates a remembered sign-in. Otherwise this run reports no user, and
    // the next Init finds one.
    if (Engine::Preferences::GetInt("userCheck") != 0) {
        user_ = MakeUser(10, 0);
        if (onSuccess) onSuccess(user_);
    } else {
        ZelkSdk::Self()->Logout([] {}, [](int, std::string) {});
        if (onSuccess) onSuccess(nullptr);
        // Has to follow Logout, which sets the same key to 0 when this editor object is the shared
        // one. In the reverse order each later Init would again report no user.
        Engine::Preferences::SetInt("userCheck", 1);
    }
    Log::Debug("Login ------> Init:" + (user_ ? Describe(user_) : std::string("no user")));
}

void ZelkSdkEditor::Login(UserHandler onSuccess, FailHandler) {
    // A user made by Init is reused, so the step of 10 is not applied twice: stored 20 gives 30 in
    // Init, Login saves 30, and the next run's Init gives 40.
    if (!user_) user_ = MakeUser(10, 0);
    // The handler runs before Store, so preferences read inside it still show the old numbers.
    if (onSuccess) onSuccess(user_);
    Store();
    Log::Debug("Login ------> Login:" + (user_ ? Describe(user_) : std::string("no user.EEEError")));
}

void ZelkSdkEditor::Relogin(UserHandler onSuccess, FailHandler) {
    if (!user_) {
        Log::Error("Login ------> Relogin Fail.User is Null.");
        return;
    }
    // Steps from the stored numbers, not from user_, so name 30 and id 7 become 31 and 8. The
    // changed id imitates switching to another account.
    user_ = MakeUser(1, 1);
    if (onSuccess) onSuccess(user_);
    Store();
    Log::Debug("Login ------> Relogin:" + Describe(user_));
}

void ZelkSdkEditor::Logout(DoneHandler onSuccess, FailHandler) {
    if (onSuccess) onSuccess();
    // Clearing the key makes the next Init report no user.
    Engine::Preferences::SetInt("userCheck", 0);
}

}  // namespace HelvoSDK
