// Engine UI: canvases that place rect transforms on the screen or in the world,
// canvas renderers with their alpha, graphics (the elements a pointer can hit), and
// the conversions between screen points and points in a rectangle.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Camera.h"
#include "engine/Vector.h"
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

// One vertex of a UI mesh.
struct UIVertex {
    Vector3 position;
    Vector3 normal{0, 0, -1};
    Vector4 tangent{1, 0, 0, -1};
    Color32 color;
    Vector2 uv0, uv1, uv2, uv3;
};

class Material;
class MeshEffect;

// A drawn UI element (images and texts build on it): the target of pointer ray casts.
// Adds a RectTransform and a CanvasRenderer to its object when missing.
//
// Its mesh is built when its vertices are marked dirty, at the end of the frame's late
// update (or at once by Rebuild): first as quads (four vertices each: top-left, top-right,
// bottom-right, bottom-left), then as the drawn triangle list (six vertices per quad:
// corners 0, 1, 2, 2, 3, 0), which every active mesh effect on the element's object then
// rewrites in component order.
class Graphic : public Behaviour {
public:
    Color color() const noexcept { return color_; }
    void setColor(Color c) noexcept { color_ = c; }
    bool raycastTarget() const noexcept { return raycastTarget_; }
    void setRaycastTarget(bool v) noexcept { raycastTarget_ = v; }
    // The nearest enabled canvas at or above the element.
    std::shared_ptr<Canvas> canvas() const;
    std::shared_ptr<RectTransform> rectTransform() const;
    const std::shared_ptr<Material>& material() const noexcept { return material_; }
    void setMaterial(std::shared_ptr<Material> m) { material_ = std::move(m); }

    // Asks for a new mesh before the next draw.
    virtual void SetVerticesDirty();
    bool verticesDirty() const noexcept { return dirty_; }
    // Builds the mesh now.
    void Rebuild();
    // The quads of the last build; they may be written (positions, colours).
    const std::vector<UIVertex>& vertices() const noexcept { return mesh_; }
    std::vector<UIVertex>& mutableVertices() noexcept { return mesh_; }
    // The triangle list drawn, after the mesh effects.
    const std::vector<UIVertex>& triangles() const noexcept { return stream_; }

protected:
    void OnAttach() override;
    void LateUpdate() override;
    // Fills the quads: by default one quad over the element's rectangle in its colour.
    virtual void OnPopulateMesh(std::vector<UIVertex>& quads);

private:
    Color color_ = Color::white();
    bool raycastTarget_ = true;
    std::shared_ptr<Material> material_;
    std::vector<UIVertex> mesh_, stream_;
    bool dirty_ = true;
};

// A component that rewrites the triangle list of the graphic on its object each time that
// graphic builds its mesh. It does nothing while it is not active (disabled, or its object
// inactive); enabling or disabling it marks the graphic dirty.
class MeshEffect : public Behaviour {
public:
    virtual void ModifyMesh(std::vector<UIVertex>& stream) = 0;
    std::shared_ptr<Graphic> graphic() const;

protected:
    void OnEnable() override;
    void OnDisable() override;
    // Marks the graphic's vertices dirty when there is one.
    void SetGraphicDirty() const;
};

// A mesh effect that adds shadow copies of the vertices: its colour, its distance and
// whether the copies take the graphic's alpha. On its own it adds one copy at the distance.
class ShadowEffect : public MeshEffect {
public:
    Color effectColor() const noexcept { return effectColor_; }
    void setEffectColor(Color c);
    Vector2 effectDistance() const noexcept { return effectDistance_; }
    void setEffectDistance(Vector2 d);
    bool useGraphicAlpha() const noexcept { return useGraphicAlpha_; }
    void setUseGraphicAlpha(bool v);
    void ModifyMesh(std::vector<UIVertex>& stream) override;

protected:
    // For each vertex of [start, end): appends an unchanged copy to the end, then moves the
    // vertex by (x, y) in colour c (its alpha scaled by the vertex's own with useGraphicAlpha).
    void ApplyShadow(std::vector<UIVertex>& v, Color32 c, size_t start, size_t end, float x, float y) const;

private:
    Color effectColor_{0, 0, 0, 0.5f};
    Vector2 effectDistance_{1, -1};
    bool useGraphicAlpha_ = true;
};

// A UI element that shows a whole texture.
class RawImage : public Graphic {
public:
    const std::shared_ptr<Object>& texture() const noexcept { return texture_; }
    void setTexture(std::shared_ptr<Object> t) { texture_ = std::move(t); }

private:
    std::shared_ptr<Object> texture_;
};

Color32 ToColor32(Color c) noexcept;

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
