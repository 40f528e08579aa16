/*
 * Builds sprite objects and changes the layers, colors and colliders of whole object trees. The
 * tree-wide changes collect their targets through Renderers or Objects, which return an empty list
 * for an object that is not alive, so the loops then do nothing. Sprites and prefabs come from
 * GameConst::Res, which must be set before AddImageCom or CopyPrefab can load one. In the
 * functions that filter by a source layer or order, a negative number or an empty name matches
 * everything.
 */
#include "game/DrawUtils.h"

#include <vector>

#include "core/KanduExtension.h"
#include "engine/Assets.h"
#include "engine/Instantiate.h"
#include "engine/Material.h"
#include "engine/Physics2D.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"
#include "game/GameConst.h"
#include "game/GameUtils.h"
#include "lite/Log.h"
#include "platform/PirelUI.h"
#include "res/ResManager.h"

namespace Zelk::Tarvo::Utils {

using Engine::GameObject;
using Engine::SpriteRenderer;
using Vantor::Sys::Log;
using Game::GameConst;

namespace {

// The sprite renderers of go and its children; empty for a dead or null object, so callers can
// loop without a check of their own.
std::vector<std::shared_ptr<SpriteRenderer>> Renderers(const DrawUtils::GameObjectPtr& go) {
    std::vector<std::shared_ptr<SpriteRenderer>> out;
    if (Engine::IsAlive(go)) go->GetComponentsInChildren(out);
    return out;
}

// go (when active in the scene) and its active descendants, depth first.
std::vector<std::shared_ptr<GameObject>> Objects(const DrawUtils::GameObjectPtr& go) {
    // Each object has exactly one Transform, so collecting transforms lists every object once.
    std::vector<std::shared_ptr<Engine::Transform>> ts;
    std::vector<std::shared_ptr<GameObject>> out;
    if (!Engine::IsAlive(go)) return out;
    go->GetComponentsInChildren(ts);
    out.reserve(ts.size());
    for (auto& t : ts)
        if (auto g = t->gameObject()) out.push_back(std::move(g));
    return out;
}

// The number of a named object layer; -1, logged, for a name the project does not know.
int32_t LayerNumber(const std::string& name) {
    int32_t n = Engine::LayerMask::LayerByName(name);
    if (n < 0) Log::Error("Unknown object layer : " + name);
    return n;
}

std::shared_ptr<Engine::Sprite> LoadSprite(const std::string& name) {
    auto& res = GameConst::Res;
    // A resource manager that is not set yet looks the same to the caller as a sprite that is not
    // found.
    return res ? res->Load<Engine::Sprite>(name) : nullptr;
}

}  // namespace

DrawUtils::RendererPtr DrawUtils::AddImageCom(const GameObjectPtr& go, const std::optional<std::string>& imgName,
                                              const std::string& layerName, int32_t layerOrder, bool usePolygon,
                                              const std::shared_ptr<Engine::Material>& material) {
    auto sr = Vantor::Kandu::KanduExtension::GetOrNewComponent<SpriteRenderer>(go);
    if (!sr) return nullptr;
    // Without an image name the sprite stays as it is, but sorting, material and collider are
    // still set below.
    if (imgName && !imgName->empty()) {
        auto sprite = LoadSprite(*imgName);
        if (!sprite) {
            // Falls back to the placeholder sprite. An error is logged only if that is missing
            // too; a miss covered by the placeholder stays silent.
            sprite = LoadSprite(std::string(EmptySprite));
            if (!sprite) Log::Error("Cannot find sprite : " + *imgName + ", nor the sprite : " + std::string(EmptySprite));
        }
        if (sprite) sr->setSprite(std::move(sprite));
    }
    // Comes after setSprite because it rebuilds the polygon collider, whose outline is to fit the
    // new sprite.
    InitImageCom(sr, layerName, layerOrder, usePolygon, material);
    return sr;
}

void DrawUtils::InitImageCom(const RendererPtr& sr, const std::string& layerName, int32_t layerOrder, bool usePolygon,
                             const std::shared_ptr<Engine::Material>& material) {
    if (!Engine::IsAlive(sr)) return;
    sr->setSpriteSortPoint(Engine::SpriteSortPoint::Pivot);
    sr->setSortingLayerName(layerName);
    sr->setSortingOrder(layerOrder);
    if (material) sr->setSharedMaterial(material);
    // Called even when usePolygon is false, since this is what removes a collider left from
    // earlier.
    UpdatePolygonCollider2D(sr->gameObject(), usePolygon);
}

DrawUtils::GameObjectPtr DrawUtils::CopyPrefab(const std::string& prefabName, const std::optional<std::string>& objName,
                                               const std::string& layerName, int32_t layerOrder,
                                               const GameObjectPtr& parent) {
    auto& res = GameConst::Res;
    auto tpl = res ? res->Load<GameObject>(prefabName) : nullptr;
    if (!tpl) {
        Log::Error("Cannot find prefab : " + prefabName);
        return nullptr;
    }
    auto go = Engine::Instantiate(tpl);
    if (!go) return nullptr;
    if (objName && !objName->empty()) go->setName(*objName);
    // Done before parenting, while the copy does not yet depend on whether its parent is active.
    SetRendererLayer(go, layerName, layerOrder);
    if (Engine::IsAlive(parent)) {
        // false keeps the local values instead of the world position. Position is then zeroed, so
        // the copy sits at its parent's origin with the prefab's own rotation and scale. Without a
        // live parent it stays where it was created.
        go->SetParent(parent, false);
        go->transform()->setLocalPosition(Engine::Vector3(0, 0, 0));
    }
    return go;
}

void DrawUtils::SetRendererLayer(const GameObjectPtr& go, const std::string& layerName, int32_t layerOrder) {
    for (auto& r : Renderers(go)) {
        r->setSortingLayerName(layerName);
        r->setSortingOrder(layerOrder);
    }
}

std::shared_ptr<Engine::PolygonCollider2D> DrawUtils::UpdatePolygonCollider2D(const GameObjectPtr& go, bool usePolygon) {
    if (!Engine::IsAlive(go)) return nullptr;
    // At once, so that no query of this frame still hits an outline being replaced.
    for (auto& c : go->GetComponents<Engine::PolygonCollider2D>()) Engine::Object::DestroyImmediate(c);
    // The old colliders are gone by now, so go ends up with one polygon collider or none.
    return usePolygon ? go->AddComponent<Engine::PolygonCollider2D>() : nullptr;
}

// The sorting layer index and the order of go's own renderer. {0, 0} also stands for a missing
// one, so callers cannot tell it from a renderer with those values.
std::pair<int32_t, int32_t> DrawUtils::GetSortValue(const GameObjectPtr& go) {
    if (!Engine::IsAlive(go)) return {0, 0};
    auto sr = go->GetComponent<SpriteRenderer>();
    if (!sr) return {0, 0};
    return {sr->sortingLayerIndex(), sr->sortingOrder()};
}

// Sets a new order on the renderers that pass both filters. Orders 1, 2, 2 with source 2 and
// target 5 become 1, 5, 5; with source -1 all become 5. A negative order therefore cannot be
// picked out by itself.
void DrawUtils::ChangeSortLayer(const GameObjectPtr& go, const std::string& layerName, int32_t srcSortLayer,
                                int32_t dstSortLayer) {
    for (auto& r : Renderers(go))
        if ((layerName.empty() || r->sortingLayerName() == layerName) &&
            (srcSortLayer < 0 || r->sortingOrder() == srcSortLayer))
            r->setSortingOrder(dstSortLayer);
}

void DrawUtils::ChangeSortLayer(const GameObjectPtr& go, int32_t srcSortLayer, int32_t dstSortLayer) {
    ChangeSortLayer(go, std::string(), srcSortLayer, dstSortLayer);
}

std::optional<std::string> DrawUtils::GetGameLayer(const GameObjectPtr& go) {
    if (!Engine::IsAlive(go)) return std::nullopt;
    // go's own renderer takes precedence; only without one does the first renderer found among the
    // children decide.
    if (auto own = go->GetComponent<SpriteRenderer>()) return own->sortingLayerName();
    auto all = Renderers(go);
    if (all.empty()) return std::nullopt;
    return all.front()->sortingLayerName();
}

void DrawUtils::ChangeGameLayer(const GameObjectPtr& go, const std::string& srcGameLayer,
                                const std::string& dstGameLayer) {
    if (!Engine::IsAlive(go)) return;
    auto change = [&](SpriteRenderer& r) {
        if (srcGameLayer.empty() || r.sortingLayerName() == srcGameLayer) r.setSortingLayerName(dstGameLayer);
    };
    // go's own renderer is handled directly, so it is changed even if the search leaves it out.
    // Meeting it again in the loop does no harm, as it can only be given the same name once more.
    if (auto own = go->GetComponent<SpriteRenderer>()) change(*own);
    for (auto& r : Renderers(go)) change(*r);
}

void DrawUtils::SetMaskLayer(const GameObjectPtr& go, int32_t maskLayer) {
    for (auto& g : Objects(go)) g->setLayer(maskLayer);
}

void DrawUtils::SetMaskLayer(const GameObjectPtr& go, const std::string& maskLayer) {
    // Checked before the lookup, so a dead object does not cause a log entry about the layer name.
    if (!Engine::IsAlive(go)) return;
    int32_t n = LayerNumber(maskLayer);
    if (n >= 0) SetMaskLayer(go, n);
}

void DrawUtils::SetMaskLayer(const std::shared_ptr<Pirel::UIObject>& obj, const std::string& maskLayer) {
    if (!obj || obj->isDisposed()) return;
    SetMaskLayer(obj->displayObject(), maskLayer);
}

void DrawUtils::ChangeMaskLayer(const GameObjectPtr& go, int32_t srcMaskLayer, int32_t dstMaskLayer) {
    if (!Engine::IsAlive(go)) return;
    auto change = [&](GameObject& g) {
        if (srcMaskLayer < 0 || g.layer() == srcMaskLayer) g.setLayer(dstMaskLayer);
    };
    // Objects leaves out go when it is inactive, so go is changed here first. A second visit in
    // the loop has no further effect.
    change(*go);
    for (auto& g : Objects(go)) change(*g);
}

void DrawUtils::ChangeMaskLayer(const GameObjectPtr& go, const std::string& fromLayer, const std::string& toLayer) {
    if (!Engine::IsAlive(go)) return;
    int32_t from = fromLayer.empty() ? -1 : LayerNumber(fromLayer);
    // LayerNumber returns -1 for an unknown name, and -1 is also the wildcard for an empty one.
    // Without this line a misspelled source layer would match every object.
    if (!fromLayer.empty() && from < 0) return;
    int32_t to = LayerNumber(toLayer);
    if (to < 0) return;
    ChangeMaskLayer(go, from, to);
}

void DrawUtils::SetSpriteRendererColor(const GameObjectPtr& go, Engine::Color color) {
    for (auto& r : Renderers(go)) r->setColor(color);
}

// Darkens every other tile in a checkerboard pattern. (2, 3) has the sum 5 and is darkened; (1, 3)
// with 4 is not, nor is (-2, -1), where -3 % 2 gives -1.
void DrawUtils::AdjustGridColor(int32_t x, int32_t y, const GameObjectPtr& tile, std::string_view prefix) {
    // In 64 bits, so that no sum overflows; a negative odd sum leaves -1, as the scripts compute it.
    if ((static_cast<int64_t>(x) + y) % 2 != 1) return;
    for (auto& r : Renderers(tile)) {
        if (!r->name().starts_with(prefix)) continue;
        Engine::Color c = r->color();
        // Each color channel drops by 3 percent and alpha stays. The factor applies to the current
        // color, so repeated calls add up: 1.0, 0.97, 0.9409.
        r->setColor(Engine::Color(c.r * 0.97f, c.g * 0.97f, c.b * 0.97f, c.a));
    }
}

void DrawUtils::FullImage(const std::shared_ptr<Pirel::UILoader>& img) {
    if (!img || img->isDisposed()) {
        Log::Error("Skerrin is empty");
        return;
    }
    const auto& tex = img->uiTexture();
    if (!tex || !tex->nativeTexture()) {
        Log::Error("Skerrin's texture is empty!!! Skerrin's name : " + img->name());
        return;
    }
    float w = tex->width(), h = tex->height();
    // The region takes swapped sides for a rotated texture, while the original size passed below
    // does not. A rotated 100 by 50 texture gets the region 50 by 100 and the size 100 by 50, with
    // offset 0.
    if (tex->rotated()) std::swap(w, h);
    img->setUITexture(std::make_shared<Pirel::UITexture>(*tex, Engine::Rect(0, 0, w, h), tex->rotated(),
                                                         Engine::Vector2(tex->width(), tex->height()),
                                                         Engine::Vector2(0, 0)));
}

void DrawUtils::FullImage(const std::shared_ptr<Pirel::UIComponent>& root, const std::string& name) {
    if (!root || root->isDisposed()) {
        Log::Error("Skerrin is empty");
        return;
    }
    auto child = root->GetChild(name);
    if (!child) {
        Log::Error("Cannot find Skerrin " + name + " in Quarnel " + root->name());
        return;
    }
    // A child of another kind makes the cast return null, which the overload above logs as empty.
    FullImage(std::dynamic_pointer_cast<Pirel::UILoader>(child));
}

void DrawUtils::DisableClick(const GameObjectPtr& go) {
    // The collider is only disabled, not removed as in UpdatePolygonCollider2D, so EnableClick can
    // switch the same one back on.
    GameUtils::ChangeComsEnabled(go, Engine::ComponentType::Of<Engine::PolygonCollider2D>(), false);
}

void DrawUtils::EnableClick(const GameObjectPtr& go) {
    GameUtils::ChangeComsEnabled(go, Engine::ComponentType::Of<Engine::PolygonCollider2D>(), true);
}

}  // namespace Zelk::Tarvo::Utils
