// The C++ side of the bound members of script/bind/*.bind (see script/README.md).
#include "BindingsGen.h"
#include "core/MainThreadCallback.h"
#include "script/Adapt.h"
#include "script/HostObjects.h"
#include "script/Marshal.h"
#include "script/MonoObjectRef.h"
#include "script/ScriptRuntime.h"

namespace Vantor::Kandu::IL::Bind {

using Vantor::Sys::Log;

namespace {
// A missing text is logged as an empty message, so null and "" look the same to the log calls
// below.
std::string Text(const std::optional<std::string>& s) { return s.value_or(std::string()); }

// The text form of any managed value (null: "").
std::string ObjectText(MonoObject* o) {
    // Null and strings are settled here without running managed code; any other object goes
    // through the managed helper, which can throw.
    if (!o) return {};
    if (mono_object_get_class(o) == mono_get_string_class()) return Mono::ToString(reinterpret_cast<MonoString*>(o));
    void* args[1] = {o};
    MonoObject* exc = nullptr;
    MonoObject* r = Mono::RuntimeInvoke(ScriptRuntime::Get().HelperObjectText(), nullptr, args, &exc, "object text");
    // Has to come before the result is read: after a managed exception, r holds no text to
    // convert.
    Mono::ThrowIfError(exc);
    return Mono::ToString(reinterpret_cast<MonoString*>(r));
}
}  // namespace

void HostRelease_Release(void* native) { HostObjects::Release(native); }

bool Log_DebugEnabled() { return Log::DebugEnabled(); }
void Log_Debug(std::optional<std::string> msg) { Log::Debug(Text(msg)); }
void Log_Info(std::optional<std::string> msg) { Log::Info(Text(msg)); }
void Log_Error(std::optional<std::string> msg) { Log::Error(Text(msg)); }
void Log_Error_2(std::optional<std::string> msg, MonoObject* ex) {
    // e owns the converted exception until the call returns, because Log::Error gets only a raw
    // pointer; a null pointer means a message without an exception.
    auto e = Mono::ToException(ex);
    Log::Error(Text(msg), e ? e.get() : nullptr);
}
void Log_SetAppender(MonoObject* sink) { Log::SetAppender(AdaptArg<Vantor::Sys::ILogAppender>(sink)); }
void Log_AddAppender(MonoObject* sink) {
    // A sink that adapts to nothing is skipped here, whereas Log_SetAppender passes the null on.
    if (auto s = AdaptArg<Vantor::Sys::ILogAppender>(sink)) Log::AddAppender(std::move(s));
}

namespace {
// A scheduled object as the scheduler takes it; false for an object of no known kind.
template <class F>
void WithOnFrame(MonoObject* obj, F&& f) {
    // f runs at most once, with either an IOnFrame pointer or an IScriptObject pointer, so callers
    // pass generic lambdas that compile for both. A proxy whose object is no IOnFrame falls
    // through to AddUnknown at the end.
    if (HostObjects::IsProxy(obj)) {
        HostBox* box = HostObjects::BoxOf(obj);
        // Checked before the cast, so a proxy that outlived its host object raises an exception
        // instead of handing over a dead pointer.
        if (!box || box->IsDestroyed())
            throw Vantor::Sys::NullReferenceException("The host object is disposed or destroyed");
        if (auto p = box->CastTo(typeid(Core::IOnFrame))) return f(std::static_pointer_cast<Core::IOnFrame>(p));
    } else if (IsScriptObject(obj)) {
        return f(std::shared_ptr<Core::IScriptObject>(MonoObjectRef::Strong(obj)));
    }
    Core::ObjectBus::AddUnknown(Mono::ClassFullName(mono_object_get_class(obj)));
}
}  // namespace

void ObjectBus_Add(MonoObject* obj) {
    if (!obj) return;
    WithOnFrame(obj, [](const auto& o) { Core::ObjectBus::Add(o); });
}
void ObjectBus_Remove(MonoObject* obj) {
    if (!obj) return;
    WithOnFrame(obj, [](const auto& o) { Core::ObjectBus::Remove(o); });
}
bool ObjectBus_Exist(MonoObject* obj) {
    if (!obj) return false;
    bool r = false;
    // Keeps a mere query on an object of neither kind from reaching AddUnknown; the answer is then
    // false, as for null.
    if (HostObjects::IsProxy(obj) || IsScriptObject(obj))
        WithOnFrame(obj, [&](const auto& o) { r = Core::ObjectBus::Exist(o); });
    return r;
}

std::shared_ptr<Core::OnFrameProxy> OnFrameProxy_New() { return std::make_shared<Core::OnFrameProxy>(); }
std::shared_ptr<Core::OnFrameProxy> OnFrameProxy_New_2(MonoObject* fun, std::optional<std::string> desc) {
    std::function<float()> f;
    // A null delegate leaves f empty, and the proxy is built with that empty function.
    if (fun) {
        // Shared because std::function copies its callable; each copy then uses this one delegate
        // and keeps it alive.
        auto del = std::make_shared<ManagedDelegate>(fun);
        f = [del]() -> float {
            MonoObject* r = del->Invoke(nullptr);
            ScriptValue v = FromManaged(r);
            // The value must already be held as a float. Nothing is converted, so a result held as
            // int32 1, or none, throws.
            if (auto* x = std::get_if<float>(&v)) return *x;
            throw Vantor::Sys::NullReferenceException("OnFrameProxy function gave no float");
        };
    }
    return std::make_shared<Core::OnFrameProxy>(std::move(f), std::move(desc));
}
float OnFrameProxy_OnFrame(Core::OnFrameProxy& self) { return self.OnFrame(); }
std::optional<std::string> OnFrameProxy_ToString(Core::OnFrameProxy& self) { return self.ToString(); }
std::optional<std::string> OnFrameProxy_get_Desc(Core::OnFrameProxy& self) { return self.Desc; }
void OnFrameProxy_set_Desc(Core::OnFrameProxy& self, std::optional<std::string> value) { self.Desc = std::move(value); }

std::optional<std::string> ScvDomain_CurrentStackTrace(ScvDomain& self) { return self.CurrentStackTrace(); }

std::shared_ptr<ScvLogAppender> ScvLogAppender_New(std::shared_ptr<ScvDomain> domain, MonoObject* handler) {
    ScvLogAppender::Handler h;
    if (handler) {
        auto del = std::make_shared<ManagedDelegate>(handler);
        h = [del](Vantor::Sys::LogType type, std::string_view msg, const Vantor::Sys::Exception* ex,
                  const std::optional<std::string>& stack, const std::string& text) {
            // Mono takes a value-type argument as a pointer to its raw value and a reference
            // argument as the object pointer itself, so the enum needs this local, which must live
            // until Invoke returns.
            int32_t t = static_cast<int32_t>(type);
            void* args[5] = {&t, Mono::NewString(msg), ex ? Mono::ToManagedException(*ex) : nullptr,
                             Mono::ToMonoString(stack), Mono::NewString(text)};
            del->Invoke(args);
        };
    }
    return std::make_shared<ScvLogAppender>(std::move(domain), std::move(h));
}
std::shared_ptr<ScvLogAppender> ScvLogAppender_New_2(std::shared_ptr<ScvDomain> domain) {
    return std::make_shared<ScvLogAppender>(std::move(domain));
}
void ScvLogAppender_Record(ScvLogAppender& self, Vantor::Sys::LogType type, MonoObject* msg, MonoObject* ex) {
    // As in Log_Error_2, e must outlive the call that borrows its pointer. The message may be any
    // managed object, and a null one is recorded as "".
    auto e = Mono::ToException(ex);
    self.Record(type, ObjectText(msg), e ? e.get() : nullptr);
}

}  // namespace Vantor::Kandu::IL::Bind
