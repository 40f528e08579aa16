// A stage node that shows a sprite through an engine sprite renderer and, with a
// polygon collider, can be picked. Sprites are taken to have 100 pixels per world unit.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/MathTypes.h"
#include "stage/GameNode.h"

namespace Engine {
class Sprite;
class SpriteRenderer;
class PolygonCollider2D;
}  // namespace Engine

namespace Vantor::Kandu::D2 {

class GameSprite : public GameDisplayNode {
public:
    static std::shared_ptr<GameSprite> Create(std::optional<std::string> name = std::nullopt, bool autoCollider = true);
    GameSprite(Key k, bool autoCollider) : GameDisplayNode(k), AutoCollider_(autoCollider) {}

    std::shared_ptr<Engine::Sprite> Image() const;
    // Shows the sprite; with AutoCollider the collider is replaced so that its outline
    // follows the sprite; a sprite sets Size to its pixel rectangle.
    void SetImage(const std::shared_ptr<Engine::Sprite>& sprite);
    std::string SortingLayer() const;
    void SetSortingLayer(std::string name);
    Engine::Color Color() const;
    void SetColor(Engine::Color c);
    // Whether a collider exists and is enabled; setting true adds one when there is none.
    bool MouseEnabled() const;
    void SetMouseEnabled(bool v);
    bool AutoCollider() const noexcept { return AutoCollider_; }
    void SetAutoCollider(bool v) noexcept { AutoCollider_ = v; }
    // A colour tween of the renderer (null without renderer).
    std::shared_ptr<Tween::Tweener> DOColor(Engine::Color end, float duration);

    const std::shared_ptr<Engine::SpriteRenderer>& spriteCom() const noexcept { return spriteCom_; }
    const std::shared_ptr<Engine::PolygonCollider2D>& colliderCom() const noexcept { return colliderCom_; }

    void onStageChange(GameStage* stage) override;

protected:
    void onRefresh() override;

private:
    void InitSprite();
    std::shared_ptr<Engine::SpriteRenderer> spriteCom_;
    std::shared_ptr<Engine::PolygonCollider2D> colliderCom_;
    bool AutoCollider_;
};

}  // namespace Vantor::Kandu::D2
