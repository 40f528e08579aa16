// The hooks of a native dialog of the dialog manager; script dialogs provide methods of
// the same names, or implement it through its adaptor.
#pragma once

#include <memory>

namespace Pirel {
class UIComponent;  // a UI toolkit component
}

namespace Vantor::Kandu::UI {

class IDialog {
public:
    virtual ~IDialog() = default;
    // Called with the dialog's view once it is created.
    virtual void OnCreate(const std::shared_ptr<Pirel::UIComponent>& root) = 0;
    virtual void OnDestroy() = 0;
};

}  // namespace Vantor::Kandu::UI
