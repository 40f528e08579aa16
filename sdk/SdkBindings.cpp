// The C++ side of the bound account SDK: script delegates as its handlers.
#include "SdkBindingsGen.h"
#include "script/HostObjects.h"
#include "script/Mono.h"
#include "script/ScriptDelegates.h"

namespace Vantor::Kandu::IL::Bind {

using HelvoSDK::APIUser;
using HelvoSDK::IZelkSdk;

namespace {
HelvoSDK::UserHandler UserOf(MonoObject* del) {
    if (!del) return nullptr;
    auto key = std::make_shared<const ScriptDelegateKey>(del);
    return [key](std::shared_ptr<APIUser> user) {
        void* args[1] = {user ? HostObjects::Wrap(user) : nullptr};
        key->Call(args);
    };
}
HelvoSDK::FailHandler FailOf(MonoObject* del) {
    if (!del) return nullptr;
    auto key = std::make_shared<const ScriptDelegateKey>(del);
    return [key](int code, std::string msg) {
        int32_t c = code;
        void* args[2] = {&c, Mono::ToMonoString(msg)};
        key->Call(args);
    };
}
HelvoSDK::DoneHandler DoneOf(MonoObject* del) {
    auto d = HostDelegate<>(del);
    if (!d) return nullptr;
    return [d] { d(); };
}
}  // namespace

std::optional<std::string> APIUser_get_UserId(APIUser& self) { return self.UserId; }
void APIUser_set_UserId(APIUser& self, std::optional<std::string> v) { self.UserId = v.value_or(""); }
std::optional<std::string> APIUser_get_Username(APIUser& self) { return self.Username; }
void APIUser_set_Username(APIUser& self, std::optional<std::string> v) { self.Username = v.value_or(""); }
std::optional<std::string> APIUser_get_UserType(APIUser& self) { return self.UserType; }
void APIUser_set_UserType(APIUser& self, std::optional<std::string> v) { self.UserType = v.value_or(""); }

void IZelkSdk_Init(IZelkSdk& self, MonoObject* onSuccess, MonoObject* onFail) {
    self.Init(UserOf(onSuccess), FailOf(onFail));
}
void IZelkSdk_Login(IZelkSdk& self, MonoObject* onSuccess, MonoObject* onFail) {
    self.Login(UserOf(onSuccess), FailOf(onFail));
}
void IZelkSdk_Relogin(IZelkSdk& self, MonoObject* onSuccess, MonoObject* onFail) {
    self.Relogin(UserOf(onSuccess), FailOf(onFail));
}
void IZelkSdk_Logout(IZelkSdk& self, MonoObject* onSuccess, MonoObject* onFail) {
    self.Logout(DoneOf(onSuccess), FailOf(onFail));
}
void IZelkSdk_set_ZelkId(IZelkSdk& self, std::optional<std::string> value) { self.SetZelkId(std::move(value)); }

std::shared_ptr<IZelkSdk> ZelkSdk_get_Self() { return HelvoSDK::ZelkSdk::Self(); }

}  // namespace Vantor::Kandu::IL::Bind
