/*
 * Holds images in memory and sends a camera's image through the effects on its object. RenderImage
 * chains the effects through temporary targets and falls back to a plain Blit when there are none.
 * Temporaries are counted, not pooled: GetTemporary makes a new image, ReleaseTemporary only
 * lowers the count, and the memory goes with the last shared pointer.
 */
#include "engine/RenderTexture.h"

#include "engine/Debug.h"

namespace Engine {

namespace {
int32_t temporaries = 0;
}

RenderTexture::RenderTexture(int width, int height, int depth, TextureFormat format)
    : width_(width < 0 ? 0 : width), height_(height < 0 ? 0 : height), depth_(depth), format_(format) {
    // Each side is widened before multiplying, as 65536 x 65536 would overflow an int. Negative
    // sides have become 0 by now, so -5 x 10 gives an empty image.
    pixels.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));
}

std::shared_ptr<RenderTexture> RenderTexture::GetTemporary(int width, int height, int depth, TextureFormat format) {
    ++temporaries;
    return std::make_shared<RenderTexture>(width, height, depth, format);
}

void RenderTexture::ReleaseTemporary(const std::shared_ptr<RenderTexture>& rt) {
    if (rt) --temporaries;
}

int32_t RenderTexture::TemporaryCount() noexcept { return temporaries; }

void Graphics::Blit(const std::shared_ptr<RenderTexture>& src, const std::shared_ptr<RenderTexture>& dst) {
    if (!src || !dst || src == dst) return;
    if (dst->width() != src->width() || dst->height() != src->height()) {
        Debug::LogError("Cannot copy a " + std::to_string(src->width()) + "x" + std::to_string(src->height()) +
                        " image into a " + std::to_string(dst->width()) + "x" + std::to_string(dst->height()) + " one");
        return;
    }
    dst->pixels = src->pixels;
}

void Graphics::Blit(const std::shared_ptr<RenderTexture>& src, const std::shared_ptr<RenderTexture>& dst,
                    const std::shared_ptr<Material>& mat, int pass) {
    // Unlike the plain copy, this lets src and dst be the same image, so a pass must expect to
    // read what it has already written.
    if (!src || !dst) return;
    if (!mat) return Blit(src, dst);
    const auto* fn = mat->GetPass(pass);
    if (!fn) {
        Debug::LogError("Material " + mat->name() + " has no pass " + std::to_string(pass));
        return;
    }
    (*fn)(*mat, *src, *dst);
}

void Graphics::RenderImage(const GameObject& camera, const std::shared_ptr<RenderTexture>& src,
                           const std::shared_ptr<RenderTexture>& dst) {
    // Gathered before any effect runs, because the loop must know which one is last and writes
    // dst.
    std::vector<IRenderImage*> effects;
    for (auto& c : camera.components()) {
        auto* b = dynamic_cast<Behaviour*>(c.get());
        auto* e = dynamic_cast<IRenderImage*>(c.get());
        if (e && b && b->enabledInScene() && !b->IsDestroyed()) effects.push_back(e);
    }
    if (effects.empty()) return Blit(src, dst);
    // Each effect's output is the next one's input; the last writes dst.
    std::shared_ptr<RenderTexture> in = src;
    for (size_t i = 0; i < effects.size(); ++i) {
        const bool last = i + 1 == effects.size();
        // With three effects the path is src to A, A to B, B to dst, using two temporaries of the
        // size of src.
        auto out = last ? dst : RenderTexture::GetTemporary(src->width(), src->height(), 0, src->format());
        effects[i]->OnRenderImage(in, out);
        // Released once the effect has read it; src belongs to the caller and is not counted as a
        // temporary here.
        if (in != src) RenderTexture::ReleaseTemporary(in);
        in = out;
    }
}

}  // namespace Engine
