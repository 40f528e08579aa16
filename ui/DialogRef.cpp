/*
 * Holds either a native or a script object behind one handle and answers naming, identity and
 * calls from whichever is set, testing script_ first. Script calls go through one shared runtime,
 * which SetRuntime can replace and CallScript otherwise fills on first use.
 */
#include "ui/DialogRef.h"

#include <cstdint>

#include "lite/Log.h"
#include "script/IScriptRuntime.h"

namespace Vantor::Kandu::UI {

namespace {
std::shared_ptr<IL::IScriptRuntime>& Runtime() {
    static std::shared_ptr<IL::IScriptRuntime> rt;
    return rt;
}
}  // namespace

void DialogRef::SetRuntime(std::shared_ptr<IL::IScriptRuntime> runtime) { Runtime() = std::move(runtime); }

DialogRef DialogRef::Script(std::shared_ptr<Core::IScriptObject> obj, bool operation) {
    DialogRef r;
    if (!obj) return r;
    r.script_ = std::move(obj);
    r.operation_ = operation;
    return r;
}

DialogRef DialogRef::Other(std::shared_ptr<void> obj, std::string typeFullName) {
    DialogRef r;
    r.native_ = std::move(obj);
    r.typeFullName_ = std::move(typeFullName);
    return r;
}

bool DialogRef::Same(const DialogRef& other) const noexcept {
    // Once either side is a script object both must be, so a script and a native reference never
    // match. Two empty references do match, since both native pointers are null.
    if (script_ || other.script_) return script_ && other.script_ && script_->SameObject(*other.script_);
    return native_.get() == other.native_.get();
}

std::string DialogRef::TypeFullName() const { return script_ ? script_->TypeFullName() : typeFullName_; }

std::string DialogRef::TypeName() const { return Vantor::Sys::TypeShortName(TypeFullName()); }

std::string DialogRef::ToText() const {
    if (script_) {
        std::string t = script_->ToText();
        return t.empty() ? script_->TypeFullName() : t;
    }
    if (!native_) return "<null>";
    return typeFullName_ + "@" + std::to_string(IdentityHash());
}

size_t DialogRef::IdentityHash() const noexcept {
    if (script_) return script_->IdentityHash();
    return std::hash<const void*>{}(native_.get());
}

IL::ScriptValue DialogRef::CallScript(const std::string& method, std::span<const IL::ScriptValue> args) const {
    // A native or empty reference gives an empty value without a log line; only a method missing
    // from a script object is logged.
    if (!script_) return {};
    auto& rt = Runtime();
    if (!rt) rt = IL::MonoScriptRuntime();
    auto m = rt->FindMethod(*script_, method, static_cast<int>(args.size()));
    if (!m) {
        Vantor::Sys::Log::Error("Cannto find " + method + "() in " + script_->TypeFullName());
        return {};
    }
    return rt->Invoke(m, *script_, args);
}

}  // namespace Vantor::Kandu::UI
