// Components as scripts see them: a component as a managed object, script type objects
// as classes, and managed objects given to AddCom.
#pragma once

#include "entity/GameEntity.h"
#include "script/Mono.h"

namespace Vantor::Kandu::Entity {

// The proxy of a host component or the script object itself; null for none.
MonoObject* ToManaged(const ComRef& com);
// The class behind a System.Type (null for null or another kind of object).
MonoClass* ClassOfType(MonoObject* type);
// Adds a host component proxy or a script object; a Type object and anything else is refused.
bool AddManagedCom(GameEntity& entity, MonoObject* com);

}  // namespace Vantor::Kandu::Entity
