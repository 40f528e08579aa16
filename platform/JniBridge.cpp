// The Java bridge over an embedded JVM (JNI). Global references are held by handles;
// proxies reach C++ through vantor.bridge.NativeHandler, whose native method looks the
// proxy's host side up by its number.
#include <jni.h>

#include <atomic>
#include <unordered_map>

#include "engine/Debug.h"
#include "platform/JavaBridge.h"

namespace Java {

namespace {

// Null until Boot has created the JVM; Env then gives no environment, and the calls that need one
// return empty results.
JavaVM* g_vm = nullptr;
jclass g_handlerClass = nullptr;  // global ref of vantor/bridge/NativeHandler
// A method ID is valid while its class stays loaded, which the global reference in g_handlerClass
// ensures.
jmethodID g_make = nullptr;

// The host side of one proxy. It is shared so that a call in progress keeps it alive after the
// table has dropped it.
struct ProxyEntry {
    IJavaBridge::ProxyCall call;
    bool oneAnswer = true;
};
std::mutex& ProxyLock() {
    static std::mutex m;
    return m;
}
// Live proxies by number, guarded by ProxyLock. Java holds the number and no C++ pointer, so a
// call that comes after the entry is gone simply finds nothing.
std::unordered_map<int64_t, std::shared_ptr<ProxyEntry>>& Proxies() {
    static std::unordered_map<int64_t, std::shared_ptr<ProxyEntry>> p;
    return p;
}
// Numbers are not reused, so a late call from an old proxy cannot reach a newer one.
std::atomic<int64_t> g_nextProxy{1};

// Detaches the thread from the JVM when it ends, if this bridge attached it.
struct Attachment {
    // Set by Env when it does the attaching. The thread that created the JVM and threads started
    // by Java keep false, as detaching them is not this bridge's business.
    bool attached = false;
    ~Attachment() {
        if (attached && g_vm) g_vm->DetachCurrentThread();
    }
};
thread_local Attachment t_attachment;

// Gives the calling thread's environment, attaching the thread if needed. A JNIEnv belongs to one
// thread, so it is fetched for each operation and not stored.
JNIEnv* Env() {
    if (!g_vm) return nullptr;
    JNIEnv* env = nullptr;
    jint rc = g_vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_8);
    if (rc == JNI_OK) return env;
    if (rc != JNI_EDETACHED) return nullptr;
    // Attached as a daemon, the thread does not hold up a shutdown of the JVM.
    if (g_vm->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) return nullptr;
    t_attachment.attached = true;
    return env;
}

// Logs and clears a pending Java error; true when there was one.
bool Failed(JNIEnv* env, const std::string& what) {
    if (!env->ExceptionCheck()) return false;
    jthrowable ex = env->ExceptionOccurred();
    // Cleared before anything else, because most JNI functions must not be called while an
    // exception is pending, and the toString call below needs them.
    env->ExceptionClear();
    std::string text = what;
    if (ex) {
        jclass obj = env->FindClass("java/lang/Object");
        jmethodID toString = env->GetMethodID(obj, "toString", "()Ljava/lang/String;");
        auto s = static_cast<jstring>(env->CallObjectMethod(ex, toString));
        if (!env->ExceptionCheck() && s) {
            const char* c = env->GetStringUTFChars(s, nullptr);
            text += ": ";
            text += c;
            env->ReleaseStringUTFChars(s, c);
        }
        // toString may throw as well; that second error is dropped and the log keeps just the
        // caller's text.
        env->ExceptionClear();
        env->DeleteLocalRef(obj);
        env->DeleteLocalRef(ex);
    }
    Engine::Debug::LogError("Java: " + text);
    return true;
}

// A null string comes out as empty, so callers that must tell the two apart test for null first,
// as GetStaticString and CallString do.
std::string Copy(JNIEnv* env, jstring s) {
    if (!s) return {};
    const char* c = env->GetStringUTFChars(s, nullptr);
    std::string out = c ? c : "";
    env->ReleaseStringUTFChars(s, c);
    return out;
}

// Owns one global reference, which unlike a local one is valid on every thread and outlasts the
// call that made it.
class Ref : public Handle {
public:
    explicit Ref(jobject global) : global_(global) {}
    ~Ref() override {
        // The last handle may be dropped on any thread, so Env may have to attach that thread just
        // to release the reference.
        if (JNIEnv* env = Env()) env->DeleteGlobalRef(global_);
    }
    jobject get() const noexcept { return global_; }

private:
    jobject global_;
};

class ProxyRef : public Ref {
public:
    ProxyRef(jobject global, int64_t id, bool oneAnswer) : Ref(global), id_(id), oneAnswer_(oneAnswer) {}
    ~ProxyRef() override {
        // A one-answer proxy keeps its host side until it has answered.
        if (oneAnswer_) return;
        std::lock_guard<std::mutex> g(ProxyLock());
        // With the entry gone, later calls from Java are ignored even if the Java side still holds
        // the proxy.
        Proxies().erase(id_);
    }

private:
    int64_t id_;
    bool oneAnswer_;
};

// Gives null for a null handle and for one made by another bridge. The result is borrowed and is
// valid while the handle lives.
jobject Obj(const Handle* h) {
    auto* r = dynamic_cast<const Ref*>(h);
    return r ? r->get() : nullptr;
}

// Turns String, Integer and Boolean into their C++ kinds. Null and objects of other classes, a
// Long for example, become the empty value.
Value FromJava(JNIEnv* env, jobject o) {
    if (!o) return {};
    jclass integer = env->FindClass("java/lang/Integer");
    jclass boolean = env->FindClass("java/lang/Boolean");
    jclass string = env->FindClass("java/lang/String");
    Value v;
    if (env->IsInstanceOf(o, string)) {
        v = Copy(env, static_cast<jstring>(o));
    } else if (env->IsInstanceOf(o, integer)) {
        v = static_cast<int32_t>(env->CallIntMethod(o, env->GetMethodID(integer, "intValue", "()I")));
    } else if (env->IsInstanceOf(o, boolean)) {
        // The comparison yields a real bool, which selects the bool alternative; a raw jboolean is
        // an unsigned integer and would be stored as an int.
        v = env->CallBooleanMethod(o, env->GetMethodID(boolean, "booleanValue", "()Z")) != JNI_FALSE;
    }
    env->DeleteLocalRef(integer);
    env->DeleteLocalRef(boolean);
    env->DeleteLocalRef(string);
    return v;
}

// NativeHandler.call(long id, String method, Object[] args), on the Java caller's thread.
void JNICALL NativeCall(JNIEnv* env, jclass, jlong id, jstring method, jobjectArray args) {
    std::shared_ptr<ProxyEntry> entry;
    {
        std::lock_guard<std::mutex> g(ProxyLock());
        auto it = Proxies().find(id);
        if (it == Proxies().end()) return;
        entry = it->second;
        // Lookup and removal share one lock, so if two threads call one-answer proxy 7 at once,
        // one gets the entry and the other finds nothing. The lock is released before the host
        // side runs, which may therefore create or drop proxies.
        if (entry->oneAnswer) Proxies().erase(it);
    }
    // Everything Java is copied before the host side runs (it may hand the values to another thread).
    std::string name = Copy(env, method);
    std::vector<Value> values;
    // A Java proxy passes a null array for a method without parameters, which counts as zero
    // arguments.
    const jsize n = args ? env->GetArrayLength(args) : 0;
    for (jsize i = 0; i < n; ++i) {
        jobject o = env->GetObjectArrayElement(args, i);
        values.push_back(FromJava(env, o));
        // Freed in each round so that a long argument list does not pile up local references.
        env->DeleteLocalRef(o);
    }
    if (!entry->call) return;
    // A C++ exception must not unwind through the JVM's frames, so it ends here and is logged.
    try {
        entry->call(name, values);
    } catch (...) {
        Engine::Debug::LogError("Java: a proxy call of " + name + " failed in the host");
    }
}

bool Boot(const std::string& classPath) {
    JavaVMInitArgs args{};
    std::string cp = "-Djava.class.path=" + classPath;
    JavaVMOption options[2];
    // Points into cp, which must therefore outlive the JNI_CreateJavaVM call.
    options[0].optionString = const_cast<char*>(cp.c_str());
    options[0].extraInfo = nullptr;
    // The JVM leaves the process's signals to the host.
    options[1].optionString = const_cast<char*>("-Xrs");
    options[1].extraInfo = nullptr;
    args.version = JNI_VERSION_1_8;
    args.nOptions = 2;
    args.options = options;
    // An option the JVM does not know makes the start fail instead of being skipped.
    args.ignoreUnrecognized = JNI_FALSE;
    JNIEnv* env = nullptr;
    if (JNI_CreateJavaVM(&g_vm, reinterpret_cast<void**>(&env), &args) != JNI_OK) {
        g_vm = nullptr;
        Engine::Debug::LogError("Java: the JVM does not start");
        return false;
    }
    jclass h = env->FindClass("vantor/bridge/NativeHandler");
    if (!h || Failed(env, "vantor/bridge/NativeHandler is not on the class path " + classPath)) return false;
    // The signature reads long, String, Object[] and returns void; it must match the parameters of
    // NativeCall after the environment and the class.
    JNINativeMethod native{const_cast<char*>("call"), const_cast<char*>("(JLjava/lang/String;[Ljava/lang/Object;)V"),
                           reinterpret_cast<void*>(&NativeCall)};
    if (env->RegisterNatives(h, &native, 1) != 0 || Failed(env, "cannot register the proxy handler")) return false;
    g_make = env->GetStaticMethodID(h, "make", "(Ljava/lang/Class;J)Ljava/lang/Object;");
    if (!g_make || Failed(env, "NativeHandler.make is missing")) return false;
    // Set last, so NewProxy, which tests g_handlerClass, can rely on g_make being there too.
    g_handlerClass = static_cast<jclass>(env->NewGlobalRef(h));
    env->DeleteLocalRef(h);
    return true;
}

}  // namespace

std::shared_ptr<JniBridge> JniBridge::Start(const std::string& classPath) {
    static std::mutex m;
    static std::shared_ptr<JniBridge> bridge;
    static bool tried = false;
    std::lock_guard<std::mutex> g(m);
    if (!tried) {
        // Marked before Boot runs, so a failed start is final: later calls return null whatever
        // class path they bring. The lock is held throughout, so a concurrent caller waits for the
        // outcome.
        tried = true;
        if (Boot(classPath)) bridge = std::make_shared<JniBridge>();
    }
    return bridge;
}

size_t JniBridge::LiveProxies() {
    std::lock_guard<std::mutex> g(ProxyLock());
    return Proxies().size();
}

ClassHandle JniBridge::FindClass(const std::string& name) {
    JNIEnv* env = Env();
    if (!env) return nullptr;
    jclass c = env->FindClass(name.c_str());
    if (!c) {
        // A missing class leaves a Java exception pending; it is cleared without a log entry, as
        // the caller decides whether that matters.
        env->ExceptionClear();
        return nullptr;
    }
    auto h = std::make_shared<Ref>(env->NewGlobalRef(c));
    // Local references are freed by hand because a native thread has no return to Java that would
    // release them.
    env->DeleteLocalRef(c);
    return h;
}

namespace {
// Shared path of the static field accessors: finds the environment, the class and the field, then
// runs f. Each failure returns an empty result of f's type, which is why the setters' lambdas
// return an optional and not void. The call with null arguments in the return type is not
// evaluated.
template <class F>
auto WithStatic(const ClassHandle& c, const std::string& field, const char* sig, F&& f) -> decltype(f(nullptr, nullptr, nullptr)) {
    JNIEnv* env = Env();
    auto cls = static_cast<jclass>(Obj(c.get()));
    if (!env || !cls) return {};
    // The type is part of the lookup, so an int field asked for as "Z" is not found. Failed then
    // logs and clears the error.
    jfieldID id = env->GetStaticFieldID(cls, field.c_str(), sig);
    if (!id) {
        Failed(env, "no static field " + field);
        return {};
    }
    return f(env, cls, id);
}
}  // namespace

std::optional<std::string> JniBridge::GetStaticString(const ClassHandle& c, const std::string& field) {
    return WithStatic(c, field, "Ljava/lang/String;", [](JNIEnv* env, jclass cls, jfieldID id) -> std::optional<std::string> {
        auto s = static_cast<jstring>(env->GetStaticObjectField(cls, id));
        // Tested before Copy, which would turn a null field into an empty string.
        if (!s) return std::nullopt;
        std::string out = Copy(env, s);
        env->DeleteLocalRef(s);
        return out;
    });
}
void JniBridge::SetStaticString(const ClassHandle& c, const std::string& field, const std::optional<std::string>& v) {
    WithStatic(c, field, "Ljava/lang/String;", [&](JNIEnv* env, jclass cls, jfieldID id) -> std::optional<bool> {
        // Without a value the field is set to Java null, which GetStaticString reads back as none.
        jstring s = v ? env->NewStringUTF(v->c_str()) : nullptr;
        env->SetStaticObjectField(cls, id, s);
        if (s) env->DeleteLocalRef(s);
        return true;
    });
}
std::optional<bool> JniBridge::GetStaticBool(const ClassHandle& c, const std::string& field) {
    return WithStatic(c, field, "Z", [](JNIEnv* env, jclass cls, jfieldID id) -> std::optional<bool> {
        return env->GetStaticBooleanField(cls, id) != JNI_FALSE;
    });
}
void JniBridge::SetStaticBool(const ClassHandle& c, const std::string& field, bool v) {
    WithStatic(c, field, "Z", [&](JNIEnv* env, jclass cls, jfieldID id) -> std::optional<bool> {
        env->SetStaticBooleanField(cls, id, v ? JNI_TRUE : JNI_FALSE);
        return true;
    });
}
std::optional<int32_t> JniBridge::GetStaticInt(const ClassHandle& c, const std::string& field) {
    return WithStatic(c, field, "I", [](JNIEnv* env, jclass cls, jfieldID id) -> std::optional<int32_t> {
        return static_cast<int32_t>(env->GetStaticIntField(cls, id));
    });
}
void JniBridge::SetStaticInt(const ClassHandle& c, const std::string& field, int32_t v) {
    WithStatic(c, field, "I", [&](JNIEnv* env, jclass cls, jfieldID id) -> std::optional<bool> {
        env->SetStaticIntField(cls, id, v);
        return true;
    });
}
ObjectHandle JniBridge::GetStaticObject(const ClassHandle& c, const std::string& field, const std::string& signature) {
    return WithStatic(c, field, signature.c_str(), [](JNIEnv* env, jclass cls, jfieldID id) -> ObjectHandle {
        jobject o = env->GetStaticObjectField(cls, id);
        if (!o) return nullptr;
        auto h = std::make_shared<Ref>(env->NewGlobalRef(o));
        env->DeleteLocalRef(o);
        return h;
    });
}

bool JniBridge::CallStaticVoid(const ClassHandle& c, const std::string& method, const std::string& signature,
                               const std::vector<ObjectHandle>& args) {
    JNIEnv* env = Env();
    auto cls = static_cast<jclass>(Obj(c.get()));
    if (!env || !cls) return false;
    jmethodID id = env->GetStaticMethodID(cls, method.c_str(), signature.c_str());
    if (!id) {
        Failed(env, "no static method " + method + signature);
        return false;
    }
    std::vector<jvalue> values(args.size());
    // A null handle is passed on as Java null. The handles in args keep their references alive
    // during the call.
    for (size_t i = 0; i < args.size(); ++i) values[i].l = Obj(args[i].get());
    env->CallStaticVoidMethodA(cls, id, values.data());
    return !Failed(env, method + " threw");
}

bool JniBridge::CallVoid(const ObjectHandle& obj, const std::string& method) {
    JNIEnv* env = Env();
    jobject o = Obj(obj.get());
    if (!env || !o) return false;
    // The lookup starts at the object's runtime class, so methods that class declares or inherits
    // are found.
    jclass cls = env->GetObjectClass(o);
    jmethodID id = env->GetMethodID(cls, method.c_str(), "()V");
    env->DeleteLocalRef(cls);
    if (!id) {
        Failed(env, "no method " + method);
        return false;
    }
    env->CallVoidMethod(o, id);
    return !Failed(env, method + " threw");
}

std::optional<std::string> JniBridge::CallString(const ObjectHandle& obj, const std::string& method) {
    JNIEnv* env = Env();
    jobject o = Obj(obj.get());
    if (!env || !o) return std::nullopt;
    jclass cls = env->GetObjectClass(o);
    jmethodID id = env->GetMethodID(cls, method.c_str(), "()Ljava/lang/String;");
    env->DeleteLocalRef(cls);
    if (!id) {
        Failed(env, "no method " + method);
        return std::nullopt;
    }
    auto s = static_cast<jstring>(env->CallObjectMethod(o, id));
    // Failed comes first so that a pending error is cleared even though s is null then. A thrown
    // error and a null result look the same to the caller.
    if (Failed(env, method + " threw") || !s) return std::nullopt;
    std::string out = Copy(env, s);
    env->DeleteLocalRef(s);
    return out;
}

ObjectHandle JniBridge::NewProxy(const std::string& interfaceName, ProxyCall call, bool oneAnswer) {
    JNIEnv* env = Env();
    if (!env || !g_handlerClass) return nullptr;
    jclass iface = env->FindClass(interfaceName.c_str());
    if (!iface) {
        env->ExceptionClear();
        return nullptr;
    }
    const int64_t id = g_nextProxy++;
    {
        std::lock_guard<std::mutex> g(ProxyLock());
        // Registered before the Java object exists, so that a call finds its host side from the
        // first moment.
        Proxies()[id] = std::make_shared<ProxyEntry>(ProxyEntry{std::move(call), oneAnswer});
    }
    jobject p = env->CallStaticObjectMethod(g_handlerClass, g_make, iface, static_cast<jlong>(id));
    env->DeleteLocalRef(iface);
    if (Failed(env, "cannot make a proxy of " + interfaceName) || !p) {
        std::lock_guard<std::mutex> g(ProxyLock());
        // Takes the registration back, since without a Java object nobody could call it and the
        // entry would stay for good.
        Proxies().erase(id);
        return nullptr;
    }
    // Dropping this handle ends a lasting proxy, whereas a one-answer proxy can still be called
    // afterwards if Java kept it.
    auto h = std::make_shared<ProxyRef>(env->NewGlobalRef(p), id, oneAnswer);
    env->DeleteLocalRef(p);
    return h;
}

}  // namespace Java
