/*
 * Measures UI elements in canvas space, converts points between screen, element and canvas, finds
 * root canvases, tests pointers against the UI and turns colours into hexadecimal text and back.
 * Screen conversions pass through ToLocal and a camera, while the walk between element and canvas
 * only sums local positions up the parent chain. No state is kept between calls.
 */
#include "core/UIUtils.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/EventSystem.h"
#include "engine/Input.h"
#include "engine/Screen.h"
#include "lite/Exception.h"

namespace Vantor::Kandu::Utils {

using Engine::Rect;
using Engine::RectTransformUtility;
using Engine::Vector2;

namespace {
Vector2 ToLocal(const UIUtils::RectPtr& t, Vector2 screen, const std::shared_ptr<Engine::Camera>& cam) {
    Vector2 local;
    RectTransformUtility::ScreenPointToLocalPointInRectangle(t, screen, cam, local);  // (0, 0) when it fails
    return local;
}
}  // namespace

Rect UIUtils::GetCanvasRect(const CanvasPtr& canvas, const RectPtr& t, bool recursive) {
    if (!canvas || !t) return Rect();
    if (recursive) {
        Rect rect;
        AddChildRect(rect, canvas, Vector2(), t);
        return rect;
    }
    auto cam = canvas->GetComponent<Engine::Camera>();
    Rect rect = RectTransformUtility::PixelAdjustRect(t, canvas);
    // Both local points below describe the same spot, the screen's origin, so taking one away and
    // adding the other moves the rectangle from the element's coordinates to the canvas's. If that
    // spot has x −300 in the element and −400 in the canvas, an x of −50 becomes −50 + 300 − 400 =
    // −150. Width and height are left alone.
    Vector2 own = ToLocal(t, Vector2(0, 0), cam);
    rect.x -= own.x;
    rect.y -= own.y;
    Vector2 base = ToLocal(canvas->rectTransform(), Vector2(0, 0), cam);
    rect.x += base.x;
    rect.y += base.y;
    return rect;
}

Rect UIUtils::GetCanvasRect(const CanvasPtr& canvas) {
    if (!canvas) return Rect();
    return RectTransformUtility::PixelAdjustRect(canvas->rectTransform(), canvas);
}

void UIUtils::AddChildRect(Rect& rect, const CanvasPtr& canvas, Vector2 /*pos*/, const RectPtr& rt) {
    if (!canvas || !rt) return;
    Rect r = GetCanvasRect(canvas, rt, false);
    // A rectangle without width and height counts as nothing collected yet and is replaced.
    // Uniting it would pull the origin in, so a first element spanning 100 to 150 would come out
    // as 0 to 150.
    if (rect.width == 0 && rect.height == 0) {
        rect = r;
    } else {
        rect = Rect::MinMaxRect(std::min(rect.xMin(), r.xMin()), std::min(rect.yMin(), r.yMin()),
                                std::max(rect.xMax(), r.xMax()), std::max(rect.yMax(), r.yMax()));
    }
    for (int32_t i = 0, n = rt->childCount(); i < n; ++i) {
        auto child = std::dynamic_pointer_cast<Engine::RectTransform>(rt->GetChild(i));
        if (!child) continue;  // only rectangles take part
        auto go = child->gameObject();
        // An inactive child is left out with its whole subtree, whereas the element the walk
        // starts from is taken without this test.
        if (go && go->activeFlag()) AddChildRect(rect, canvas, rect.min(), child);
    }
}

Vector2 UIUtils::ScreenPosToUIPos(const CanvasPtr& canvas, Vector2 pos, const RectPtr& t) {
    if (!canvas || !t) return Vector2();
    return ToLocal(t, pos, canvas->worldCamera());
}

Vector2 UIUtils::ScreenPosToUIPos(const CanvasPtr& canvas, Vector2 pos) {
    if (!canvas) return Vector2();
    return ScreenPosToUIPos(canvas, pos, canvas->rectTransform());
}

Vector2 UIUtils::GetMouseCanvasPos(const CanvasPtr& canvas) {
    return ScreenPosToUIPos(canvas, Engine::Input::mousePosition());
}

namespace {
template <class Step>
Vector2 WalkToCanvas(const UIUtils::CanvasPtr& canvas, Vector2 pos, const UIUtils::RectPtr& t, Step step) {
    if (!t) return pos;
    auto stop = canvas ? canvas->transform() : nullptr;
    // The walk stops on reaching the canvas, so the canvas's own position is not added; with no
    // canvas, or one that is not an ancestor, it goes on to the topmost parent. With offsets (10,
    // 5) and (100, 50), LocalToCanvasPos turns (1, 1) into (111, 56). Rotation and scale play no
    // part.
    for (std::shared_ptr<Engine::Transform> e = t; e && e != stop; e = e->parent()) pos = step(pos, e->localPosition().xy());
    return pos;
}
}  // namespace

Vector2 UIUtils::LocalToCanvasPos(const CanvasPtr& canvas, Vector2 pos, const RectPtr& t) {
    return WalkToCanvas(canvas, pos, t, [](Vector2 p, Vector2 off) { return p + off; });
}

Vector2 UIUtils::CanvasToLocalPos(const CanvasPtr& canvas, Vector2 pos, const RectPtr& t) {
    return WalkToCanvas(canvas, pos, t, [](Vector2 p, Vector2 off) { return p - off; });
}

UIUtils::CanvasPtr UIUtils::GetRootCanvas(const std::shared_ptr<Engine::Transform>& rt) {
    if (!rt) return nullptr;
    auto go = rt->gameObject();
    if (!go) return nullptr;
    if (auto own = go->GetComponent<Engine::Canvas>(); own && own->isRootCanvas()) return own;
    for (auto g = go; g; g = g->parent())
        for (auto& c : g->GetComponents<Engine::Canvas>())
            if (c->isRootCanvas()) return c;
    return nullptr;
}

float UIUtils::ScreenPixels2Cm(float value) {
    float dpi = Engine::Screen::dpi();
    // The negated test makes not-a-number fall back to the default as well. At 160 dpi, 320 pixels
    // give 320 × 2.54 / 160 = 5.08 cm.
    if (!(dpi > 0) || !std::isfinite(dpi)) dpi = DefaultDpi;
    return value * 2.54f / dpi;
}

bool UIUtils::IsPointerOverUIObject(Vector2 pos) {
    auto es = Engine::EventSystem::current();
    if (!es) return false;
    Engine::PointerEventData data;
    data.pointerId = -1;
    data.position = pos;
    std::vector<Engine::RaycastResult> results;
    es->RaycastAll(data, results);
    return !results.empty();
}

bool UIUtils::IsPointerOverUIObject(const CanvasPtr& canvas, Vector2 screenPosition) {
    if (!Engine::EventSystem::current() || !canvas) return false;
    auto raycaster = canvas->GetComponent<Engine::GraphicRaycaster>();
    if (!raycaster) return false;
    Engine::PointerEventData data;
    data.pointerId = -1;
    data.position = screenPosition;
    std::vector<Engine::RaycastResult> results;
    raycaster->Raycast(data, results);
    return !results.empty();
}

namespace {
// Clamping comes before the cast because converting an out-of-range float to int is undefined. An
// input of 0.5 gives 127.5, which rounds to the even 128, written "80" by ColorToHex.
int Channel(float v) {
    float x = v * 255.0f;
    if (!(x > 0)) return 0;  // also not-a-number
    if (x > 255.0f) return 255;
    return static_cast<int>(std::nearbyint(x));  // the default rounding: half to even
}

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Blanks are cut first, so " A" reads as 10 / 255, while a pair of nothing but blanks is an error.
// HexToColor passes two characters, which keeps the value within 255.
float HexByte(std::string_view pair) {
    while (!pair.empty() && IsBlank(pair.front())) pair.remove_prefix(1);
    while (!pair.empty() && IsBlank(pair.back())) pair.remove_suffix(1);
    if (pair.empty()) throw Sys::FormatException("Input string was not in a correct format.");
    int v = 0;
    for (char c : pair) {
        int d = HexDigit(c);
        if (d < 0) throw Sys::FormatException("Input string was not in a correct format.");
        v = v * 16 + d;
    }
    return static_cast<float>(v) / 255.0f;
}
}  // namespace

std::string UIUtils::ColorToHex(Engine::Color color) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(8);
    for (float v : {color.r, color.g, color.b, color.a}) {
        int c = Channel(v);
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

Engine::Color UIUtils::HexToColor(std::string_view hex) {
    // Alpha is required, and characters past the eighth are ignored. A leading "#" lands in the
    // first pair and raises FormatException.
    if (hex.size() < 8)
        throw Sys::ArgumentOutOfRangeException("Index and length must refer to a location within the string.");
    return {HexByte(hex.substr(0, 2)), HexByte(hex.substr(2, 2)), HexByte(hex.substr(4, 2)), HexByte(hex.substr(6, 2))};
}

}  // namespace Vantor::Kandu::Utils
