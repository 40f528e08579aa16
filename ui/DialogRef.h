// A dialog object as the dialog and scene-UI managers keep it: a native object, or a
// script object. A script adaptor wrapper is unwrapped to the script object inside it,
// so two references to one dialog compare equal whichever form was handed in.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <type_traits>

#include "core/IDialog.h"
#include "core/ISceneOperation.h"
#include "core/ISceneUI.h"
#include "core/ScriptObject.h"
#include "lite/TypeName.h"
#include "script/ScriptValue.h"

namespace Vantor::Kandu::IL {
class IScriptRuntime;
}

namespace Vantor::Kandu::UI {

class DialogRef {
public:
    DialogRef() = default;

    template <class T>
    static DialogRef Of(const std::shared_ptr<T>& obj) {
        static_assert(std::is_polymorphic_v<T>, "dialog objects are polymorphic");
        if (!obj) return {};
        if (auto* wrapper = dynamic_cast<Core::IAdaptedObject*>(obj.get())) {
            if (auto inner = wrapper->ILInstance()) return Script(std::move(inner), IsOperation(obj.get()));
        }
        DialogRef r;
        r.native_ = std::shared_ptr<void>(obj, dynamic_cast<void*>(obj.get()));
        r.dialog_ = std::shared_ptr<IDialog>(obj, dynamic_cast<IDialog*>(obj.get()));
        if (!r.dialog_.get()) r.dialog_.reset();
        r.sceneUI_ = std::shared_ptr<SceneUI::ISceneUI>(obj, dynamic_cast<SceneUI::ISceneUI*>(obj.get()));
        if (!r.sceneUI_.get()) r.sceneUI_.reset();
        r.operation_ = IsOperation(obj.get());
        const T& ref = *obj;
        r.typeFullName_ = Vantor::Sys::TypeFullName(typeid(ref));
        return r;
    }
    // A script object; `operation` when its class declares the operation-view marker.
    static DialogRef Script(std::shared_ptr<Core::IScriptObject> obj, bool operation = false);
    // A host object that is neither a dialog nor a scene view (the managers log it).
    static DialogRef Other(std::shared_ptr<void> obj, std::string typeFullName);

    explicit operator bool() const noexcept { return native_ || script_; }
    // The very same object (script objects by identity, never by their own Equals).
    bool Same(const DialogRef& other) const noexcept;
    friend bool operator==(const DialogRef& a, const DialogRef& b) noexcept { return a.Same(b); }

    const std::shared_ptr<void>& native() const noexcept { return native_; }
    const std::shared_ptr<Core::IScriptObject>& script() const noexcept { return script_; }
    const std::shared_ptr<IDialog>& dialog() const noexcept { return dialog_; }
    const std::shared_ptr<SceneUI::ISceneUI>& sceneUI() const noexcept { return sceneUI_; }
    bool IsOperation() const noexcept { return operation_; }

    // The class name without namespace / with it, for script and native objects alike.
    std::string TypeName() const;
    std::string TypeFullName() const;
    // The object's text form for messages.
    std::string ToText() const;
    // An identity number that tells live objects apart.
    size_t IdentityHash() const noexcept;

    // Calls the script object's method of that name and argument count; a missing method
    // is logged as the script host logs a missed by-name call. Failures pass on.
    IL::ScriptValue CallScript(const std::string& method, std::span<const IL::ScriptValue> args) const;

    // The runtime the script calls go through (the embedded one unless a test sets another).
    static void SetRuntime(std::shared_ptr<IL::IScriptRuntime> runtime);

private:
    template <class T>
    static bool IsOperation(T* p) {
        return dynamic_cast<SceneUI::ISceneOperation*>(p) != nullptr;
    }
    std::shared_ptr<void> native_;
    std::shared_ptr<Core::IScriptObject> script_;
    std::shared_ptr<IDialog> dialog_;
    std::shared_ptr<SceneUI::ISceneUI> sceneUI_;
    bool operation_ = false;
    std::string typeFullName_;
};

}  // namespace Vantor::Kandu::UI
