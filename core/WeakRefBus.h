// A registry of named weak references that counts, per name, the objects registered:
// to find objects that stay alive too long. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace Vantor::Kandu::Tools {

class WeakRefDebugInfo {
public:
    std::weak_ptr<void> ObjRef;
    std::string Name;

    WeakRefDebugInfo(std::weak_ptr<void> obj, std::string name) : ObjRef(std::move(obj)), Name(std::move(name)) {}
    // The object while it lives, else none.
    std::shared_ptr<void> GetObject() const { return ObjRef.lock(); }
};

class WeakRefBus {
public:
    // Entries by the object's hash code.
    static std::unordered_map<int32_t, WeakRefDebugInfo>& objs();

    // Stores (obj, name) under the object's hash code, replacing an entry with that code.
    template <class T>
    static void Add(const std::shared_ptr<T>& obj, std::string name) {
        if (!obj) return;
        objs().insert_or_assign(HashCodeOf(*obj), WeakRefDebugInfo(obj, std::move(name)));
    }
    // Removes the entry under the object's hash code.
    template <class T>
    static void Remove(const std::shared_ptr<T>& obj) {
        if (obj) objs().erase(HashCodeOf(*obj));
    }
    static void Clear() { objs().clear(); }
    // One "name : count" line per name in ascending (ordinal) order, joined by "\n":
    // every entry counts, and the entries whose objects are gone are then removed.
    static std::string Dump();

    // The object's own hash code when it has one (engine objects: their identity),
    // else one derived from its address.
    template <class T>
    static int32_t HashCodeOf(const T& obj) {
        if constexpr (requires { obj.GetHashCode(); }) {
            return static_cast<int32_t>(obj.GetHashCode());
        } else {
            size_t h = std::hash<const void*>{}(static_cast<const void*>(&obj));
            return static_cast<int32_t>(static_cast<uint32_t>(h ^ (h >> 32)));
        }
    }
};

}  // namespace Vantor::Kandu::Tools
