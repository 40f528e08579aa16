// The bridge to the app's Java side: class handles, static fields, static and instance
// calls, and Java-interface proxies whose methods the Java side may call on any thread.
// Two implementations: JniBridge over an embedded JVM (the real one), FakeJavaBridge in
// memory for unit tests. Class and interface names are JNI names ("zelk/sdk/ZelkSDK").
#pragma once

#include <cstdint>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Java {

// A value that crosses the bridge: none (null), an int, a boolean or a (copied) string.
using Value = std::variant<std::monostate, int32_t, bool, std::string>;

class Handle {
public:
    virtual ~Handle() = default;
};
using ClassHandle = std::shared_ptr<Handle>;
using ObjectHandle = std::shared_ptr<Handle>;

class IJavaBridge {
public:
    // Called on the thread that calls the proxy, with the method name and the arguments.
    using ProxyCall = std::function<void(const std::string& method, const std::vector<Value>& args)>;

    virtual ~IJavaBridge() = default;
    // The class, or null when there is none (logged by the caller as it sees fit).
    virtual ClassHandle FindClass(const std::string& name) = 0;
    // Static fields; a field that is missing or of another kind reads as none (false, 0) and is not written.
    virtual std::optional<std::string> GetStaticString(const ClassHandle& c, const std::string& field) = 0;
    virtual void SetStaticString(const ClassHandle& c, const std::string& field, const std::optional<std::string>& v) = 0;
    virtual std::optional<bool> GetStaticBool(const ClassHandle& c, const std::string& field) = 0;
    virtual void SetStaticBool(const ClassHandle& c, const std::string& field, bool v) = 0;
    virtual std::optional<int32_t> GetStaticInt(const ClassHandle& c, const std::string& field) = 0;
    virtual void SetStaticInt(const ClassHandle& c, const std::string& field, int32_t v) = 0;
    // A static object field of the JNI type `signature` ("Landroid/app/Activity;").
    virtual ObjectHandle GetStaticObject(const ClassHandle& c, const std::string& field, const std::string& signature) = 0;
    // A static void method of that JNI signature with object (proxy) arguments; false when it
    // is missing or threw (the Java error is logged).
    virtual bool CallStaticVoid(const ClassHandle& c, const std::string& method, const std::string& signature,
                                const std::vector<ObjectHandle>& args) = 0;
    // Instance methods without arguments.
    virtual bool CallVoid(const ObjectHandle& obj, const std::string& method) = 0;
    virtual std::optional<std::string> CallString(const ObjectHandle& obj, const std::string& method) = 0;
    // A proxy of the interface. A one-answer proxy lets its host side go after its first
    // call (the Java side may call it once, at any later time); another stays while its
    // handle is held. Null when the interface is missing.
    virtual ObjectHandle NewProxy(const std::string& interfaceName, ProxyCall call, bool oneAnswer = true) = 0;
};

// The bridge the platform services use: a JniBridge when a JVM is configured, else none.
std::shared_ptr<IJavaBridge> DefaultBridge();
void SetDefaultBridge(std::shared_ptr<IJavaBridge> bridge);

// The embedded JVM. One per process (a JVM cannot be started twice): the first Start
// fixes its class path. Threads are attached on their first call and detached when they end.
class JniBridge : public IJavaBridge {
public:
    // Starts the JVM (once) with that class path; null when it cannot start (logged).
    static std::shared_ptr<JniBridge> Start(const std::string& classPath);

    ClassHandle FindClass(const std::string& name) override;
    std::optional<std::string> GetStaticString(const ClassHandle& c, const std::string& field) override;
    void SetStaticString(const ClassHandle& c, const std::string& field, const std::optional<std::string>& v) override;
    std::optional<bool> GetStaticBool(const ClassHandle& c, const std::string& field) override;
    void SetStaticBool(const ClassHandle& c, const std::string& field, bool v) override;
    std::optional<int32_t> GetStaticInt(const ClassHandle& c, const std::string& field) override;
    void SetStaticInt(const ClassHandle& c, const std::string& field, int32_t v) override;
    ObjectHandle GetStaticObject(const ClassHandle& c, const std::string& field, const std::string& signature) override;
    bool CallStaticVoid(const ClassHandle& c, const std::string& method, const std::string& signature,
                        const std::vector<ObjectHandle>& args) override;
    bool CallVoid(const ObjectHandle& obj, const std::string& method) override;
    std::optional<std::string> CallString(const ObjectHandle& obj, const std::string& method) override;
    ObjectHandle NewProxy(const std::string& interfaceName, ProxyCall call, bool oneAnswer = true) override;

    // How many proxies still wait for an answer or are held.
    static size_t LiveProxies();
};

// An in-memory Java side: classes with static fields and static methods given as C++
// functions, objects with methods, and proxies that a test calls as the SDK would.
class FakeJavaBridge : public IJavaBridge {
public:
    struct FakeClass {
        std::map<std::string, Value> fields;
        std::map<std::string, ObjectHandle> objects;
        std::map<std::string, std::function<void(const std::vector<ObjectHandle>&)>> methods;
    };
    struct FakeObject : Handle {
        std::map<std::string, std::function<std::optional<std::string>()>> methods;
    };
    struct Proxy : Handle {
        std::string interfaceName;
        ProxyCall call;
    };

    FakeClass& Define(const std::string& name);
    // Calls a proxy's method as the Java side would (on the calling thread).
    static void Answer(const ObjectHandle& proxy, const std::string& method, std::vector<Value> args = {});
    static std::string InterfaceOf(const ObjectHandle& proxy);
    std::vector<std::string> Interfaces;  // the interfaces that exist (all when empty)

    ClassHandle FindClass(const std::string& name) override;
    std::optional<std::string> GetStaticString(const ClassHandle& c, const std::string& field) override;
    void SetStaticString(const ClassHandle& c, const std::string& field, const std::optional<std::string>& v) override;
    std::optional<bool> GetStaticBool(const ClassHandle& c, const std::string& field) override;
    void SetStaticBool(const ClassHandle& c, const std::string& field, bool v) override;
    std::optional<int32_t> GetStaticInt(const ClassHandle& c, const std::string& field) override;
    void SetStaticInt(const ClassHandle& c, const std::string& field, int32_t v) override;
    ObjectHandle GetStaticObject(const ClassHandle& c, const std::string& field, const std::string& signature) override;
    bool CallStaticVoid(const ClassHandle& c, const std::string& method, const std::string& signature,
                        const std::vector<ObjectHandle>& args) override;
    bool CallVoid(const ObjectHandle& obj, const std::string& method) override;
    std::optional<std::string> CallString(const ObjectHandle& obj, const std::string& method) override;
    ObjectHandle NewProxy(const std::string& interfaceName, ProxyCall call, bool oneAnswer = true) override;

private:
    struct ClassRef : Handle {
        std::string name;
    };
    FakeClass* Find(const ClassHandle& c);
    std::mutex lock_;
    std::map<std::string, FakeClass> classes_;
};

}  // namespace Java
