/*
 * Sets fields, creates, names and calls managed objects by reflection, builds the id lists of
 * components, and decodes script records from a byte buffer. Questions about an object's type go
 * through ReflectedClass first, so a System.Type object is answered for the type it names. Id
 * lists live in two static tables, one keyed by managed class name and one by C++ type, and
 * callers get pointers into them. Record reading threads one cursor through ReadInt and
 * RecordReader: success moves it forward, a bad length or a cut-off buffer sets it to -1, and the
 * loops stop there.
 */
#include "script/ScvUtils.h"

#include <mono/metadata/reflection.h>

#include <algorithm>
#include <cstring>
#include <typeindex>

#include "core/IGameCom.h"
#include "engine/Object.h"
#include "lite/Log.h"
#include "script/HostObjects.h"
#include "script/Marshal.h"
#include "script/ScriptRuntime.h"
#include "script/ScvDomain.h"

namespace Vantor::Kandu::Utils {

using IL::ScriptValue;
using Vantor::Sys::Log;

// Wrong objects and unknown field names are logged and ignored, while a value that does not fit
// throws InvalidCastException.
void ScvUtils::SetFieldValue(MonoObject* obj, const std::string& name, const ScriptValue& value) {
    if (!obj || !IL::ScriptRuntime::Get().IsScriptClass(mono_object_get_class(obj))) {
        Log::Error("Object not ILTypeInstance");
        return;
    }
    MonoClass* k = mono_object_get_class(obj);
    MonoClassField* field = nullptr;
    // Starts at the object's own class and goes up, so a field redeclared in a derived class wins
    // over the base's.
    for (MonoClass* c = k; c && !field; c = mono_class_get_parent(c)) field = mono_class_get_field_from_name(c, name.c_str());
    if (!field) {
        Log::Error("Cannot find field " + name + " in ILType " + IL::Mono::ClassFullName(k));
        return;
    }
    MonoClass* fk = mono_class_from_mono_type(mono_field_get_type(field));
    MonoObject* boxed = IL::ToManaged(value, fk);
    // Null passes this check: a reference field can be cleared with it, a value-type field refuses
    // it below.
    if (boxed && !mono_object_isinst(boxed, fk))
        throw IL::InvalidCastException("Field " + name + " cannot take a value of " + IL::KindName(value));
    // Mono wants a pointer to the raw value for a value-type field but the object itself for a
    // reference field, hence the unboxing on one side only.
    if (mono_class_is_valuetype(fk)) {
        if (!boxed) throw IL::InvalidCastException("Field " + name + " cannot be null");
        mono_field_set_value(obj, field, mono_object_unbox(boxed));
    } else {
        mono_field_set_value(obj, field, boxed);
    }
}

MonoObject* ScvUtils::CreateScvObject(MonoClass* type) {
    if (!type) {
        Log::Error("Type is null");
        return nullptr;
    }
    // mono_object_new gives zeroed memory and runs no constructor. A class without a parameterless
    // one is returned in that zeroed state.
    MonoObject* o = mono_object_new(IL::ScriptRuntime::Get().Domain(), type);
    MonoMethod* ctor = mono_class_get_method_from_name(type, ".ctor", 0);
    if (ctor) IL::Invoke(IL::InfoOf(ctor), o, {});
    return o;
}

namespace {
bool IsScript(MonoClass* k) { return k && IL::ScriptRuntime::Get().IsScriptClass(k); }
// The class an object stands for: the named one for a reflection type.
MonoClass* TypeOf(MonoObject* obj) {
    if (MonoClass* r = ScvUtils::ReflectedClass(obj)) return r;
    return mono_object_get_class(obj);
}
std::string TextOf(MonoObject* obj) {
    // ToString is looked up on System.Object and then resolved against the object, so the most
    // derived override runs.
    MonoMethod* ts = mono_class_get_method_from_name(mono_get_object_class(), "ToString", 0);
    MonoObject* exc = nullptr;
    auto* s = reinterpret_cast<MonoString*>(
        IL::Mono::RuntimeInvoke(mono_object_get_virtual_method(obj, ts), obj, nullptr, &exc, "ToString"));
    IL::Mono::ThrowIfError(exc);
    return IL::Mono::ToString(s);
}
}  // namespace

MonoClass* ScvUtils::ReflectedClass(MonoObject* obj) {
    if (!obj) return nullptr;
    static MonoClass* typeClass = mono_class_from_name(mono_get_corlib(), "System", "Type");
    // Uses isinst rather than a class comparison, because the runtime's type objects are instances
    // of a class derived from System.Type.
    if (!mono_object_isinst(obj, typeClass)) return nullptr;
    MonoType* t = mono_reflection_type_get_type(reinterpret_cast<MonoReflectionType*>(obj));
    return t ? mono_class_from_mono_type(t) : nullptr;
}

bool ScvUtils::HasInterface(MonoClass* type, MonoClass* target) {
    if (!type || !target) return false;
    if (!IsScript(type)) return type == target || mono_class_is_assignable_from(target, type);
    // For a script type only interfaces match: asking about the type itself or a base class gives
    // false, while for a host type both give true.
    for (MonoClass* c = type; c; c = mono_class_get_parent(c)) {
        void* iter = nullptr;
        while (MonoClass* i = mono_class_get_interfaces(c, &iter))
            if (i == target) return true;
    }
    return false;
}

bool ScvUtils::HasInterface(MonoObject* obj, MonoClass* target) {
    return obj && HasInterface(TypeOf(obj), target);
}

ScriptValue ScvUtils::ExecuteMethod(IL::ScvDomain& domain, MonoObject* obj, const std::string& methodName,
                                    std::span<const ScriptValue> ps) {
    if (!obj) return std::monostate{};
    return domain.InvokeCachedMethod(obj, methodName, methodName + "@" + IL::Mono::ClassFullName(mono_object_get_class(obj)), ps);
}

std::optional<std::string> ScvUtils::GetTypeName(MonoObject* obj) {
    if (!obj) return std::nullopt;
    return std::string(mono_class_get_name(TypeOf(obj)));
}

std::optional<std::string> ScvUtils::GetTypeFullName(MonoObject* obj) {
    if (!obj) return std::nullopt;
    return IL::Mono::ClassFullName(TypeOf(obj));
}

std::string ScvUtils::ToString(IL::ScvDomain& domain, MonoObject* obj) {
    if (!obj) return "<null>";
    // IsScript is false for null, so an object that is not a reflection type falls through. So
    // does one naming a host type, which ends in TextOf.
    if (MonoClass* r = ReflectedClass(obj); IsScript(r)) return "Type(" + IL::Mono::ClassFullName(r) + ")";
    MonoClass* k = mono_object_get_class(obj);
    if (IsScript(k)) {
        ScriptValue r = ExecuteMethod(domain, obj, "ToString", {});
        // A ToString that is missing or yields null gives no string here, so the name and hash are
        // used, such as "Ns.A@42".
        if (auto* s = std::get_if<std::string>(&r)) return *s;
        return IL::Mono::ClassFullName(k) + "@" + std::to_string(mono_object_hash(obj));
    }
    return TextOf(obj);
}

std::map<std::string, std::vector<std::string>> ComUtils::idsCache;

namespace {
// Declared host component types by C++ type (types may be declared during static
// initialisation, so the table is made on first use).
std::map<std::type_index, std::vector<std::string>>& HostTypes() {
    static std::map<std::type_index, std::vector<std::string>> m;
    return m;
}
}  // namespace

void ComUtils::AddHostType(const std::type_info& cpp, std::vector<std::string> ids) {
    // An empty list is ignored. Otherwise a later declaration replaces the earlier list in place,
    // including the single-name one GetComIds makes for an undeclared type.
    if (!ids.empty()) HostTypes()[std::type_index(cpp)] = std::move(ids);
}

const std::vector<std::string>* ComUtils::GetComIds(const Entity::IGameCom& com) {
    auto& types = HostTypes();
    auto it = types.find(std::type_index(typeid(com)));
    if (it == types.end()) it = types.emplace(std::type_index(typeid(com)), std::vector<std::string>{Engine::TypeName(typeid(com))}).first;
    // std::map keeps its nodes in place, so this pointer stays good when further types are added.
    return &it->second;
}

const std::vector<std::string>* ComUtils::GetComIdsForObject(MonoObject* obj) {
    if (!obj || ScvUtils::ReflectedClass(obj)) return nullptr;
    MonoClass* k = mono_object_get_class(obj);
    if (IsScript(k)) return GetComIds(k);
    static MonoClass* gameCom = IL::ScriptRuntime::Get().BindingClass("Vantor.Kandu.Entity", "IGameCom");
    if (IL::HostObjects::IsProxy(obj) && gameCom && mono_class_is_assignable_from(gameCom, k)) return GetComIds(k);
    return nullptr;
}

const std::vector<std::string>* ComUtils::GetComIdsForType(MonoObject* obj) {
    MonoClass* k = ScvUtils::ReflectedClass(obj);
    return k ? GetComIds(k) : nullptr;
}

std::optional<std::string> ComUtils::GetTypeName(MonoObject* obj) { return ScvUtils::GetTypeFullName(obj); }

std::optional<std::string> ComUtils::ToString(MonoObject* obj) {
    if (!obj) return std::nullopt;
    MonoClass* k = mono_object_get_class(obj);
    if (!IsScript(k)) return TextOf(obj);
    MonoMethod* m = nullptr;
    // Stops at the first host base class, so the ToString that System.Object gives to everything
    // does not count as the script's own.
    for (MonoClass* c = k; c && IsScript(c) && !m; c = mono_class_get_parent(c))
        m = mono_class_get_method_from_name(c, "ToString", 0);
    if (!m) return std::nullopt;
    IL::ScriptValue r = IL::Invoke(IL::InfoOf(m), obj, {});
    if (std::holds_alternative<std::monostate>(r)) return std::nullopt;
    if (auto* s = std::get_if<std::string>(&r)) return *s;
    return std::nullopt;
}

const std::vector<std::string>* ComUtils::GetComIds(MonoClass* type) {
    if (!type) return nullptr;
    std::string full = IL::Mono::ClassFullName(type);
    auto it = idsCache.find(full);
    if (it != idsCache.end()) return &it->second;
    std::vector<std::string> ids{full};
    // The type's own name is not tested, and the walk ends at the first base that does not fit:
    // for HeroCom : UnitCom : Node : OldCom the list is HeroCom, UnitCom. The size test keeps
    // size() - 3 from wrapping.
    for (MonoClass* b = mono_class_get_parent(type); b; b = mono_class_get_parent(b)) {
        std::string name = mono_class_get_name(b);
        if (name.size() < 3 || name.compare(name.size() - 3, 3, "Com") != 0) break;
        ids.push_back(IL::Mono::ClassFullName(b));
    }
    return &idsCache.emplace(full, std::move(ids)).first->second;
}

namespace {
// Reads a 32-bit number in the machine's byte order. With a negative cursor or fewer than 4 bytes
// left, the message shows the cursor before it becomes -1, and out is unchanged.
bool ReadInt(const std::vector<uint8_t>& data, int32_t& pos, int32_t& out, const char* what) {
    if (pos < 0 || static_cast<size_t>(pos) + 4 > data.size()) {
        Log::Error(std::string(what) + std::to_string(pos));
        pos = -1;
        return false;
    }
    std::memcpy(&out, data.data() + pos, 4);
    pos += 4;
    return true;
}
}  // namespace

namespace {

// Reads records of one script type from one buffer: the buffer is marshalled to a
// managed byte[] once and the type's constructor and ReadFromBytes are found once.
class RecordReader {
public:
    // Keeps a reference to the buffer, so the buffer must outlive the reader. A missing
    // ReadFromBytes is reported only at the first record that needs it, so null records can still
    // be read.
    RecordReader(MonoClass* type, const std::vector<uint8_t>& data) : type_(type), data_(data) {
        full_ = IL::Mono::ClassFullName(type);
        read_ = IL::FindMethod(type, "ReadFromBytes", 2, false);
        ctor_ = mono_class_get_method_from_name(type, ".ctor", 0);
        if (read_) {
            const IL::MethodInfo& info = IL::InfoOf(read_);
            // (byte[], int) -> int: called with the shared array and a plain cursor.
            direct_ = !info.isStatic && info.paramKinds.size() == 2 && info.paramKinds[0] == MONO_TYPE_SZARRAY &&
                      mono_class_get_element_class(info.paramClasses[0]) == mono_get_byte_class() &&
                      info.paramKinds[1] == MONO_TYPE_I4 && info.retKind == MONO_TYPE_I4;
        }
    }

    // One record, or null (the cursor as the record rules say).
    MonoObject* Read(int32_t& pos) {
        if (pos < 0 || static_cast<size_t>(pos) + 4 > data_.size()) {
            pos = -1;
            return nullptr;
        }
        int32_t version = 0;
        // The version is only peeked at: for a non-null record the cursor stays on it, and the
        // length returned by ReadFromBytes has to include these 4 bytes.
        std::memcpy(&version, data_.data() + pos, 4);
        if (version == 0) {
            pos += 4;
            return nullptr;
        }
        if (!read_) {
            // The record's length is unknown, so nothing after it can be read safely.
            Log::Error("Cannot find ReadFromBytes() : " + full_);
            pos = -1;
            return nullptr;
        }
        MonoObject* obj = mono_object_new(IL::ScriptRuntime::Get().Domain(), type_);
        // The constructor and ReadFromBytes can trigger a collection, so a handle holds the new
        // object, and it is fetched again through Target() after the constructor has run.
        IL::GcHandle keep(obj, false);
        if (ctor_) IL::Invoke(IL::InfoOf(ctor_), obj, {});
        int32_t n = 0;
        if (direct_) {
            // The script gets a copy of the cursor. pos moves only after the returned length is
            // checked, so a script error leaves it at the record's start.
            int32_t at = pos;
            void* args[2] = {Bytes(), &at};
            MonoObject* exc = nullptr;
            MonoObject* r = IL::Mono::RuntimeInvoke(read_, keep.Target(), args, &exc, "ReadFromBytes");
            IL::Mono::ThrowIfError(exc);
            n = r ? *static_cast<int32_t*>(mono_object_unbox(r)) : 0;
        } else {
            // The path for any other signature: Invoke converts the arguments, and the buffer is
            // copied once per reader.
            if (!shared_) shared_ = std::make_shared<const std::vector<uint8_t>>(data_);
            IL::ScriptValue args[2] = {IL::Bytes(shared_), pos};
            n = IL::ToInt32(IL::Invoke(IL::InfoOf(read_), keep.Target(), args));
        }
        // The length must cover the version word and stay in the buffer: with 20 bytes and pos 8,
        // a length of 12 is accepted (it ends at 20) and 13 is refused.
        if (n < 4 || static_cast<size_t>(pos) + static_cast<size_t>(n) > data_.size()) {
            Log::Error("ReadFromBytes Error : " + full_);
            pos = -1;
            return nullptr;
        }
        pos += n;
        return keep.Target();
    }

private:
    // Made at the first direct call and reused for later records, so a script that writes into the
    // array changes what those records see.
    MonoObject* Bytes() {
        if (!bytes_) {
            MonoArray* arr = mono_array_new(IL::ScriptRuntime::Get().Domain(), mono_get_byte_class(), data_.size());
            if (!data_.empty()) std::memcpy(mono_array_addr_with_size(arr, 1, 0), data_.data(), data_.size());
            bytes_ = IL::GcHandle(reinterpret_cast<MonoObject*>(arr), false);
        }
        return bytes_.Target();
    }

    MonoClass* type_;
    const std::vector<uint8_t>& data_;
    std::string full_;
    MonoMethod* read_ = nullptr;
    MonoMethod* ctor_ = nullptr;
    bool direct_ = false;
    IL::GcHandle bytes_;
    std::shared_ptr<const std::vector<uint8_t>> shared_;
};

bool IsScriptType(MonoClass* type) {
    if (type && IL::ScriptRuntime::Get().IsScriptClass(type)) return true;
    Log::Error("Type isnot ScrivoType : " + IL::Mono::ClassFullName(type));
    return false;
}

}  // namespace

// Null is returned both for a null record and for a failure; the cursor tells them apart, 4 bytes
// further on or -1. When the type is no script type the cursor does not move.
MonoObject* DataUtilsExt::ReadILObject(MonoClass* type, const std::vector<uint8_t>& data, int32_t& pos) {
    if (!IsScriptType(type)) return nullptr;
    return RecordReader(type, data).Read(pos);
}

IL::GcHandle DataUtilsExt::ReadILArray(MonoClass* type, const std::vector<uint8_t>& data, int32_t& pos) {
    if (!IsScriptType(type)) return {};
    MonoDomain* domain = IL::ScriptRuntime::Get().Domain();
    int32_t count = 0;
    // A failed read and a count of zero or less both give an empty array; only the cursor differs,
    // -1 or 4 bytes on.
    if (!ReadInt(data, pos, count, "Read int error : ") || count <= 0)
        return IL::GcHandle(reinterpret_cast<MonoObject*>(mono_array_new(domain, type, 0)), false);
    // Every record takes at least its 4-byte version word: a count beyond that is not
    // trusted for the allocation (one more slot for the failed entry).
    const size_t room = (data.size() - static_cast<size_t>(pos)) / 4 + 1;
    // With 20 bytes left and a count of 1000000, room is 20 / 4 + 1 = 6: at most five null records
    // fit, and the sixth read fails and takes the last slot.
    const size_t cap = std::min(static_cast<size_t>(count), room);
    IL::GcHandle list(reinterpret_cast<MonoObject*>(mono_array_new(domain, type, cap)), false);
    RecordReader reader(type, data);
    size_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        MonoObject* rec = reader.Read(pos);
        if (n < cap) {
            // Stored before anything else can allocate, since no handle holds the record once Read
            // has returned.
            mono_array_setref(reinterpret_cast<MonoArray*>(list.Target()), n, rec);
            ++n;
        }
        if (pos < 0) {
            Log::Error("Read IL array error : " + std::to_string(i));
            break;
        }
    }
    // With a count of 3, enough data for three slots and a failure at the second record, n is 2
    // and cap is 3, so a two-element copy is made.
    if (n == cap) return list;
    // Stopped early: the records read, the failed entry (null) last.
    auto* part = mono_array_new(domain, type, n);
    IL::GcHandle out(reinterpret_cast<MonoObject*>(part), false);
    // Fetched after part has been allocated, so that this raw pointer is not carried across a
    // possible collection.
    auto* all = reinterpret_cast<MonoArray*>(list.Target());
    for (size_t i = 0; i < n; ++i) mono_array_setref(part, i, mono_array_get(all, MonoObject*, i));
    return out;
}

std::optional<std::map<std::string, IL::GcHandle>> DataUtilsExt::ReadILMap(MonoClass* type,
                                                                           const std::vector<uint8_t>& data,
                                                                           int32_t& pos) {
    if (!IsScriptType(type)) return std::nullopt;
    int32_t count = 0;
    // Only an unreadable count gives no map for a script type. A negative count gives an empty
    // one, and a later bad length gives the records read so far with the cursor at -1.
    if (!ReadInt(data, pos, count, "Read int error : ")) {
        Log::Error("Read map size error");
        return std::nullopt;
    }
    std::map<std::string, IL::GcHandle> out;
    RecordReader reader(type, data);
    for (int32_t i = 0; i < count; ++i) {
        int32_t len = 0;
        if (!ReadInt(data, pos, len, "Read string error : ")) break;
        // A length of 0 passes and gives an empty key.
        if (len < 0 || static_cast<size_t>(pos) + static_cast<size_t>(len) > data.size()) {
            Log::Error("Read string error : " + std::to_string(pos));
            pos = -1;
            break;
        }
        std::string key(reinterpret_cast<const char*>(data.data()) + pos, static_cast<size_t>(len));
        pos += len;
        MonoObject* rec = reader.Read(pos);
        // A failed record is dropped with its key, while ReadILArray keeps a null entry for it.
        if (pos < 0) break;
        // A repeated key keeps the last record. A null record is still filed under its key.
        out[key] = IL::GcHandle(rec, false);
    }
    return out;
}

}  // namespace Vantor::Kandu::Utils
