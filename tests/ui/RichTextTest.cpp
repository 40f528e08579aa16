/*
 * Checks a text component that turns link and emoticon markup into mesh markup and places images
 * and underlines over the result. Parsers registered on the component produce elements, each with
 * a span in the source and one in the output. A rebuild then gives the elements their boxes on the
 * mesh, and the overlay objects follow a short time later, so those tests call Rebuild first and
 * then step frames. Clicks are matched against the link boxes.
 */
#include <gtest/gtest.h>

#include <array>

#include "engine/Object.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"
#include "lite/Utf16.h"
#include "support/EngineFixture.h"
#include "support/LogCapture.h"
#include "ui/RichText.h"

using namespace Vantor::Kandu::UI::RichText;

namespace {

class RichTextTest : public VantorTest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        emoticons = std::make_shared<EmoticonParser>();
        smile = std::make_shared<Engine::Sprite>(std::make_shared<Engine::Texture2D>(40, 32), Engine::Rect(0, 0, 40, 32), Engine::Vector2(0.5f, 0.5f), 100.0f);
        // Width and height are the 40 and 32 that the expected markup rests on: size 32 and a
        // width ratio of 40 / 32 = 1.25.
        emoticons->AddImage("smile", smile, 40, 32);
        // The blue used for links that name no usable colour of their own, written as 0000FFFF in
        // the output.
        links = std::make_shared<LinkParser>(Engine::Color(0, 0, 1, 1));
    }
    // The default width of 0 serves tests that look at the parsed text alone. Tests that lay out
    // lines pass a real width.
    std::shared_ptr<RichTextCom> Make(const std::string& text, float width = 0) {
        auto go = Engine::GameObject::Create("chat");
        auto com = go->AddComponent<RichTextCom>();
        auto rt = com->rectTransform();
        rt->setSize(Engine::Vector2(width, 200));
        com->setText(text);
        com->AddParsers({links, emoticons});
        return com;
    }
    static std::vector<std::shared_ptr<Engine::GameObject>> Overlays(const std::shared_ptr<RichTextCom>& com) {
        std::vector<std::shared_ptr<Engine::GameObject>> out;
        auto t = com->transform();
        for (int i = 0; i < t->childCount(); ++i) {
            auto go = t->GetChild(i)->gameObject();
            // An object that has been destroyed may still be listed as a child, so it is filtered
            // out here.
            if (go && !go->IsDestroyed()) out.push_back(go);
        }
        return out;
    }
    std::shared_ptr<EmoticonParser> emoticons;
    std::shared_ptr<LinkParser> links;
    std::shared_ptr<Engine::Sprite> smile;
};

}  // namespace

// Source text → the text the mesh shows, with the elements' spans.
TEST_F(RichTextTest, MarkupBecomesTextMarkupWithItsSpans) {
    // In the first case the source is 15 + 2 + 4 = 21 characters and the output is 17 + 2 + 8 =
    // 27. Later elements move by the growth of those before them: in the case with three elements
    // the emoticon starts at 15 in the source but at 26 in the output, and the last link at 26 +
    // 42 = 68.
    struct Case {
        const char* in;
        const char* out;
        std::vector<std::array<int, 4>> spans;  // in index, in length, out index, out length
    };
    // A link colour needs three numbers: with two, the parser's own blue is used. 300 is limited
    // to 255 and gives FF. Names in braces that are not registered stay as plain text. In the last
    // case the character before the emoticon takes three bytes but counts as one position.
    const Case cases[] = {
        {"<a href=\"shop\">go</a>", "<color=#0000FFFF>go</color>", {{0, 21, 0, 27}}},
        {"<a href=x color=255,0,0>red</a>", "<color=#FF0000FF>red</color>", {{0, 31, 0, 28}}},
        {"<a href=x color=255,0>two</a>", "<color=#0000FFFF>two</color>", {{0, 29, 0, 28}}},
        {"<a href=x color=300,0,0>hot</a>", "<color=#FF0000FF>hot</color>", {{0, 31, 0, 28}}},
        {"a{smile}b", "a<quad size=\"32\" width=\"1.25\" height=\"1\" />b", {{1, 7, 1, 42}}},
        {"{frown} {} {^}", "{frown} {} {^}", {}},
        {"<a href=1>A</a>{smile}<a href=2>B</a>",
         "<color=#0000FFFF>A</color><quad size=\"32\" width=\"1.25\" height=\"1\" /><color=#0000FFFF>B</color>",
         {{0, 15, 0, 26}, {15, 7, 26, 42}, {22, 15, 68, 26}}},
        // Overlapping markup: the emoticon inside the link is dropped, the link stays.
        {"<a href=x>{smile}</a>", "<color=#0000FFFF>{smile}</color>", {{0, 21, 0, 32}}},
        {"\xE4\xBD\xA0{smile}", "\xE4\xBD\xA0<quad size=\"32\" width=\"1.25\" height=\"1\" />", {{1, 7, 1, 42}}},
    };
    for (const auto& c : cases) {
        auto com = Make(c.in);
        EXPECT_EQ(com->OutText(), c.out) << c.in;
        EXPECT_EQ(com->text(), c.in) << "the text property keeps the source";
        ASSERT_EQ(com->Elements().size(), c.spans.size()) << c.in;
        for (size_t i = 0; i < c.spans.size(); ++i) {
            const auto& e = *com->Elements()[i];
            EXPECT_EQ((std::array<int, 4>{e.InIndex(), e.InLength(), e.OutIndex(), e.OutLength()}), c.spans[i])
                << c.in << " element " << i;
        }
    }
    auto quoted = Make("<a href=\"shop\">go</a>");
    // The quotes around the target belong to the markup and are not part of the link.
    EXPECT_EQ(std::dynamic_pointer_cast<LinkElement>(quoted->Elements()[0])->Link(), "shop");
}

TEST_F(RichTextTest, BadColoursAndEmoticonSizesAreLoggedAndRefused) {
    VantorTest::LogCapture log;
    // The middle number is empty, so the colour is logged as an error and the link falls back to
    // the default blue.
    auto com = Make("<a href=x color=1,,2>t</a>");
    EXPECT_EQ(com->OutText(), "<color=#0000FFFF>t</color>");
    EXPECT_TRUE(log.Contains("Parse color error"));
    // A height of 0 would leave no ratio of width to height, so the image is refused and "{wide}"
    // below stays ordinary text.
    EXPECT_FALSE(emoticons->AddImage("wide", smile, 40, 0));
    auto none = Make("{wide}");
    EXPECT_TRUE(none->Elements().empty());
}

TEST_F(RichTextTest, TextIsParsedOnlyWhenItChangesOrAParserIsAdded) {
    auto com = Make("{smile}");
    // Make already caused some parsing, so the counts below are compared with this value and not
    // with zero.
    const int after = com->ParseCount();
    com->setText("{smile}");
    // Asking for a new mesh alone reuses the elements already parsed.
    com->SetVerticesDirty();
    EXPECT_EQ(com->ParseCount(), after);
    com->setText("<a href=x>y</a>");
    EXPECT_EQ(com->ParseCount(), after + 1);
    // A new parser may recognise markup in the present text, so adding one parses it again, even
    // though this one knows no images.
    com->AddParser(std::make_shared<EmoticonParser>());
    EXPECT_EQ(com->ParseCount(), after + 2);
}

// The mesh has four vertices per output character; a link that wraps has a box per line
// and an underline under each; a tap on either line sends the event once; the emoticon's
// quad is transparent and its image appears 0.01 s after the build.
TEST_F(RichTextTest, WrappedLinksAndEmoticonsOnTheMesh) {
    // 160 is narrow enough to break the link text over two lines.
    auto com = Make("Go to <a href=shop>the big market</a> {smile}", 160);
    com->Rebuild();
    const auto& v = com->vertices();
    // Markup characters have vertices too, which is why an output index times four finds an
    // element's first vertex.
    ASSERT_EQ(v.size(), 4 * Vantor::Text::Utf16Length(com->OutText()));
    auto link = std::dynamic_pointer_cast<LinkElement>(com->Elements()[0]);
    auto emo = std::dynamic_pointer_cast<EmoticonElement>(com->Elements()[1]);
    ASSERT_TRUE(link && emo);
    ASSERT_EQ(link->Boxes().size(), 2u) << "the link wraps onto a second line";
    // y grows upwards, so the first line has the larger value.
    EXPECT_GT(link->Boxes()[0].y, link->Boxes()[1].y);
    // The emoticon starts at output index 6 + 17 + 14 + 8 + 1 = 46, so these are vertices 184 to
    // 187. They are transparent because the image is laid over them.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(v[4 * emo->OutIndex() + k].color.a, 0);
    EXPECT_EQ(emo->Placeholder().width, 32.0f * 1.25f);
    EXPECT_EQ(emo->Placeholder().height, 32.0f);

    EXPECT_TRUE(Overlays(com).empty()) << "nothing is placed in the frame of the build";
    // 0.005 s is still short of the delay. The two frames after it bring the total to 0.025 s.
    Frames(1, 0.005);
    EXPECT_TRUE(Overlays(com).empty());
    Frames(2, 0.01);
    auto overlays = Overlays(com);
    ASSERT_EQ(overlays.size(), 3u);
    std::vector<std::string> names;
    for (auto& o : overlays) names.push_back(o->name());
    // The number in a name is the element's index in the source: 6 for the link and 6 + 13 + 14 +
    // 4 + 1 = 38 for the emoticon. Both underlines of the wrapped link share one name.
    EXPECT_EQ(names, (std::vector<std::string>{"richtext_link_6", "richtext_link_6", "richtext_emoticon_38"}));
    auto underline = std::dynamic_pointer_cast<Engine::RectTransform>(overlays[0]->transform());
    EXPECT_FLOAT_EQ(underline->size().x, link->Boxes()[0].width);
    EXPECT_FLOAT_EQ(underline->size().y, link->Boxes()[0].height * 0.08f);
    EXPECT_EQ(overlays[2]->GetComponent<Engine::Image>()->sprite(), smile);

    std::vector<std::string> events;
    auto handler = [&](const std::shared_ptr<Engine::Transform>& t, const std::string& target) {
        EXPECT_EQ(t, com->transform());
        events.push_back(target);
    };
    // Kept in a variable because the same delegate is needed again to remove the listener.
    Vantor::Delegate<void(std::shared_ptr<Engine::Transform>, std::string)> h(handler);
    RichTextCom::LINK_EVENT().AddListener(h);
    for (const auto& b : link->Boxes()) {
        Engine::PointerEventData click;
        click.position = Engine::Vector2(b.x + b.width / 2, b.y + b.height / 2);
        com->OnPointerClick(click);
    }
    Engine::PointerEventData miss;
    // A corner of the emoticon lies outside both link boxes, so this click must send nothing.
    miss.position = Engine::Vector2(emo->Placeholder().x, emo->Placeholder().y);
    com->OnPointerClick(miss);
    // The event is shared by the whole class, and the handler refers to local variables, so it
    // must not outlive this test.
    RichTextCom::LINK_EVENT().RemoveListener(h);
    EXPECT_EQ(events, (std::vector<std::string>{"shop", "shop"}));

    // A new text drops the old overlays at once; the new ones come after the next build.
    com->setText("plain");
    EXPECT_TRUE(Overlays(com).empty());
    // 0.03 s is past the delay, so an overlay left pending by the old text would have appeared by
    // now.
    Frames(3, 0.01);
    EXPECT_TRUE(Overlays(com).empty());
}

TEST_F(RichTextTest, NoOverlaysAfterTheComponentIsDestroyed) {
    auto com = Make("{smile}", 300);
    com->Rebuild();
    // Fetched first, because the object outlives its component and is still needed for the last
    // check.
    auto go = com->gameObject();
    auto emo = std::dynamic_pointer_cast<EmoticonElement>(com->Elements()[0]);
    Engine::Object::DestroyImmediate(com);
    // The rebuild had scheduled an overlay. Its time passes here, and it must not be created for a
    // component that is gone.
    Frames(3, 0.01);
    EXPECT_EQ(emo->Obj(), nullptr);
    EXPECT_TRUE(go->transform()->childCount() == 0);
}
