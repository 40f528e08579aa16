// Marks a scene-attached view as the operation view (at most one is open at a time).
#pragma once

namespace Vantor::Kandu::SceneUI {

class ISceneOperation {
public:
    virtual ~ISceneOperation() = default;
};

}  // namespace Vantor::Kandu::SceneUI
