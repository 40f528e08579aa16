#include "script/ScvUtils.h"

#include <cstring>

#include "lite/Log.h"
#include "script/Marshal.h"
#include "script/ScriptRuntime.h"
#include "script/ScvDomain.h"

namespace Vantor::Kandu::Utils {

using IL::ScriptValue;
using Vantor::Sys::Log;

void ScvUtils::SetFieldValue(MonoObject* obj, const std::string& name, const ScriptValue& value) {
    if (!obj || !IL::ScriptRuntime::Get().IsScriptClass(mono_object_get_class(obj))) {
        Log::Error("Object not ILTypeInstance");
        return;
    }
    MonoClass* k = mono_object_get_class(obj);
    MonoClassField* field = nullptr;
    for (MonoClass* c = k; c && !field; c = mono_class_get_parent(c)) field = mono_class_get_field_from_name(c, name.c_str());
    if (!field) {
        Log::Error("Cannot find field " + name + " in ILType " + IL::Mono::ClassFullName(k));
        return;
    }
    MonoClass* fk = mono_class_from_mono_type(mono_field_get_type(field));
    MonoObject* boxed = IL::ToManaged(value, fk);
    if (boxed && !mono_object_isinst(boxed, fk))
        throw IL::InvalidCastException("Field " + name + " cannot take a value of " + IL::KindName(value));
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
    MonoObject* o = mono_object_new(IL::ScriptRuntime::Get().Domain(), type);
    MonoMethod* ctor = mono_class_get_method_from_name(type, ".ctor", 0);
    if (ctor) IL::Invoke(IL::InfoOf(ctor), o, {});
    return o;
}

bool ScvUtils::HasInterface(MonoClass* type, MonoClass* target) {
    if (!type || !target) return false;
    for (MonoClass* c = type; c; c = mono_class_get_parent(c)) {
        void* iter = nullptr;
        while (MonoClass* i = mono_class_get_interfaces(c, &iter))
            if (i == target) return true;
    }
    return false;
}

bool ScvUtils::HasInterface(MonoObject* obj, MonoClass* target) {
    return obj && HasInterface(mono_object_get_class(obj), target);
}

ScriptValue ScvUtils::ExecuteMethod(IL::ScvDomain& domain, MonoObject* obj, const std::string& methodName,
                                    std::span<const ScriptValue> ps) {
    if (!obj) return std::monostate{};
    return domain.InvokeCachedMethod(obj, methodName, methodName + "@" + IL::Mono::ClassFullName(mono_object_get_class(obj)), ps);
}

std::optional<std::string> ScvUtils::GetTypeName(MonoObject* obj) {
    if (!obj) return std::nullopt;
    return std::string(mono_class_get_name(mono_object_get_class(obj)));
}

std::optional<std::string> ScvUtils::GetTypeFullName(MonoObject* obj) {
    if (!obj) return std::nullopt;
    return IL::Mono::ClassFullName(mono_object_get_class(obj));
}

std::string ScvUtils::ToString(IL::ScvDomain& domain, MonoObject* obj) {
    if (!obj) return "<null>";
    MonoClass* k = mono_object_get_class(obj);
    if (IL::ScriptRuntime::Get().IsScriptClass(k)) {
        ScriptValue r = ExecuteMethod(domain, obj, "ToString", {});
        if (auto* s = std::get_if<std::string>(&r)) return *s;
        return IL::Mono::ClassFullName(k) + "@" + std::to_string(mono_object_hash(obj));
    }
    MonoMethod* ts = mono_class_get_method_from_name(mono_get_object_class(), "ToString", 0);
    MonoObject* exc = nullptr;
    auto* s = reinterpret_cast<MonoString*>(mono_runtime_invoke(mono_object_get_virtual_method(obj, ts), obj, nullptr, &exc));
    IL::Mono::ThrowIfError(exc);
    return IL::Mono::ToString(s);
}

std::map<std::string, std::vector<std::string>> ComUtils::idsCache;

const std::vector<std::string>* ComUtils::GetComIds(MonoClass* type) {
    if (!type) return nullptr;
    std::string full = IL::Mono::ClassFullName(type);
    auto it = idsCache.find(full);
    if (it != idsCache.end()) return &it->second;
    std::vector<std::string> ids{full};
    for (MonoClass* b = mono_class_get_parent(type); b; b = mono_class_get_parent(b)) {
        std::string name = mono_class_get_name(b);
        if (name.size() < 3 || name.compare(name.size() - 3, 3, "Com") != 0) break;
        ids.push_back(IL::Mono::ClassFullName(b));
    }
    return &idsCache.emplace(full, std::move(ids)).first->second;
}

namespace {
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

MonoObject* DataUtilsExt::ReadILObject(MonoClass* type, const std::vector<uint8_t>& data, int32_t& pos) {
    if (!type || !IL::ScriptRuntime::Get().IsScriptClass(type)) {
        Log::Error("Type isnot ScrivoType : " + IL::Mono::ClassFullName(type));
        return nullptr;
    }
    if (pos < 0 || static_cast<size_t>(pos) + 4 > data.size()) {
        pos = -1;
        return nullptr;
    }
    int32_t version = 0;
    std::memcpy(&version, data.data() + pos, 4);
    if (version == 0) {
        pos += 4;
        return nullptr;
    }
    const std::string full = IL::Mono::ClassFullName(type);
    MonoMethod* read = IL::FindMethod(type, "ReadFromBytes", 2, false);
    if (!read) {
        // The record's length is unknown, so nothing after it can be read safely.
        Log::Error("Cannot find ReadFromBytes() : " + full);
        pos = -1;
        return nullptr;
    }
    MonoObject* obj = ScvUtils::CreateScvObject(type);
    auto bytes = std::make_shared<const std::vector<uint8_t>>(data);
    ScriptValue args[2] = {IL::Bytes(bytes), pos};
    ScriptValue r = IL::Invoke(IL::InfoOf(read), obj, args);
    int32_t n = IL::ToInt32(r);
    if (n < 4 || static_cast<size_t>(pos) + static_cast<size_t>(n) > data.size()) {
        Log::Error("ReadFromBytes Error : " + full);
        pos = -1;
        return nullptr;
    }
    pos += n;
    return obj;
}

std::vector<MonoObject*> DataUtilsExt::ReadILArray(MonoClass* type, const std::vector<uint8_t>& data, int32_t& pos) {
    std::vector<MonoObject*> out;
    if (!type || !IL::ScriptRuntime::Get().IsScriptClass(type)) {
        Log::Error("Type isnot ScrivoType : " + IL::Mono::ClassFullName(type));
        return out;
    }
    int32_t count = 0;
    if (!ReadInt(data, pos, count, "Read int error : ") || count <= 0) return out;
    for (int32_t i = 0; i < count; ++i) {
        out.push_back(ReadILObject(type, data, pos));
        if (pos < 0) {
            Log::Error("Read IL array error : " + std::to_string(i));
            break;
        }
    }
    return out;
}

std::optional<std::map<std::string, MonoObject*>> DataUtilsExt::ReadILMap(MonoClass* type, const std::vector<uint8_t>& data,
                                                                          int32_t& pos) {
    if (!type || !IL::ScriptRuntime::Get().IsScriptClass(type)) {
        Log::Error("Type isnot ScrivoType : " + IL::Mono::ClassFullName(type));
        return std::nullopt;
    }
    int32_t count = 0;
    if (!ReadInt(data, pos, count, "Read int error : ")) {
        Log::Error("Read map size error");
        return std::nullopt;
    }
    std::map<std::string, MonoObject*> out;
    for (int32_t i = 0; i < count; ++i) {
        int32_t len = 0;
        if (!ReadInt(data, pos, len, "Read string error : ")) break;
        if (len < 0 || static_cast<size_t>(pos) + static_cast<size_t>(len) > data.size()) {
            Log::Error("Read string error : " + std::to_string(pos));
            pos = -1;
            break;
        }
        std::string key(reinterpret_cast<const char*>(data.data()) + pos, static_cast<size_t>(len));
        pos += len;
        MonoObject* rec = ReadILObject(type, data, pos);
        if (pos < 0) break;
        out[key] = rec;
    }
    return out;
}

}  // namespace Vantor::Kandu::Utils
