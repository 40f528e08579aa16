/*
 * Converts values between the host's ScriptValue variant and managed objects, and calls script
 * methods with them. InfoOf reads a method's signature once and sorts each parameter and the
 * result into a small set of kinds. Invoke follows those kinds: it writes primitives straight into
 * slots, sends references through ToManaged, and turns the result back into a ScriptValue, through
 * FromManaged when no direct case fits. Numeric kinds must match exactly, so a mismatch throws
 * instead of converting.
 */
#include "script/Marshal.h"

#include <array>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "script/HostObjects.h"
#include "script/MonoObjectRef.h"
#include "script/ScriptRuntime.h"

namespace Vantor::Kandu::IL {

using Vantor::Sys::ArgumentException;

namespace {

// Entries are added by InfoOf and not removed here. Each MethodInfo sits behind its own pointer,
// so references handed out stay valid while the map grows.
std::unordered_map<MonoMethod*, std::unique_ptr<MethodInfo>>& Infos() {
    static std::unordered_map<MonoMethod*, std::unique_ptr<MethodInfo>> m;
    return m;
}

MonoClass* ByteArrayClass() {
    static MonoClass* k = mono_array_class_get(mono_get_byte_class(), 1);
    return k;
}

// A null result is cached too, so a name that was not found is not looked up again.
// "Engine.KeyCode" would split into "Engine" and "KeyCode".
MonoClass* FindEnumClass(const std::string& full) {
    static std::unordered_map<std::string, MonoClass*> cache;
    auto it = cache.find(full);
    if (it != cache.end()) return it->second;
    size_t dot = full.rfind('.');
    std::string ns = dot == std::string::npos ? "" : full.substr(0, dot);
    std::string name = dot == std::string::npos ? full : full.substr(dot + 1);
    MonoClass* k = ScriptRuntime::Get().BindingClass(ns.c_str(), name.c_str());
    cache[full] = k;
    return k;
}

// Counts arguments from 0. Being noreturn, it lets Invoke leave its local values unset until Get
// has filled them.
[[noreturn]] void BadArg(const MethodInfo& m, size_t i, const ScriptValue& v) {
    throw ArgumentException("Argument " + std::to_string(i) + " of " + m.name + "() cannot take a value of " +
                            KindName(v));
}

// Succeeds only when the variant holds exactly T: an int32_t is not accepted where an int64_t or a
// float is asked for. On failure `out` is left as it was.
template <class T>
bool Get(const ScriptValue& v, T& out) {
    if (auto* p = std::get_if<T>(&v)) {
        out = *p;
        return true;
    }
    return false;
}

}  // namespace

// The returned reference points into the cache. The first call for a method does the signature
// work, later ones are one map lookup.
const MethodInfo& InfoOf(MonoMethod* m) {
    auto& infos = Infos();
    auto it = infos.find(m);
    if (it != infos.end()) return *it->second;
    auto info = std::make_unique<MethodInfo>();
    info->method = m;
    info->owner = mono_method_get_class(m);
    info->name = mono_method_get_name(m);
    MonoMethodSignature* sig = mono_method_signature(m);
    info->paramCount = static_cast<int>(mono_signature_get_param_count(sig));
    info->isStatic = (mono_method_get_flags(m, nullptr) & 0x0010) != 0;  // METHOD_ATTRIBUTE_STATIC
    void* iter = nullptr;
    while (MonoType* t = mono_signature_get_params(sig, &iter)) {
        info->params.push_back(t);
        info->paramClasses.push_back(mono_class_from_mono_type(t));
        // A by-reference parameter gets kind -1, which matches no case below and becomes None, so
        // Invoke refuses such a method once it reaches that argument.
        info->paramKinds.push_back(mono_type_is_byref(t) ? -1 : mono_type_get_type(t));
    }
    info->ret = mono_signature_get_return_type(sig);
    info->retKind = info->ret ? mono_type_get_type(info->ret) : MONO_TYPE_VOID;
    using A = MethodInfo::Arg;
    for (size_t i = 0; i < info->params.size(); ++i) {
        MonoClass* pk = info->paramClasses[i];
        int kind = info->paramKinds[i];
        // An enum parameter is passed as an int, which lets Invoke take either an EnumValue or an
        // int32_t for it.
        if (kind == MONO_TYPE_VALUETYPE && mono_class_is_enum(pk)) kind = MONO_TYPE_I4;
        A a = A::None;
        switch (kind) {
            case MONO_TYPE_BOOLEAN: a = A::Bool; break;
            case MONO_TYPE_I4: a = A::I4; break;
            case MONO_TYPE_I8: a = A::I8; break;
            case MONO_TYPE_R4: a = A::R4; break;
            case MONO_TYPE_R8: a = A::R8; break;
            case MONO_TYPE_U1: a = A::U1; break;
            case MONO_TYPE_STRING:
            case MONO_TYPE_OBJECT:
            case MONO_TYPE_CLASS:
            case MONO_TYPE_SZARRAY:
            case MONO_TYPE_ARRAY:
            // A generic instance can be a class or a struct. A List<int> goes as a reference; a
            // generic struct has no conversion and becomes None.
            case MONO_TYPE_GENERICINST: a = mono_class_is_valuetype(pk) ? A::None : A::Ref; break;
            case MONO_TYPE_VALUETYPE: a = A::ValueType; break;
            default: a = A::None;
        }
        info->args.push_back(a);
    }
    using R = MethodInfo::Ret;
    switch (info->retKind) {
        case MONO_TYPE_VOID: info->result = R::Void; break;
        case MONO_TYPE_BOOLEAN: info->result = R::Bool; break;
        case MONO_TYPE_I4: info->result = R::I4; break;
        case MONO_TYPE_I8: info->result = R::I8; break;
        case MONO_TYPE_R4: info->result = R::R4; break;
        case MONO_TYPE_R8: info->result = R::R8; break;
        case MONO_TYPE_U1: info->result = R::U1; break;
        case MONO_TYPE_STRING: info->result = R::String; break;
        // Enums, structs, arrays and other objects end here, and Invoke leaves them to
        // FromManaged, which looks at the actual class of the result.
        default: info->result = R::Other;
    }
    return *infos.emplace(m, std::move(info)).first->second;
}

// `want` is only a hint that picks the enum class for a boxed integer. The result is not checked
// against it; Invoke does that for reference parameters.
MonoObject* ToManaged(const ScriptValue& v, MonoClass* want) {
    MonoDomain* d = ScriptRuntime::Get().Domain();
    // `value` is a copy owned by the lambda, so its address is valid while Mono copies it into the
    // new box.
    auto box = [d](MonoClass* k, auto value) { return mono_value_box(d, k, &value); };
    return std::visit(
        Overloaded{
            [](std::monostate) -> MonoObject* { return nullptr; },
            [&](bool b) -> MonoObject* { return box(mono_get_boolean_class(), MonoBoolean(b ? 1 : 0)); },
            [&](int32_t i) -> MonoObject* {
                return box((want && mono_class_is_enum(want)) ? want : mono_get_int32_class(), i);
            },
            [&](int64_t l) -> MonoObject* { return box(mono_get_int64_class(), l); },
            [&](float f) -> MonoObject* { return box(mono_get_single_class(), f); },
            [&](double x) -> MonoObject* { return box(mono_get_double_class(), x); },
            [&](uint8_t b) -> MonoObject* { return box(mono_get_byte_class(), b); },
            [](const std::string& s) -> MonoObject* { return reinterpret_cast<MonoObject*>(Mono::NewString(s)); },
            [d](const Bytes& b) -> MonoObject* {
                // No byte vector gives a null reference, while an empty one gives an array of
                // length 0. The copy is skipped for the latter, as data() of an empty vector may
                // be null.
                if (!b) return nullptr;
                MonoArray* arr = mono_array_new(d, mono_get_byte_class(), b->size());
                if (!b->empty()) std::memcpy(mono_array_addr_with_size(arr, 1, 0), b->data(), b->size());
                return reinterpret_cast<MonoObject*>(arr);
            },
            [&](const EnumValue& e) -> MonoObject* {
                // The enum's own type name comes first, then the wanted enum class, and with
                // neither the value goes over as a plain Int32.
                MonoClass* k = FindEnumClass(e.typeName);
                if (!k) k = (want && mono_class_is_enum(want)) ? want : mono_get_int32_class();
                return box(k, e.value);
            },
            [](const HostValue& h) -> MonoObject* {
                // Without a host type, typeid(void) stands in, and WrapRaw can then find the
                // script class by `typeName`.
                return HostObjects::WrapRaw(h.ptr, h.type ? *h.type : typeid(void), h.typeName);
            },
            [](const ErrorValue& e) -> MonoObject* { return e.error ? Mono::ToManagedException(*e.error) : nullptr; },
            [](const std::shared_ptr<Core::IScriptObject>& o) -> MonoObject* { return TargetOf(o); },
        },
        v);
}

// Compares exact classes, so a boxed enum does not pass for an Int32 and reaches the enum branch
// below. The order matters further down: host proxies and exceptions must be tested before the
// last line, which accepts anything.
ScriptValue FromManaged(MonoObject* obj) {
    if (!obj) return std::monostate{};
    MonoClass* k = mono_object_get_class(obj);
    if (k == mono_get_boolean_class()) return *static_cast<MonoBoolean*>(mono_object_unbox(obj)) != 0;
    if (k == mono_get_int32_class()) return *static_cast<int32_t*>(mono_object_unbox(obj));
    if (k == mono_get_single_class()) return *static_cast<float*>(mono_object_unbox(obj));
    if (k == mono_get_string_class()) return Mono::ToString(reinterpret_cast<MonoString*>(obj));
    if (k == mono_get_int64_class()) return *static_cast<int64_t*>(mono_object_unbox(obj));
    if (k == mono_get_double_class()) return *static_cast<double*>(mono_object_unbox(obj));
    if (k == mono_get_byte_class()) return *static_cast<uint8_t*>(mono_object_unbox(obj));
    if (k == ByteArrayClass()) {
        auto* arr = reinterpret_cast<MonoArray*>(obj);
        size_t n = mono_array_length(arr);
        auto* p = reinterpret_cast<const uint8_t*>(mono_array_addr_with_size(arr, 1, 0));
        // The bytes are copied, so later writes to the managed array do not show in the value.
        return Bytes(std::make_shared<const std::vector<uint8_t>>(p, p + n));
    }
    if (mono_class_is_enum(k)) {
        int32_t value = 0;
        int size = mono_class_value_size(k, nullptr);
        // Copies at most four bytes over a zeroed int. For a byte enum holding 200 only the first
        // byte is written, which on a little-endian machine reads as 200.
        std::memcpy(&value, mono_object_unbox(obj), static_cast<size_t>(size < 4 ? size : 4));
        return EnumValue{Mono::ClassFullName(k), value};
    }
    // A proxy whose box pointer is null gives no box here and falls through to be carried as a
    // plain script object.
    if (HostBox* box = HostObjects::BoxOf(obj)) {
        // The cast to the box's own type yields a shared_ptr, so the value keeps the host object
        // alive without the proxy.
        return HostValue{box->CastTo(box->Type()), Mono::ClassFullName(k), &box->Type()};
    }
    if (mono_object_isinst(obj, mono_get_exception_class())) return ErrorValue{Mono::ToException(obj)};
    // Boxed structs arrive here as well; the ValueType case of Invoke accepts them back in this
    // form.
    return std::shared_ptr<Core::IScriptObject>(MonoObjectRef::Strong(obj));
}

// The argument count is checked before the loop, which relies on it to index `m.args`. `self` may
// be null for static methods only.
ScriptValue Invoke(const MethodInfo& m, MonoObject* self, std::span<const ScriptValue> args) {
    Mono::RequireAttached("script method call");  // before any argument is made
    if (static_cast<int>(args.size()) != m.paramCount)
        throw ArgumentException(m.name + "() takes " + std::to_string(m.paramCount) + " arguments, not " +
                                std::to_string(args.size()));
    if (!m.isStatic && !self) throw Vantor::Sys::NullReferenceException("Object reference not set to an instance of an object");
    // Up to eight arguments use the stack arrays. From nine on, both pointers move to vectors
    // sized once beforehand, so the slot addresses stored in argv stay valid.
    constexpr size_t kInline = 8;
    std::array<uint64_t, kInline> inlineSlots{};
    std::array<void*, kInline> inlineArgv{};
    std::vector<uint64_t> heapSlots;
    std::vector<void*> heapArgv;
    uint64_t* slots = inlineSlots.data();
    void** argv = inlineArgv.data();
    if (args.size() > kInline) {
        heapSlots.resize(args.size());
        heapArgv.resize(args.size());
        slots = heapSlots.data();
        argv = heapArgv.data();
    }
    using A = MethodInfo::Arg;
    for (size_t i = 0; i < args.size(); ++i) {
        const ScriptValue& v = args[i];
        void* slot = &slots[i];
        // Mono expects a pointer to the data for a value type but the object pointer itself for a
        // reference, which is why argv receives `slot` in some cases and `o` in others.
        switch (m.args[i]) {
            case A::Bool: {
                bool b;
                if (!Get(v, b)) BadArg(m, i, v);
                *static_cast<MonoBoolean*>(slot) = b ? 1 : 0;
                argv[i] = slot;
                break;
            }
            case A::I4: {
                int32_t x;
                if (auto* e = std::get_if<EnumValue>(&v)) x = e->value;
                else if (!Get(v, x)) BadArg(m, i, v);
                *static_cast<int32_t*>(slot) = x;
                argv[i] = slot;
                break;
            }
            case A::I8: {
                int64_t x;
                if (!Get(v, x)) BadArg(m, i, v);
                *static_cast<int64_t*>(slot) = x;
                argv[i] = slot;
                break;
            }
            case A::R4: {
                float x;
                if (!Get(v, x)) BadArg(m, i, v);
                *static_cast<float*>(slot) = x;
                argv[i] = slot;
                break;
            }
            case A::R8: {
                double x;
                if (!Get(v, x)) BadArg(m, i, v);
                *static_cast<double*>(slot) = x;
                argv[i] = slot;
                break;
            }
            case A::U1: {
                uint8_t x;
                if (!Get(v, x)) BadArg(m, i, v);
                *static_cast<uint8_t*>(slot) = x;
                argv[i] = slot;
                break;
            }
            case A::Ref: {
                MonoClass* pk = m.paramClasses[i];
                MonoObject* o = ToManaged(v, pk);
                // Null fits any reference parameter. Anything else must be an instance of the
                // parameter's class or of one derived from it.
                if (o && !mono_object_isinst(o, pk)) BadArg(m, i, v);
                argv[i] = o;
                break;
            }
            case A::ValueType: {
                MonoObject* o = nullptr;
                if (auto* so = std::get_if<std::shared_ptr<Core::IScriptObject>>(&v)) o = TargetOf(*so);
                // A struct needs its exact class, and null is refused because there is nothing to
                // unbox.
                if (!o || mono_object_get_class(o) != m.paramClasses[i]) BadArg(m, i, v);
                argv[i] = mono_object_unbox(o);
                break;
            }
            case A::None: BadArg(m, i, v);
        }
    }
    MonoObject* exc = nullptr;
    MonoObject* r = Mono::RuntimeInvoke(m.method, self, argv, &exc, "script method call");
    // The exception comes first: after a failed call `r` says nothing about the result.
    Mono::ThrowIfError(exc);
    // Void methods and null references both end here, so a null string returns as monostate and
    // not as an empty string.
    if (!r) return std::monostate{};
    using R = MethodInfo::Ret;
    switch (m.result) {
        case R::Void: return std::monostate{};
        case R::Bool: return Mono::Unboxed<MonoBoolean>(r) != 0;
        case R::I4: return Mono::Unboxed<int32_t>(r);
        case R::I8: return Mono::Unboxed<int64_t>(r);
        case R::R4: return Mono::Unboxed<float>(r);
        case R::R8: return Mono::Unboxed<double>(r);
        case R::U1: return Mono::Unboxed<uint8_t>(r);
        case R::String: return Mono::ToString(reinterpret_cast<MonoString*>(r));
        case R::Other: break;
    }
    return FromManaged(r);
}

// Walks from `k` up through its base classes, so the most derived match wins. Within one class the
// plain name is tried before explicit interface implementations. A negative `paramCount` accepts
// any number of parameters.
MonoMethod* FindMethod(MonoClass* k, std::string_view name, int paramCount, bool explicitToo) {
    std::string n(name);
    for (MonoClass* c = k; c; c = mono_class_get_parent(c)) {
        if (MonoMethod* m = mono_class_get_method_from_name(c, n.c_str(), paramCount)) return m;
        if (!explicitToo) continue;
        void* iter = nullptr;
        while (MonoMethod* m = mono_class_get_methods(c, &iter)) {
            std::string_view mn = mono_method_get_name(m);
            // An explicit implementation carries the interface name in front: "Dispose" matches
            // "System.IDisposable.Dispose" but not "MyDispose", which lacks the dot. The size test
            // keeps the index of that dot in range and rules out a name with nothing before it, so
            // "ctor" does not match ".ctor".
            if (mn.size() > name.size() + 1 && mn.substr(mn.size() - name.size()) == name &&
                mn[mn.size() - name.size() - 1] == '.' &&
                (paramCount < 0 ||
                 static_cast<int>(mono_signature_get_param_count(mono_method_signature(m))) == paramCount))
                return m;
        }
    }
    return nullptr;
}

// Reads the parameter classes from InfoOf, so it also fills the cache for `m`; a method without
// parameters gives an empty list.
std::vector<std::string> ParamTypeNames(MonoMethod* m) {
    std::vector<std::string> out;
    const MethodInfo& info = InfoOf(m);
    for (MonoClass* k : info.paramClasses) out.push_back(Mono::ClassFullName(k));
    return out;
}

}  // namespace Vantor::Kandu::IL
