// Drawing operations on engine objects: sprite renderers with sprites from the game's
// resource manager, copies of templates, sorting layers and orders, object layers, polygon
// click colliders, colours, the checkerboard tint of ground tiles, and loaders that show
// their whole texture.
//
// "The hierarchy" of an object is the object and its descendants that are active in the
// scene; components on inactive objects are left alone. Every operation does nothing for
// a missing object unless it says otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/MathTypes.h"
#include "engine/Object.h"

namespace Engine {
class Material;
class PolygonCollider2D;
class SpriteRenderer;
}  // namespace Engine

namespace Pirel {
class UIComponent;
class UILoader;
class UIObject;
}  // namespace Pirel

namespace Zelk::Tarvo::Utils {

class DrawUtils {
public:
    using GameObjectPtr = std::shared_ptr<Engine::GameObject>;
    using RendererPtr = std::shared_ptr<Engine::SpriteRenderer>;

    // The sprite shown when a named one is missing.
    static constexpr std::string_view EmptySprite = "empty";

    // Gets or adds the sprite renderer of go; with a name, shows that sprite (the sprite
    // "empty" when it is missing; a missing "empty" is logged and leaves the sprite
    // unchanged); then InitImageCom. None for a missing object.
    static RendererPtr AddImageCom(const GameObjectPtr& go, const std::optional<std::string>& imgName,
                                   const std::string& layerName, int32_t layerOrder, bool usePolygon = false,
                                   const std::shared_ptr<Engine::Material>& material = nullptr);
    // Pivot sort point, sorting layer and order, the material when given, then the click
    // collider of the renderer's object.
    static void InitImageCom(const RendererPtr& sr, const std::string& layerName, int32_t layerOrder,
                             bool usePolygon = false, const std::shared_ptr<Engine::Material>& material = nullptr);
    // A copy of the template of that name (named when objName is not empty), its renderers
    // on the sorting layer and order, placed at local zero under parent when one is given.
    // None, logged, when there is no such template.
    static GameObjectPtr CopyPrefab(const std::string& prefabName, const std::optional<std::string>& objName,
                                    const std::string& layerName, int32_t layerOrder = 0,
                                    const GameObjectPtr& parent = nullptr);
    static void SetRendererLayer(const GameObjectPtr& go, const std::string& layerName, int32_t layerOrder = 0);
    // Removes go's polygon colliders; with usePolygon adds a new one and returns it.
    static std::shared_ptr<Engine::PolygonCollider2D> UpdatePolygonCollider2D(const GameObjectPtr& go,
                                                                              bool usePolygon = false);
    // (sorting layer value, sorting order) of go's sprite renderer; (0, 0) without one.
    static std::pair<int32_t, int32_t> GetSortValue(const GameObjectPtr& go);
    // Renderers of the hierarchy on layerName ("" any) with the order srcSortLayer (< 0 any)
    // get the order dstSortLayer.
    static void ChangeSortLayer(const GameObjectPtr& go, const std::string& layerName, int32_t srcSortLayer,
                                int32_t dstSortLayer);
    static void ChangeSortLayer(const GameObjectPtr& go, int32_t srcSortLayer, int32_t dstSortLayer);
    // The sorting layer of go's renderer, else of the first in its hierarchy; none without.
    static std::optional<std::string> GetGameLayer(const GameObjectPtr& go);
    // Renderers (go's own first) on srcGameLayer ("" any) move to dstGameLayer.
    static void ChangeGameLayer(const GameObjectPtr& go, const std::string& srcGameLayer,
                                const std::string& dstGameLayer);
    // Object layers of go and its hierarchy. A layer name that the project does not know is
    // logged and changes nothing.
    static void SetMaskLayer(const GameObjectPtr& go, int32_t maskLayer);
    static void SetMaskLayer(const GameObjectPtr& go, const std::string& maskLayer);
    static void SetMaskLayer(const std::shared_ptr<Pirel::UIObject>& obj, const std::string& maskLayer);
    // go, then its hierarchy: objects on srcMaskLayer (< 0 any) move to dstMaskLayer.
    static void ChangeMaskLayer(const GameObjectPtr& go, int32_t srcMaskLayer, int32_t dstMaskLayer);
    // By names; an empty fromLayer means any layer. An unknown name is logged and changes nothing.
    static void ChangeMaskLayer(const GameObjectPtr& go, const std::string& fromLayer, const std::string& toLayer);
    static void SetSpriteRendererColor(const GameObjectPtr& go, Engine::Color color);
    // On odd x + y, sprites of the tile's hierarchy whose object's name starts with prefix
    // are darkened to 0.97 of their red, green and blue.
    static void AdjustGridColor(int32_t x, int32_t y, const GameObjectPtr& tile, std::string_view prefix = "tile");
    // Makes the loader show its whole texture: no trim offset, the full size.
    static void FullImage(const std::shared_ptr<Pirel::UILoader>& img);
    // FullImage of root's child of that name.
    static void FullImage(const std::shared_ptr<Pirel::UIComponent>& root, const std::string& name);
    // Switch the polygon colliders of the hierarchy off / on.
    static void DisableClick(const GameObjectPtr& go);
    static void EnableClick(const GameObjectPtr& go);
};

}  // namespace Zelk::Tarvo::Utils
