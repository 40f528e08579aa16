// Cameras: a view from their object's position and rotation (looking along its
// forward axis), orthographic or perspective, onto a rectangle of the screen, with
// conversions between screen points and world points.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/MathTypes.h"
#include "engine/Object.h"

namespace Engine {

enum class CameraClearFlags : int32_t { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

class Camera : public Behaviour {
public:
    // The first enabled camera on an active object tagged "MainCamera", or none.
    static std::shared_ptr<Camera> main();
    // The enabled cameras on active objects, in the order they were enabled.
    static std::vector<std::shared_ptr<Camera>> allCameras();

    bool orthographic() const noexcept { return orthographic_; }
    void setOrthographic(bool v) noexcept { orthographic_ = v; }
    // Half the view height in world units (orthographic).
    float orthographicSize() const noexcept { return orthoSize_; }
    void setOrthographicSize(float v) noexcept { orthoSize_ = v; }
    // Vertical field of view in degrees (perspective).
    float fieldOfView() const noexcept { return fov_; }
    void setFieldOfView(float v) noexcept { fov_ = v; }
    float nearClipPlane() const noexcept { return near_; }
    void setNearClipPlane(float v) noexcept { near_ = v; }
    float farClipPlane() const noexcept { return far_; }
    void setFarClipPlane(float v) noexcept { far_ = v; }
    float depth() const noexcept { return depth_; }
    void setDepth(float v) noexcept { depth_ = v; }
    int32_t cullingMask() const noexcept { return cullingMask_; }
    void setCullingMask(int32_t v) noexcept { cullingMask_ = v; }
    CameraClearFlags clearFlags() const noexcept { return clearFlags_; }
    void setClearFlags(CameraClearFlags v) noexcept { clearFlags_ = v; }
    Color backgroundColor() const noexcept { return background_; }
    void setBackgroundColor(Color c) noexcept { background_ = c; }
    // The part of the screen it draws to, in fractions of the screen (0, 0, 1, 1).
    Rect rect() const noexcept { return viewport_; }
    void setRect(Rect r) noexcept { viewport_ = r; }

    // That part in pixels.
    Rect pixelRect() const;
    int32_t pixelWidth() const;
    int32_t pixelHeight() const;
    // Width over height of the pixel rectangle (1 for an empty one).
    float aspect() const;

    // A screen point (pixels, z = distance in front of the camera) to the world.
    Vector3 ScreenToWorldPoint(Vector3 screen) const;
    // A world point to the screen (pixels, z = distance in front of the camera).
    Vector3 WorldToScreenPoint(Vector3 world) const;
    Vector3 ScreenToViewportPoint(Vector3 screen) const;
    Vector3 ViewportToScreenPoint(Vector3 viewport) const;
    // The ray from the near plane through the screen point.
    Ray ScreenPointToRay(Vector3 screen) const;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    // Half the view size in world units at `distance`.
    Vector2 HalfExtents(float distance) const;

    bool orthographic_ = false;
    float orthoSize_ = 5;
    float fov_ = 60;
    float near_ = 0.3f;
    float far_ = 1000;
    float depth_ = 0;
    int32_t cullingMask_ = -1;
    CameraClearFlags clearFlags_ = CameraClearFlags::Skybox;
    Color background_{0.19f, 0.30f, 0.47f, 0};
    Rect viewport_{0, 0, 1, 1};
};

}  // namespace Engine
