/*
 * Holds managed objects for host code through GC handles, copies strings between the two sides and
 * turns the errors of one side into errors of the other. A managed error passes through
 * ThrowIfError and ToException, which keep its object inside a ScriptException; ToManagedException
 * takes that object out again, and SetPendingFromCurrent hands it to the runtime. Describing or
 * building an error can itself run a managed helper, so the thread must be attached by then.
 */
#include "script/Mono.h"

#include <mono/metadata/mono-debug.h>

#include "core/MainThreadCallback.h"
#include "script/ScriptRuntime.h"
#include "script/ScriptValue.h"

namespace Vantor::Kandu::IL {

using Vantor::Sys::Exception;

GcHandle::GcHandle(MonoObject* obj, bool weak) : weak_(weak) {
    if (!obj) return;
    h_ = weak ? mono_gchandle_new_weakref(obj, 0) : mono_gchandle_new(obj, 0);
}

GcHandle::~GcHandle() {
    if (!h_) return;
    uint32_t h = h_;
    h_ = 0;
    if (Mono::IsAttached()) {
        mono_gchandle_free(h);
    } else {
        // The lambda copies the handle number, because this GcHandle no longer exists when the
        // main thread runs it.
        Core::MainThreadCallback::Add([h] { mono_gchandle_free(h); });
    }
}

GcHandle& GcHandle::operator=(GcHandle&& o) noexcept {
    if (this != &o) {
        // The old handle moves into tmp, whose destructor frees it at the end of the block, by way
        // of the main thread if need be. Without the self check, assigning a handle to itself
        // would free it.
        GcHandle tmp(std::move(*this));
        h_ = o.h_;
        weak_ = o.weak_;
        o.h_ = 0;
    }
    return *this;
}

MonoObject* GcHandle::Target() const noexcept { return h_ ? mono_gchandle_get_target(h_) : nullptr; }

ScriptException::ScriptException(std::string kind, std::string message, std::shared_ptr<const Exception> inner,
                                 std::shared_ptr<GcHandle> managed)
    : Exception(std::move(kind), std::move(message), std::move(inner)), managed_(std::move(managed)) {}

namespace Mono {

// The current domain is kept per thread and is null until the thread is attached, so it serves as
// the test.
bool IsAttached() noexcept { return mono_domain_get() != nullptr; }

void NotAttached(const char* entry) {
    throw Vantor::Sys::InvalidOperationException(std::string("Script code entered from a thread the script runtime does not know (") +
                                                 entry + "); attach it first");
}

ThreadScope::ThreadScope() {
    // attached_ stays null on a thread that was already attached, so an inner scope does not
    // detach a thread its outer scope still needs.
    if (!IsAttached()) attached_ = mono_thread_attach(ScriptRuntime::Get().Domain());
}

ThreadScope::~ThreadScope() {
    if (attached_) mono_thread_detach(attached_);
}

std::string ToString(MonoString* s) {
    if (!s) return {};
    MonoError err;
    // The UTF-8 buffer belongs to the caller, hence the copy and mono_free. A failed conversion
    // gives empty text, just like a null string.
    char* c = mono_string_to_utf8_checked(s, &err);
    if (!c) return {};
    std::string out(c);
    mono_free(c);
    return out;
}

std::optional<std::string> ToOptString(MonoString* s) {
    if (!s) return std::nullopt;
    return ToString(s);
}

MonoString* NewString(std::string_view s) {
    // In the domain the calling script runs in (a tool may run scripts in a domain of
    // its own); the runtime's domain on a thread that is in none.
    MonoDomain* d = mono_domain_get();
    return mono_string_new_len(d ? d : ScriptRuntime::Get().Domain(), s.data(), static_cast<unsigned>(s.size()));
}

MonoString* ToMonoString(const std::optional<std::string>& s) { return s ? NewString(*s) : nullptr; }

std::string ClassFullName(MonoClass* k) {
    if (!k) return {};
    std::string name = mono_class_get_name(k);
    MonoClass* outer = mono_class_get_nesting_type(k);
    // A nested class reports no namespace of its own, so the outermost class supplies it: C inside
    // B inside A of namespace N gives "N.A", then "N.A/B", then "N.A/B/C".
    if (outer) return ClassFullName(outer) + "/" + name;
    const char* ns = mono_class_get_namespace(k);
    return (ns && *ns) ? std::string(ns) + "." + name : name;
}

namespace {
std::string ArrString(MonoArray* arr, int i) {
    return ToString(reinterpret_cast<MonoString*>(mono_array_get(arr, MonoObject*, i)));
}
}  // namespace

std::shared_ptr<const ScriptException> ToException(MonoObject* exc) {
    if (!exc) return nullptr;
    ScriptRuntime& rt = ScriptRuntime::Get();
    void* args[1] = {exc};
    MonoObject* again = nullptr;
    // The helper returns an object array: kind, message, stack text, frame info and the inner
    // error, in slots 0 to 4. If it throws or returns null, the class name stays as the kind and
    // the message is empty.
    auto* info = reinterpret_cast<MonoArray*>(RuntimeInvoke(rt.HelperDescribe(), nullptr, args, &again, "error description"));
    std::string kind = ClassFullName(mono_object_get_class(exc));
    std::string message, stack, thisInfo;
    std::shared_ptr<const Exception> inner;
    if (info && !again) {
        kind = ArrString(info, 0);
        message = ArrString(info, 1);
        stack = ArrString(info, 2);
        thisInfo = ArrString(info, 3);
        if (MonoObject* in = mono_array_get(info, MonoObject*, 4)) inner = ToException(in);
    }
    auto ex = std::make_shared<ScriptException>(kind, message, inner, std::make_shared<GcHandle>(exc, false));
    ex->SetStackTrace(stack);
    if (!stack.empty()) ex->Data()["StackTrace"] = stack;
    if (!thisInfo.empty()) ex->Data()["ThisInfo"] = thisInfo;
    return ex;
}

void ThrowIfError(MonoObject* exc) {
    if (!exc) return;
    auto ex = ToException(exc);
    // Throws a copy by value, so that handlers catch it by type; the copy shares the GC handle
    // with the original.
    throw ScriptException(*ex);
}

MonoObject* ToManagedException(const Exception& ex) {
    if (auto* se = dynamic_cast<const ScriptException*>(&ex)) {
        if (MonoObject* m = se->Managed()) return m;
    }
    std::string kind = ex.Kind();
    static const char* corlib[] = {"NullReferenceException", "ArgumentException", "ArgumentNullException",
                                   "ArgumentOutOfRangeException", "IndexOutOfRangeException",
                                   "InvalidOperationException", "NotSupportedException", "NotImplementedException",
                                   "FormatException", "OverflowException", "InvalidCastException"};
    // Drops the seven characters of "System.", so "System.FormatException" and "FormatException"
    // both match the table.
    if (kind.rfind("System.", 0) == 0) kind = kind.substr(7);
    // The corlib shortcut carries only a message, so an error with an inner one goes through the
    // helper, which takes the inner error too.
    if (!ex.InnerException()) {
        for (const char* k : corlib) {
            if (kind == k) {
                return reinterpret_cast<MonoObject*>(
                    mono_exception_from_name_msg(mono_get_corlib(), "System", k, ex.Message().c_str()));
            }
        }
    }
    MonoObject* inner = ex.InnerException() ? ToManagedException(*ex.InnerException()) : nullptr;
    void* args[4] = {NewString(ex.Kind()), NewString(ex.Message()), NewString(ex.StackTrace()), inner};
    MonoObject* again = nullptr;
    MonoObject* made = RuntimeInvoke(ScriptRuntime::Get().HelperMakeException(), nullptr, args, &again, "error creation");
    // If the helper throws, its own error is returned in place of the requested one.
    return again ? again : made;
}

void SetPendingFromCurrent() noexcept {
    MonoObject* pending = nullptr;
    try {
        try {
            // Rethrows the error being handled to find its type; with none in flight this ends the
            // process. The outer catch covers a conversion that throws, since nothing may leave a
            // noexcept function.
            throw;
        } catch (const Exception& e) {
            pending = ToManagedException(e);
        } catch (const std::exception& e) {
            pending = ToManagedException(Exception("Exception", e.what(), nullptr));
        } catch (...) {
            pending = ToManagedException(Exception("Exception", "unknown host error", nullptr));
        }
    } catch (...) {
        pending = reinterpret_cast<MonoObject*>(mono_get_exception_execution_engine("host error while raising an error"));
    }
    // With false, an exception that is already pending is kept rather than replaced.
    mono_runtime_set_pending_exception(reinterpret_cast<MonoException*>(pending), false);
}

void RequireArg(const void* p, const char* name) {
    if (!p) throw Vantor::Sys::NullReferenceException(std::string("Object reference not set to an instance of an object (") + name + ")");
}

}  // namespace Mono
}  // namespace Vantor::Kandu::IL
