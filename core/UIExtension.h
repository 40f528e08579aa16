// Typed access to one UI element: its rectangle transform, alpha, anchored position,
// size, rectangle in canvas space and root canvas. The element accessors need a present
// element (and GetAlpha/SetAlpha a canvas renderer on it): NullReferenceException
// otherwise.
#pragma once

#include <memory>

#include "core/UIUtils.h"

namespace Vantor::Kandu {

class UIExtension {
public:
    using RectPtr = std::shared_ptr<Engine::RectTransform>;

    // The transform itself when it is a rectangle transform; none otherwise and for none.
    static RectPtr ToRectTransform(const std::shared_ptr<Engine::Transform>& t);
    static float GetAlpha(const RectPtr& rt);
    static void SetAlpha(const RectPtr& rt, float alpha);
    // The anchored position.
    static Engine::Vector2 GetPos(const RectPtr& rt);
    static void SetPos(const RectPtr& rt, float x, float y);
    // The size delta.
    static Engine::Vector2 GetSize(const RectPtr& rt);
    static void SetSize(const RectPtr& rt, float x, float y);
    static Engine::Rect GetCanvasRect(const RectPtr& rt, bool recursive = false);
    static std::shared_ptr<Engine::Canvas> GetRootCanvas(const RectPtr& rt);
};

}  // namespace Vantor::Kandu
