/*
 * Keeps the process-wide bridge in one locked slot and implements the in-memory Java side. In the
 * fake, Define sets a class up, FindClass gives out a handle that carries just its name, and the
 * static calls turn that handle back into the class through Find. Calls on objects and proxies
 * need no lookup by name, as the handle itself holds the functions. A null handle, one of the
 * wrong kind or an unknown name gives an empty result, not an error.
 */
#include "platform/JavaBridge.h"

namespace Java {

namespace {
// A static inside a function is built on first use, so the slot also works when it is reached
// during static initialisation elsewhere.
std::mutex& DefaultLock() {
    static std::mutex m;
    return m;
}
std::shared_ptr<IJavaBridge>& DefaultSlot() {
    static std::shared_ptr<IJavaBridge> b;
    return b;
}
}  // namespace

std::shared_ptr<IJavaBridge> DefaultBridge() {
    std::lock_guard<std::mutex> g(DefaultLock());
    return DefaultSlot();
}

void SetDefaultBridge(std::shared_ptr<IJavaBridge> bridge) {
    std::lock_guard<std::mutex> g(DefaultLock());
    DefaultSlot() = std::move(bridge);
}

// ---------------------------------------------------------------- the fake

FakeJavaBridge::FakeClass& FakeJavaBridge::Define(const std::string& name) {
    std::lock_guard<std::mutex> g(lock_);
    // Creates the class on the first call and returns the same one afterwards, so a class can be
    // filled in steps. The reference stays valid as classes are added, because std::map does not
    // move its nodes.
    return classes_[name];
}

// The lock covers the lookup and is released on return, so a method function run by CallStaticVoid
// can call the bridge again without deadlock.
FakeJavaBridge::FakeClass* FakeJavaBridge::Find(const ClassHandle& c) {
    auto* ref = dynamic_cast<ClassRef*>(c.get());
    if (!ref) return nullptr;
    std::lock_guard<std::mutex> g(lock_);
    auto it = classes_.find(ref->name);
    return it == classes_.end() ? nullptr : &it->second;
}

ClassHandle FakeJavaBridge::FindClass(const std::string& name) {
    std::lock_guard<std::mutex> g(lock_);
    // Checked with count because operator[] would create the very class that is being asked for.
    if (!classes_.count(name)) return nullptr;
    auto ref = std::make_shared<ClassRef>();
    ref->name = name;
    return ref;
}

std::optional<std::string> FakeJavaBridge::GetStaticString(const ClassHandle& c, const std::string& field) {
    auto* k = Find(c);
    if (!k) return std::nullopt;
    auto it = k->fields.find(field);
    // The kind must match, with no conversion: a field holding the int 1 reads as none here, not
    // as "1".
    if (it == k->fields.end() || !std::holds_alternative<std::string>(it->second)) return std::nullopt;
    return std::get<std::string>(it->second);
}
void FakeJavaBridge::SetStaticString(const ClassHandle& c, const std::string& field, const std::optional<std::string>& v) {
    // No value is stored as the empty alternative, so the field then exists but reads as none. A
    // write also creates a missing field and replaces a value of another kind.
    if (auto* k = Find(c)) k->fields[field] = v ? Value(*v) : Value();
}
std::optional<bool> FakeJavaBridge::GetStaticBool(const ClassHandle& c, const std::string& field) {
    auto* k = Find(c);
    if (!k) return std::nullopt;
    auto it = k->fields.find(field);
    if (it == k->fields.end() || !std::holds_alternative<bool>(it->second)) return std::nullopt;
    return std::get<bool>(it->second);
}
void FakeJavaBridge::SetStaticBool(const ClassHandle& c, const std::string& field, bool v) {
    if (auto* k = Find(c)) k->fields[field] = v;
}
std::optional<int32_t> FakeJavaBridge::GetStaticInt(const ClassHandle& c, const std::string& field) {
    auto* k = Find(c);
    if (!k) return std::nullopt;
    auto it = k->fields.find(field);
    if (it == k->fields.end() || !std::holds_alternative<int32_t>(it->second)) return std::nullopt;
    return std::get<int32_t>(it->second);
}
void FakeJavaBridge::SetStaticInt(const ClassHandle& c, const std::string& field, int32_t v) {
    if (auto* k = Find(c)) k->fields[field] = v;
}
ObjectHandle FakeJavaBridge::GetStaticObject(const ClassHandle& c, const std::string& field, const std::string&) {
    auto* k = Find(c);
    if (!k) return nullptr;
    auto it = k->objects.find(field);
    return it == k->objects.end() ? nullptr : it->second;
}
bool FakeJavaBridge::CallStaticVoid(const ClassHandle& c, const std::string& method, const std::string&,
                                    const std::vector<ObjectHandle>& args) {
    auto* k = Find(c);
    if (!k) return false;
    auto it = k->methods.find(method);
    if (it == k->methods.end()) return false;
    it->second(args);
    return true;
}
bool FakeJavaBridge::CallVoid(const ObjectHandle& obj, const std::string& method) {
    auto* o = dynamic_cast<FakeObject*>(obj.get());
    if (!o) return false;
    auto it = o->methods.find(method);
    if (it == o->methods.end()) return false;
    // Objects have one table of methods for both kinds of call; here the returned text is dropped.
    it->second();
    return true;
}
std::optional<std::string> FakeJavaBridge::CallString(const ObjectHandle& obj, const std::string& method) {
    auto* o = dynamic_cast<FakeObject*>(obj.get());
    if (!o) return std::nullopt;
    auto it = o->methods.find(method);
    if (it == o->methods.end()) return std::nullopt;
    return it->second();
}
// The one-answer flag is ignored: a fake proxy can be answered as often as the test likes.
ObjectHandle FakeJavaBridge::NewProxy(const std::string& interfaceName, ProxyCall call, bool) {
    if (!Interfaces.empty() && std::find(Interfaces.begin(), Interfaces.end(), interfaceName) == Interfaces.end())
        return nullptr;
    auto p = std::make_shared<Proxy>();
    p->interfaceName = interfaceName;
    p->call = std::move(call);
    return p;
}

void FakeJavaBridge::Answer(const ObjectHandle& proxy, const std::string& method, std::vector<Value> args) {
    auto* p = dynamic_cast<Proxy*>(proxy.get());
    if (p && p->call) p->call(method, args);
}

std::string FakeJavaBridge::InterfaceOf(const ObjectHandle& proxy) {
    auto* p = dynamic_cast<Proxy*>(proxy.get());
    return p ? p->interfaceName : std::string();
}

}  // namespace Java
