// Reflection over script objects, component ids, and script records read from the
// binary record encoding. Objects here are managed objects: a script object, a host
// proxy, a reflection type (System.Type) or any other managed value; a wrapper is
// unwrapped first by the host caller. A reflection type stands for the type it names:
// a script type or a host (binding) type. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <typeinfo>
#include <vector>

#include "script/Mono.h"
#include "script/ScriptValue.h"

namespace Vantor::Kandu::IL {
class ScvDomain;
}
namespace Vantor::Kandu::Entity {
class IGameCom;
}

namespace Vantor::Kandu::Utils {

class ScvUtils {
public:
    // Sets a field of a script object; the value must fit the field's type.
    static void SetFieldValue(MonoObject* obj, const std::string& name, const IL::ScriptValue& value);
    // A new instance with its default constructor run; "Type is null" for none.
    static MonoObject* CreateScvObject(MonoClass* type);
    // A script type: whether it or one of its base classes declares `target` among its
    // interfaces. A host type: whether it is `target` or derives from or implements it.
    // An object is asked about its type (a reflection type about the type it names).
    static bool HasInterface(MonoObject* obj, MonoClass* target);
    static bool HasInterface(MonoClass* type, MonoClass* target);
    // By-name call cached under name + "@" + the type's full name.
    static IL::ScriptValue ExecuteMethod(IL::ScvDomain& domain, MonoObject* obj, const std::string& methodName,
                                         std::span<const IL::ScriptValue> ps);
    // Short and full names: of the named type for a reflection type, else of the
    // object's class (a host proxy's class is its host type's); null for null.
    static std::optional<std::string> GetTypeName(MonoObject* obj);
    static std::optional<std::string> GetTypeFullName(MonoObject* obj);
    // "<null>"; "Type(<full name>)" for a reflection script type; a script object's own
    // ToString(), else full name + "@" + its hash; anything else its own text form.
    static std::string ToString(IL::ScvDomain& domain, MonoObject* obj);

    // The class a reflection type names; null for anything that is not a reflection type.
    static MonoClass* ReflectedClass(MonoObject* obj);
};

class ComUtils {
public:
    // The type's full name, then each base whose short name ends in "Com"; cached.
    static const std::vector<std::string>* GetComIds(MonoClass* type);
    // A host component: the list of its runtime type as registered (AddHostType); a type
    // never registered gives the list of its C++ name alone.
    static const std::vector<std::string>* GetComIds(const Entity::IGameCom& com);
    // A script object: its type's list; a host component's proxy: its type's list;
    // anything else null.
    static const std::vector<std::string>* GetComIdsForObject(MonoObject* obj);
    // A reflection type (script or host): its list; anything else null.
    static const std::vector<std::string>* GetComIdsForType(MonoObject* obj);
    // The full type name: of the named type for a reflection type, of the class
    // otherwise; null for null.
    static std::optional<std::string> GetTypeName(MonoObject* obj);
    // A script object: the text of its script type's own ToString() (searched on the
    // script classes, not cached, no message when missing), null when it has none or it
    // yields null; any other object its own text form; null for null.
    static std::optional<std::string> ToString(MonoObject* obj);

    // The entity model declares each host component type with its ids (its full name
    // first), so that a host component is filed as scripts see its type.
    static void AddHostType(const std::type_info& cpp, std::vector<std::string> ids);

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
