/*
 * Hands made-up SDL events straight to the window's HandleEvent and checks what arrives in the
 * engine's input and in the UI toolkit. Small helpers fill in one event each. Buttons, axes and
 * touches are read after a Frame, which ticks the engine, while screen size, focus, typed text and
 * clicks are checked right after the event. Event positions count from the top left and engine
 * positions from the bottom left, so y is turned over in between. The last test saves a drawn
 * scene and lets Python decode the file.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include "DisplayFixture.h"
#include "engine/Camera.h"
#include "engine/Player.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"
#include "support/ExternalTools.h"
#include "support/TempDir.h"

using Engine::Input;
using Engine::Vector2;

namespace {

// Window events as SDL delivers them, on an offscreen picture of 200 × 200 (window
// pixels from the top left; the engine's screen from the bottom left).
class WindowInputTest : public VantorTest::DisplayFixture {
protected:
    void SetUp() override {
        DisplayFixture::SetUp();
        OpenOffscreen();
    }
    void Button(int x, int y, uint8_t button, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.x = x;
        e.button.y = y;
        e.button.button = button;
        window->HandleEvent(e);
    }
    // SDL sends the held buttons along with each movement as a mask. leftHeld should agree with
    // the Button calls made before, as it would with a real mouse.
    void Motion(int x, int y, bool leftHeld) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        e.motion.state = leftHeld ? SDL_BUTTON_LMASK : 0;
        window->HandleEvent(e);
    }
    // Carries the key's symbol and sets no scancode, so these tests cover keys by symbol.
    void Key(SDL_Keycode k, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = k;
        window->HandleEvent(e);
    }
    void Typed(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        // The event keeps its text in a fixed array. snprintf stays within it and ends it with a
        // zero, and "%s" keeps percent signs in the text literal.
        std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
        window->HandleEvent(e);
    }
    void Resized(int w, int h) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        // For this kind of window event data1 is the new width and data2 the new height.
        e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
        e.window.data1 = w;
        e.window.data2 = h;
        window->HandleEvent(e);
    }
    // Advances the engine by a sixtieth of a second without drawing, which is enough for input to
    // be taken over.
    void Frame() { Engine::Player::Tick(1.0 / 60); }
};

TEST_F(WindowInputTest, MouseButtonsPositionWheelAndMovementReachTheEngine) {
    Button(30, 50, SDL_BUTTON_LEFT, true);
    Button(30, 50, SDL_BUTTON_RIGHT, true);
    Frame();
    // Both presses arrived before the same frame and both must be seen. Engine button 0 is the
    // left, 1 the right and 2 the middle one, which nobody pressed.
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButton(1));
    EXPECT_FALSE(Input::GetMouseButton(2));
    EXPECT_EQ(Input::mousePosition(), Vector2(30, 150)) << "y from the bottom";
    // Movement, wheel and release fall into one frame, and none may swallow another. From (30, 50)
    // to (50, 40) is 20 to the right and 10 up, so Mouse Y is positive although the window's y
    // went down.
    Motion(50, 40, true);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 2;
    window->HandleEvent(wheel);
    Button(50, 40, SDL_BUTTON_LEFT, false);
    Frame();
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    // The right button was never released, so letting go of the left one must not clear it.
    EXPECT_TRUE(Input::GetMouseButton(1));
    EXPECT_FLOAT_EQ(Input::mouseScrollDelta().y, 2);
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 20 * Input::kMouseAxisPerPixel);
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse Y"), 10 * Input::kMouseAxisPerPixel);
    EXPECT_EQ(Input::touchCount(), 0) << "not a touch platform";
}

TEST_F(WindowInputTest, ArrowsAndLettersDriveTheAxes) {
    // One key change and the axis values expected after it. Keys stay down between steps: Right
    // gives 1, A cancels it to 0, releasing Right leaves −1, W adds 1 upwards, Down cancels that,
    // and releasing A ends at 0 with W and Down still held.
    struct Step {
        SDL_Keycode key;
        bool down;
        float h, v;
    };
    const Step steps[] = {
        {SDLK_RIGHT, true, 1, 0}, {SDLK_a, true, 0, 0},    {SDLK_RIGHT, false, -1, 0},
        {SDLK_w, true, -1, 1},    {SDLK_DOWN, true, -1, 0}, {SDLK_a, false, 0, 0},
    };
    for (const Step& s : steps) {
        Key(s.key, s.down);
        // A single frame is enough for the full value, as the axes are expected to jump and not to
        // ramp up.
        Frame();
        EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), s.h) << SDL_GetKeyName(s.key);
        EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), s.v) << SDL_GetKeyName(s.key);
    }
}

TEST_F(WindowInputTest, OnATouchPlatformTheLeftButtonIsFingerZero) {
    // Closes the fixture's window first. Assigning alone would open the new one while the old one
    // still exists.
    window.reset();
    Engine::WindowOptions o;
    o.onScreen = false;
    o.width = kW;
    o.height = kH;
    o.mouseAsTouch = true;
    window = Engine::Window::Open(o);
    ASSERT_TRUE(window);
    Button(10, 20, SDL_BUTTON_LEFT, true);
    Frame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, Engine::TouchPhase::Began);
    // The window's y 20 is 200 − 20 = 180 on the engine's screen.
    EXPECT_EQ(Input::GetTouch(0).position, Vector2(10, 180));
    Motion(40, 20, true);
    Frame();
    EXPECT_EQ(Input::GetTouch(0).phase, Engine::TouchPhase::Moved);
    // From x 10 to x 40 at the same height: 30 to the right since the last frame.
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(30, 0));
    Button(40, 20, SDL_BUTTON_LEFT, false);
    Frame();
    // An ended touch stays listed for the frame in which it ends, so the count is still 1. It is
    // gone after the next Frame.
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, Engine::TouchPhase::Ended);
    Button(10, 20, SDL_BUTTON_RIGHT, true);
    Frame();
    EXPECT_EQ(Input::touchCount(), 0) << "other buttons are no finger";
}

TEST_F(WindowInputTest, ResizeSetsTheScreenAndAMinimisedSizeIsSkipped) {
    Resized(320, 240);
    EXPECT_EQ(Engine::Screen::width(), 320);
    EXPECT_EQ(Engine::Screen::height(), 240);
    // One zero side is enough to skip the event, hence both a fully empty size and one with a
    // valid height. The screen keeps 320 × 240.
    Resized(0, 0);
    Resized(0, 240);
    EXPECT_EQ(Engine::Screen::width(), 320);
    EXPECT_EQ(Engine::Screen::height(), 240);
    // The picture's own size is checked after a draw, while the screen's size was already right
    // after the event.
    window->DrawFrame();
    EXPECT_EQ(window->width(), 320) << "the picture follows the screen";
}

TEST_F(WindowInputTest, TypedTextGoesIntoTheFocusedInputField) {
    // The input covers x 10..90 and the label x 110..190, both at y 10..40. Toolkit positions
    // count from the top left like window pixels, so the presses below use them unchanged.
    ASSERT_TRUE(Pirel::UIPackage::AddPackageFromText(R"({"name":"Bench","components":[{"name":"Form","width":200,"height":200,
      "children":[{"type":"input","name":"count","x":10,"y":10,"width":80,"height":30,"text":"1"},
                  {"type":"text","name":"label","x":110,"y":10,"width":80,"height":30,"text":"Count"}]}]})"));
    auto form = Pirel::UIPackage::CreateObject("Bench", "Form");
    ASSERT_TRUE(form);
    Pirel::UIRoot::inst()->AddChild(form);
    auto count = std::dynamic_pointer_cast<Pirel::UITextField>(form->GetChild("count"));
    auto label = std::dynamic_pointer_cast<Pirel::UITextField>(form->GetChild("label"));
    Typed("9");
    EXPECT_EQ(count->text(), "1") << "nothing focused yet";
    // The press alone moves the focus: neither a release nor a Frame is needed.
    Button(20, 20, SDL_BUTTON_LEFT, true);
    EXPECT_EQ(Pirel::Stage::touchTarget(), count) << "the press is on the UI";
    EXPECT_EQ(Pirel::UITextField::focused(), count);
    // Typing appends to the "1" already there: "12", "125", back to "12" after the backspace, and
    // then the three-byte character.
    Typed("2");
    Typed("5");
    Key(SDLK_BACKSPACE, true);
    Typed("\xe4\xb8\x83");  // a Chinese seven: one character of three bytes
    EXPECT_EQ(count->text(), "12\xe4\xb8\x83");
    Key(SDLK_BACKSPACE, true);
    EXPECT_EQ(count->text(), "12") << "backspace takes the whole character";
    Button(120, 20, SDL_BUTTON_LEFT, true);
    EXPECT_EQ(Pirel::Stage::touchTarget(), label);
    EXPECT_FALSE(Pirel::UITextField::focused()) << "a plain text takes no focus";
    Typed("7");
    EXPECT_EQ(count->text(), "12");
    EXPECT_EQ(label->text(), "Count");
    // (100, 150) misses both fields, so the press falls through to the component behind them.
    Button(100, 150, SDL_BUTTON_LEFT, true);
    EXPECT_EQ(Pirel::Stage::touchTarget(), form) << "the form itself";
    form->setVisible(false);
    Button(20, 20, SDL_BUTTON_LEFT, true);
    EXPECT_FALSE(Pirel::Stage::touchTarget()) << "a hidden form takes no press";
}

TEST_F(WindowInputTest, ATapClicksTheToolkitsButtonListItemAndTypingRespectsAnInputsRule) {
    auto root = Pirel::UIRoot::inst();
    auto button = std::make_shared<Pirel::UIButton>();
    button->SetXY(10, 10);
    button->SetSize(80, 30);
    auto title = std::make_shared<Pirel::UITextField>();
    title->setText("OK");
    // As large as the button, so each press on the button hits the title first and the click has
    // to reach its parent.
    title->SetSize(80, 30);
    button->AddChild(title);
    root->AddChild(button);
    auto list = std::make_shared<Pirel::UIList>();
    list->SetXY(10, 60);
    list->SetSize(80, 60);
    for (int i = 0; i < 2; ++i) {
        auto item = Pirel::UIComponent::Create("item" + std::to_string(i));
        // The items stack inside the list, which starts at y 60: item1 covers y 90..120, so the
        // tap at y 100 below picks it.
        item->SetXY(0, 30.0f * i);
        item->SetSize(80, 30);
        list->AddChild(item);
    }
    root->AddChild(list);
    auto digits = std::make_shared<Pirel::UITextInput>();
    digits->SetXY(110, 10);
    digits->SetSize(80, 30);
    digits->setRestrict("[0-9]");
    root->AddChild(digits);
    int clicks = 0;
    std::vector<std::string> items;
    button->onClick().Add([&] { ++clicks; });
    list->onClickItem().Add([&](const std::shared_ptr<Pirel::UIObject>& o) { items.push_back(o->name()); });

    // Press and release may lie on different pixels as long as both are on the button.
    Button(30, 20, SDL_BUTTON_LEFT, true);  // on the title, inside the button
    Button(40, 25, SDL_BUTTON_LEFT, false);
    EXPECT_EQ(clicks, 1) << "a tap on the button's title clicks the button";
    Button(30, 20, SDL_BUTTON_LEFT, true);
    Button(150, 150, SDL_BUTTON_LEFT, false);
    EXPECT_EQ(clicks, 1) << "released elsewhere: no click";
    Button(20, 100, SDL_BUTTON_LEFT, true);
    Button(20, 100, SDL_BUTTON_LEFT, false);
    EXPECT_EQ(items, (std::vector<std::string>{"item1"}));

    // The tap gives the digits field the focus that Typed needs.
    Button(120, 20, SDL_BUTTON_LEFT, true);
    Button(120, 20, SDL_BUTTON_LEFT, false);
    for (const char* t : {"4", "x", "2"}) Typed(t);
    EXPECT_EQ(digits->text(), "42") << "the input's rule drops the letter";
    Key(SDLK_BACKSPACE, true);
    EXPECT_EQ(digits->text(), "4");
    // The field keeps its text and refuses new characters, although nothing else was pressed since
    // it took the focus.
    digits->setEditable(false);
    Typed("7");
    EXPECT_EQ(digits->text(), "4") << "not editable";
}

TEST_F(WindowInputTest, AScreenshotIsAPngThatAnOutsideDecoderReads) {
    auto camGo = Engine::GameObject::Create("Main Camera");
    auto cam = camGo->AddComponent<Engine::Camera>();
    cam->setOrthographic(true);
    cam->setOrthographicSize(1);  // 200 pixels: 2 units
    cam->setClearFlags(Engine::CameraClearFlags::SolidColor);
    cam->setBackgroundColor(Engine::Color(0, 0, 1, 1));
    camGo->transform()->setPosition({0, 0, -10});
    auto sprGo = Engine::GameObject::Create("sq");
    auto sr = sprGo->AddComponent<Engine::SpriteRenderer>();
    // 50 × 50 pixels at 100 per unit: a quarter of the view wide, its lower left at the centre.
    sr->setSprite(Engine::Sprite::Create(Solid(50, 50, Engine::Color32(255, 0, 0, 255)), Engine::Rect(0, 0, 50, 50), {0, 0}));
    // 50 pixels at 100 per unit are 0.5 units, which is 50 screen pixels here. Red therefore
    // covers x 100..150 and y 50..100 from the top: (110, 90) is red and (10, 10) shows the blue
    // background.
    window->DrawFrame();
    VantorTest::TempDir dir;
    const std::string path = (dir.path() / "shot.png").string();
    ASSERT_TRUE(window->SaveScreenshot(path));
    // Without Python the test fails instead of passing unchecked.
    ASSERT_TRUE(VantorTest::HasTool("python3"));
    // Python's zlib and its own filter decoding: the pixels at (110, 90) and (10, 10) from the top left.
    const std::string py = R"PY(
import struct, sys, zlib
d = open(sys.argv[1], 'rb').read()
assert d[:8] == b'\x89PNG\r\n\x1a\n'
pos, idat = 8, b''
while pos < len(d):
    n, kind = struct.unpack('>I4s', d[pos:pos + 8]); body = d[pos + 8:pos + 8 + n]; pos += 12 + n
    if kind == b'IHDR': w, h, depth, ctype = struct.unpack('>IIBB', body[:10])
    if kind == b'IDAT': idat += body
assert depth == 8 and ctype == 6
raw, bpp, stride, rows, prev = zlib.decompress(idat), 4, w * 4, [], bytearray(w * 4)
for y in range(h):
    f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - bpp] if i >= bpp else 0; b = prev[i]; c = prev[i - bpp] if i >= bpp else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line); prev = line
print(w, h, *rows[90][110 * 4:110 * 4 + 3], *rows[10][10 * 4:10 * 4 + 3])
)PY";
    // Saved as a file so that the script needs no quoting for the shell. It checks the signature,
    // steps through the chunks (12 bytes of length, type and checksum around each body), wants
    // 8-bit RGBA, and undoes row filters 1 to 4 from the left, upper and upper-left bytes.
    VantorTest::WriteFileBytes((dir.path() / "read.py").string(), std::vector<uint8_t>(py.begin(), py.end()));
    auto r = VantorTest::RunCommand("python3 " + (dir.path() / "read.py").string() + " " + path);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // Width and height, then red, green and blue of the two probed pixels: red for the square,
    // blue for the background.
    EXPECT_EQ(r.out, "200 200 255 0 0 0 0 255\n");
}

}  // namespace
