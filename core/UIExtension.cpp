/*
 * Reads and writes the transform and canvas renderer of a UI element through static calls. The
 * alpha, position and size calls go through two checking helpers that turn a missing element or
 * renderer into an exception. The canvas calls hand their argument to UIUtils instead, which
 * answers a null element with an empty rectangle or no canvas.
 */
#include "core/UIExtension.h"

#include "lite/Exception.h"

namespace Vantor::Kandu {

namespace {
Engine::RectTransform& Require(const UIExtension::RectPtr& rt) {
    if (!rt) throw Sys::NullReferenceException("The rect transform is null");
    return *rt;
}
// Require runs first, so the message below can read the name of an element known to be present.
Engine::CanvasRenderer& Renderer(const UIExtension::RectPtr& rt) {
    auto r = Require(rt).GetComponent<Engine::CanvasRenderer>();
    if (!r) throw Sys::NullReferenceException("No canvas renderer on " + rt->name());
    return *r;
}
}  // namespace

UIExtension::RectPtr UIExtension::ToRectTransform(const std::shared_ptr<Engine::Transform>& t) {
    return t && t->IsRect() ? std::static_pointer_cast<Engine::RectTransform>(t) : nullptr;
}

float UIExtension::GetAlpha(const RectPtr& rt) { return Renderer(rt).GetAlpha(); }
void UIExtension::SetAlpha(const RectPtr& rt, float alpha) { Renderer(rt).SetAlpha(alpha); }
Engine::Vector2 UIExtension::GetPos(const RectPtr& rt) { return Require(rt).anchoredPos(); }
void UIExtension::SetPos(const RectPtr& rt, float x, float y) { Require(rt).setAnchoredPos({x, y}); }
Engine::Vector2 UIExtension::GetSize(const RectPtr& rt) { return Require(rt).size(); }
void UIExtension::SetSize(const RectPtr& rt, float x, float y) { Require(rt).setSize({x, y}); }

Engine::Rect UIExtension::GetCanvasRect(const RectPtr& rt, bool recursive) {
    return Utils::UIUtils::GetCanvasRect(Utils::UIUtils::GetRootCanvas(rt), rt, recursive);
}

std::shared_ptr<Engine::Canvas> UIExtension::GetRootCanvas(const RectPtr& rt) { return Utils::UIUtils::GetRootCanvas(rt); }

}  // namespace Vantor::Kandu
