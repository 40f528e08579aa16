// The hooks of a scene-attached view; script views provide methods of the same names,
// or implement it through its adaptor.
#pragma once

#include <memory>

namespace Platform::UI {
class Component;  // a UI toolkit component (the view)
}

namespace Vantor::Kandu::SceneUI {

class ISceneUI {
public:
    virtual ~ISceneUI() = default;
    virtual void OnInit(const std::shared_ptr<Platform::UI::Component>& view) = 0;
    virtual void OnDestroy() = 0;
};

}  // namespace Vantor::Kandu::SceneUI
