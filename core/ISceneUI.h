// The hooks of a scene-attached view; script views provide methods of the same names,
// or implement it through its adaptor.
#pragma once

#include <memory>

namespace Pirel {
class UIComponent;  // a UI toolkit component
}

namespace Vantor::Kandu::SceneUI {

class ISceneUI {
public:
    virtual ~ISceneUI() = default;
    virtual void OnInit(const std::shared_ptr<Pirel::UIComponent>& view) = 0;
    virtual void OnDestroy() = 0;
};

}  // namespace Vantor::Kandu::SceneUI
