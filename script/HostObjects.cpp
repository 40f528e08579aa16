/*
 * Ties shared_ptr-held C++ objects to script proxies through a box whose pointer sits in a native
 * field of the proxy. Wrapping first looks for a live proxy by object address; failing that it
 * picks a script class, makes a box and a proxy, and attaches one to the other. Reading an
 * argument goes the other way, from proxy to box to a cast shared_ptr. The maps of classes, boxes
 * and type finders live in one static state and are used under its lock.
 */
#include "script/HostObjects.h"

#include <mutex>
#include <unordered_map>

#include "core/MainThreadCallback.h"
#include "core/VantorEngine.h"
#include "script/ScriptRuntime.h"
#include "script/ScriptValue.h"

namespace Vantor::Kandu::IL {
namespace HostObjects {

namespace {

// `klass` stays null until the first wrap resolves it from `name`; registering the type again
// resets it.
struct ClassInfo {
    std::string name;
    MonoClass* klass = nullptr;
    BoxFactory make = nullptr;
};

// `live` holds every attached box, while `byAddress` holds just the latest box for an address, so
// the two can differ in size.
struct State {
    std::mutex lock;  // the finalizer thread releases boxes too
    std::unordered_map<std::type_index, ClassInfo> classes;
    std::unordered_map<const void*, HostBox*> byAddress;
    std::unordered_map<HostBox*, bool> live;
    std::unordered_map<std::type_index, DynamicTypeFn> dynamic;
    MonoClass* base = nullptr;
    MonoClassField* field = nullptr;
    uint32_t offset = 0;
};

State& S() {
    static State s;
    return s;
}

// `field` doubles as the done flag: when the lookup fails it stays null, and the next call tries
// again.
void EnsureBase(State& s) {
    if (s.field) return;
    s.base = ScriptRuntime::Get().BindingClass("Vantor.Kandu.IL", "HostObject");
    s.field = s.base ? mono_class_get_field_from_name(s.base, "_native") : nullptr;
    if (!s.field) throw Vantor::Sys::InvalidOperationException("The binding assembly lacks Vantor.Kandu.IL.HostObject");
    s.offset = mono_field_get_offset(s.field);
}

// Needs EnsureBase to have run and `obj` to derive from the base class. The offset Mono reports
// counts from the start of the object, header included, so it is added to the object pointer as it
// is.
HostBox*& FieldOf(MonoObject* obj, const State& s) {
    return *reinterpret_cast<HostBox**>(reinterpret_cast<char*>(obj) + s.offset);
}

// The caller holds the lock, and the box must still exist because its address is asked for. The
// address entry goes only if it still names this box; a newer box for the same object keeps its
// entry.
void Forget(State& s, HostBox* box) {
    s.live.erase(box);
    auto it = s.byAddress.find(box->Address());
    if (it != s.byAddress.end() && it->second == box) s.byAddress.erase(it);
}

// The check against `live` makes a second release of the same box do nothing. The delete comes
// after the lock is dropped: it may end the last reference to the host object, and a destructor
// that came back into these functions would block on the non-recursive mutex.
void Destroy(HostBox* box) {
    State& s = S();
    {
        std::lock_guard<std::mutex> g(s.lock);
        if (!s.live.count(box)) return;
        Forget(s, box);
    }
    if (box->proxy) mono_gchandle_free(box->proxy);
    delete box;
}

}  // namespace

void RegisterClassRaw(const std::type_info& type, const char* className, BoxFactory make) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    s.classes[std::type_index(type)] = ClassInfo{className, nullptr, make};
}

BoxFactory FactoryOf(const std::type_info& type) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.classes.find(std::type_index(type));
    return it == s.classes.end() ? nullptr : it->second.make;
}

bool IsProxy(MonoObject* obj) {
    if (!obj) return false;
    State& s = S();
    EnsureBase(s);
    return mono_object_isinst(obj, s.base) != nullptr;
}

HostBox* BoxOf(MonoObject* obj) {
    if (!IsProxy(obj)) return nullptr;
    // IsProxy has already run EnsureBase, so the offset is set here.
    return FieldOf(obj, S());
}

// Takes ownership of `box`, also on failure, where it is deleted before the throw.
void AttachRaw(MonoObject* proxy, HostBox* box) {
    State& s = S();
    EnsureBase(s);
    if (!proxy || !mono_object_isinst(proxy, s.base)) {
        delete box;
        throw InvalidCastException("Not a host object");
    }
    // The handle is weak so that the collector can still take the proxy; a strong one would keep
    // proxy and box alive for good.
    box->proxy = mono_gchandle_new_weakref(proxy, 0);
    {
        std::lock_guard<std::mutex> g(s.lock);
        s.live[box] = true;
        s.byAddress[box->Address()] = box;
    }
    FieldOf(proxy, s) = box;
}

// WrapRaw calls `fn` while holding the lock, so `fn` must not call anything here that locks, such
// as FactoryOf or LiveCount.
void SetDynamicType(const std::type_info& base, DynamicTypeFn fn) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    s.dynamic[std::type_index(base)] = std::move(fn);
}

MonoObject* WrapRaw(const std::shared_ptr<void>& given, const std::type_info& givenType, const std::string& className) {
    if (!given) return nullptr;
    State& s = S();
    EnsureBase(s);
    BoxFactory make = nullptr;
    MonoClass* klass = nullptr;
    std::shared_ptr<void> obj = given;
    const std::type_info* typePtr = &givenType;
    {
        std::lock_guard<std::mutex> g(s.lock);
        // The live proxy of the same object, whatever bound class it was made as, when
        // it can be seen as the type asked for.
        auto it = s.byAddress.find(obj.get());
        if (it != s.byAddress.end() && it->second->proxy &&
            (it->second->Type() == givenType || it->second->CastTo(givenType))) {
            // A null target means that the proxy was collected but its box not yet released; a new
            // proxy is then made.
            if (MonoObject* live = mono_gchandle_get_target(it->second->proxy)) return live;
        }
        // A new proxy takes the object's most derived bound class.
        if (auto d = s.dynamic.find(std::type_index(givenType)); d != s.dynamic.end()) {
            DynamicType dt = d->second(given);
            if (dt.type && dt.object) {
                obj = dt.object;
                typePtr = dt.type;
                // With multiple inheritance the derived object can start at another address than
                // the base pointer given, so a proxy made for the derived type has to be looked up
                // again.
                if (obj.get() != given.get()) {
                    auto at = s.byAddress.find(obj.get());
                    if (at != s.byAddress.end() && at->second->proxy && at->second->Type() == *typePtr)
                        if (MonoObject* live = mono_gchandle_get_target(at->second->proxy)) return live;
                }
            }
        }
    }
    const std::type_info& type = *typePtr;
    {
        std::lock_guard<std::mutex> g(s.lock);
        auto ci = s.classes.find(std::type_index(type));
        if (ci == s.classes.end() && !className.empty()) {
            // A host type known to the caller by its script class name only.
            for (auto i = s.classes.begin(); i != s.classes.end(); ++i)
                if (i->second.name == className) ci = i;
        }
        if (ci != s.classes.end()) {
            make = ci->second.make;
            // The script class is resolved on first use and then kept. The name splits at its last
            // dot: "Engine.AudioClip" gives namespace "Engine" and class "AudioClip"; a name
            // without a dot has an empty namespace.
            if (!ci->second.klass) {
                std::string full = ci->second.name;
                size_t dot = full.rfind('.');
                ci->second.klass = ScriptRuntime::Get().BindingClass(
                    dot == std::string::npos ? "" : full.substr(0, dot).c_str(),
                    dot == std::string::npos ? full.c_str() : full.substr(dot + 1).c_str());
            }
            klass = ci->second.klass;
        }
    }
    if (!klass && !className.empty()) {
        size_t dot = className.rfind('.');
        klass = ScriptRuntime::Get().BindingClass(dot == std::string::npos ? "" : className.substr(0, dot).c_str(),
                                                  className.substr(dot == std::string::npos ? 0 : dot + 1).c_str());
    }
    if (!klass) throw InvalidCastException("No script class is bound for host type " + std::string(type.name()));
    HostBox* box;
    if (make) {
        box = make(obj);
    } else {
        // Used when no factory is registered. It knows no base classes, so it casts to its own
        // exact type only.
        struct VoidBox final : HostBox {
            VoidBox(std::shared_ptr<void> p, const std::type_info& t) : p_(std::move(p)), t_(t) {}
            const std::type_info& Type() const noexcept override { return t_; }
            bool IsDestroyed() const noexcept override { return !p_; }
            std::shared_ptr<void> CastTo(const std::type_info& want) const override {
                return want == t_ ? p_ : nullptr;
            }
            const void* Address() const noexcept override { return p_.get(); }
            std::shared_ptr<void> p_;
            const std::type_info& t_;
        };
        box = new VoidBox(obj, type);
    }
    MonoObject* proxy = mono_object_new(ScriptRuntime::Get().Domain(), klass);
    // The lock must be free by now, because AttachRaw takes it again.
    AttachRaw(proxy, box);
    return proxy;
}

std::shared_ptr<void> ArgRaw(MonoObject* obj, const std::type_info& type, bool required, const char* name) {
    if (!obj) {
        if (required) Mono::RequireArg(nullptr, name);
        return nullptr;
    }
    State& s = S();
    EnsureBase(s);
    if (!mono_object_isinst(obj, s.base))
        throw InvalidCastException(std::string("Argument ") + name + " is not a host object");
    HostBox* box = FieldOf(obj, s);
    // The box pointer can be null as well as the object destroyed, and both count as gone.
    if (!box || box->IsDestroyed())
        throw Vantor::Sys::NullReferenceException(std::string("The host object is disposed or destroyed (") + name + ")");
    // The returned shared_ptr shares ownership, so the object outlives the call even if the
    // proxy's box is released meanwhile.
    std::shared_ptr<void> p = box->CastTo(type);
    if (!p) throw InvalidCastException(std::string("Argument ") + name + " has another host type");
    return p;
}

void Release(void* p) {
    auto* box = static_cast<HostBox*>(p);
    if (!box) return;
    // Off the main thread the work is queued, since deleting the box can run the host object's
    // destructor. Queuing a box twice does no harm, as Destroy ignores one that is no longer live.
    if (Core::VantorEngine::IsInited() && !Core::VantorEngine::IsMainThread()) {
        Core::MainThreadCallback::Add([box] { Destroy(box); });
        return;
    }
    // With both engine and runtime down the box is left alone; Destroy would call into Mono to
    // free its handle.
    if (!Core::VantorEngine::IsInited() && !ScriptRuntime::Started()) return;
    Destroy(box);
}

size_t LiveCount() {
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    return s.live.size();
}

}  // namespace HostObjects
}  // namespace Vantor::Kandu::IL
