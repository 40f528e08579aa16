// Reflection over script objects, component ids, and script records read from the
// binary record encoding. Objects here are managed objects (a script object, a host
// proxy or any other managed value); a wrapper is unwrapped first by the host caller.
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "script/Mono.h"
#include "script/ScriptValue.h"

namespace Vantor::Kandu::IL {
class ScvDomain;
}

namespace Vantor::Kandu::Utils {

class ScvUtils {
public:
    // Sets a field of a script object; the value must fit the field's type.
    static void SetFieldValue(MonoObject* obj, const std::string& name, const IL::ScriptValue& value);
    // A new instance with its default constructor run; "Type is null" for none.
    static MonoObject* CreateScvObject(MonoClass* type);
    // Whether the class or one of its base classes declares `target` among its interfaces.
    static bool HasInterface(MonoObject* obj, MonoClass* target);
    static bool HasInterface(MonoClass* type, MonoClass* target);
    // By-name call cached under name + "@" + the type's full name.
    static IL::ScriptValue ExecuteMethod(IL::ScvDomain& domain, MonoObject* obj, const std::string& methodName,
                                         std::span<const IL::ScriptValue> ps);
    static std::optional<std::string> GetTypeName(MonoObject* obj);
    static std::optional<std::string> GetTypeFullName(MonoObject* obj);
    // "<null>"; a script object's own ToString(), else full name + "@" + its hash.
    static std::string ToString(IL::ScvDomain& domain, MonoObject* obj);
};

class ComUtils {
public:
    // The type's full name, then each base whose short name ends in "Com"; cached.
    static const std::vector<std::string>* GetComIds(MonoClass* type);
    static std::map<std::string, std::vector<std::string>> idsCache;
};

class DataUtilsExt {
public:
    // One script record at the cursor: a 32-bit version (0: null), then the record read
    // by its ReadFromBytes(data, pos). Failures set the cursor to -1 (never past a
    // record that was not read). The result is for immediate use: hold it in a GcHandle
    // before any further managed call.
    static MonoObject* ReadILObject(MonoClass* type, const std::vector<uint8_t>& data, int32_t& pos);
    // The records as a managed array of `type` (null handle when `type` is no script
    // type), so the collector sees and updates every record. The data is handed to the
    // script once for all records.
    static IL::GcHandle ReadILArray(MonoClass* type, const std::vector<uint8_t>& data, int32_t& pos);
    // Text key to record, each record held by its own GC handle.
    static std::optional<std::map<std::string, IL::GcHandle>> ReadILMap(MonoClass* type, const std::vector<uint8_t>& data,
                                                                        int32_t& pos);
};

}  // namespace Vantor::Kandu::Utils
