// The C++ side of the entity bindings (entity/bind/*.bind).
#include <memory>
#include <vector>

#include "EntityBindingsGen.h"
#include "entity/Coms.h"
#include "entity/GameEntity.h"
#include "entity/ScriptComs.h"
#include "script/BindSupport.h"
#include "script/HostObjects.h"
#include "script/Mono.h"
#include "script/ScriptRuntime.h"

namespace Vantor::Kandu::IL::Bind {

using Entity::ComRef;
using Entity::GameEntity;
using Entity::GameEntityPtr;
using GameObjectComBase = Entity::Com::GameObjectComBase;
using GameObjectCom = Entity::Com::GameObjectCom;
using HeightCom = Entity::Com::HeightCom;
using GameObjectPtr = std::shared_ptr<Engine::GameObject>;

namespace {
// Class name given to NewProxyList for lists typed as entities; GameEntity_GetWithPrefixNoType
// passes System.Object instead.
constexpr const char* kEntityClass = "Vantor.Kandu.Entity.GameEntity";

// Shared by GetAll and both prefix lookups, so that only the class name differs between their
// lists.
MonoObject* EntityList(const std::vector<GameEntityPtr>& list, const char* className) {
    return BindSupport::NewProxyList(className, list);
}

// A managed array of strings as host texts (null entries skipped).
std::vector<std::string> Texts(MonoObject* obj) {
    // A null array gives the same empty result as an array with no entries. Otherwise obj must be
    // a string array, since the cast below does no check of its own.
    std::vector<std::string> out;
    if (!obj) return out;
    auto* arr = reinterpret_cast<MonoArray*>(obj);
    // The result can be shorter than the array, so positions do not carry over: {"a", null, "b"}
    // yields two texts, with "b" at index 1.
    for (uintptr_t i = 0, n = mono_array_length(arr); i < n; ++i)
        if (MonoString* s = mono_array_get(arr, MonoString*, i)) out.push_back(Mono::ToString(s));
    return out;
}

// Turns a null script string into an empty one, so the calls that use it cannot tell the two
// apart. GameEntity_Get is the exception and tests its id itself.
std::string Text(const std::optional<std::string>& s) { return s.value_or(std::string()); }

// Scripts and scenes attach the proxy with KanduExtension.GetOrNewComponent.
[[maybe_unused]] const bool kComponentTypes =
    (BindSupport::AddComponentType("Vantor.Kandu.Entity.Com.GameObjectProxy",
                                   Engine::ComponentType::Of<Entity::Com::GameObjectProxy>()),
     true);
}  // namespace

// ---- Vantor.Kandu.Entity.GameEntity
std::shared_ptr<GameEntity> GameEntity_New() { return GameEntity::New(); }
// A null id is passed on as an empty string; it does not fall back to the overload without an id.
std::shared_ptr<GameEntity> GameEntity_New_2(std::optional<std::string> id) { return GameEntity::New(Text(id)); }
MonoObject* GameEntity_GetAll() { return EntityList(GameEntity::GetAll(), kEntityClass); }
// Null is answered here with no lookup, whereas GetOrNew below hands an empty id on to the entity
// table's own rules.
std::shared_ptr<GameEntity> GameEntity_Get(std::optional<std::string> id) { return id ? GameEntity::Get(*id) : nullptr; }
std::shared_ptr<GameEntity> GameEntity_GetOrNew(std::optional<std::string> id) { return GameEntity::GetOrNew(Text(id)); }
MonoObject* GameEntity_GetWithPrefix(std::optional<std::string> prefix) {
    return EntityList(GameEntity::GetWithPrefix(Text(prefix)), kEntityClass);
}
// Finds the same entities as GameEntity_GetWithPrefix; only the class name of the returned list
// differs.
MonoObject* GameEntity_GetWithPrefixNoType(std::optional<std::string> prefix) {
    return EntityList(GameEntity::GetWithPrefix(Text(prefix)), "System.Object, mscorlib");
}
// Scripts can tell two cases apart: null means there is no table for the tag, while an empty table
// gives an array of length 0. The entities come from the second half of each table entry and keep
// the table's order.
MonoObject* GameEntity_TagTable(std::optional<std::string> tag) {
    auto table = GameEntity::FindWithTag(Text(tag));
    if (!table) return nullptr;
    MonoClass* k = ScriptRuntime::Get().BindingClass("Vantor.Kandu.Entity", "GameEntity");
    MonoArray* arr = mono_array_new(ScriptRuntime::Get().Domain(), k, table->size());
    // Stores through mono_array_setref because the array lives on the managed heap, where
    // reference writes have to pass the collector's write barrier.
    for (size_t i = 0; i < table->size(); ++i) mono_array_setref(arr, i, HostObjects::Wrap((*table)[i].second));
    return reinterpret_cast<MonoObject*>(arr);
}
void GameEntity_DestroyAll() { GameEntity::DestroyAll(); }
void GameEntity_DestroyWithPrefix(std::optional<std::string> prefix) { GameEntity::DestroyWithPrefix(Text(prefix)); }
// A null array arrives as an empty list, which means that no entity is named as an exception.
void GameEntity_DestroyExcept(MonoObject* ids) { GameEntity::DestroyExcept(Texts(ids)); }
uint32_t GameEntity_get_IDIndex() { return GameEntity::IDIndex; }
std::optional<std::string> GameEntity_get_ID(GameEntity& self) { return self.ID(); }
bool GameEntity_get_IsDestroyed(GameEntity& self) { return self.IsDestroyed(); }
MonoObject* GameEntity_get_MainCom(GameEntity& self) { return Entity::ToManaged(self.MainCom()); }
// The elements can be of different component classes, so the list is typed as System.Object and
// Entity::ToManaged picks the script object for each one.
MonoObject* GameEntity_AllCom(GameEntity& self) {
    std::vector<ComRef> coms = self.AllCom();  // a copy: wrapping may run managed code
    return BindSupport::NewProxyListRaw("System.Object, mscorlib", coms.size(),
                                        [&](size_t i) { return Entity::ToManaged(coms[i]); });
}
// The pattern for the typed component calls: ClassOfType turns the script's type object into the
// key the entity works with, the entity does the work, and ToManaged turns the resulting component
// back into a script object.
MonoObject* GameEntity_NewCom(GameEntity& self, MonoObject* type) {
    return Entity::ToManaged(self.NewCom(Entity::ClassOfType(type)));
}
MonoObject* GameEntity_GetOrNewCom(GameEntity& self, MonoObject* type) {
    return Entity::ToManaged(self.GetOrNewCom(Entity::ClassOfType(type)));
}
// Takes the component itself, not a type, so it goes through Entity::AddManagedCom instead of the
// ClassOfType step used by its neighbours.
void GameEntity_AddCom(GameEntity& self, MonoObject* com) { Entity::AddManagedCom(self, com); }
MonoObject* GameEntity_GetCom(GameEntity& self, MonoObject* type) {
    return Entity::ToManaged(self.GetCom(Entity::ClassOfType(type)));
}
bool GameEntity_HasCom(GameEntity& self, MonoObject* type) { return self.HasCom(Entity::ClassOfType(type)); }
void GameEntity_AddTag(GameEntity& self, std::optional<std::string> tag) { self.AddTag(Text(tag)); }
void GameEntity_RemoveTag(GameEntity& self, std::optional<std::string> tag) { self.RemoveTag(Text(tag)); }
bool GameEntity_HasTag(GameEntity& self, std::optional<std::string> tag) { return self.HasTag(Text(tag)); }
// Builds a new string array on each call, so a script that changes the array does not change the
// entity's tags. Length and contents both come from the local `tags`, which keeps them in
// agreement.
MonoObject* GameEntity_Tags(GameEntity& self) {
    auto tags = self.Tags();
    MonoArray* arr = mono_array_new(ScriptRuntime::Get().Domain(), mono_get_string_class(), tags.size());
    for (size_t i = 0; i < tags.size(); ++i) mono_array_setref(arr, i, Mono::NewString(tags[i]));
    return reinterpret_cast<MonoObject*>(arr);
}
void GameEntity_Destroy(GameEntity& self) { self.Destroy(); }
std::optional<std::string> GameEntity_ToString(GameEntity& self) { return self.ToString(); }

// ---- Vantor.Kandu.Entity.Com.GameObjectComBase
GameObjectPtr GameObjectComBase_get_GO(GameObjectComBase& self) { return self.GO(); }
// Null when the component has no live engine object, because GameObjectComBase::Transform checks
// that before it asks for the transform.
std::shared_ptr<Engine::Transform> GameObjectComBase_get_Transform(GameObjectComBase& self) { return self.Transform(); }
Engine::Vector3 GameObjectComBase_get_Pos(GameObjectComBase& self) { return self.Pos(); }
void GameObjectComBase_set_Pos(GameObjectComBase& self, Engine::Vector3 v) { self.Pos(v); }
// Reads the whole position and returns its x; the setter below instead passes its single value to
// KanduExtension::PosX. The other one-axis pairs, world and local, work the same way.
float GameObjectComBase_get_PosX(GameObjectComBase& self) { return self.PosX(); }
void GameObjectComBase_set_PosX(GameObjectComBase& self, float v) { self.PosX(v); }
float GameObjectComBase_get_PosY(GameObjectComBase& self) { return self.PosY(); }
void GameObjectComBase_set_PosY(GameObjectComBase& self, float v) { self.PosY(v); }
float GameObjectComBase_get_PosZ(GameObjectComBase& self) { return self.PosZ(); }
void GameObjectComBase_set_PosZ(GameObjectComBase& self, float v) { self.PosZ(v); }
Engine::Vector2 GameObjectComBase_get_PosXY(GameObjectComBase& self) { return self.PosXY(); }
void GameObjectComBase_set_PosXY(GameObjectComBase& self, Engine::Vector2 v) { self.PosXY(v); }
Engine::Vector3 GameObjectComBase_get_LocalPos(GameObjectComBase& self) { return self.LocalPos(); }
void GameObjectComBase_set_LocalPos(GameObjectComBase& self, Engine::Vector3 v) { self.LocalPos(v); }
float GameObjectComBase_get_LocalPosX(GameObjectComBase& self) { return self.LocalPosX(); }
void GameObjectComBase_set_LocalPosX(GameObjectComBase& self, float v) { self.LocalPosX(v); }
float GameObjectComBase_get_LocalPosY(GameObjectComBase& self) { return self.LocalPosY(); }
void GameObjectComBase_set_LocalPosY(GameObjectComBase& self, float v) { self.LocalPosY(v); }
float GameObjectComBase_get_LocalPosZ(GameObjectComBase& self) { return self.LocalPosZ(); }
void GameObjectComBase_set_LocalPosZ(GameObjectComBase& self, float v) { self.LocalPosZ(v); }
Engine::Vector2 GameObjectComBase_get_LocalPosXY(GameObjectComBase& self) { return self.LocalPosXY(); }
void GameObjectComBase_set_LocalPosXY(GameObjectComBase& self, Engine::Vector2 v) { self.LocalPosXY(v); }
// A null name is looked up as an empty one, as in the other calls here that take a child's name.
GameObjectPtr GameObjectComBase_GetOrNewChild(GameObjectComBase& self, std::optional<std::string> name) {
    return self.GetOrNewChild(Text(name));
}
void GameObjectComBase_RemoveChild(GameObjectComBase& self, GameObjectPtr child) { self.RemoveChild(child); }
// Overloads of one script method need distinct host names, hence the number; this one removes by
// name and the one above by object.
void GameObjectComBase_RemoveChild_2(GameObjectComBase& self, std::optional<std::string> name) {
    self.RemoveChild(Text(name));
}
bool GameObjectComBase_IsChild(GameObjectComBase& self, GameObjectPtr child) { return self.IsChild(child); }
GameObjectPtr GameObjectComBase_GetChild(GameObjectComBase& self, std::optional<std::string> name) {
    return self.GetChild(Text(name));
}
bool GameObjectComBase_HasChild(GameObjectComBase& self, std::optional<std::string> name) {
    return self.HasChild(Text(name));
}

// ---- Vantor.Kandu.Entity.Com.GameObjectCom
std::shared_ptr<GameObjectCom> GameObjectCom_New() { return std::make_shared<GameObjectCom>(); }
// The component holds the very object passed in, not a copy: OnInit renames it and OnDestroy
// destroys it, whoever else still refers to it.
std::shared_ptr<GameObjectCom> GameObjectCom_New_2(GameObjectPtr go) { return std::make_shared<GameObjectCom>(std::move(go)); }
// Here the component holds a copy, so renaming and destroying it later leave the template alone.
std::shared_ptr<GameObjectCom> GameObjectCom_New_3(GameObjectPtr tmpl, Engine::Vector3 pos) {
    return std::make_shared<GameObjectCom>(tmpl, pos);
}
void GameObjectCom_OnInit(GameObjectCom& self, std::shared_ptr<GameEntity> entity) {
    // Checked before the call because GameObjectCom::OnInit reads the entity's ID without a test
    // of its own.
    Mono::RequireArg(entity.get(), "entity");
    self.OnInit(entity);
}
// A repeated call does nothing, since the first one empties the component's object pointer.
void GameObjectCom_OnDestroy(GameObjectCom& self) { self.OnDestroy(); }
void GameObjectCom_SetParent(GameObjectCom& self, GameObjectPtr parent) { self.SetParent(parent); }
std::optional<std::string> GameObjectCom_ToString(GameObjectCom& self) { return self.ToString(); }

// ---- Vantor.Kandu.Entity.Com.HeightCom
std::shared_ptr<HeightCom> HeightCom_New() { return std::make_shared<HeightCom>(); }
void HeightCom_OnInit(HeightCom& self, std::shared_ptr<GameEntity> entity) {
    // HeightCom::OnInit asks the entity for its GameObjectCom at once, so a null has to be stopped
    // here.
    Mono::RequireArg(entity.get(), "entity");
    self.OnInit(entity);
}
void HeightCom_OnDestroy(HeightCom& self) { self.OnDestroy(); }
// Empty until OnInit has fetched the component from the entity.
std::shared_ptr<GameObjectCom> HeightCom_get_GOCom(HeightCom& self) { return self.GOCom(); }
// Gives 0 when there is no live object, which a script cannot tell from a real height of 0.
float HeightCom_get_Height(HeightCom& self) { return self.Height(); }
void HeightCom_set_Height(HeightCom& self, float v) { self.Height(v); }

// ---- Vantor.Kandu.Entity.Com.EffectPlayerCom
std::shared_ptr<Entity::Com::EffectPlayerCom> EffectPlayerCom_New() {
    // The class declares no state or methods, so creating one is all there is to bind.
    return std::make_shared<Entity::Com::EffectPlayerCom>();
}

// ---- Vantor.Kandu.Entity.Com.GameObjectProxy
void GameObjectProxy_Init(Entity::Com::GameObjectProxy& self, std::shared_ptr<GameEntity> entity) { self.Init(entity); }
// Null before Init, and again once the proxy's OnDestroy has let go of the entity.
std::shared_ptr<GameEntity> GameObjectProxy_get_entity(Entity::Com::GameObjectProxy& self) { return self.entity; }

}  // namespace Vantor::Kandu::IL::Bind
