// A script object held by host code: a strong or weak GC handle with the object's
// identity hash, implementing the runtime-independent IScriptObject.
#pragma once

#include <memory>
#include <string>

#include "core/ScriptObject.h"
#include "script/Mono.h"

namespace Vantor::Kandu::IL {

class MonoObjectRef final : public Core::IScriptObject {
public:
    // Null for a null object.
    static std::shared_ptr<MonoObjectRef> Strong(MonoObject* obj);
    static std::shared_ptr<MonoObjectRef> WeakOf(MonoObject* obj);

    MonoObject* Target() const noexcept { return handle_->Target(); }
    MonoClass* Class() const noexcept { return klass_; }
    bool IsWeakRef() const noexcept { return handle_->IsWeak(); }

    size_t IdentityHash() const noexcept override { return hash_; }
    bool SameObject(const Core::IScriptObject& other) const noexcept override;
    bool IsAlive() const noexcept override { return Target() != nullptr; }
    std::shared_ptr<Core::IScriptObject> Weak() const override;
    std::string TypeFullName() const override;
    std::string ToText() const override;
    std::function<float()> BindOnFrame() const override;

    MonoObjectRef(MonoObject* obj, bool weak);

private:
    std::shared_ptr<GcHandle> handle_;
    MonoClass* klass_ = nullptr;
    size_t hash_ = 0;
};

// The managed object behind a script object reference (null for none or another kind).
MonoObject* TargetOf(const Core::IScriptObject* obj) noexcept;
inline MonoObject* TargetOf(const std::shared_ptr<Core::IScriptObject>& obj) noexcept { return TargetOf(obj.get()); }

}  // namespace Vantor::Kandu::IL
