// Asset types as values: what a load asks for ("a texture", "any object") and what an
// object is. AssetType::Of<T>() is one value per C++ type; an object matches a type
// when it is a T or derives from it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

#include "engine/Object.h"

namespace Engine {

namespace detail {
// The unqualified name of a C++ type ("Engine::Texture2D" gives "Texture2D").
std::string ShortTypeName(const std::type_info& t);
}  // namespace detail

class AssetType {
public:
    template <class T>
    static const AssetType& Of() {
        static_assert(std::is_base_of_v<Object, T>);
        static const AssetType type(NameOf<T>(), &IsA<T>);
        return type;
    }

    const std::string& Name() const noexcept { return name_; }
    bool IsInstance(const Object* obj) const { return obj && test_(obj); }
    bool IsInstance(const std::shared_ptr<Object>& obj) const { return IsInstance(obj.get()); }
    // True when this is the type of T itself.
    template <class T>
    bool Is() const noexcept { return this == &Of<T>(); }

    friend bool operator==(const AssetType& a, const AssetType& b) noexcept { return &a == &b; }

    AssetType(const AssetType&) = delete;
    AssetType& operator=(const AssetType&) = delete;

private:
    using Test = bool (*)(const Object*);
    AssetType(std::string name, Test test) : name_(std::move(name)), test_(test) {}

    template <class T>
    static bool IsA(const Object* o) {
        if constexpr (std::is_same_v<T, Object>) return true;
        else return dynamic_cast<const T*>(o) != nullptr;
    }
    template <class T>
    static std::string NameOf() {
        if constexpr (requires { T::StaticTypeName; }) return std::string(T::StaticTypeName);
        else return detail::ShortTypeName(typeid(T));
    }

    std::string name_;
    Test test_;
};

// Base of the stored assets (text assets, textures, sprites, audio clips ...).
class Asset : public Object {
public:
    // The type's name, as AssetType::Of<ThisType>().Name() gives it.
    virtual std::string_view TypeName() const = 0;
};

// The type name of an object: its asset type name, or its C++ type's name.
std::string TypeNameOf(const Object& obj);
// Text form of an object: "name (TypeName)".
std::string ToString(const Object& obj);

}  // namespace Engine
