// Picture overlays of the editor: free sprites laid over or around the map. Each picture
// is an object "Picture" (named by its sprite) with a sprite child, a border of four
// lines, a box collider and eight resize handles; it moves by a drag, resizes by its
// handles, goes by a double click, and is saved with the map.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/MathTypes.h"
#include "engine/Object.h"
#include "tools/mapeditor/MapManager.h"

namespace Engine {
class SpriteRenderer;
class PolygonCollider2D;
class Camera;
}  // namespace Engine

namespace Tarvo::Tools::MapEditor {

class SpritePoint;

struct PictureData {
    Engine::Vector3 Pos;    // the sprite object's local position
    Engine::Vector3 Scale;  // the sprite object's scale
    std::string Name;       // the sprite's resource name
};

class DrawSpriteBorder : public Engine::Behaviour, public IMapPicture {
public:
    // As a picture of the map document.
    std::string Name() const override { return data.Name; }
    bool IsDestroyed() const noexcept override { return Engine::Object::IsDestroyed(); }
    // The border: top, right, bottom, left, each from its point 0 to its point 1 (z = 0).
    std::array<std::array<Engine::Vector3, 2>, 4> lines{};
    std::shared_ptr<Engine::SpriteRenderer> sprite;
    std::shared_ptr<Engine::GameObject> points;
    std::shared_ptr<Engine::PolygonCollider2D> collider;
    float dragSpeed = 1;
    int32_t count = 0;  // clicks counted for the double click
    double timer = 0;   // time of the first click
    PictureData data;
    // The box collider as the picture sets it each frame: size (bounds - 1) and offset.
    Engine::Vector2 colliderSize, colliderOffset;

    // Seconds within which a second click destroys the picture.
    static constexpr double DoubleClickTime = 0.2;

    // A picture object as the template makes it: root with this component and its
    // collider, the child "sprite" (sprite renderer) and the child "points" with the
    // eight handles. Init is not called yet.
    static std::shared_ptr<DrawSpriteBorder> CreateFromTemplate(const std::string& name);

    // Shows the sprite spriteName (from the shared resource manager) and takes the
    // sprite object's position and scale into data.
    void Init(const std::string& spriteName);
    // The picture object of the map file: "Name", "PicturePosX", "PicturePosY",
    // "PictureWidth", "PictureHeight" (half the picture's size on screen, in pixels, at
    // the current zoom).
    nlohmann::ordered_json ToJson() const override;
    // Reads a picture object; the scale follows from the stored on-screen size measured
    // against the picture as created. A size that cannot be measured (the picture
    // shows nothing) or a stored size that is not positive keeps the template's scale
    // on that axis, with an error line.
    void InitJson(const nlohmann::json& json);

    // World position of the sprite object and the sprite's world bounds size.
    Engine::Vector3 SpritePosition() const;
    Engine::Vector2 BoundsSize() const;
    // Places the sprite from data, then the border, the handles and the collider.
    void Follow();

    // The pointer went down on the collider (the double click counts it) / drags on it.
    void OnMouseDown();
    void OnMouseDrag();

    // Whether a world point lies over a cell of the map (a drag there does not move the
    // picture). By default the open map is asked.
    static inline std::function<bool(Engine::Vector2)> IsOverCell;
    // Whether a left press this frame belongs to something drawn over the pictures (a
    // window's UI); such a press takes no picture or handle. Unset: none does.
    static inline std::function<bool()> IsPressElsewhere;

    void Update() override;
};

enum class LinePos : int32_t { Start = 0, Middle = 1, End = 2 };

// A resize handle, named "LU", "UM", "RU", "RM", "RD", "DM", "LD" or "LM".
class SpritePoint : public Engine::Behaviour {
public:
    std::shared_ptr<Engine::SpriteRenderer> picture;
    std::weak_ptr<DrawSpriteBorder> pictureBorder;
    Engine::Vector3 dragDis;
    Engine::Vector2 pictureSize;       // on screen, pixels, taken on the first frame
    Engine::Vector2 pictureBoundSize;  // in the world, taken then
    int32_t line = 0;                  // the border line it sits on
    LinePos linePos = LinePos::Start;
    std::shared_ptr<Engine::PolygonCollider2D> collider;

    // Half the side of a handle's square collider, world units.
    static constexpr float HandleHalfSize = 0.15f;

    // The line and place of each handle name (false for another name).
    static bool Placement(const std::string& name, int32_t& line, LinePos& pos);

    void UpdatePointPos();
    void Measure();
    void OnMouseDown();
    void OnMouseDrag();
    void Start() override;

private:
    bool measured_ = false;
};

// The picture operations of the map document over the pictures' parent "Pictures".
class Pictures {
public:
    // The parent, made on first use (it then stays); Parent() alone does not make it.
    static std::shared_ptr<Engine::GameObject> Parent();
    static std::shared_ptr<Engine::GameObject> EnsureParent();
    // Adds a picture (from a picture object of the map file when json is given).
    static std::shared_ptr<DrawSpriteBorder> CreatePicture(const std::string& pictureName, const nlohmann::json* json);
    // Destroys every picture; the parent stays.
    static void ClearAllPicture();
    // The live pictures in child order.
    static std::vector<std::shared_ptr<DrawSpriteBorder>> All();
    // "Pictures" of the map file, in child order.
    static nlohmann::ordered_json ToJson();
    // Shows or hides every picture (the toolbar's picture toggle).
    static void SetVisible(bool visible);
    // Whether the left press now held began on a picture or a handle (also on the frame of
    // the press, and when that press destroyed its picture); the pointer is routed first.
    static bool PointerTaken();
    // Forgets the parent (tests; a new scene).
    static void Reset();
    // Makes the document's pictures these engine pictures; a picture the document drops
    // (its map is cleared) is destroyed on the next frame.
    static void Install(MapManager& map);
};

}  // namespace Tarvo::Tools::MapEditor
