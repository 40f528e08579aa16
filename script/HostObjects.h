// Host (C++) objects as scripts see them: a proxy object of a class of the binding
// assembly (derived from Vantor.Kandu.IL.HostObject) whose first field points at a box
// holding the std::shared_ptr. One proxy per host object while the proxy lives. A
// collected proxy releases its box on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>

#include "engine/Object.h"
#include "script/Mono.h"

namespace Vantor::Kandu::IL {

class HostBox {
public:
    virtual ~HostBox() = default;
    virtual const std::type_info& Type() const noexcept = 0;
    // A destroyed engine object (or a box whose object is gone).
    virtual bool IsDestroyed() const noexcept = 0;
    // The object as `want` (its own type or one of its registered bases), or null.
    virtual std::shared_ptr<void> CastTo(const std::type_info& want) const = 0;
    virtual const void* Address() const noexcept = 0;
    uint32_t proxy = 0;  // weak GC handle of the proxy
};

template <class T, class... Bases>
class HostBoxT final : public HostBox {
public:
    explicit HostBoxT(std::shared_ptr<T> p) : p_(std::move(p)) {}
    const std::type_info& Type() const noexcept override { return typeid(T); }
    bool IsDestroyed() const noexcept override {
        if (!p_) return true;
        if constexpr (std::is_base_of_v<Engine::Object, T>) return p_->IsDestroyed();
        return false;
    }
    std::shared_ptr<void> CastTo(const std::type_info& want) const override {
        if (want == typeid(T)) return std::shared_ptr<void>(p_);
        std::shared_ptr<void> r;
        ((want == typeid(Bases) ? (void)(r = std::shared_ptr<void>(std::static_pointer_cast<Bases>(p_))) : (void)0), ...);
        return r;
    }
    const void* Address() const noexcept override { return p_.get(); }

private:
    std::shared_ptr<T> p_;
};

namespace HostObjects {

using BoxFactory = HostBox* (*)(const std::shared_ptr<void>&);

// Registers the binding class `className` as the proxy class of T (generated code).
void RegisterClassRaw(const std::type_info& type, const char* className, BoxFactory make);
template <class T, class... Bases>
void RegisterClass(const char* className) {
    RegisterClassRaw(typeid(T), className, [](const std::shared_ptr<void>& p) -> HostBox* {
        return new HostBoxT<T, Bases...>(std::static_pointer_cast<T>(p));
    });
}

// The box behind a proxy; null for null and for objects that are not host proxies.
HostBox* BoxOf(MonoObject* obj);
// Whether the object is a host proxy (disposed or not).
bool IsProxy(MonoObject* obj);

// Binds a proxy that a script constructor created to its new host object.
void AttachRaw(MonoObject* proxy, HostBox* box);
// The registered box factory of a host type (null when none).
BoxFactory FactoryOf(const std::type_info& type);
template <class T>
void Attach(MonoObject* proxy, std::shared_ptr<T> obj) {
    Mono::RequireArg(obj.get(), "new host object");
    BoxFactory make = FactoryOf(typeid(T));
    AttachRaw(proxy, make ? make(std::shared_ptr<void>(std::move(obj))) : new HostBoxT<T>(std::move(obj)));
}

// The most derived bound type of an object handed out as a base type, with the object
// as that type (for a new proxy of the right class).
struct DynamicType {
    const std::type_info* type = nullptr;
    std::shared_ptr<void> object;
};
using DynamicTypeFn = std::function<DynamicType(const std::shared_ptr<void>&)>;
// Registers how to find the most derived bound type of objects handed out as `base`.
void SetDynamicType(const std::type_info& base, DynamicTypeFn fn);

// The proxy of a host object (the live one, seen as T; or a new one of its most derived
// bound class, or of T's registered class); null for null.
MonoObject* WrapRaw(const std::shared_ptr<void>& obj, const std::type_info& type, const std::string& className);
template <class T>
MonoObject* Wrap(const std::shared_ptr<T>& obj) {
    return WrapRaw(std::shared_ptr<void>(obj), typeid(T), std::string());
}

// The host object behind a proxy argument as T. Null stays null unless `required`; a
// disposed or destroyed object is a NullReferenceException; another kind is an InvalidCastException.
std::shared_ptr<void> ArgRaw(MonoObject* obj, const std::type_info& type, bool required, const char* name);
template <class T>
std::shared_ptr<T> Arg(MonoObject* obj, bool required, const char* name) {
    return std::static_pointer_cast<T>(ArgRaw(obj, typeid(T), required, name));
}
template <class T>
std::shared_ptr<T> Self(MonoObject* obj) {
    return Arg<T>(obj, true, "this");
}

// Boxes released now (main thread) or queued for the main thread.
void Release(void* box);
// Live boxes (tests).
size_t LiveCount();

}  // namespace HostObjects
}  // namespace Vantor::Kandu::IL
