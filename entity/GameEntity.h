// Entities: named message dispatchers that own components and carry string tags.
// Components are host objects (IGameCom) or script objects whose class has "OnInit"
// and "OnDestroy"; each is filed under its component ids (its type's full name, then
// the full names of its base types whose short names end in "Com"), so that it is found
// by its own type or by those bases. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/IGameCom.h"
#include "lite/MsgDispatcher.h"

typedef struct _MonoClass MonoClass;

namespace Vantor::Kandu::IL {
class MonoObjectRef;
}

namespace Vantor::Kandu::Entity {

// A component id, interned: equal ids have equal keys.
using ComKey = uint32_t;
ComKey InternComId(std::string_view id);

// A host component type as entities see it: its full name as scripts know it, its base
// type, and how to make one.
class ComType {
public:
    using Factory = std::shared_ptr<IGameCom> (*)();
    ComType(std::string fullName, const ComType* base, Factory create, const std::type_info& cpp);

    const std::string& FullName() const noexcept { return fullName_; }
    // The part after the last ".".
    std::string Name() const;
    const ComType* Base() const noexcept { return base_; }
    bool CanCreate() const noexcept { return create_ != nullptr; }
    std::shared_ptr<IGameCom> Create() const { return create_ ? create_() : nullptr; }
    // Own full name, then each base whose short name ends in "Com", stopping at the
    // first base that does not.
    const std::vector<ComKey>& Ids() const noexcept { return ids_; }
    ComKey Key() const noexcept { return ids_.front(); }

    // The registered type of that full name, of that C++ type, or of the object.
    static const ComType* Find(std::string_view fullName);
    static const ComType* Find(const std::type_info& cpp);
    static const ComType* Of(const IGameCom& com);

    // Declares T (default-constructible unless abstract) under `fullName`.
    template <class T>
    static const ComType& Register(std::string fullName, const ComType* base) {
        Factory f = nullptr;
        if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
            f = [] { return std::shared_ptr<IGameCom>(std::make_shared<T>()); };
        return Add(std::make_unique<ComType>(std::move(fullName), base, f, typeid(T)));
    }

private:
    static const ComType& Add(std::unique_ptr<ComType> t);
    std::string fullName_;
    const ComType* base_;
    Factory create_;
    const std::type_info* cpp_;
    std::vector<ComKey> ids_;
};

// One component: a host object or a script object (held by a strong GC handle).
struct ComRef {
    std::shared_ptr<IGameCom> host;
    std::shared_ptr<IL::MonoObjectRef> script;
    explicit operator bool() const noexcept { return host || script; }
    bool IsScript() const noexcept { return script != nullptr; }
    // The class's short name (the script class's name for a script object).
    std::string ClassName() const;
    std::string TypeFullName() const;
    friend bool operator==(const ComRef& a, const ComRef& b) { return a.host == b.host && a.script == b.script; }
};

class GameEntity;
using GameEntityPtr = std::shared_ptr<GameEntity>;

class GameEntity : public Msg::MsgDispatcher, public std::enable_shared_from_this<GameEntity> {
public:
    static constexpr std::string_view TypeFullName = "Vantor.Kandu.Entity.GameEntity";

    // Creates and registers an entity. An entity already registered under the id is
    // destroyed first ("Repeated Entity : " + id).
    static GameEntityPtr New(std::string id);
    // "GameEntity_" + IDIndex, then IDIndex grows.
    static GameEntityPtr New();

    // ---- the registry
    static std::vector<GameEntityPtr> GetAll();
    static GameEntityPtr Get(std::string_view id);
    static GameEntityPtr GetOrNew(std::string_view id);
    // In registry (creation) order.
    static std::vector<GameEntityPtr> GetWithPrefix(std::string_view prefix);
    // A copy of the tag's table (id, entity) in the order the entities took the tag;
    // none when no entity carries the tag.
    static std::optional<std::vector<std::pair<std::string, GameEntityPtr>>> FindWithTag(std::string_view tag);
    static void DestroyAll();
    static void DestroyWithPrefix(std::string_view prefix);
    static void DestroyExcept(const std::vector<std::string>& ids);
    static size_t Count() noexcept;
    static uint32_t IDIndex;

    // ---- one entity
    const std::string& ID() const noexcept { return id_; }
    bool IsDestroyed() const noexcept { return destroyed_; }
    const ComRef& MainCom() const noexcept { return mainCom_; }
    const std::vector<ComRef>& AllCom() const noexcept { return coms_; }

    // The component of the type, made when missing (null on failure). GetOrNewCom is the same.
    ComRef NewCom(const ComType& type);
    ComRef NewCom(MonoClass* type);
    ComRef GetOrNewCom(const ComType& type) { return NewCom(type); }
    ComRef GetOrNewCom(MonoClass* type) { return NewCom(type); }
    // Adds an existing component object; false when it was refused.
    bool AddCom(const std::shared_ptr<IGameCom>& com);
    bool AddCom(const std::shared_ptr<IL::MonoObjectRef>& com);
    ComRef GetCom(const ComType& type) const { return Lookup(type.Key()); }
    ComRef GetCom(MonoClass* type) const;
    bool HasCom(const ComType& type) const { return static_cast<bool>(GetCom(type)); }
    bool HasCom(MonoClass* type) const { return static_cast<bool>(GetCom(type)); }

    template <class T>
    std::shared_ptr<T> GetCom() const {
        return std::dynamic_pointer_cast<T>(Lookup(T::Type().Key()).host);
    }
    template <class T>
    std::shared_ptr<T> GetOrNewCom() {
        return std::dynamic_pointer_cast<T>(NewCom(T::Type()).host);
    }
    template <class T>
    std::shared_ptr<T> NewCom() {
        return GetOrNewCom<T>();
    }
    template <class T>
    std::shared_ptr<T> GetMainCom() const {
        return std::dynamic_pointer_cast<T>(mainCom_.host);
    }

    void AddTag(std::string_view tag);
    void RemoveTag(std::string_view tag);
    bool HasTag(std::string_view tag) const;
    // In the order they were added.
    std::vector<std::string> Tags() const { return tags_; }

    void Destroy();
    std::string ToString() const;

    // Tests: no entities, IDIndex 0.
    static void ResetForTests();

    explicit GameEntity(std::string id);

private:
    friend class GameEntityTag;
    ComRef Lookup(ComKey key) const noexcept {
        for (auto& [k, i] : comsMap_)
            if (k == key) return coms_[i];
        return {};
    }
    // Files the component under its ids (a clash on its own id refuses it, a clash on a
    // base id leaves that id to the first holder), lists it and initialises it.
    bool Register(const ComRef& com, const std::vector<ComKey>& ids, bool mainFirst);
    void InitCom(const ComRef& com);
    void DestroyCom(const ComRef& com);

    std::string id_;
    bool destroyed_ = false;
    ComRef mainCom_;
    std::vector<ComRef> coms_;
    std::vector<std::pair<ComKey, uint32_t>> comsMap_;
    std::vector<std::string> tags_;
    std::list<GameEntityPtr>::iterator slot_;
    bool registered_ = false;
};

// The tag index: tag → the entities carrying it.
class GameEntityTag {
public:
    static void Add(const GameEntityPtr& entity, std::string_view tag);
    static void Remove(const GameEntityPtr& entity, std::string_view tag);
    static bool Has(std::string_view tag);
    static size_t Count(std::string_view tag);
    static void ResetForTests();
};

}  // namespace Vantor::Kandu::Entity
