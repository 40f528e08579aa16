/*
 * Shows a picture on a stage node through a sprite renderer on the node's engine object, with a
 * polygon collider that is optional. Image, colour and sorting layer go straight to the renderer,
 * while size and scale wait for the refresh, where onRefresh turns them into the engine object's
 * local scale. Creation places the node on the stage first and then attaches the components.
 */
#include "stage/GameSprite.h"

#include "engine/Assets.h"
#include "engine/Object.h"
#include "engine/Physics2D.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"
#include "platform/Tween.h"
#include "stage/GameStage.h"

namespace Vantor::Kandu::D2 {

std::shared_ptr<GameSprite> GameSprite::Create(std::optional<std::string> name, bool autoCollider) {
    auto s = MakeDisplay<GameSprite>(std::move(name), autoCollider);
    s->InitSprite();
    return s;
}

void GameSprite::InitSprite() {
    spriteCom_ = go_->GetComponent<Engine::SpriteRenderer>();
    if (!spriteCom_) spriteCom_ = go_->AddComponent<Engine::SpriteRenderer>();
    if (AutoCollider_) {
        colliderCom_ = go_->GetComponent<Engine::PolygonCollider2D>();
        if (!colliderCom_) colliderCom_ = go_->AddComponent<Engine::PolygonCollider2D>();
    }
}

std::shared_ptr<Engine::Sprite> GameSprite::Image() const { return spriteCom_ ? spriteCom_->sprite() : nullptr; }

void GameSprite::SetImage(const std::shared_ptr<Engine::Sprite>& sprite) {
    if (!spriteCom_) return;
    spriteCom_->setSprite(sprite);
    if (AutoCollider_ && go_ && !IsDestroy()) {
        // The old collider goes at once, before its successor is added, so the object does not
        // carry both.
        if (colliderCom_) Engine::Object::DestroyImmediate(colliderCom_);
        colliderCom_ = go_->AddComponent<Engine::PolygonCollider2D>();
    }
    // A new image replaces any size set earlier with its own rect; a null image keeps the size.
    if (sprite) SetSize({sprite->rect().width, sprite->rect().height});
    // Needed even if the size stays the same, because onRefresh also divides by the sprite's rect.
    MarkDirty();
}

std::string GameSprite::SortingLayer() const { return spriteCom_ ? spriteCom_->sortingLayerName() : std::string(); }
void GameSprite::SetSortingLayer(std::string name) {
    if (spriteCom_) spriteCom_->setSortingLayerName(std::move(name));
}
Engine::Color GameSprite::Color() const { return spriteCom_ ? spriteCom_->color() : Engine::Color::white(); }
void GameSprite::SetColor(Engine::Color c) {
    if (spriteCom_) spriteCom_->setColor(c);
}

bool GameSprite::MouseEnabled() const { return colliderCom_ && !colliderCom_->IsDestroyed() && colliderCom_->enabled(); }

void GameSprite::SetMouseEnabled(bool v) {
    if (v) {
        // Enabling creates a missing collider, even without AutoCollider_; disabling never creates
        // one.
        if (!colliderCom_ || colliderCom_->IsDestroyed()) {
            if (!go_ || IsDestroy()) return;
            colliderCom_ = go_->AddComponent<Engine::PolygonCollider2D>();
        }
        if (colliderCom_) colliderCom_->setEnabled(true);
    } else if (colliderCom_) {
        colliderCom_->setEnabled(false);
    }
}

std::shared_ptr<Tween::Tweener> GameSprite::DOColor(Engine::Color end, float duration) {
    if (!spriteCom_) return nullptr;
    return Tween::ColorTo(spriteCom_, end, duration);
}

// The size conversion in onRefresh depends on the stage's area, so the scale must be worked out
// again.
void GameSprite::onStageChange(GameStage*) { MarkDirty(); }

void GameSprite::onRefresh() {
    if (spriteCom_ && go_) {
        Engine::Vector3 s{1, 1, 1};
        if (const auto& sp = spriteCom_->sprite()) {
            auto stage = Stage();
            const Vector2 size = Size();
            const Vector2 w = stage && stage->HasArea() ? stage->Area().RealSize(size) : size / 100.0f;
            const Vector2 rs = RealScale();
            // Without an area, size 100, RealScale 2 and a rect 200 wide give 1 × 2 / 2 = 1.
            s.x = w.x * rs.x / (sp->rect().width / 100);
            s.y = w.y * rs.y / (sp->rect().height / 100);
        }
        if (tf_->localScale() != s) tf_->setLocalScale(s);
    }
    GameNode::onRefresh();
}

}  // namespace Vantor::Kandu::D2
