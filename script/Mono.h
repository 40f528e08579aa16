// The low level of the script host over the embedded Mono runtime: GC handles (the only
// way host code keeps a managed object across calls), managed errors as host errors,
// strings, and thread attachment.
#pragma once

#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/class.h>
#include <mono/metadata/debug-helpers.h>
#include <mono/metadata/exception.h>
#include <mono/metadata/object.h>
#include <mono/metadata/threads.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lite/Exception.h"

namespace Vantor::Kandu::IL {

// A strong or weak GC handle. A weak one's target becomes null once the object is
// collected. Freed on the thread that drops it when that thread is known to the
// runtime, else handed to the main thread.
class GcHandle {
public:
    GcHandle() = default;
    GcHandle(MonoObject* obj, bool weak);
    ~GcHandle();
    GcHandle(GcHandle&& o) noexcept : h_(o.h_), weak_(o.weak_) { o.h_ = 0; }
    GcHandle& operator=(GcHandle&& o) noexcept;
    GcHandle(const GcHandle&) = delete;
    GcHandle& operator=(const GcHandle&) = delete;

    MonoObject* Target() const noexcept;
    bool IsWeak() const noexcept { return weak_; }
    explicit operator bool() const noexcept { return h_ != 0; }
    uint32_t Raw() const noexcept { return h_; }

private:
    uint32_t h_ = 0;
    bool weak_ = false;
};

// An error thrown by script code: kind (the managed type's full name), message and the
// managed stack text, the inner chain, and the data entries "StackTrace" and
// "ThisInfo" (the throwing frame). It keeps the managed error itself, so that handing it
// back to a script gives the very same object.
class ScriptException : public ::Vantor::Sys::Exception {
public:
    ScriptException(std::string kind, std::string message, std::shared_ptr<const ::Vantor::Sys::Exception> inner,
                    std::shared_ptr<GcHandle> managed);
    MonoObject* Managed() const noexcept { return managed_ ? managed_->Target() : nullptr; }
    std::shared_ptr<const ::Vantor::Sys::Exception> Clone() const override {
        return std::make_shared<ScriptException>(*this);
    }

private:
    std::shared_ptr<GcHandle> managed_;
};

namespace Mono {

// Whether the calling thread is known to the runtime.
bool IsAttached() noexcept;
// Attaches the calling thread for the scope (and detaches it again when it was not).
class ThreadScope {
public:
    ThreadScope();
    ~ThreadScope();
    ThreadScope(const ThreadScope&) = delete;
    ThreadScope& operator=(const ThreadScope&) = delete;

private:
    MonoThread* attached_ = nullptr;
};

// Every entry into managed code states its thread: the calling thread must be known to
// the runtime (the main thread, or one inside a ThreadScope). Otherwise the entry fails
// with an InvalidOperationException naming it, before anything reaches the runtime.
// One thread-local read: cheap enough for every build and every call.
[[noreturn]] void NotAttached(const char* entry);
inline void RequireAttached(const char* entry) {
    if (!IsAttached()) [[unlikely]]
        NotAttached(entry);
}
// The value inside a boxed value, and the identity of an object's class, read from the
// object header that the runtime's public headers lay out (the API functions for both
// make a thread-state transition each, which dominates a short call).
template <class T>
inline T& Unboxed(MonoObject* boxed) noexcept {
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(boxed) + sizeof(MonoObject));
}
inline const void* VTableOf(MonoObject* obj) noexcept { return obj->vtable; }
// mono_runtime_invoke behind that check.
inline MonoObject* RuntimeInvoke(MonoMethod* m, void* self, void** args, MonoObject** exc, const char* entry) {
    RequireAttached(entry);
    return mono_runtime_invoke(m, self, args, exc);
}

std::string ToString(MonoString* s);
std::optional<std::string> ToOptString(MonoString* s);
MonoString* NewString(std::string_view s);
MonoString* ToMonoString(const std::optional<std::string>& s);

// "Namespace.Name" ("Outer+Inner" style nesting as "Namespace.Outer/Inner").
std::string ClassFullName(MonoClass* k);
// A managed error as a host error (the inner chain converted too).
std::shared_ptr<const ScriptException> ToException(MonoObject* exc);
// Throws `exc` (a managed error) as a ScriptException; does nothing for null.
void ThrowIfError(MonoObject* exc);
// A host error as a managed one: the original for a script error, a corlib error of the
// same kind (NullReferenceException, ArgumentException, ...) or a Vantor.Sys.HostException.
MonoObject* ToManagedException(const ::Vantor::Sys::Exception& ex);
// Inside a catch block of an internal call: makes the error pending, so that the script
// receives it as a managed exception when the call returns.
void SetPendingFromCurrent() noexcept;
// A null argument that must not be null: NullReferenceException naming it.
void RequireArg(const void* p, const char* name);

}  // namespace Mono
}  // namespace Vantor::Kandu::IL
