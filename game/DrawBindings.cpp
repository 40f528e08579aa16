// The C++ side of the bound drawing helpers, the engine drawing objects and the camera
// effects (game/bind/DrawUtils.bind, Drawing.bind, CameraEffects.bind), and of the
// component-typed game utilities.
#include "GameBindingsGen.h"

#include "engine/Material.h"
#include "engine/Physics2D.h"
#include "engine/SpriteRenderer.h"
#include "game/CameraEffects.h"
#include "game/DrawUtils.h"
#include "game/FPSCom.h"
#include "game/GameUtils.h"
#include "lite/Log.h"
#include "platform/PirelUI.h"
#include "script/BindSupport.h"

namespace Vantor::Kandu::IL::Bind {

using Zelk::Tarvo::Utils::DrawUtils;
using Zelk::Tarvo::Utils::GameUtils;
using GameObjectPtr = std::shared_ptr<Engine::GameObject>;

namespace {

// The component classes of this folder that scripts name by type (GetOrNewComponent,
// ChangeComsEnabled).
[[maybe_unused]] const bool kComponentTypes =
    (BindSupport::AddComponentType("CircleHoleCom", Engine::ComponentType::Of<CircleHoleCom>()),
     BindSupport::AddComponentType("GaussianBlurCom", Engine::ComponentType::Of<GaussianBlurCom>()),
     BindSupport::AddComponentType("Zelk.Tarvo.Com.FPSCom", Engine::ComponentType::Of<Zelk::Tarvo::Com::FPSCom>()),
     BindSupport::AddComponentType("Engine.SpriteRenderer", Engine::ComponentType::Of<Engine::SpriteRenderer>()),
     BindSupport::AddComponentType("Engine.PolygonCollider2D", Engine::ComponentType::Of<Engine::PolygonCollider2D>()),
     true);

// Turns an absent string into an empty one for parameters of type std::string. Several DrawUtils
// functions treat empty as "any" or "leave as is", so null gets that meaning too.
std::string Text(const std::optional<std::string>& s) { return s.value_or(std::string()); }

}  // namespace

// ---- DrawUtils
std::shared_ptr<Engine::SpriteRenderer> DrawUtils_AddImageCom(GameObjectPtr go, std::optional<std::string> imgName,
                                                              std::optional<std::string> layerName, int32_t layerOrder,
                                                              bool usePolygon, std::shared_ptr<Engine::Material> material) {
    // imgName stays optional because AddImageCom itself treats null and "" alike: the renderer
    // keeps its sprite. A null material likewise leaves the current one in place.
    return DrawUtils::AddImageCom(go, imgName, Text(layerName), layerOrder, usePolygon, material);
}
GameObjectPtr DrawUtils_CopyPrefab(std::optional<std::string> prefabName, std::optional<std::string> objName,
                                   std::optional<std::string> layerName, int32_t layerOrder, GameObjectPtr parent) {
    // A null or empty objName keeps the name the new copy already has. The script gets null when
    // the prefab cannot be loaded.
    return DrawUtils::CopyPrefab(Text(prefabName), objName, Text(layerName), layerOrder, parent);
}
void DrawUtils_SetRendererLayer(GameObjectPtr go, std::optional<std::string> layerName, int32_t layerOrder) {
    // An empty layer name is no wildcard here: it is set on the renderers as it stands.
    DrawUtils::SetRendererLayer(go, Text(layerName), layerOrder);
}
std::shared_ptr<Engine::PolygonCollider2D> DrawUtils_UpdatePolygonCollider2D(GameObjectPtr go, bool usePolygon) {
    // Existing polygon colliders are removed in either case; the result is the new collider, or
    // null when usePolygon is false.
    return DrawUtils::UpdatePolygonCollider2D(go, usePolygon);
}
void DrawUtils_ChangeSortLayer(GameObjectPtr go, std::optional<std::string> layerName, int32_t srcSortLayer,
                               int32_t dstSortLayer) {
    // A null layerName matches every sorting layer, and a negative srcSortLayer matches every
    // order.
    DrawUtils::ChangeSortLayer(go, Text(layerName), srcSortLayer, dstSortLayer);
}
void DrawUtils_ChangeSortLayer_2(GameObjectPtr go, int32_t srcSortLayer, int32_t dstSortLayer) {
    DrawUtils::ChangeSortLayer(go, srcSortLayer, dstSortLayer);
}
// Null tells the script that the object is not alive or that no sprite renderer was found.
std::optional<std::string> DrawUtils_GetGameLayer(GameObjectPtr go) { return DrawUtils::GetGameLayer(go); }
void DrawUtils_ChangeGameLayer(GameObjectPtr go, std::optional<std::string> srcGameLayer,
                               std::optional<std::string> dstGameLayer) {
    // Null means different things for the two names: as the source it matches every layer, as the
    // target it sets an empty name.
    DrawUtils::ChangeGameLayer(go, Text(srcGameLayer), Text(dstGameLayer));
}
// The number is applied without a lookup, while the overloads that take a name resolve it first
// and change nothing if it is unknown.
void DrawUtils_SetMaskLayer(GameObjectPtr go, int32_t maskLayer) { DrawUtils::SetMaskLayer(go, maskLayer); }
void DrawUtils_SetMaskLayer_2(GameObjectPtr go, std::optional<std::string> maskLayer) {
    DrawUtils::SetMaskLayer(go, Text(maskLayer));
}
void DrawUtils_SetMaskLayer_3(std::shared_ptr<Pirel::UIComponent> obj, std::optional<std::string> maskLayer) {
    // The upcast names the UIObject overload, which then works on the display object behind the
    // component.
    DrawUtils::SetMaskLayer(std::shared_ptr<Pirel::UIObject>(obj), Text(maskLayer));
}
void DrawUtils_ChangeMaskLayer(GameObjectPtr go, int32_t srcMaskLayer, int32_t dstMaskLayer) {
    // A negative srcMaskLayer matches every layer.
    DrawUtils::ChangeMaskLayer(go, srcMaskLayer, dstMaskLayer);
}
void DrawUtils_ChangeMaskLayer_2(GameObjectPtr go, std::optional<std::string> fromLayer,
                                 std::optional<std::string> toLayer) {
    // A null fromLayer matches every layer; an unknown name on either side is logged and nothing
    // changes.
    DrawUtils::ChangeMaskLayer(go, Text(fromLayer), Text(toLayer));
}
void DrawUtils_SetSpriteRendererColor(GameObjectPtr go, Engine::Color color) {
    DrawUtils::SetSpriteRendererColor(go, color);
}
void DrawUtils_AdjustGridColor(int32_t x, int32_t y, GameObjectPtr tile, std::optional<std::string> prefix) {
    // A null prefix becomes empty, and every name starts with the empty string, so all renderers
    // found under the tile qualify. The temporary string lives until the call ends, which the
    // string_view parameter relies on.
    DrawUtils::AdjustGridColor(x, y, tile, Text(prefix));
}
void DrawUtils_FullImage(std::shared_ptr<Pirel::UIComponent> root, std::optional<std::string> name) {
    DrawUtils::FullImage(root, Text(name));
}
void DrawUtils_DisableClick(GameObjectPtr go) { DrawUtils::DisableClick(go); }
void DrawUtils_EnableClick(GameObjectPtr go) { DrawUtils::EnableClick(go); }

// ---- Engine drawing objects
std::shared_ptr<Engine::Sprite> SpriteRenderer_get_sprite(Engine::SpriteRenderer& self) { return self.sprite(); }
Engine::Color SpriteRenderer_get_color(Engine::SpriteRenderer& self) { return self.color(); }
std::optional<std::string> SpriteRenderer_get_sortingLayerName(Engine::SpriteRenderer& self) {
    return self.sortingLayerName();
}
int32_t SpriteRenderer_get_sortingOrder(Engine::SpriteRenderer& self) { return self.sortingOrder(); }
std::shared_ptr<Engine::Material> SpriteRenderer_get_sharedMaterial(Engine::SpriteRenderer& self) {
    return self.sharedMaterial();
}
bool PolygonCollider2D_get_enabled(Engine::PolygonCollider2D& self) { return self.enabled(); }

std::shared_ptr<Engine::Material> Material_New(std::optional<std::string> shaderName) {
    // The result of the shader lookup goes straight into the new material, and a null name is
    // looked up as the empty name.
    return std::make_shared<Engine::Material>(Engine::Shader::Find(Text(shaderName)));
}
void Material_SetFloat(Engine::Material& self, std::optional<std::string> name, float value) {
    // Here and in the property functions below, a null property name is passed on as an empty one.
    self.SetFloat(Text(name), value);
}
float Material_GetFloat(Engine::Material& self, std::optional<std::string> name) { return self.GetFloat(Text(name)); }
void Material_SetInt(Engine::Material& self, std::optional<std::string> name, int32_t value) {
    self.SetInt(Text(name), value);
}
int32_t Material_GetInt(Engine::Material& self, std::optional<std::string> name) { return self.GetInt(Text(name)); }
bool Material_HasProperty(Engine::Material& self, std::optional<std::string> name) {
    return self.HasProperty(Text(name));
}

// ---- Camera effects
std::shared_ptr<Engine::Material> CircleHoleCom_get_Material(CircleHoleCom& self) { return self.Material; }
void CircleHoleCom_set_Material(CircleHoleCom& self, std::shared_ptr<Engine::Material> value) {
    // With null set, OnRenderImage passes the image through without the effect, so this also
    // serves to switch it off.
    self.Material = std::move(value);
}
float CircleHoleCom_get_X(CircleHoleCom& self) { return self.X; }
// Only stores the value. OnRenderImage copies the fields into the material each time it runs, so a
// change shows with the next rendered image; Y, Radius and FadeRate behave the same.
void CircleHoleCom_set_X(CircleHoleCom& self, float value) { self.X = value; }
float CircleHoleCom_get_Y(CircleHoleCom& self) { return self.Y; }
void CircleHoleCom_set_Y(CircleHoleCom& self, float value) { self.Y = value; }
float CircleHoleCom_get_Radius(CircleHoleCom& self) { return self.Radius; }
void CircleHoleCom_set_Radius(CircleHoleCom& self, float value) { self.Radius = value; }
float CircleHoleCom_get_FadeRate(CircleHoleCom& self) { return self.FadeRate; }
void CircleHoleCom_set_FadeRate(CircleHoleCom& self, float value) { self.FadeRate = value; }
std::shared_ptr<Engine::Material> GaussianBlurCom_get_Material(GaussianBlurCom& self) { return self.Material; }
void GaussianBlurCom_set_Material(GaussianBlurCom& self, std::shared_ptr<Engine::Material> value) {
    // Null turns the blur off in the same way as for CircleHoleCom.
    self.Material = std::move(value);
}
float GaussianBlurCom_get_BlurSize(GaussianBlurCom& self) { return self.BlurSize; }
void GaussianBlurCom_set_BlurSize(GaussianBlurCom& self, float value) { self.BlurSize = value; }
int32_t GaussianBlurCom_get_Intertor(GaussianBlurCom& self) { return self.Intertor; }
// Stored as given; the lower limit is applied only while rendering. After setting 0 the getter
// returns 0, yet the image is blurred once.
void GaussianBlurCom_set_Intertor(GaussianBlurCom& self, int32_t value) { self.Intertor = value; }

// ---- Game utilities that take engine objects of any kind or component classes
std::optional<std::string> GameUtils_GetEntityID(std::shared_ptr<Engine::Object> obj) {
    if (auto go = std::dynamic_pointer_cast<Engine::GameObject>(obj)) return GameUtils::GetEntityID(go);
    if (auto com = std::dynamic_pointer_cast<Engine::Component>(obj)) return GameUtils::GetEntityID(com->gameObject());
    return std::nullopt;
}

// Switches the components of one class on or off. The script passes a managed type, which is
// matched by name to a registered native component class.
void GameUtils_ChangeComsEnabled(GameObjectPtr obj, MonoObject* type, bool value) {
    const std::string name = BindSupport::TypeName(type);
    // Finds only names registered with AddComponentType, such as those at the top of this file. A
    // new component class needs an entry there before scripts can name it.
    const Engine::ComponentType* com = BindSupport::FindComponentType(name);
    if (!com) {
        // An unknown type is logged and obj is left untouched; returning here also keeps the null
        // com from being dereferenced below.
        Vantor::Sys::Log::Error("Unknown component type : " + name);
        return;
    }
    GameUtils::ChangeComsEnabled(obj, *com, value);
}

}  // namespace Vantor::Kandu::IL::Bind
