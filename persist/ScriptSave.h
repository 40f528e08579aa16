// The save layer's side of script objects: their text (a script ISaveObj's own
// ToSaveData, called by name and cached under "ToSaveData@" + the type's full name, or
// the JSON object mapper's text of the object's public fields and properties), the
// script types that stored text is built into, and the conversion of the objects that
// scripts pass to the save layer. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <typeinfo>

#include <nlohmann/json.hpp>

#include "persist/SaveValue.h"
#include "script/HostObjects.h"
#include "script/Mono.h"

namespace Vantor::Kandu::IL {
class ScvDomain;
}

namespace Vantor::Kandu::Persist::ScriptSave {

// The domain whose by-name call cache is used: the one set here (the game's script
// environment), else one of the save layer's own.
void SetDomain(std::shared_ptr<IL::ScvDomain> domain);
IL::ScvDomain& Domain();

// The text of a script object; none when its ToSaveData gives none. Failures pass to the caller.
std::optional<std::string> ToSaveData(const Core::IScriptObject& obj);

// A script type, or a bound host type registered below; a null type for anything else.
SaveType TypeOf(MonoClass* k);
// A System.Type object as a save type.
SaveType TypeOfReflection(MonoObject* type);

// Registers a host save type that scripts name by its bound class.
void RegisterHostTypeRaw(const std::string& className, SaveType type, const std::type_info& cppType,
                         MonoObject* (*wrap)(const std::shared_ptr<ISaveObj>&));
template <class T>
void RegisterHostType(const std::string& className) {
    RegisterHostTypeRaw(className, SaveType::Of<T>(), typeid(T), [](const std::shared_ptr<ISaveObj>& o) -> MonoObject* {
        return IL::HostObjects::Wrap(std::dynamic_pointer_cast<T>(o));
    });
}

// What a script passed: null, a text, a host ISaveObj (another host object is an
// InvalidCastException) or any other managed object.
SaveValue FromManaged(MonoObject* obj);
// The managed object of a value (null for none).
MonoObject* ToManaged(const SaveValue& value);

// The JSON object mapper for script objects: public instance fields and the public
// properties that can be read and written; numbers, booleans, texts, enums (as numbers),
// one-dimensional arrays and nested objects.
nlohmann::ordered_json ToJson(MonoObject* obj);
// A new object of the class filled from the JSON value (an object for classes).
MonoObject* FromJson(MonoClass* k, const nlohmann::json& j);

}  // namespace Vantor::Kandu::Persist::ScriptSave
