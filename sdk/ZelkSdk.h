// The account SDK bridge: the scripts sign the player in through the account SDK, a Java
// library of the Android app. ZelkSdkAndroid mirrors the SDK's static fields and calls its
// operations through the Java bridge; the SDK answers on its own thread through proxies
// that hand every answer to the main thread, where it is logged and handled.
// ZelkSdkEditor simulates an account in the preference store for runs outside the app.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lite/MsgDispatcher.h"
#include "platform/JavaBridge.h"

namespace HelvoSDK {

// The user record as the SDK writes it (one JSON object with these keys).
struct ZelkAndroidUser {
    std::string userId, ticket, sdkmemberType, userName, facebookName, facebookId, facebookPortrait, facebookEmail,
        bindEmail;
};

class APIUser {
public:
    std::string Username, UserId, UserType, Mail;
    std::shared_ptr<ZelkAndroidUser> Data;

    // None for missing or empty text, and for text that holds no user record (logged
    // with the ticket's value left out).
    static std::shared_ptr<APIUser> FromZelkUser(const std::optional<std::string>& json);
};

struct APIError {
    int Code = 0;
    std::string Message;
};

using UserHandler = std::function<void(std::shared_ptr<APIUser>)>;
using FailHandler = std::function<void(int code, std::string message)>;
using DoneHandler = std::function<void()>;

// Failure codes of our own: the SDK is missing, or its answer holds no user record.
constexpr int kNoSdk = -2;
constexpr int kBadUser = -3;

class IZelkSdk {
public:
    virtual ~IZelkSdk() = default;
    virtual std::optional<std::string> Ver() = 0;
    virtual std::optional<std::string> ZelkId() = 0;
    virtual void SetZelkId(std::optional<std::string> v) = 0;
    virtual std::optional<std::string> Lang() = 0;
    virtual void SetLang(std::optional<std::string> v) = 0;
    virtual bool IsDebug() = 0;
    virtual void SetIsDebug(bool v) = 0;
    virtual int UIVersion() = 0;
    virtual void SetUIVersion(int v) = 0;
    virtual bool ShowAgreement() = 0;
    virtual void SetShowAgreement(bool v) = 0;
    virtual void Init(UserHandler onSuccess, FailHandler onFail) = 0;
    virtual void Login(UserHandler onSuccess, FailHandler onFail) = 0;
    virtual void Logout(DoneHandler onSuccess, FailHandler onFail) = 0;
    virtual void Relogin(UserHandler onSuccess, FailHandler onFail) = 0;
};

class ZelkSdk {
public:
    // The implementation of the engine's platform (the Android one on Android, the editor
    // one elsewhere), made on first use; tests give their own.
    static std::shared_ptr<IZelkSdk> Self();
    static void SetSelf(std::shared_ptr<IZelkSdk> sdk);
    // Left to the scripts; nothing in the host sends on it.
    static Vantor::Msg::MsgDispatcher& Msg();
};

class ZelkSdkAndroid : public IZelkSdk {
public:
    static constexpr const char* ClassName = "zelk/sdk/ZelkSDK";
    explicit ZelkSdkAndroid(std::shared_ptr<Java::IJavaBridge> bridge, const std::string& className = ClassName);

    std::optional<std::string> Ver() override { return "Android SDK"; }
    std::optional<std::string> ZelkId() override;
    void SetZelkId(std::optional<std::string> v) override;
    std::optional<std::string> Lang() override;
    void SetLang(std::optional<std::string> v) override;
    bool IsDebug() override;
    void SetIsDebug(bool v) override;
    int UIVersion() override;
    void SetUIVersion(int v) override;
    bool ShowAgreement() override;
    void SetShowAgreement(bool v) override;
    // Without the SDK's class each operation fails at once (kNoSdk) instead of never answering.
    void Init(UserHandler onSuccess, FailHandler onFail) override;
    void Login(UserHandler onSuccess, FailHandler onFail) override;
    void Logout(DoneHandler onSuccess, FailHandler onFail) override;
    void Relogin(UserHandler onSuccess, FailHandler onFail) override;

private:
    void Call(const char* method, const char* iface, const char* signature, Java::IJavaBridge::ProxyCall answer,
              const FailHandler& onFail);
    std::shared_ptr<Java::IJavaBridge> bridge_;
    Java::ClassHandle cls_;
};

class ZelkSdkEditor : public IZelkSdk {
public:
    std::optional<std::string> Ver() override { return "Editor SDK"; }
    std::optional<std::string> ZelkId() override { return zelkId_; }
    void SetZelkId(std::optional<std::string> v) override { zelkId_ = std::move(v); }
    std::optional<std::string> Lang() override { return lang_; }
    void SetLang(std::optional<std::string> v) override { lang_ = std::move(v); }
    bool IsDebug() override { return isDebug_; }
    void SetIsDebug(bool v) override { isDebug_ = v; }
    int UIVersion() override { return uiVersion_; }
    void SetUIVersion(int v) override { uiVersion_ = v; }
    bool ShowAgreement() override { return showAgreement_; }
    void SetShowAgreement(bool v) override { showAgreement_ = v; }
    void Init(UserHandler onSuccess, FailHandler onFail) override;
    void Login(UserHandler onSuccess, FailHandler onFail) override;
    void Logout(DoneHandler onSuccess, FailHandler onFail) override;
    void Relogin(UserHandler onSuccess, FailHandler onFail) override;
    const std::shared_ptr<APIUser>& CurrentUser() const noexcept { return user_; }

private:
    std::shared_ptr<APIUser> MakeUser(int nameAdd, int idAdd) const;
    void Store() const;
    std::optional<std::string> zelkId_, lang_;
    bool isDebug_ = false;
    int uiVersion_ = 0;
    bool showAgreement_ = false;
    std::shared_ptr<APIUser> user_;
};

// The user text as the log shows it: the ticket's value left out (text that is not a JSON
// object is shown as it is, cut to 200 characters).
std::string WithoutTicket(const std::string& json);

}  // namespace HelvoSDK
