// Rich text: an engine UI text that understands links ("<a href=target color=r,g,b>text</a>")
// and emoticons ("{name}") on top of the text's own colour and quad tags. Parsers find the
// markup and make elements; each element replaces its span with text markup before the
// mesh is built, measures itself on the built mesh, and a little later places its overlay
// objects (underlines or backgrounds, emoticon images) over the text. Spans and indices
// count UTF-16 units. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/EventSource.h"
#include "engine/Assets.h"
#include "engine/EventSystem.h"
#include "engine/PointerEvents.h"
#include "engine/Routine.h"
#include "engine/Text.h"

namespace Engine {
class GameObject;
class Transform;
}  // namespace Engine

namespace Vantor::Kandu::UI::RichText {

class ARichTextElement {
public:
    ARichTextElement(int inIndex, int inLength) : inIndex(inIndex), inLength(inLength) {}
    virtual ~ARichTextElement() = default;

    // By start, then by length; a missing element sorts first.
    virtual int CompareTo(const ARichTextElement* other) const;
    // The replacement of the element's source span.
    virtual std::u16string makeText(std::u16string_view text) = 0;
    // Measures the element on the built mesh (and may write its vertices).
    virtual void InitVertex(std::vector<Engine::UIVertex>& toFill) = 0;
    // Creates or places the overlay objects under the text's transform.
    virtual void Render(const std::shared_ptr<Engine::Transform>& t) = 0;
    virtual void Destory() = 0;
    virtual void OnClick(Engine::Vector2 pos, const std::shared_ptr<Engine::Transform>& t);

    // Appends the replacement of the span of `source` to `out`, which holds the output up to
    // the span's start shifted by `offset`; returns the new offset.
    int InitText(std::u16string_view source, std::u16string& out, int offset);

    int InIndex() const noexcept { return inIndex; }
    int InLength() const noexcept { return inLength; }
    int OutIndex() const noexcept { return outIndex; }
    int OutLength() const noexcept { return outLength; }

protected:
    int inIndex, inLength;
    int outIndex = 0, outLength = 0;
};

using ElementPtr = std::shared_ptr<ARichTextElement>;

class IRichTextParser {
public:
    virtual ~IRichTextParser() = default;
    virtual std::vector<ElementPtr> Parse(std::u16string_view text) = 0;
};

class LinkParser;

class LinkElement : public ARichTextElement {
public:
    LinkElement(LinkParser* parser, std::string link, std::u16string text, int inIndex, int inLength,
                Engine::Color linkColor);
    ~LinkElement() override { Destory(); }
    std::u16string makeText(std::u16string_view text) override;
    void InitVertex(std::vector<Engine::UIVertex>& toFill) override;
    void Render(const std::shared_ptr<Engine::Transform>& t) override;
    void Destory() override;
    void OnClick(Engine::Vector2 pos, const std::shared_ptr<Engine::Transform>& t) override;

    const std::string& Link() const noexcept { return _link; }
    Engine::Color Color() const noexcept { return _linkColor; }
    // One rectangle (minimum corner, size) per line the link occupies, in the text's local coordinates.
    const std::vector<Engine::Rect>& Boxes() const noexcept { return boxes; }

private:
    std::shared_ptr<Engine::Sprite> bg_;
    std::string _link;
    std::u16string _text;
    Engine::Color _linkColor;
    std::vector<Engine::Rect> boxes;
    std::vector<std::weak_ptr<Engine::GameObject>> _borders;
};

class LinkParser : public IRichTextParser {
public:
    explicit LinkParser(Engine::Color color, std::shared_ptr<Engine::Sprite> bgImage = nullptr)
        : linkColor(color), linkBg(std::move(bgImage)) {}
    std::vector<ElementPtr> Parse(std::u16string_view text) override;
    Engine::Color32 LinkColor() const noexcept { return Engine::ToColor32(linkColor); }
    const std::shared_ptr<Engine::Sprite>& LinkBg() const noexcept { return linkBg; }

private:
    Engine::Color linkColor;
    std::shared_ptr<Engine::Sprite> linkBg;
};

struct EmoticonInfo {
    std::shared_ptr<Engine::Sprite> image;
    int width = 0, height = 0;
};

class EmoticonElement : public ARichTextElement {
public:
    EmoticonElement(const EmoticonInfo& info, int inIndex, int inLength)
        : ARichTextElement(inIndex, inLength), _image(info.image), _width(info.width), _height(info.height) {}
    ~EmoticonElement() override { Destory(); }
    std::u16string makeText(std::u16string_view text) override;
    void InitVertex(std::vector<Engine::UIVertex>& toFill) override;
    void Render(const std::shared_ptr<Engine::Transform>& t) override;
    void Destory() override;

    // Centre x, centre y, width, height of the placeholder quad; zeros when not measured.
    const Engine::Rect& Placeholder() const noexcept { return rect; }
    std::shared_ptr<Engine::GameObject> Obj() const { return obj_.lock(); }

private:
    std::shared_ptr<Engine::Sprite> _image;
    int _width, _height;
    Engine::Rect rect;
    std::weak_ptr<Engine::GameObject> obj_;
};

class EmoticonParser : public IRichTextParser {
public:
    std::vector<ElementPtr> Parse(std::u16string_view text) override;
    // Registers or replaces the emoticon of that name; a width or height of 0 or less is refused (logged).
    bool AddImage(const std::string& name, std::shared_ptr<Engine::Sprite> image, int width, int height);

private:
    std::unordered_map<std::u16string, EmoticonInfo> _builders;
};

class RichTextCom : public Engine::Text, public Engine::PointerListener {
public:
    // Subscribers receive (the text's transform, the link target) when a link is tapped.
    static Core::EventSource<std::shared_ptr<Engine::Transform>, std::string>& LINK_EVENT();

    void AddParser(std::shared_ptr<IRichTextParser> parser);
    void AddParsers(const std::vector<std::shared_ptr<IRichTextParser>>& parsers);

    void SetVerticesDirty() override;
    void OnPointerClick(const Engine::PointerEventData& e) override;

    const std::vector<ElementPtr>& Elements() const noexcept { return _elements; }
    // The text the mesh shows (the text property keeps the source).
    const std::string& OutText() const noexcept { return outUtf8_; }
    // How often the text was parsed (for tests and benchmarks).
    int ParseCount() const noexcept { return parses_; }

protected:
    void OnPopulateMesh(std::vector<Engine::UIVertex>& out) override;
    void OnDestroy() override;

private:
    void onTextChanged();
    Engine::Routine RenderLater();

    std::vector<std::shared_ptr<IRichTextParser>> _parsers;
    std::vector<ElementPtr> _elements;
    std::string _inText;
    std::string outUtf8_;
    int parses_ = 0;
};

}  // namespace Vantor::Kandu::UI::RichText
