// Screen adapters: the area of a camera from the screen size. The world rectangle is
// what an orthographic camera looking at the origin sees.
#pragma once

#include <memory>

#include "ui/GameArea.h"

namespace Engine {
class Camera;
}

namespace Vantor::Kandu::D2 {

class IScreenAdapter {
public:
    virtual ~IScreenAdapter() = default;
    virtual UI::GameArea Resolve(const Engine::Camera& camera) const = 0;
};

// 100 surface units per world unit.
class DefaultScreenAdapter : public IScreenAdapter {
public:
    UI::GameArea Resolve(const Engine::Camera& camera) const override;
};

// The surface keeps the given width and takes its height from the screen's aspect.
class FixedWidthScreenAdapter : public IScreenAdapter {
public:
    explicit FixedWidthScreenAdapter(float width) : width(width) {}
    UI::GameArea Resolve(const Engine::Camera& camera) const override;

private:
    float width;
};

// The world rectangle of a camera of that orthographic size on a screen of that size.
Engine::Rect VisibleWorld(float ortho, float screenW, float screenH);

}  // namespace Vantor::Kandu::D2
