/*
 * Copies an object tree depth first: Instantiate creates the root, and CopyInto fills in one
 * object, then creates its children and fills them by calling itself. The root's world position
 * and rotation are set afterwards, over the local ones CopyInto wrote.
 */
#include "engine/Instantiate.h"

#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"

namespace Engine {

namespace {
void CopyInto(const GameObject& from, GameObject& to) {
    to.setTag(from.tag());
    to.setLayer(from.layer());
    auto& src = from.transform();
    auto& dst = to.transform();
    dst->setLocalPosition(src->localPosition());
    dst->setLocalRotation(src->localRotation());
    dst->setLocalScale(src->localScale());
    if (auto sr = from.GetComponent<SpriteRenderer>()) {
        auto c = to.AddComponent<SpriteRenderer>();
        c->setSprite(sr->sprite());
        c->setColor(sr->color());
        c->setSortingLayerName(sr->sortingLayerName());
        c->setSortingOrder(sr->sortingOrder());
        c->setEnabled(sr->enabled());
    }
    if (auto img = from.GetComponent<Image>()) {
        auto c = to.AddComponent<Image>();
        c->setSprite(img->sprite());
        c->setColor(img->color());
        c->setRaycastTarget(img->raycastTarget());
    }
    for (auto& child : from.children()) {
        auto copy = GameObject::Create(child->name());
        copy->SetParent(to.shared_from_this() ? std::static_pointer_cast<GameObject>(to.shared_from_this()) : nullptr,
                        false);
        // Runs after SetParent, so the copied local placement is written last, relative to the new
        // parent.
        CopyInto(*child, *copy);
        if (!child->activeFlag()) copy->SetActiveFlag(false);
    }
}
}  // namespace

std::shared_ptr<GameObject> Instantiate(const std::shared_ptr<GameObject>& original) {
    if (!IsAlive(original)) return nullptr;
    auto copy = GameObject::Create(original->name());
    CopyInto(*original, *copy);
    // The copy has no parent, so local values alone would misplace it: local x 2 under an
    // unscaled, unrotated parent at x 10 must become 12.
    copy->transform()->setPosition(original->transform()->position());
    copy->transform()->setRotation(original->transform()->rotation());
    if (!original->activeFlag()) copy->SetActiveFlag(false);
    return copy;
}

}  // namespace Engine
