/*
 * Turns source text with link and emoticon markup into text the engine can draw, then places
 * overlay objects over the built mesh. Adding a parser or changing the text reruns the parse:
 * spans are found, sorted and thinned out, and each remaining element writes its replacement and
 * notes where that lands in the output. Building the mesh swaps that output in for a moment, lets
 * the elements measure their vertices, and starts a coroutine that places the overlays. Clicks are
 * tested against the boxes measured there, so each step relies on the one before it.
 */
#include "ui/RichText.h"

// Must come before the include: it makes the generic pcre2 names mean the 16-bit library, whose
// code units match char16_t.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "core/UIExtension.h"
#include "engine/Object.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"
#include "lite/Log.h"
#include "lite/Utf16.h"

namespace Vantor::Kandu::UI::RichText {

using Vantor::Sys::Log;

namespace {

// A pattern compiled once per process (UTF-16, dot matching line breaks).
class Pattern {
public:
    explicit Pattern(std::u16string_view re) {
        int err = 0;
        PCRE2_SIZE off = 0;
        // If compilation fails, code_ stays null and ForEach reports no matches.
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(re.data()), re.size(), PCRE2_DOTALL | PCRE2_UTF, &err, &off,
                              nullptr);
        // The result can be ignored: without JIT code, pcre2_match falls back to the interpreter.
        if (code_) pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
    }
    // A copy would free the same compiled code twice.
    Pattern(const Pattern&) = delete;
    ~Pattern() { pcre2_code_free(code_); }

    // Calls f(ovector, groupCount) for every match, left to right.
    template <class F>
    void ForEach(std::u16string_view text, F&& f) const {
        if (!code_) return;
        pcre2_match_data* md = pcre2_match_data_create_from_pattern(code_, nullptr);
        PCRE2_SIZE start = 0;
        while (start <= text.size()) {
            // PCRE2_NO_UTF_CHECK skips validation, so the text must already be well-formed UTF-16.
            // Offsets come back in code units, not characters.
            int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), start,
                                 PCRE2_NO_UTF_CHECK, md, nullptr);
            // No match and a matching error both end the loop.
            if (rc <= 0) break;
            PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
            f(ov, rc);
            // Continues after the match; an empty match would step one unit on, so the loop cannot
            // stall.
            start = ov[1] > ov[0] ? ov[1] : ov[0] + 1;
        }
        pcre2_match_data_free(md);
    }

private:
    pcre2_code* code_ = nullptr;
};

// Group 1 is the target, 3 the colour list, 4 the shown text. Group 4 is lazy and ends at the
// first closing tag; a link without one does not match.
const Pattern& LinkPattern() {
    static const Pattern p(u"<a href\\=([^>\\n\\s]+)(\\s+color\\=([0-9,]+))?>(.*?)(</a>)");
    return p;
}
// The name may hold neither braces nor a caret, so in "{a{b}" only "{b}" matches.
const Pattern& EmoticonPattern() {
    static const Pattern p(u"\\{([^\\{^\\}]*?)\\}");
    return p;
}

// Gives an empty view for a group that took no part. A link without a colour still has rc 6,
// because the later groups matched, so group 3 shows up as PCRE2_UNSET.
std::u16string_view Group(std::u16string_view text, const PCRE2_SIZE* ov, int rc, int g) {
    if (g >= rc || ov[2 * g] == PCRE2_UNSET) return {};
    return text.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g]);
}

// A colour channel for the colour tag: clamped to 0..255 before it is written as hex.
int Byte(float v) {
    // Written as a negation so that NaN also becomes 0.
    if (!(v > 0)) return 0;
    // 0.5 gives 127.5, which rounds to 128 and is written as 80.
    return static_cast<int>(std::min(255.0f, std::round(v * 255.0f)));
}

std::shared_ptr<Engine::GameObject> Overlay(const std::string& name, const std::shared_ptr<Engine::Transform>& t) {
    auto go = Engine::GameObject::Create(name);
    go->transform();
    go->AddComponent<Engine::Image>();
    if (t) go->transform()->SetParent(t, false);
    go->transform()->setLocalScale(Engine::Vector3(1, 1, 1));
    return go;
}

// Null if the object's transform is not a RectTransform.
std::shared_ptr<Engine::RectTransform> RectOf(const std::shared_ptr<Engine::GameObject>& go) {
    return std::dynamic_pointer_cast<Engine::RectTransform>(go->transform());
}

}  // namespace

// ---------------------------------------------------------------- elements

int ARichTextElement::CompareTo(const ARichTextElement* other) const {
    if (!other) return 1;
    if (inIndex != other->inIndex) return inIndex - other->inIndex;
    // At equal starts the shorter element comes first, and so it is the one onTextChanged keeps.
    return inLength - other->inLength;
}

void ARichTextElement::OnClick(Engine::Vector2, const std::shared_ptr<Engine::Transform>&) {}

// The offset is output position minus source position. A span of 30 units at 10 replaced by 20
// units turns offset 0 into -10, so an element at source index 50 starts at output index 40.
int ARichTextElement::InitText(std::u16string_view source, std::u16string& out, int offset) {
    outIndex = offset + inIndex;
    std::u16string r = makeText(source.substr(static_cast<size_t>(inIndex), static_cast<size_t>(inLength)));
    out += r;
    outLength = static_cast<int>(r.size());
    return offset + outLength - inLength;
}

LinkElement::LinkElement(LinkParser* parser, std::string link, std::u16string text, int inIndex, int inLength,
                         Engine::Color linkColor)
    : ARichTextElement(inIndex, inLength),
      bg_(parser ? parser->LinkBg() : nullptr),
      _link(std::move(link)),
      _text(std::move(text)),
      _linkColor(linkColor) {}

// The source span is ignored, since the parser has already cut out the shown text. The opening tag
// takes 17 units and the closing one 8, so "Hi" gives an outLength of 27.
std::u16string LinkElement::makeText(std::u16string_view) {
    std::string head = fmt::format("<color=#{:02X}{:02X}{:02X}{:02X}>", Byte(_linkColor.r), Byte(_linkColor.g),
                                   Byte(_linkColor.b), Byte(_linkColor.a));
    std::u16string r = Vantor::Text::ToUtf16(head);
    r += _text;
    r += u"</color>";
    return r;
}

// Counts four vertices for each output unit, tag characters included: outIndex 10 with outLength
// 27 covers vertices 40 to 147. If the mesh is too short for that, no boxes remain, and the link
// gets neither overlay nor clicks.
void LinkElement::InitVertex(std::vector<Engine::UIVertex>& toFill) {
    boxes.clear();
    const long long count = static_cast<long long>(toFill.size());
    const long long first = 4LL * outIndex;
    const long long last = 4LL * (outIndex + outLength) - 1;
    if (last >= count || first < 0 || first > last) return;
    Engine::Vector3 p = toFill[static_cast<size_t>(first)].position;
    float minX = p.x, minY = p.y, maxX = p.x, maxY = p.y;
    auto close = [&] { boxes.push_back(Engine::Rect(minX, minY, maxX - minX, maxY - minY)); };
    for (long long i = first; i <= last && i < count; ++i) {
        const Engine::Vector3& v = toFill[static_cast<size_t>(i)].position;
        // A vertex left of the current box is taken as the start of another line. After a box from
        // x 100 to 300, a vertex at 0 closes it and opens a new box there.
        if (v.x < minX) {
            close();
            minX = maxX = v.x;
            minY = maxY = v.y;
            continue;
        }
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y);
        maxY = std::max(maxY, v.y);
    }
    // The last box is still open when the loop ends.
    close();
}

void LinkElement::Render(const std::shared_ptr<Engine::Transform>& t) {
    // Rendering follows every mesh build, so the previous overlays must go first or they would
    // pile up.
    Destory();
    for (const Engine::Rect& b : boxes) {
        if (!(b.width > 0) || !(b.height > 0)) continue;
        auto go = Overlay("richtext_link_" + std::to_string(inIndex), t);
        auto img = go->GetComponent<Engine::Image>();
        img->setColor(_linkColor);
        auto rt = RectOf(go);
        const float cx = b.x + b.width * 0.5f;
        // With a sprite the overlay sits on the box's centre, a fifth taller than the box;
        // otherwise it is a thin strip at the lower edge. For y 10 and height 20 the strip is
        // placed at 8.4 with height 1.6.
        if (bg_) {
            img->setSprite(bg_);
            img->setType(Engine::ImageType::Sliced);
            UIExtension::SetPos(rt, cx, b.y + b.height * 0.5f);
            UIExtension::SetSize(rt, b.width, b.height * 1.2f);
        } else {
            UIExtension::SetPos(rt, cx, b.y - b.height * 0.08f);
            UIExtension::SetSize(rt, b.width, b.height * 0.08f);
        }
        _borders.push_back(go);
    }
}

// Runs on reparse, before each Render and from the destructor. Clearing the list makes a repeated
// call do nothing, and the weak references skip overlays that are already gone.
void LinkElement::Destory() {
    for (auto& w : _borders)
        if (auto go = w.lock()) Engine::Object::Destroy(go);
    _borders.clear();
}

// The position must be in the same local coordinates as the boxes. Returning at the first hit
// sends one event even where boxes touch.
void LinkElement::OnClick(Engine::Vector2 pos, const std::shared_ptr<Engine::Transform>& t) {
    for (const Engine::Rect& b : boxes) {
        if (pos.x >= b.x && pos.x <= b.x + b.width && pos.y >= b.y && pos.y <= b.y + b.height) {
            RichTextCom::LINK_EVENT().Send(t, _link);
            return;
        }
    }
}

// The tag's width is a ratio to its size: a 48x24 image gives size 24 and width 2. AddImage
// refuses heights of 0 or less, which keeps the division valid.
std::u16string EmoticonElement::makeText(std::u16string_view) {
    std::string tag = fmt::format("<quad size=\"{}\" width=\"{:.7g}\" height=\"1\" />", _height,
                                  static_cast<float>(_width) / static_cast<float>(_height));
    return Vantor::Text::ToUtf16(tag);
}

void EmoticonElement::InitVertex(std::vector<Engine::UIVertex>& toFill) {
    const size_t i = 4 * static_cast<size_t>(std::max(outIndex, 0));
    // An emptied rect tells Render to hide the image.
    if (outIndex < 0 || i + 3 >= toFill.size()) {
        rect = Engine::Rect();
        return;
    }
    // Vertices 3 and 1 are opposite corners of the quad: (10,0) and (34,24) give centre (22,12)
    // and size 24x24.
    Engine::Vector3 a = toFill[i + 3].position;
    Engine::Vector3 c = toFill[i + 1].position;
    rect = Engine::Rect(a.x + (c.x - a.x) * 0.5f, a.y + (c.y - a.y) * 0.5f, c.x - a.x, c.y - a.y);
    // The quad only reserves room in the line; zero alpha hides it beneath the overlay image.
    for (size_t k = i; k < i + 4; ++k) toFill[k].color.a = 0;
}

// Unlike a link, an emoticon keeps its object between renders and only hides it while there is no
// measured quad, so a later mesh can show it again.
void EmoticonElement::Render(const std::shared_ptr<Engine::Transform>& t) {
    auto go = obj_.lock();
    if (!go || go->IsDestroyed()) {
        go = Overlay("richtext_emoticon_" + std::to_string(inIndex), t);
        go->GetComponent<Engine::Image>()->setSprite(_image);
        obj_ = go;
    }
    if (rect.width == 0 || rect.height == 0) {
        go->SetActiveFlag(false);
        return;
    }
    go->SetActiveFlag(true);
    auto rt = RectOf(go);
    // Placed a tenth of the quad's height below its centre, but sized from the registered width
    // and height rather than the measured ones.
    UIExtension::SetPos(rt, rect.x, rect.y - rect.height * 0.1f);
    UIExtension::SetSize(rt, static_cast<float>(_width), static_cast<float>(_height));
}

void EmoticonElement::Destory() {
    if (auto go = obj_.lock()) Engine::Object::Destroy(go);
    obj_.reset();
}

// ---------------------------------------------------------------- parsers

std::vector<ElementPtr> LinkParser::Parse(std::u16string_view text) {
    std::vector<ElementPtr> out;
    LinkPattern().ForEach(text, [&](const PCRE2_SIZE* ov, int rc) {
        // The parser's colour stays in force if the tag has none, lists fewer than three parts, or
        // has a part that fails to parse.
        Engine::Color color = linkColor;
        std::u16string_view list = Group(text, ov, rc, 3);
        if (!list.empty()) {
            std::vector<std::string> parts;
            std::string s = Vantor::Text::FromUtf16(list);
            size_t from = 0;
            // Empty parts are kept: "1,,3" gives three parts, and the empty one is then logged as
            // an error.
            while (true) {
                size_t comma = s.find(',', from);
                parts.push_back(s.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
                if (comma == std::string::npos) break;
                from = comma + 1;
            }
            if (parts.size() >= 3) {
                float rgb[3];
                bool ok = true;
                for (int k = 0; k < 3 && ok; ++k) {
                    char* end = nullptr;
                    double d = std::strtod(parts[k].c_str(), &end);
                    if (parts[k].empty() || end != parts[k].c_str() + parts[k].size()) {
                        Log::Error("Parse color error : \"" + parts[k] + "\" is not a number");
                        ok = false;
                    } else {
                        // Values above 255 are not cut here: 510 becomes 2, which Byte clamps when
                        // the tag is written.
                        rgb[k] = static_cast<float>(d / 255.0);
                    }
                }
                if (ok) color = Engine::Color(rgb[0], rgb[1], rgb[2], 1);
            }
        }
        std::u16string_view target = Group(text, ov, rc, 1);
        // Quotes are stripped only as a pair; the size check keeps a lone quote from counting as
        // both.
        if (target.size() >= 2 && target.front() == u'"' && target.back() == u'"')
            target = target.substr(1, target.size() - 2);
        out.push_back(std::make_shared<LinkElement>(this, Vantor::Text::FromUtf16(target),
                                                    std::u16string(Group(text, ov, rc, 4)), static_cast<int>(ov[0]),
                                                    static_cast<int>(ov[1] - ov[0]), color));
    });
    return out;
}

std::vector<ElementPtr> EmoticonParser::Parse(std::u16string_view text) {
    std::vector<ElementPtr> out;
    EmoticonPattern().ForEach(text, [&](const PCRE2_SIZE* ov, int) {
        const size_t len = ov[1] - ov[0];
        // Skips "{}", which has no name between its braces.
        if (len < 3) return;
        auto it = _builders.find(std::u16string(text.substr(ov[0] + 1, len - 2)));
        // An unknown name yields no element, so it stays in the text with its braces.
        if (it == _builders.end()) return;
        out.push_back(std::make_shared<EmoticonElement>(it->second, static_cast<int>(ov[0]), static_cast<int>(len)));
    });
    return out;
}

bool EmoticonParser::AddImage(const std::string& name, std::shared_ptr<Engine::Sprite> image, int width, int height) {
    if (width <= 0 || height <= 0) {
        Log::Error(fmt::format("Emoticon {} refused: its size {}x{} is not positive", name, width, height));
        return false;
    }
    // Elements copy this entry when parsed, so existing ones keep the old image and size until the
    // next parse.
    _builders[Vantor::Text::ToUtf16(name)] = EmoticonInfo{std::move(image), width, height};
    return true;
}

// ---------------------------------------------------------------- the component

Core::EventSource<std::shared_ptr<Engine::Transform>, std::string>& RichTextCom::LINK_EVENT() {
    // One event serves all rich texts; subscribers tell them apart by the transform.
    static Core::EventSource<std::shared_ptr<Engine::Transform>, std::string> e;
    return e;
}

void RichTextCom::AddParser(std::shared_ptr<IRichTextParser> parser) {
    if (!parser) return;
    _parsers.push_back(std::move(parser));
    onTextChanged();
}

// Parses once for the whole batch, where AddParser parses on each call.
void RichTextCom::AddParsers(const std::vector<std::shared_ptr<IRichTextParser>>& parsers) {
    for (auto& p : parsers)
        if (p) _parsers.push_back(p);
    onTextChanged();
}

void RichTextCom::SetVerticesDirty() {
    Text::SetVerticesDirty();
    // Compares with the last parsed source, so vertices made dirty without a text change cost no
    // parse.
    if (text() != _inText) onTextChanged();
}

void RichTextCom::onTextChanged() {
    // Overlays are destroyed explicitly because a pending RenderLater or a click in progress may
    // still share the elements and delay their destructors.
    for (auto& e : _elements) e->Destory();
    _elements.clear();
    ++parses_;
    _inText = text();
    const std::u16string in = Vantor::Text::ToUtf16(_inText);
    std::vector<ElementPtr> all;
    for (auto& p : _parsers) {
        // Every parser gets the same source, so the spans can be compared and merged.
        auto found = p->Parse(in);
        all.insert(all.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    std::stable_sort(all.begin(), all.end(),
                     [](const ElementPtr& a, const ElementPtr& b) { return a->CompareTo(b.get()) < 0; });
    // Elements never overlap: one that starts inside the one before it is dropped.
    int end = 0;
    // A link over units 0 to 39 sets end to 40: an emoticon at 20 is dropped, one at 40 is kept.
    for (auto& e : all) {
        if (e->InIndex() < end) {
            Log::Debug(fmt::format("Rich text markup at {} lies inside the markup before it: kept as text", e->InIndex()));
            continue;
        }
        end = e->InIndex() + e->InLength();
        _elements.push_back(std::move(e));
    }
    std::u16string out;
    out.reserve(in.size() + in.size() / 2);
    int offset = 0;
    size_t copied = 0;
    for (auto& e : _elements) {
        // Copies the plain text between the previous element and this one, so out reaches the
        // element's start before InitText appends to it.
        out.append(in, copied, static_cast<size_t>(e->InIndex()) - copied);
        offset = e->InitText(in, out, offset);
        copied = static_cast<size_t>(e->InIndex() + e->InLength());
    }
    out.append(in, copied, std::u16string::npos);
    outUtf8_ = Vantor::Text::FromUtf16(out);
}

void RichTextCom::OnPopulateMesh(std::vector<Engine::UIVertex>& out) {
    // The mesh shows the output text; the text property keeps the source.
    SwapText(outUtf8_);
    Text::OnPopulateMesh(out);
    // Put back before anything compares text() with _inText; otherwise the output would be parsed
    // as a new source.
    SwapText(_inText);
    for (auto& e : _elements) e->InitVertex(out);
    if (gameObject() && !IsDestroyed()) StartCoroutine(RenderLater());
}

Engine::Routine RichTextCom::RenderLater() {
    co_await Engine::WaitForSeconds(0.01f);
    // Only the elements current now: those of an earlier parse were destroyed with it.
    auto t = transform();
    // The copy keeps the loop valid should placing an overlay lead to a reparse that replaces
    // _elements.
    auto elements = _elements;
    for (auto& e : elements) e->Render(t);
}

void RichTextCom::OnDestroy() {
    Text::OnDestroy();
    for (auto& e : _elements) e->Destory();
}

void RichTextCom::OnPointerClick(const Engine::PointerEventData& e) {
    Engine::Vector2 local;
    auto rt = rectTransform();
    if (!Engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(rt, e.position, e.pressEventCamera, local))
        return;
    auto t = transform();
    // A link subscriber may change this text while handling the event, which clears _elements; the
    // copy keeps the loop and its elements alive.
    auto elements = _elements;
    for (auto& el : elements) el->OnClick(local, t);
}

}  // namespace Vantor::Kandu::UI::RichText
