#include "tools/dropbench/BenchDomain.h"

#include <mono/metadata/debug-helpers.h>
#include <mono/metadata/mono-debug.h>

#include <deque>

#include "engine/Debug.h"
#include "lite/Exception.h"
#include "script/ScriptRuntime.h"

namespace Tarvo::Tools::DropTable {

using Vantor::Kandu::IL::ScriptRuntime;
using Vantor::Kandu::IL::StaticCall;

namespace {

// Assembly and symbol data stay valid for the process: the runtime reads an image in
// place and reads its symbols whenever it prints a stack of it, and an image may
// outlive the domain that loaded it (one that a script error's stack refers to is
// never closed, so a copy the runtime made would be lost).
std::deque<std::vector<uint8_t>>& Kept() {
    static std::deque<std::vector<uint8_t>> kept;
    return kept;
}

// Script assemblies of a bench domain refer to the binding assembly, whose image the
// runtime's own domain loaded from memory: a lookup of it from any other domain finds
// that image's assembly (its types then get statics of their own in each domain).
MonoAssembly* FindBindings(MonoAssemblyName* aname, void*) {
    ScriptRuntime& rt = ScriptRuntime::Get();
    if (mono_domain_get() == rt.Domain() || !aname) return nullptr;
    const char* n = mono_assembly_name_get_name(aname);
    if (!n || std::string_view(n) != "Vantor.Bindings") return nullptr;
    return mono_image_get_assembly(rt.BindingImage());
}

}  // namespace

std::string DescribeManagedError(MonoObject* exc) {
    if (!exc) return "";
    // Through the object's own ToString (mono_object_to_string leaves this runtime's
    // thread in the wrong GC state when the error came from a delegate call).
    static MonoMethod* toString = mono_class_get_method_from_name(mono_get_object_class(), "ToString", 0);
    MonoObject* inner = nullptr;
    MonoMethod* m = toString ? mono_object_get_virtual_method(exc, toString) : nullptr;
    auto* s = m ? reinterpret_cast<MonoString*>(mono_runtime_invoke(m, exc, nullptr, &inner)) : nullptr;
    if (inner || !s) return mono_class_get_name(mono_object_get_class(exc));
    char* t = mono_string_to_utf8(s);
    std::string out = t ? t : "";
    mono_free(t);
    return out;
}

BenchDomain::Scope::Scope(const BenchDomain& d) : old_(mono_domain_get()) {
    if (d.domain_ && d.domain_ != old_) mono_domain_set(d.domain_, false);
}
BenchDomain::Scope::~Scope() {
    if (old_ && mono_domain_get() != old_) mono_domain_set(old_, false);
}

std::shared_ptr<BenchDomain> BenchDomain::Create(std::string name) {
    ScriptRuntime& rt = ScriptRuntime::Get();
    static const bool hooked = [] {
        mono_install_assembly_search_hook(&FindBindings, nullptr);
        return true;
    }();
    (void)hooked;
    auto d = std::shared_ptr<BenchDomain>(new BenchDomain(std::move(name)));
    if (!d->domain_) throw Vantor::Sys::InvalidOperationException("Cannot create the script domain " + d->name_);
    // The binding assembly's image is shared: loading it here makes its types known to
    // the new domain (with statics of their own).
    Scope in(*d);
    MonoImageOpenStatus status = MONO_IMAGE_OK;
    MonoAssembly* a = mono_assembly_load_from_full(rt.BindingImage(), "Vantor.Bindings.dll", &status, 0);
    if (!a || status != MONO_IMAGE_OK)
        throw Vantor::Sys::InvalidOperationException("Cannot load the binding assembly into " + d->name_);
    return d;
}

BenchDomain::BenchDomain(std::string name) : name_(std::move(name)) {
    domain_ = mono_domain_create_appdomain(const_cast<char*>(name_.c_str()), nullptr);
}

BenchDomain::~BenchDomain() {
    if (!domain_) return;
    for (uint32_t h : held_) mono_gchandle_free(h);
    held_.clear();
    MonoDomain* root = ScriptRuntime::Get().Domain();
    if (mono_domain_get() == domain_) mono_domain_set(root, false);
    mono_domain_unload(domain_);
    domain_ = nullptr;
}

bool BenchDomain::LoadAssembly(std::vector<uint8_t> dll, std::vector<uint8_t> symbols, std::string* error) {
    if (dll.empty() || dll.size() > UINT32_MAX) {
        if (error) *error = "no assembly data";
        return false;
    }
    Scope in(*this);
    // A name of its own for every load: the runtime shares images by name, and another
    // domain's (or an earlier) image of the same name may hold other bytes.
    const std::string name = name_ + "-" + std::to_string(++loads_) + ".dll";
    MonoImageOpenStatus status = MONO_IMAGE_OK;
    Kept().push_back(std::move(dll));
    auto& bytes = Kept().back();
    MonoImage* image = mono_image_open_from_data_with_name(reinterpret_cast<char*>(bytes.data()),
                                                           static_cast<uint32_t>(bytes.size()), /*need_copy*/ 0, &status,
                                                           0, name.c_str());
    if (!image || status != MONO_IMAGE_OK) {
        if (error) *error = mono_image_strerror(status);
        if (image) mono_image_close(image);
        Kept().pop_back();
        return false;
    }
    if (!symbols.empty() && symbols.size() <= INT32_MAX) {
        Kept().push_back(std::move(symbols));
        auto& sym = Kept().back();
        mono_debug_open_image_from_memory(image, sym.data(), static_cast<int>(sym.size()));
    }
    MonoAssembly* assembly = mono_assembly_load_from_full(image, name.c_str(), &status, 0);
    if (!assembly || status != MONO_IMAGE_OK) {
        if (error) *error = mono_image_strerror(status);
        mono_image_close(image);
        return false;
    }
    images_.push_back(image);
    return true;
}

MonoClass* BenchDomain::FindType(std::string_view fullName) const {
    std::string full(fullName);
    auto dot = full.rfind('.');
    std::string ns = dot == std::string::npos ? "" : full.substr(0, dot);
    std::string nm = dot == std::string::npos ? full : full.substr(dot + 1);
    for (MonoImage* img : images_)
        if (MonoClass* k = mono_class_from_name(img, ns.c_str(), nm.c_str())) return k;
    return nullptr;
}

StaticCall BenchDomain::CallStatic(std::string_view type, std::string_view method) {
    Vantor::Kandu::IL::Mono::RequireAttached("bench static call");
    Scope in(*this);
    MonoClass* k = FindType(type);
    if (!k) return StaticCall::NoType;
    MonoMethod* m = Vantor::Kandu::IL::ScvDomain::FindStaticMethod(k, method, 0);
    if (!m) {
        Engine::Debug::LogError("Cannot find static " + std::string(type) + "." + std::string(method) + "() in " + name_);
        return StaticCall::NoMethod;
    }
    MonoObject* exc = nullptr;
    mono_runtime_invoke(m, nullptr, nullptr, &exc);
    if (exc) {
        Engine::Debug::LogError(std::string(type) + "." + std::string(method) + "() failed : " + DescribeManagedError(exc));
        return StaticCall::Failed;
    }
    return StaticCall::Ran;
}

uint32_t BenchDomain::Hold(MonoObject* obj) {
    if (!obj || !domain_) return 0;
    uint32_t h = mono_gchandle_new(obj, false);
    held_.insert(h);
    return h;
}

MonoObject* BenchDomain::Target(uint32_t handle) const {
    return held_.count(handle) ? mono_gchandle_get_target(handle) : nullptr;
}

void BenchDomain::Release(uint32_t handle) {
    if (held_.erase(handle)) mono_gchandle_free(handle);
}

void BenchDomain::MissingConvertor(const char* type) const {
    Engine::Debug::LogError(std::string("No delegate conversion to ") + type + " in " + name_);
}

std::function<void()> BenchDomain::WrapAction(MonoObject* del) {
    if (!del) return nullptr;
    // Holds the delegate while any copy of the callback lives, and lets it go with the
    // last one unless the domain has gone first (and let go of it then).
    struct Held {
        std::weak_ptr<BenchDomain> domain;
        uint32_t handle = 0;
        ~Held() {
            if (auto d = domain.lock()) d->Release(handle);
        }
    };
    auto held = std::make_shared<Held>();
    held->domain = weak_from_this();
    held->handle = Hold(del);
    return [held] {
        auto d = held->domain.lock();
        if (!d) return;
        Scope in(*d);
        MonoObject* target = d->Target(held->handle);
        if (!target) return;
        MonoClass* k = mono_object_get_class(target);
        MonoMethod* invoke = mono_get_delegate_invoke(k);
        MonoMethodSignature* sig = invoke ? mono_method_signature(invoke) : nullptr;
        if (!sig || mono_signature_get_param_count(sig) != 0)
            throw Vantor::Sys::Exception("InvalidCastException",
                                         std::string("The script delegate ") + mono_class_get_name(k) +
                                             " is not a parameterless action",
                                         nullptr);
        MonoObject* exc = nullptr;
        mono_runtime_invoke(invoke, target, nullptr, &exc);
        if (exc) Engine::Debug::LogError("Script callback failed : " + DescribeManagedError(exc));
    };
}

}  // namespace Tarvo::Tools::DropTable
