// Engine UI: canvases that place rect transforms on the screen or in the world,
// canvas renderers with their alpha, graphics (the elements a pointer can hit), and
// the conversions between screen points and points in a rectangle.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/Camera.h"
#include "engine/MathTypes.h"
#include "engine/Object.h"

namespace Engine {

enum class RenderMode : int32_t { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

// A canvas on an object with a RectTransform (added when missing). An enabled root
// canvas in a screen-space mode places its object on every frame end and whenever the
// screen changes: overlay canvases cover the screen with one unit a pixel at the given
// scale factor; camera canvases sit `planeDistance` in front of their world camera and
// fill its view (without a camera they act as overlay canvases).
class Canvas : public Behaviour {
public:
    RenderMode renderMode() const noexcept { return mode_; }
    void setRenderMode(RenderMode m);
    const std::shared_ptr<Camera>& worldCamera() const noexcept { return camera_; }
    void setWorldCamera(std::shared_ptr<Camera> c);
    // Reflected in the local scale of a root screen-space canvas; must be above 0.
    float scaleFactor() const noexcept { return scaleFactor_; }
    void setScaleFactor(float f);
    float planeDistance() const noexcept { return planeDistance_; }
    void setPlaneDistance(float d);
    int32_t sortingOrder() const noexcept { return sortingOrder_; }
    void setSortingOrder(int32_t o) noexcept { sortingOrder_ = o; }

    // True when no enabled canvas sits on a parent.
    bool isRootCanvas() const;
    // The outermost enabled canvas at or above this one.
    std::shared_ptr<Canvas> rootCanvas() const;
    std::shared_ptr<RectTransform> rectTransform() const;

    // Places every enabled root screen-space canvas now.
    static void ForceUpdateCanvases();

protected:
    void OnAttach() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void Place();

    RenderMode mode_ = RenderMode::ScreenSpaceOverlay;
    std::shared_ptr<Camera> camera_;
    float scaleFactor_ = 1;
    float planeDistance_ = 100;
    int32_t sortingOrder_ = 0;
};

// What renders a UI element: keeps the element's alpha.
class CanvasRenderer : public Component {
public:
    float GetAlpha() const noexcept { return alpha_; }
    void SetAlpha(float a) noexcept { alpha_ = a; }

private:
    float alpha_ = 1;
};

// A drawn UI element (images and texts build on it): the target of pointer ray casts.
// Adds a RectTransform and a CanvasRenderer to its object when missing.
class Graphic : public Behaviour {
public:
    Color color() const noexcept { return color_; }
    void setColor(Color c) noexcept { color_ = c; }
    bool raycastTarget() const noexcept { return raycastTarget_; }
    void setRaycastTarget(bool v) noexcept { raycastTarget_ = v; }
    // The nearest enabled canvas at or above the element.
    std::shared_ptr<Canvas> canvas() const;
    std::shared_ptr<RectTransform> rectTransform() const;

protected:
    void OnAttach() override;

private:
    Color color_ = Color::white();
    bool raycastTarget_ = true;
};

// The nearest enabled canvas at or above `go`, or none.
std::shared_ptr<Canvas> NearestCanvas(const GameObject* go);

class RectTransformUtility {
public:
    // The ray through a screen point: from the camera, or for none (screen-overlay)
    // along +z through (x, y) in world units equal to pixels.
    static Ray ScreenPointToRay(const std::shared_ptr<Camera>& cam, Vector2 screen);
    static Vector2 WorldToScreenPoint(const std::shared_ptr<Camera>& cam, Vector3 world);
    // Where that ray meets the plane of the rectangle; false (and the zero point) when
    // it runs parallel to the plane or the plane lies behind the camera.
    static bool ScreenPointToWorldPointInRectangle(const std::shared_ptr<RectTransform>& rect, Vector2 screen,
                                                   const std::shared_ptr<Camera>& cam, Vector3& world);
    // The same point in the rectangle's local space; false and (0, 0) on failure.
    static bool ScreenPointToLocalPointInRectangle(const std::shared_ptr<RectTransform>& rect, Vector2 screen,
                                                   const std::shared_ptr<Camera>& cam, Vector2& local);
    static bool RectangleContainsScreenPoint(const std::shared_ptr<RectTransform>& rect, Vector2 screen,
                                             const std::shared_ptr<Camera>& cam);
    // The element's rectangle as the canvas draws it (its local rectangle here).
    static Rect PixelAdjustRect(const std::shared_ptr<RectTransform>& rect, const std::shared_ptr<Canvas>& canvas);
};

}  // namespace Engine
