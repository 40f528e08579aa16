// The C++ side of the bound account SDK: script delegates as its handlers.
#include "SdkBindingsGen.h"
#include "script/BindSupport.h"
#include "script/HostObjects.h"
#include "script/Marshal.h"
#include "script/Mono.h"
#include "script/ScriptDelegates.h"

namespace Vantor::Kandu::IL::Bind {

using HelvoSDK::APIUser;
using HelvoSDK::IZelkSdk;

namespace {
// Turns a script delegate into a native handler that takes a user. A null delegate gives a null
// handler, not an empty lambda, so native code that tests the handler before calling it still
// skips it. std::function may copy its target; the shared_ptr lets the copies share one key, which
// is released with the last of them.
HelvoSDK::UserHandler UserOf(MonoObject* del) {
    if (!del) return nullptr;
    auto key = std::make_shared<const ScriptDelegateKey>(del);
    return [key](std::shared_ptr<APIUser> user) {
        // A null user is passed on as a null script reference. It means success without a
        // signed-in user, so script handlers have to accept it.
        void* args[1] = {user ? HostObjects::Wrap(user) : nullptr};
        key->Call(args);
    };
}
// Same scheme as UserOf, for failures: a code and a message reach the script in that order.
HelvoSDK::FailHandler FailOf(MonoObject* del) {
    if (!del) return nullptr;
    auto key = std::make_shared<const ScriptDelegateKey>(del);
    return [key](int code, std::string msg) {
        // Mono's argument convention takes the address of a value type but the object pointer
        // itself for a reference type. So the code is copied into a fixed 32-bit local that
        // outlives the call, while the string goes in directly.
        int32_t c = code;
        void* args[2] = {&c, Mono::ToMonoString(msg)};
        key->Call(args);
    };
}
// Used where nothing is handed back. The wrapper is tested once here, so the returned handler is
// either null or backed by a usable delegate.
HelvoSDK::DoneHandler DoneOf(MonoObject* del) {
    auto d = HostDelegate<>(del);
    if (!d) return nullptr;
    return [d] { d(); };
}
}  // namespace

std::optional<std::string> APIUser_get_UserId(APIUser& self) { return self.UserId; }
// The native field cannot hold null, so a null from the script is stored as "" and the getter then
// returns "" rather than null. Username and UserType behave the same way.
void APIUser_set_UserId(APIUser& self, std::optional<std::string> v) { self.UserId = v.value_or(""); }
std::optional<std::string> APIUser_get_Username(APIUser& self) { return self.Username; }
void APIUser_set_Username(APIUser& self, std::optional<std::string> v) { self.Username = v.value_or(""); }
std::optional<std::string> APIUser_get_UserType(APIUser& self) { return self.UserType; }
void APIUser_set_UserType(APIUser& self, std::optional<std::string> v) { self.UserType = v.value_or(""); }

// Both delegates may be null; each then becomes a null handler. onSuccess can run with a null user
// when nobody is signed in.
void IZelkSdk_Init(IZelkSdk& self, MonoObject* onSuccess, MonoObject* onFail) {
    self.Init(UserOf(onSuccess), FailOf(onFail));
}
void IZelkSdk_Login(IZelkSdk& self, MonoObject* onSuccess, MonoObject* onFail) {
    self.Login(UserOf(onSuccess), FailOf(onFail));
}
void IZelkSdk_Relogin(IZelkSdk& self, MonoObject* onSuccess, MonoObject* onFail) {
    self.Relogin(UserOf(onSuccess), FailOf(onFail));
}
// Logout has no user to report, so its success delegate is bound through DoneOf and takes no
// arguments.
void IZelkSdk_Logout(IZelkSdk& self, MonoObject* onSuccess, MonoObject* onFail) {
    self.Logout(DoneOf(onSuccess), FailOf(onFail));
}
// Null is passed through here and not turned into "", so the SDK object can tell an unset id from
// an empty one.
void IZelkSdk_set_ZelkId(IZelkSdk& self, std::optional<std::string> value) { self.SetZelkId(std::move(value)); }

std::shared_ptr<IZelkSdk> ZelkSdk_get_Self() { return HelvoSDK::ZelkSdk::Self(); }

// ---------------------------------------------------------------- analytics and push

using HelvoSDK::EventDatum;
using HelvoSDK::FirebaseInitiator;
using HelvoSDK::FirebaseModule;

namespace {
// Converts one element of an event's data into a native datum. Null becomes monostate, so an
// absent value stays distinct from an empty string.
EventDatum DatumOf(MonoObject* obj) {
    if (!obj) return std::monostate{};
    ScriptValue v = FromManaged(obj);
    return std::visit(
        [&](const auto& x) -> EventDatum {
            using T = std::decay_t<decltype(x)>;
            // The listed types keep their exact type: a boxed int 5 stays an int32_t and is not
            // widened to int64_t or turned into text. The test runs at compile time for each
            // alternative of the variant, since only these convert directly.
            if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t> || std::is_same_v<T, float> ||
                          std::is_same_v<T, double> || std::is_same_v<T, std::string> || std::is_same_v<T, bool>) {
                return x;
            } else {
                // Anything else is sent as the object's text, wrapped in OtherText so it cannot be
                // mistaken for a real string. The text is taken from the original object, not from
                // the converted value.
                return HelvoSDK::OtherText{BindSupport::ObjectText(obj)};
            }
        },
        v);
}
}  // namespace

void FirebaseModule_SetUserId(std::optional<std::string> userId) { FirebaseModule::SetUserId(userId.value_or("")); }
// Replaces the token handler; null clears it. The key is captured by the stored lambda, so it
// lives as long as the module keeps that handler.
void FirebaseModule_set_TokenHandler(MonoObject* handler) {
    if (!handler) {
        FirebaseModule::SetTokenHandler(nullptr);
        return;
    }
    auto key = std::make_shared<const ScriptDelegateKey>(handler);
    FirebaseModule::SetTokenHandler([key](const std::string& token) {
        void* args[1] = {Mono::ToMonoString(token)};
        key->Call(args);
    });
}
// Null data gives an event without items, and a null name becomes "". The array must hold object
// references, as each element is read as a MonoObject pointer; an array of plain ints does not
// fit.
void FirebaseModule_LogEvent(std::optional<std::string> name, MonoObject* data) {
    std::vector<EventDatum> items;
    if (auto* a = reinterpret_cast<MonoArray*>(data)) {
        size_t n = mono_array_length(a);
        items.reserve(n);
        // Null elements are kept, so positions do not shift: {"level", null, 3} gives three items,
        // the second of them monostate.
        for (size_t i = 0; i < n; ++i) items.push_back(DatumOf(mono_array_get(a, MonoObject*, i)));
    }
    FirebaseModule::LogEvent(name.value_or(""), items);
}
std::shared_ptr<FirebaseInitiator> FirebaseInitiator_New() { return std::make_shared<FirebaseInitiator>(); }
void FirebaseInitiator_Start(FirebaseInitiator& self) { self.Start(); }
bool FirebaseInitiator_IsEnd(FirebaseInitiator& self) { return self.IsEnd(); }

// ---------------------------------------------------------------- attribution and support

namespace {
// Maps null to "" for native functions that take plain strings, so a script null and an empty
// string look the same to them.
std::string Str(const std::optional<std::string>& s) { return s.value_or(std::string()); }
}  // namespace

void AdjustModule_Init(std::optional<std::string> appToken, bool isSandBox) { ::AdjustModule::Init(Str(appToken), isSandBox); }
void AdjustModule_Track(std::optional<std::string> token) { ::AdjustModule::Track(Str(token)); }
// A null language falls back to "en", while the other null strings become "". A null callback is
// allowed, and initialisation then finishes without telling the script.
void AIHelpModule_Init(MonoObject* callback, std::optional<std::string> appKey, std::optional<std::string> appDomain,
                       std::optional<std::string> appId, std::optional<std::string> lang) {
    HelvoSDK::AIHelpModule::Init(DoneOf(callback), Str(appKey), Str(appDomain), Str(appId), lang.value_or("en"));
}
bool AIHelpModule_get_IsInited() { return HelvoSDK::AIHelpModule::IsInited(); }
void AIHelpModule_SetUserInfo(std::optional<std::string> userId, std::optional<std::string> username,
                              std::optional<std::string> tags, std::optional<std::string> clientId,
                              std::optional<std::string> level) {
    HelvoSDK::AIHelpModule::SetUserInfo(Str(userId), Str(username), Str(tags), Str(clientId), Str(level));
}
void AIHelpModule_ShowConversation() { HelvoSDK::AIHelpModule::ShowConversation(); }
void AIHelpModule_ShowAllFAQ() { HelvoSDK::AIHelpModule::ShowAllFAQ(); }
void AIHelpModule_SetLang(std::optional<std::string> lang) { HelvoSDK::AIHelpModule::SetLang(Str(lang)); }
void AndroidSystemAPI_RestartGame() { ::AndroidSystemAPI::RestartGame(); }

// ---------------------------------------------------------------- ads

namespace Ads = Zelk::Tarvo::Com::AppLovin;

namespace {
// Wraps a script delegate that takes one bool. Interstitial and reward playback share it, and a
// null delegate gives a null function.
std::function<void(bool)> PlayCallbackOf(MonoObject* del) {
    auto d = HostDelegate<bool>(del);
    if (!d) return nullptr;
    return [d](bool ok) { d(ok); };
}
}  // namespace

// userID keeps its null, unlike the key and the unit codes, which become "" when missing.
void MaxSDKCom_Init(Ads::MaxSDKCom& self, std::optional<std::string> key, std::optional<std::string> interUnitCode,
                    std::optional<std::string> rewardUnitCode, std::optional<std::string> bannerUnitCode,
                    std::optional<std::string> userID) {
    self.Init(Str(key), Str(interUnitCode), Str(rewardUnitCode), Str(bannerUnitCode), userID);
}
void MaxSDKCom_ShowDebugger(Ads::MaxSDKCom& self) { self.ShowDebugger(); }
void MaxSDKCom_SetAdvertiserTracking(Ads::MaxSDKCom& self, bool value) { self.SetAdvertiserTracking(value); }
std::optional<std::string> MaxSDKCom_get_Key(Ads::MaxSDKCom& self) { return self.Key(); }
bool MaxSDKCom_get_InitOK(Ads::MaxSDKCom& self) { return self.InitOK(); }

void InterADCom_Play(Ads::InterADCom& self, MonoObject* callback) { self.Play(PlayCallbackOf(callback)); }
std::optional<std::string> InterADCom_get_UnitID(Ads::InterADCom& self) { return self.UnitID(); }
int32_t InterADCom_get_LastErrorCode(Ads::InterADCom& self) { return self.LastErrorCode(); }
bool InterADCom_get_IsPlaying(Ads::InterADCom& self) { return self.IsPlaying(); }

void RewardADCom_Play(Ads::RewardADCom& self, MonoObject* callback) { self.Play(PlayCallbackOf(callback)); }
std::optional<std::string> RewardADCom_get_UnitID(Ads::RewardADCom& self) { return self.UnitID(); }
int32_t RewardADCom_get_LastErrorCode(Ads::RewardADCom& self) { return self.LastErrorCode(); }
bool RewardADCom_get_IsPlaying(Ads::RewardADCom& self) { return self.IsPlaying(); }

bool BannerADCom_get_IsShow(Ads::BannerADCom& self) { return self.IsShow(); }
// IsShow is overloaded on the native side: with an argument it sets, without one it reads.
void BannerADCom_set_IsShow(Ads::BannerADCom& self, bool value) { self.IsShow(value); }
float BannerADCom_GetBannerPixelHeight(Ads::BannerADCom& self) { return self.GetBannerPixelHeight(); }
std::optional<std::string> BannerADCom_get_UnitCode(Ads::BannerADCom& self) { return self.UnitCode(); }

}  // namespace Vantor::Kandu::IL::Bind
