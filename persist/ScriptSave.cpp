/*
 * Turns script objects into save text and back through the Mono embedding API. Saving asks an
 * ISaveObj for its own text and maps other objects to JSON; loading goes through the SaveType that
 * TypeOf returns, whose builder picks the matching way back. Both JSON directions use the same
 * member filters, so what is written can be found again by name. The domain slot and the host type
 * table are unlocked statics shared by the functions here.
 */
#include "persist/ScriptSave.h"

#include <mono/metadata/attrdefs.h>
#include <mono/metadata/reflection.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "lite/Exception.h"
#include "persist/JsonSaveData.h"
#include "script/Adapt.h"
#include "script/MonoObjectRef.h"
#include "script/ScriptRuntime.h"
#include "script/ScvDomain.h"
#include "script/ScvUtils.h"

namespace Vantor::Kandu::Persist::ScriptSave {

using IL::ScriptRuntime;
using Vantor::Kandu::Utils::ScvUtils;

namespace {
std::shared_ptr<IL::ScvDomain>& DomainSlot() {
    static std::shared_ptr<IL::ScvDomain> d;
    return d;
}

// Looked up on the first call and kept, so the script runtime must be ready before anything here
// asks for it.
MonoClass* SaveObjClass() {
    static MonoClass* k = ScriptRuntime::Get().BindingClass("Vantor.Kandu.Persist", "ISaveObj");
    return k;
}

// Ties a bound script class name to the way its text is built, the C++ type that identifies an
// instance, and the function that makes the managed object for one.
struct HostType {
    SaveType type;
    const std::type_info* cppType;
    MonoObject* (*wrap)(const std::shared_ptr<ISaveObj>&);
};
// Keyed by the full script class name. The table starts with JsonSaveData, and RegisterHostTypeRaw
// adds to it.
std::map<std::string, HostType>& HostTypes() {
    static std::map<std::string, HostType> m = [] {
        std::map<std::string, HostType> init;
        init["Vantor.Kandu.Persist.JsonSaveData"] = HostType{
            SaveType::Of<JsonSaveData>(), &typeid(JsonSaveData),
            [](const std::shared_ptr<ISaveObj>& o) -> MonoObject* {
                return IL::HostObjects::Wrap(std::dynamic_pointer_cast<JsonSaveData>(o));
            }};
        return init;
    }();
    return m;
}

std::shared_ptr<Core::IScriptObject> Ref(MonoObject* o) {
    return std::shared_ptr<Core::IScriptObject>(IL::MonoObjectRef::Strong(o));
}

// Limits both mapping directions. The root is depth 0, so a value at depth 64 is still mapped and
// one at 65 throws.
constexpr int kMaxDepth = 64;

// Access is a number within the masked bits, not a single flag: public is 6, family 4 and assembly
// 3. Testing `flags & 6` for non-zero would let the others through, hence the comparison after
// masking.
bool IsPublicInstance(MonoClassField* f) {
    uint32_t flags = mono_field_get_flags(f);
    return (flags & MONO_FIELD_ATTR_STATIC) == 0 &&
           (flags & MONO_FIELD_ATTR_FIELD_ACCESS_MASK) == MONO_FIELD_ATTR_PUBLIC;
}

// The public read-write instance properties without parameters.
bool IsMappedProperty(MonoProperty* p, MonoMethod** get, MonoMethod** set) {
    *get = mono_property_get_get_method(p);
    *set = mono_property_get_set_method(p);
    // A read-only property could be written to the text but not restored, so both accessors are
    // required.
    if (!*get || !*set) return false;
    auto pub = [](MonoMethod* m) {
        uint32_t iflags = 0;
        uint32_t flags = mono_method_get_flags(m, &iflags);
        return (flags & MONO_METHOD_ATTR_STATIC) == 0 &&
               (flags & MONO_METHOD_ATTR_ACCESS_MASK) == MONO_METHOD_ATTR_PUBLIC;
    };
    // The parameter count leaves out indexers, whose getter takes an index.
    return pub(*get) && pub(*set) && mono_signature_get_param_count(mono_method_signature(*get)) == 0;
}

// Classes of the object's chain whose members are mapped (the class library's own are not).
std::vector<MonoClass*> Chain(MonoClass* k) {
    std::vector<MonoClass*> out;
    // Walks from the class up to its bases and stops before System.Object, System.Enum or
    // System.ValueType. A struct therefore yields just itself.
    for (MonoClass* c = k; c; c = mono_class_get_parent(c)) {
        if (c == mono_get_object_class() || c == mono_get_enum_class() ||
            c == mono_class_from_name(mono_get_corlib(), "System", "ValueType"))
            break;
        out.push_back(c);
    }
    std::reverse(out.begin(), out.end());  // base members first
    return out;
}

// Calls a managed method and hands any exception it raised to ThrowIfError, so property accessors
// that fail do not pass as a null result. For a value type `self` must be the unboxed data.
MonoObject* Invoke(MonoMethod* m, void* self, void** args) {
    MonoObject* exc = nullptr;
    MonoObject* r = Vantor::Kandu::IL::Mono::RuntimeInvoke(m, self, args, &exc, "save record call");
    IL::Mono::ThrowIfError(exc);
    return r;
}

nlohmann::ordered_json ToJsonAt(MonoObject* o, int depth);

// Expects a boxed value for which IsPrimitive holds. An enum is read by its underlying type: a
// byte-based enum value of 3 is read as one byte and written as 3.
nlohmann::ordered_json PrimitiveToJson(MonoObject* o, MonoClass* k) {
    void* p = mono_object_unbox(o);
    MonoType* t = mono_class_get_type(k);
    if (mono_class_is_enum(k)) t = mono_class_enum_basetype(k);
    switch (mono_type_get_type(t)) {
        case MONO_TYPE_BOOLEAN: return *static_cast<MonoBoolean*>(p) != 0;
        // A char is written as its UTF-16 code unit, so 'A' becomes 65; BoxPrimitive reads the
        // same number back.
        case MONO_TYPE_CHAR: return static_cast<uint32_t>(*static_cast<uint16_t*>(p));
        case MONO_TYPE_I1: return *static_cast<int8_t*>(p);
        case MONO_TYPE_U1: return *static_cast<uint8_t*>(p);
        case MONO_TYPE_I2: return *static_cast<int16_t*>(p);
        case MONO_TYPE_U2: return *static_cast<uint16_t*>(p);
        case MONO_TYPE_I4: return *static_cast<int32_t*>(p);
        case MONO_TYPE_U4: return *static_cast<uint32_t*>(p);
        case MONO_TYPE_I8: return *static_cast<int64_t*>(p);
        case MONO_TYPE_U8: return *static_cast<uint64_t*>(p);
        // Widening keeps the exact float value, which shows in the text: 0.1f is written as
        // 0.10000000149011612.
        case MONO_TYPE_R4: return static_cast<double>(*static_cast<float*>(p));
        case MONO_TYPE_R8: return *static_cast<double*>(p);
        default: return nullptr;
    }
}

// Decides which classes are mapped as one number or boolean. Other value types, such as decimal,
// take the object path and are mapped by their members.
bool IsPrimitive(MonoClass* k) {
    if (mono_class_is_enum(k)) return true;
    switch (mono_type_get_type(mono_class_get_type(k))) {
        case MONO_TYPE_BOOLEAN: case MONO_TYPE_CHAR: case MONO_TYPE_I1: case MONO_TYPE_U1: case MONO_TYPE_I2:
        case MONO_TYPE_U2: case MONO_TYPE_I4: case MONO_TYPE_U4: case MONO_TYPE_I8: case MONO_TYPE_U8:
        case MONO_TYPE_R4: case MONO_TYPE_R8:
            return true;
        default:
            return false;
    }
}

// Recursive writer: null, string, primitive, array and finally object, in that order. Strings must
// be caught before the object path, which would look at the members of System.String instead of
// its characters.
nlohmann::ordered_json ToJsonAt(MonoObject* o, int depth) {
    if (!o) return nullptr;
    // Without this limit an object that refers back to itself would recurse until the stack ran
    // out.
    if (depth > kMaxDepth) throw Vantor::Sys::FormatException("Object too deep to map to JSON (a cycle?)");
    MonoClass* k = mono_object_get_class(o);
    if (k == mono_get_string_class()) return IL::Mono::ToString(reinterpret_cast<MonoString*>(o));
    if (IsPrimitive(k)) return PrimitiveToJson(o, k);
    if (mono_class_get_rank(k) == 1) {
        MonoArray* a = reinterpret_cast<MonoArray*>(o);
        MonoClass* ek = mono_class_get_element_class(k);
        const uintptr_t n = mono_array_length(a);
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        const int32_t size = mono_class_array_element_size(ek);
        for (uintptr_t i = 0; i < n; ++i) {
            char* addr = mono_array_addr_with_size(a, size, i);
            // Value type elements lie inline in the array and need a box before they can be passed
            // on as objects; reference elements are already object pointers stored in the slot.
            MonoObject* e = mono_class_is_valuetype(ek) ? mono_value_box(mono_object_get_domain(o), ek, addr)
                                                        : *reinterpret_cast<MonoObject**>(addr);
            out.push_back(ToJsonAt(e, depth + 1));
        }
        return out;
    }
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    MonoDomain* domain = mono_object_get_domain(o);
    for (MonoClass* c : Chain(k)) {
        void* iter = nullptr;
        while (MonoClassField* f = mono_class_get_fields(c, &iter)) {
            if (!IsPublicInstance(f)) continue;
            // Insertion order is kept, so base members come first. If a derived class hides a
            // member of the same name, its value replaces the base one under the single key.
            out[mono_field_get_name(f)] = ToJsonAt(mono_field_get_value_object(domain, f, o), depth + 1);
        }
        iter = nullptr;
        while (MonoProperty* p = mono_class_get_properties(c, &iter)) {
            MonoMethod *get, *set;
            if (!IsMappedProperty(p, &get, &set)) continue;
            // A method of a value type takes a pointer to the raw data as its `this`, while a
            // class method takes the object.
            void* self = mono_class_is_valuetype(k) ? mono_object_unbox(o) : o;
            out[mono_property_get_name(p)] = ToJsonAt(Invoke(get, self, nullptr), depth + 1);
        }
    }
    return out;
}

// A boxed primitive or enum value of class k from a JSON value.
MonoObject* BoxPrimitive(MonoClass* k, const nlohmann::json& j) {
    MonoType* t = mono_class_get_type(k);
    if (mono_class_is_enum(k)) t = mono_class_enum_basetype(k);
    MonoDomain* d = ScriptRuntime::Get().Domain();
    // Reads the JSON value as the type of `zero`, whose value is not used. Booleans count as 1 or
    // 0, and other non-numbers throw. The conversion is a plain cast without a range check: 2.7
    // read as an int gives 2, and 300 read as a byte gives 44.
    auto num = [&](auto zero) {
        using T = decltype(zero);
        if (j.is_boolean()) return static_cast<T>(j.get<bool>() ? 1 : 0);
        if (!j.is_number()) throw Vantor::Sys::FormatException("Not a number: " + j.dump());
        return j.get<T>();
    };
    // All members start at the same address, so `&v` can be given to mono_value_box for every
    // case; it copies as many bytes as the class needs.
    union {
        MonoBoolean b;
        int8_t i1;
        uint8_t u1;
        int16_t i2;
        uint16_t u2;
        int32_t i4;
        uint32_t u4;
        int64_t i8;
        uint64_t u8;
        float r4;
        double r8;
    } v{};
    switch (mono_type_get_type(t)) {
        // Numbers pass through int64_t, so 2 gives true, while 0.5 is cut to 0 and gives false.
        case MONO_TYPE_BOOLEAN: v.b = j.is_boolean() ? j.get<bool>() : num(int64_t{}) != 0; break;
        case MONO_TYPE_CHAR: v.u2 = num(uint16_t{}); break;
        case MONO_TYPE_I1: v.i1 = num(int8_t{}); break;
        case MONO_TYPE_U1: v.u1 = num(uint8_t{}); break;
        case MONO_TYPE_I2: v.i2 = num(int16_t{}); break;
        case MONO_TYPE_U2: v.u2 = num(uint16_t{}); break;
        case MONO_TYPE_I4: v.i4 = num(int32_t{}); break;
        case MONO_TYPE_U4: v.u4 = num(uint32_t{}); break;
        case MONO_TYPE_I8: v.i8 = num(int64_t{}); break;
        case MONO_TYPE_U8: v.u8 = num(uint64_t{}); break;
        case MONO_TYPE_R4: v.r4 = num(float{}); break;
        case MONO_TYPE_R8: v.r8 = num(double{}); break;
        default: return nullptr;
    }
    return mono_value_box(d, k, &v);
}

MonoObject* FromJsonAt(MonoClass* k, const nlohmann::json& j, int depth);

// Recursive reader, the counterpart of ToJsonAt. A null result has two meanings: for a reference
// type it is the value null, for a value type it means there is nothing to set, and callers must
// check before unboxing.
MonoObject* FromJsonAt(MonoClass* k, const nlohmann::json& j, int depth) {
    if (depth > kMaxDepth) throw Vantor::Sys::FormatException("JSON too deep to map");
    MonoDomain* d = ScriptRuntime::Get().Domain();
    // A null for a struct is not caught here or by the primitive case; it reaches the object check
    // below and throws.
    if (j.is_null() && !mono_class_is_valuetype(k)) return nullptr;
    // A string member accepts any other JSON value as its text: 5 becomes "5".
    if (k == mono_get_string_class())
        return reinterpret_cast<MonoObject*>(IL::Mono::NewString(j.is_string() ? j.get<std::string>() : j.dump()));
    if (IsPrimitive(k)) return j.is_null() ? nullptr : BoxPrimitive(k, j);
    if (mono_class_get_rank(k) == 1) {
        if (!j.is_array()) throw Vantor::Sys::FormatException("Not an array: " + j.dump());
        MonoClass* ek = mono_class_get_element_class(k);
        MonoArray* a = mono_array_new(d, ek, j.size());
        const int32_t size = mono_class_array_element_size(ek);
        for (size_t i = 0; i < j.size(); ++i) {
            MonoObject* e = FromJsonAt(ek, j[i], depth + 1);
            if (mono_class_is_valuetype(ek)) {
                // New arrays are zeroed, so a null entry for a primitive leaves 0: [1,null,3] read
                // as int[] gives 1, 0, 3.
                if (e) std::memcpy(mono_array_addr_with_size(a, size, i), mono_object_unbox(e), size);
            } else {
                // Storing through the runtime's macro lets the garbage collector know about the
                // new reference.
                mono_array_setref(a, i, e);
            }
        }
        return reinterpret_cast<MonoObject*>(a);
    }
    if (!j.is_object()) throw Vantor::Sys::FormatException("Not an object for " + IL::Mono::ClassFullName(k) + ": " + j.dump());
    MonoObject* o = ScvUtils::CreateScvObject(k);
    if (!o) return nullptr;
    const bool valueType = mono_class_is_valuetype(k);
    for (MonoClass* c : Chain(k)) {
        void* iter = nullptr;
        while (MonoClassField* f = mono_class_get_fields(c, &iter)) {
            if (!IsPublicInstance(f)) continue;
            auto it = j.find(mono_field_get_name(f));
            // A key that is missing from the text leaves the member as the new object has it, so
            // text saved before a field was added still loads.
            if (it == j.end()) continue;
            MonoClass* fk = mono_class_from_mono_type(mono_field_get_type(f));
            MonoObject* v = FromJsonAt(fk, *it, depth + 1);
            if (mono_class_is_valuetype(fk)) {
                // The embedding API wants a pointer to the raw data for value types but the object
                // pointer itself for references. A JSON null therefore keeps a primitive field as
                // it is and sets a reference field to null.
                if (v) mono_field_set_value(o, f, mono_object_unbox(v));
            } else {
                mono_field_set_value(o, f, v);
            }
        }
        iter = nullptr;
        while (MonoProperty* p = mono_class_get_properties(c, &iter)) {
            MonoMethod *get, *set;
            if (!IsMappedProperty(p, &get, &set)) continue;
            auto it = j.find(mono_property_get_name(p));
            if (it == j.end()) continue;
            MonoClass* pk = mono_class_from_mono_type(mono_signature_get_return_type(mono_method_signature(get)));
            MonoObject* v = FromJsonAt(pk, *it, depth + 1);
            // Checked before unboxing, since there is no box to open; the setter is not called at
            // all in this case.
            if (mono_class_is_valuetype(pk) && !v) continue;
            void* arg = mono_class_is_valuetype(pk) ? mono_object_unbox(v) : static_cast<void*>(v);
            void* args[1] = {arg};
            // Unboxing gives a pointer into the box, so the setter changes `o` itself rather than
            // a copy.
            Invoke(set, valueType ? mono_object_unbox(o) : o, args);
        }
    }
    return o;
}
}  // namespace

// Replaces the shared slot. Passing null makes the next Domain() call create one of its own again.
void SetDomain(std::shared_ptr<IL::ScvDomain> domain) { DomainSlot() = std::move(domain); }

// The reference stays good only while the slot holds that domain, so do not keep it across a
// SetDomain call.
IL::ScvDomain& Domain() {
    auto& d = DomainSlot();
    if (!d) d = std::make_shared<IL::ScvDomain>();
    return *d;
}

std::optional<std::string> ToSaveData(const Core::IScriptObject& obj) {
    MonoObject* o = IL::TargetOf(&obj);
    if (!o) throw Vantor::Sys::NullReferenceException("The script object is gone");
    // The interface decides the format: an ISaveObj owns its text completely and the JSON mapper
    // is not consulted.
    if (ScvUtils::HasInterface(o, SaveObjClass())) {
        const std::string full = IL::Mono::ClassFullName(mono_object_get_class(o));
        IL::ScriptValue r = Domain().InvokeCachedMethod(o, "ToSaveData", "ToSaveData@" + full, {});
        // No result means there is nothing to store, which differs from an empty string; any other
        // non-string result is an error.
        if (IL::IsNone(r)) return std::nullopt;
        if (auto* s = std::get_if<std::string>(&r)) return *s;
        throw IL::InvalidCastException("ToSaveData() of " + full + " gave " + IL::KindName(r));
    }
    return ToJson(o).dump();
}

SaveType TypeOf(MonoClass* k) {
    if (!k) return {};
    const std::string full = IL::Mono::ClassFullName(k);
    // Host classes are not built by reflection. They must be in the table under their full name,
    // otherwise the null type is returned.
    if (!ScriptRuntime::Get().IsScriptClass(k)) {
        auto it = HostTypes().find(full);
        return it == HostTypes().end() ? SaveType() : it->second.type;
    }
    const bool isSaveObj = ScvUtils::HasInterface(k, SaveObjClass());
    // The builder keeps the class pointer, so the returned SaveType must not be used after the
    // script classes are unloaded.
    return SaveType(full, [k, isSaveObj](const std::optional<std::string>& text) -> SaveValue {
        if (isSaveObj) {
            MonoObject* o = ScvUtils::CreateScvObject(k);
            // Missing text is passed as none and empty text as an empty string, so the script
            // method can tell them apart. It is called in either case.
            IL::ScriptValue arg = text ? IL::ScriptValue(*text) : IL::ScriptValue();
            ScvUtils::ExecuteMethod(Domain(), o, "FromSaveData", std::span<const IL::ScriptValue>(&arg, 1));
            return SaveValue(Ref(o));
        }
        // With nothing to parse, a newly created object is the result; parsing an empty string
        // would throw.
        if (!text || text->empty()) return SaveValue(Ref(ScvUtils::CreateScvObject(k)));
        return SaveValue(Ref(FromJson(k, nlohmann::json::parse(*text))));
    }, isSaveObj);
}

SaveType TypeOfReflection(MonoObject* type) {
    if (!type) return {};
    MonoType* t = mono_reflection_type_get_type(reinterpret_cast<MonoReflectionType*>(type));
    return t ? TypeOf(mono_class_from_mono_type(t)) : SaveType();
}

// A second registration under the same name replaces the first. Keeping the address of `cppType`
// works for a typeid result, which lives as long as the program.
void RegisterHostTypeRaw(const std::string& className, SaveType type, const std::type_info& cppType,
                         MonoObject* (*wrap)(const std::shared_ptr<ISaveObj>&)) {
    HostTypes()[className] = HostType{std::move(type), &cppType, wrap};
}

// The order matters: strings and host proxies are managed objects too, and would otherwise end up
// as script references.
SaveValue FromManaged(MonoObject* obj) {
    if (!obj) return {};
    if (mono_object_get_class(obj) == mono_get_string_class())
        return SaveValue(IL::Mono::ToString(reinterpret_cast<MonoString*>(obj)));
    if (IL::HostObjects::IsProxy(obj)) {
        // The host object is requested as ISaveObj, which the static cast on the next line depends
        // on.
        auto p = IL::HostObjects::ArgRaw(obj, typeid(ISaveObj), true, "obj");
        return SaveValue(std::static_pointer_cast<ISaveObj>(p));
    }
    return SaveValue(Ref(obj));
}

MonoObject* ToManaged(const SaveValue& value) {
    switch (value.kind()) {
        case SaveValue::Kind::None: return nullptr;
        case SaveValue::Kind::Text: return reinterpret_cast<MonoObject*>(IL::Mono::NewString(*value.Text()));
        case SaveValue::Kind::Script: return IL::TargetOf(value.Script());
        case SaveValue::Kind::SaveObj: {
            const auto& obj = value.SaveObj();
            // Adaptors are handled before the table search, because the script already has an
            // object for them and must get that one back.
            if (auto* adapted = dynamic_cast<const Core::IAdaptedObject*>(obj.get()))
                return IL::TargetOf(adapted->ILInstance());
            const ISaveObj& o = *obj;
            // Matches the exact dynamic type. An instance of a class derived from a registered one
            // is not found and throws unless it is registered too.
            for (auto& [name, t] : HostTypes())
                if (*t.cppType == typeid(o)) return t.wrap(obj);
            throw IL::InvalidCastException("No script class for " + value.TypeName());
        }
        case SaveValue::Kind::Record:
            throw IL::InvalidCastException("No script class for " + value.TypeName());
    }
    return nullptr;
}

nlohmann::ordered_json ToJson(MonoObject* obj) { return ToJsonAt(obj, 0); }

MonoObject* FromJson(MonoClass* k, const nlohmann::json& j) { return FromJsonAt(k, j, 0); }

}  // namespace Vantor::Kandu::Persist::ScriptSave
