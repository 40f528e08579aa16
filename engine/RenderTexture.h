// Render targets as CPU images, the camera's rendered-image hook and drawing one image
// into another (a copy, or through one pass of a material). Headless: a pass is a
// function on the two images, so what a shader would do can be given (and watched).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Assets.h"
#include "engine/Material.h"
#include "engine/Object.h"

namespace Engine {

enum class FilterMode : int32_t { Point = 0, Bilinear = 1, Trilinear = 2 };

class RenderTexture : public Object {
public:
    RenderTexture(int width, int height, int depth = 0, TextureFormat format = TextureFormat::ARGB32);
    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    int depth() const noexcept { return depth_; }
    TextureFormat format() const noexcept { return format_; }
    FilterMode filterMode = FilterMode::Bilinear;
    // Rows from the bottom up, width × height pixels.
    std::vector<Color32> pixels;

    // A target for the current image; give it back with ReleaseTemporary.
    static std::shared_ptr<RenderTexture> GetTemporary(int width, int height, int depth = 0,
                                                       TextureFormat format = TextureFormat::ARGB32);
    static void ReleaseTemporary(const std::shared_ptr<RenderTexture>& rt);
    // Temporary targets handed out and not given back.
    static int32_t TemporaryCount() noexcept;

private:
    int width_, height_, depth_;
    TextureFormat format_;
};

// A behaviour that works on the image its camera has rendered (source to destination).
class IRenderImage {
public:
    virtual ~IRenderImage() = default;
    virtual void OnRenderImage(const std::shared_ptr<RenderTexture>& src, const std::shared_ptr<RenderTexture>& dst) = 0;
};

class Graphics {
public:
    // Copies src into dst (of the same size; other sizes are logged and nothing copied).
    static void Blit(const std::shared_ptr<RenderTexture>& src, const std::shared_ptr<RenderTexture>& dst);
    // Draws src into dst through the material's pass; a missing pass is logged and dst
    // left as it was.
    static void Blit(const std::shared_ptr<RenderTexture>& src, const std::shared_ptr<RenderTexture>& dst,
                     const std::shared_ptr<Material>& mat, int pass = 0);
    // The camera's rendered image through the image behaviours on its object, in
    // component order (enabled ones only); with none, dst is a copy of src.
    static void RenderImage(const GameObject& camera, const std::shared_ptr<RenderTexture>& src,
                            const std::shared_ptr<RenderTexture>& dst);
};

}  // namespace Engine
