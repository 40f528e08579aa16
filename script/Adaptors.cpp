/*
 * Lets host code use script objects through host interfaces: a wrapper holds a script object and
 * its runtime, and turns a host call into a script method call by name. Arguments are packed into
 * ScriptValues, and results are checked for their kind and unpacked. Plain calls go through
 * Forward; the Modify overloads, which differ in the type of one parameter, pick their method by
 * that type instead. A list of adaptors ties host interface types to functions that create their
 * wrappers, and AdaptRaw searches it, so an adaptor must be registered before objects can be
 * adapted to its type.
 */
#include "script/Adaptors.h"

#include <mutex>

#include "core/MainThreadCallback.h"

namespace Vantor::Kandu::IL::Adaptor {

using Vantor::Sys::NullReferenceException;

// Looks the method up by name and argument count, not by argument types. A method the script lacks
// is no error: the result is empty and found, if given, becomes false, which is how a caller tells
// it from a method that returned nothing.
ScriptValue WrapperBase::Forward(std::string_view name, std::initializer_list<ScriptValue> args, bool* found) const {
    if (!instance || !appdomain) throw NullReferenceException("The wrapper has no script object");
    auto m = appdomain->FindMethod(*instance, name, static_cast<int>(args.size()));
    if (found) *found = m != nullptr;
    if (!m) return std::monostate{};
    return appdomain->Invoke(m, *instance, std::span<const ScriptValue>(args.begin(), args.size()));
}

// A missing method and a null result are both errors here, since a float has no empty value to
// stand for them. The kind must match exactly: an int result is refused, not converted.
float WrapperBase::ReadFloat(std::string_view name) const {
    ScriptValue v = Forward(name, {});
    if (IsNone(v)) throw NullReferenceException(std::string(name) + "() gave no value");
    if (auto* f = std::get_if<float>(&v)) return *f;
    throw InvalidCastException(std::string(name) + "() gave " + KindName(v) + ", not a Single");
}

bool WrapperBase::ReadBool(std::string_view name) const {
    ScriptValue v = Forward(name, {});
    if (IsNone(v)) throw NullReferenceException(std::string(name) + "() gave no value");
    if (auto* b = std::get_if<bool>(&v)) return *b;
    throw InvalidCastException(std::string(name) + "() gave " + KindName(v) + ", not a Boolean");
}

std::optional<std::string> AsText(const ScriptValue& v) {
    if (IsNone(v)) return std::nullopt;
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    throw InvalidCastException("Cannot cast " + KindName(v) + " to String");
}

Bytes AsBytes(const ScriptValue& v) {
    if (IsNone(v)) return nullptr;
    if (auto* b = std::get_if<Bytes>(&v)) return *b;
    throw InvalidCastException("Cannot cast " + KindName(v) + " to Byte[]");
}

bool IEnumeratorWrapper::MoveNext() { return ToBoolean(Forward("MoveNext", {})); }

// Turns what the script yielded into something to wait on: a host AsyncOperation, a wait in
// seconds or a nested enumerator. Anything else, null included, gives an empty instruction.
Engine::YieldInstruction IEnumeratorWrapper::Current() const {
    ScriptValue v = Forward("get_Current", {});
    if (auto* h = std::get_if<HostValue>(&v)) {
        if (h->type && *h->type == typeid(Engine::AsyncOperation))
            return std::static_pointer_cast<Engine::AsyncOperation>(h->ptr);
        return {};
    }
    if (auto* o = std::get_if<ScriptRef>(&v)) {
        if (!*o) return {};
        if ((*o)->TypeFullName() == "Engine.WaitForSeconds") {
            auto m = appdomain->FindMethod(**o, "get_Seconds", 0);
            ScriptValue s = appdomain->Invoke(m, **o, {});
            if (auto* f = std::get_if<float>(&s)) return Engine::WaitForSeconds(*f);
            return {};
        }
        // Having a MoveNext without arguments is enough to count as an enumerator; the object then
        // gets a wrapper of its own on the same runtime.
        if (appdomain->FindMethod(**o, "MoveNext", 0))
            return std::shared_ptr<Engine::IEnumerator>(std::make_shared<IEnumeratorWrapper>(appdomain, *o));
    }
    return {};
}

void ISaveObjWrapper::FromSaveData(const std::optional<std::string>& str) {
    Forward("FromSaveData", {str ? ScriptValue(*str) : ScriptValue()});
}

void IGameComWrapper::OnInit(const std::shared_ptr<Entity::GameEntity>& entity) {
    ScriptValue e;
    // The HostValue shares ownership, so the entity lives at least as long as the value does.
    // Without an entity the argument stays empty.
    if (entity) e = HostValue{std::shared_ptr<void>(entity), "Vantor.Kandu.Entity.GameEntity", &typeid(Entity::GameEntity*)};
    Forward("OnInit", {e});
}

void ILogAppenderWrapper::Record(Vantor::Sys::LogType type, std::string_view msg, const Vantor::Sys::Exception* ex) {
    if (!instance || !appdomain) throw NullReferenceException("The wrapper has no script object");
    ScriptValue t = EnumValue{"Vantor.Sys.LogType", static_cast<int32_t>(type)};
    // The exception is cloned, and the message copied below, because both belong to the caller and
    // may be gone when a queued record is delivered.
    ScriptValue e = ex ? ScriptValue(ErrorValue{ex->Clone()}) : ScriptValue();
    ScriptValue m = std::string(msg);
    if (!appdomain->OnMainThread()) {
        // Script code never runs on a thread the runtime does not know: the record is
        // delivered on the main thread.
        Core::MainThreadCallback::Add([d = appdomain, i = instance, t, m, e] {
            // The callback holds its own references to the runtime and the object instead of this,
            // so the wrapper may be destroyed before it runs. If the script has no Record, the
            // entry is dropped, as Forward would do.
            auto method = d->FindMethod(*i, "Record", 3);
            ScriptValue args[3] = {t, m, e};
            if (method) d->Invoke(method, *i, args);
        });
        return;
    }
    Forward("Record", {t, m, e});
}

namespace {
ScriptValue ViewValue(const std::shared_ptr<Pirel::UIComponent>& view) {
    if (!view) return {};
    return HostValue{std::shared_ptr<void>(view), "Pirel.UIComponent", &typeid(Pirel::UIComponent*)};
}
}  // namespace

void ISceneUIWrapper::OnInit(const std::shared_ptr<Pirel::UIComponent>& view) { Forward("OnInit", {ViewValue(view)}); }
void IDialogWrapper::OnCreate(const std::shared_ptr<Pirel::UIComponent>& root) { Forward("OnCreate", {ViewValue(root)}); }

ScriptValue IListWrapper::GetEnumerator() {
    ScriptValue v = Forward("GetEnumerator", {});
    if (auto* o = std::get_if<ScriptRef>(&v)) {
        // Only an object that has MoveNext is passed on, so the caller can step through the
        // result; anything else reads as none.
        if (*o && appdomain->FindMethod(**o, "MoveNext", 0)) return v;
    }
    return std::monostate{};
}

// ---- data handler

namespace {
// The four parameter types of the script's Modify. The first three stay strings, while
// ModifyScript overwrites the fourth for each call.
std::vector<std::string> TextParams() { return std::vector<std::string>(4, "System.String"); }
ScriptValue ClassValue(Vantor::Data::ClassName c) {
    if (!c) return std::monostate{};
    return std::string(*c);
}
}  // namespace

IDataHandlertWrapper::IDataHandlertWrapper(RuntimeRef domain, ScriptRef obj)
    : WrapperBase(std::move(domain), std::move(obj)), funParams(TextParams()) {}

// Sorts a value into one of three states: a script object, a host handler or nothing. The last is
// not an error: such a wrapper accepts calls and does nothing, so the result is never null.
std::shared_ptr<IDataHandlertWrapper> IDataHandlertWrapper::OfObject(RuntimeRef domain, const ScriptValue& any) {
    if (auto* o = std::get_if<ScriptRef>(&any); o && *o) return std::make_shared<IDataHandlertWrapper>(std::move(domain), *o);
    if (auto* h = std::get_if<HostValue>(&any); h && h->type && *h->type == typeid(Vantor::Data::IDataHandler))
        return std::make_shared<IDataHandlertWrapper>(std::static_pointer_cast<Vantor::Data::IDataHandler>(h->ptr));
    return std::make_shared<IDataHandlertWrapper>();
}

void IDataHandlertWrapper::Create(ClassName className, std::string_view id) {
    if (obj) return obj->Create(className, id);
    if (instance) Forward("Create", {ClassValue(className), std::string(id)});
}

void IDataHandlertWrapper::Remove(ClassName className, std::string_view id) {
    if (obj) return obj->Remove(className, id);
    if (instance) Forward("Remove", {ClassValue(className), std::string(id)});
}

#define VANTOR_MODIFY(T, I, V)                                                                           \
    void IDataHandlertWrapper::Modify(ClassName c, std::string_view i, std::string_view p, T value) {    \
        if (obj) return obj->Modify(c, i, p, value);                                                      \
        ModifyScript(c, i, p, I, ScriptValue(V));                                                         \
    }
VANTOR_MODIFY(int32_t, 0, value)
VANTOR_MODIFY(int64_t, 1, value)
VANTOR_MODIFY(float, 2, value)
VANTOR_MODIFY(double, 3, value)
VANTOR_MODIFY(std::string_view, 4, std::string(value))
VANTOR_MODIFY(bool, 5, value)
VANTOR_MODIFY(uint8_t, 6, value)
#undef VANTOR_MODIFY

void IDataHandlertWrapper::ModifyScript(ClassName c, std::string_view i, std::string_view p, int type,
                                        ScriptValue value) {
    if (!instance || !appdomain || funParams.size() < 4) return;
    // Name and argument count cannot tell the Modify overloads apart, so the search uses full
    // parameter types. The fourth slot still holds the previous call's type and must be set first.
    // With no matching overload the change is dropped.
    funParams[3] = kModifyTypes[type];
    auto m = appdomain->FindMethodByTypes(*instance, "Modify", funParams);
    if (!m) return;
    const ScriptValue args[4] = {ClassValue(c), std::string(i), std::string(p), std::move(value)};
    appdomain->Invoke(m, *instance, args);
}

// ---- sync-log parser

SyncDataParserWrapper::SyncDataParserWrapper(RuntimeRef domain, ScriptRef o) : WrapperBase(std::move(domain), std::move(o)) {
    if (!instance || !appdomain) return;
    // Collects the script's Modify overloads once, so that later calls need no search. The key
    // ends in the fourth parameter's type without its namespace: System.Int32 gives Modify_Int32.
    // Methods with fewer than four parameters are skipped, and of two with the same key the later
    // listed one stays.
    for (auto& d : appdomain->ListMethods(*instance)) {
        if (d.name != "Modify" || d.paramTypes.size() <= 3) continue;
        const std::string& t = d.paramTypes[3];
        const size_t dot = t.rfind('.');
        methods["Modify_" + (dot == std::string::npos ? t : t.substr(dot + 1))] = d.method;
    }
}

void SyncDataParserWrapper::Create(ClassName className, std::string_view id) {
    Forward("Create", {ClassValue(className), std::string(id)});
}

void SyncDataParserWrapper::Remove(ClassName className, std::string_view id) {
    Forward("Remove", {ClassValue(className), std::string(id)});
}

// N must equal the short type name that the constructor puts in the key, or Call will not find the
// overload; a float thus goes to Modify_Single.
#define VANTOR_PARSE(T, N, V)                                                                            \
    void SyncDataParserWrapper::Modify(ClassName c, std::string_view i, std::string_view p, T value) {   \
        Call("Modify_" N, c, i, p, ScriptValue(V));                                                       \
    }
VANTOR_PARSE(int32_t, "Int32", value)
VANTOR_PARSE(int64_t, "Int64", value)
VANTOR_PARSE(float, "Single", value)
VANTOR_PARSE(double, "Double", value)
VANTOR_PARSE(std::string_view, "String", std::string(value))
VANTOR_PARSE(bool, "Boolean", value)
VANTOR_PARSE(uint8_t, "Byte", value)
#undef VANTOR_PARSE

void SyncDataParserWrapper::Call(const std::string& key, ClassName c, std::string_view i, std::string_view p,
                                 ScriptValue v) {
    // A value type without a script overload raises an error here, whereas IDataHandlertWrapper
    // drops the change silently. The constructor adds no keys without an object or runtime.
    auto it = methods.find(key);
    if (it == methods.end())
        throw Vantor::Sys::KeyNotFoundException("The given key '" + key + "' was not present in the dictionary.");
    if (!instance || !appdomain) throw NullReferenceException("The wrapper has no script object");
    const ScriptValue args[4] = {ClassValue(c), std::string(i), std::string(p), std::move(v)};
    appdomain->Invoke(it->second, *instance, args);
}

// ---- registration

namespace {
std::mutex g_lock;
std::vector<AdaptorInfo>& List() {
    static std::vector<AdaptorInfo> l;
    return l;
}
bool g_hostRegistered = false;

template <class I, class W>
AdaptorInfo Make(const char* host, const char* wrapper) {
    return AdaptorInfo{host, wrapper, &typeid(I), [](RuntimeRef d, ScriptRef o) -> std::shared_ptr<void> {
                           std::shared_ptr<I> w = std::make_shared<W>(std::move(d), std::move(o));
                           return std::shared_ptr<void>(w);
                       }};
}

// The caller must hold g_lock. The first adaptor for a host type stays, and a later one for the
// same type is dropped without notice.
void AddLocked(AdaptorInfo a) {
    auto& l = List();
    for (const AdaptorInfo& e : l)
        if (*e.cppType == *a.cppType) return;
    l.push_back(std::move(a));
}
}  // namespace

void RegisterHostAdaptors() {
    std::lock_guard<std::mutex> g(g_lock);
    if (g_hostRegistered) return;
    g_hostRegistered = true;
    AdaptorInfo host[] = {
        Make<Engine::IEnumerator, IEnumeratorWrapper>("System.Collections.IEnumerator",
                                                      "Vantor.Kandu.IL.Adaptor.IEnumeratorWrapper"),
        Make<Core::IOnFrame, IOnFrameWrapper>("Vantor.Kandu.Core.IOnFrame", "Vantor.Kandu.IL.Adaptor.IOnFrameWrapper"),
        Make<Persist::ISaveObj, ISaveObjWrapper>("Vantor.Kandu.Persist.ISaveObj", "Vantor.Kandu.IL.Adaptor.ISaveObjWrapper"),
        Make<Entity::IGameCom, IGameComWrapper>("Vantor.Kandu.Entity.IGameCom", "Vantor.Kandu.IL.Adaptor.IGameComWrapper"),
        Make<Vantor::Sys::ILogAppender, ILogAppenderWrapper>("Vantor.Sys.ILogAppender",
                                                             "Vantor.Kandu.IL.Adaptor.ILogAppenderWrapper"),
        Make<SceneUI::ISceneUI, ISceneUIWrapper>("Vantor.Kandu.SceneUI.ISceneUI", "Vantor.Kandu.IL.Adaptor.ISceneUIWrapper"),
        Make<SceneUI::ISceneOperation, ISceneOperationWrapper>("Vantor.Kandu.SceneUI.ISceneOperation",
                                                               "Vantor.Kandu.IL.Adaptor.ISceneOperationWrapper"),
        Make<UI::IDialog, IDialogWrapper>("Vantor.Kandu.UI.IDialog", "Vantor.Kandu.IL.Adaptor.IDialogWrapper"),
        Make<Loading::ILoadingTask, Loading::ILoadingTaskWrapper>("Vantor.Kandu.Loading.ILoadingTask",
                                                                  "Vantor.Kandu.Loading.ILoadingTaskWrapper"),
        Make<Core::IAsyncAction, IAsyncActionWrapper>("Vantor.Kandu.Core.IAsyncAction",
                                                      "Vantor.Kandu.IL.Adaptor.IAsyncActionWrapper"),
    };
    // Ahead of any added earlier, in the host's order.
    auto& l = List();
    // Earlier additions are set aside and added back after the host's own. Since AddLocked keeps
    // the first of a type, an earlier addition for a host type gives way to the host's. With only
    // IList in the list before, the result is the ten host adaptors and then IList.
    std::vector<AdaptorInfo> extra = std::move(l);
    l.clear();
    for (auto& a : host) AddLocked(std::move(a));
    for (auto& a : extra) AddLocked(std::move(a));
}

// This adaptor and the two below are not among those RegisterHostAdaptors adds; Find sees one only
// after it has been passed to RegisterAdaptor.
AdaptorInfo IDataHandlerAdaptor() {
    return Make<Vantor::Data::IDataHandler, IDataHandlertWrapper>("Vantor.Data.IDataHandler",
                                                                  "Vantor.Kandu.IL.Adaptor.IDataHandlertWrapper");
}
AdaptorInfo IListAdaptor() {
    return Make<IList, IListWrapper>("System.Collections.IList", "Vantor.Kandu.IL.Adaptor.IListWrapper");
}
AdaptorInfo SyncDataParserAdaptor() {
    return Make<Vantor::Data::Sync::SyncDataParser, SyncDataParserWrapper>(
        "Vantor.Data.Sync.SyncDataParser", "Vantor.Kandu.IL.Adaptor.SyncDataParserWrapper");
}

void RegisterAdaptor(AdaptorInfo adaptor) {
    std::lock_guard<std::mutex> g(g_lock);
    AddLocked(std::move(adaptor));
}

const std::vector<AdaptorInfo>& Registered() { return List(); }

// Compares exact types, so an adaptor for a base interface is not found for a derived one. The
// pointer leads into the list itself and holds only until the next registration, which may move
// the entries.
const AdaptorInfo* Find(const std::type_info& cppType) {
    for (const AdaptorInfo& a : List())
        if (*a.cppType == cppType) return &a;
    return nullptr;
}

}  // namespace Vantor::Kandu::IL::Adaptor

namespace Vantor::Kandu::Loading {

// Tells a missing method from a bad result: without the getter the default applies, but a getter
// that returns null or something other than a Single is an error.
float ILoadingTaskWrapper::FloatOr(std::string_view name, float dflt) {
    bool found = false;
    IL::ScriptValue v = Forward(name, {}, &found);
    if (!found) return dflt;
    if (IL::IsNone(v)) throw Vantor::Sys::NullReferenceException(std::string(name) + "() gave no value");
    if (auto* f = std::get_if<float>(&v)) return *f;
    throw IL::InvalidCastException(std::string(name) + "() gave " + IL::KindName(v) + ", not a Single");
}

bool ILoadingTaskWrapper::BoolOr(std::string_view name, bool dflt) {
    bool found = false;
    IL::ScriptValue v = Forward(name, {}, &found);
    if (!found) return dflt;
    if (IL::IsNone(v)) throw Vantor::Sys::NullReferenceException(std::string(name) + "() gave no value");
    if (auto* b = std::get_if<bool>(&v)) return *b;
    throw IL::InvalidCastException(std::string(name) + "() gave " + IL::KindName(v) + ", not a Boolean");
}

std::optional<std::string> ILoadingTaskWrapper::TextOr(std::string_view name) {
    bool found = false;
    IL::ScriptValue v = Forward(name, {}, &found);
    // A missing getter gives an empty text, while a getter that returns null gives none.
    if (!found) return std::string();
    return IL::Adaptor::AsText(v);
}

// A script with none of these four getters reads as 0 of 100, neither resolved nor done.
float ILoadingTaskWrapper::Total() { return FloatOr("get_Total", 100.0f); }
float ILoadingTaskWrapper::Process() { return FloatOr("get_Process", 0.0f); }
bool ILoadingTaskWrapper::IsResolved() { return BoolOr("get_IsResolved", false); }
bool ILoadingTaskWrapper::IsDone() { return BoolOr("get_IsDone", false); }
std::shared_ptr<const std::vector<uint8_t>> ILoadingTaskWrapper::Data() {
    bool found = false;
    IL::ScriptValue v = Forward("get_Data", {}, &found);
    if (!found) return nullptr;
    return IL::Adaptor::AsBytes(v);
}
std::optional<std::string> ILoadingTaskWrapper::Message() { return TextOr("get_Message"); }
std::optional<std::string> ILoadingTaskWrapper::Tip() { return TextOr("get_Tip"); }

}  // namespace Vantor::Kandu::Loading
