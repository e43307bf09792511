// The window renderer draws into a hidden window on SDL's off-screen video driver with the software
// renderer, so every pixel is computed the same way on any machine; input arrives as SDL events pushed
// into the window's queue, as the system would deliver them.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "host/platform/Application.h"
#include "host/render/Backend.h"
#include "host/ui/Button.h"
#include "host/ui/Canvas.h"
#include "host/platform/Clock.h"
#include "host/ui/EventSystem.h"
#include "host/scene/GameObject.h"
#include "host/ui/Image.h"
#include "host/Player.h"
#include "host/ui/RectMask2D.h"
#include "host/scene/RectTransform.h"
#include "host/platform/Screen.h"
#include "host/ui/ScrollRect.h"
#include "host/ui/Slider.h"
#include "host/assets/Sprite.h"
#include "host/render/TerminalRenderer.h"
#include "host/ui/Text.h"
#include "host/assets/Texture2D.h"
#include "host/ui/Toggle.h"
#include "host/render/WindowRenderer.h"

namespace {

using Host::Color32;
using Host::GameObject;
using Host::Ref;
using Host::Vector2;

// The points clicked and sampled below are worked out from this size: anchors 0.4 to 0.5 in height
// are y 160 to 200. Changing either constant moves the controls away from those points.
constexpr int kWidth = 200;
constexpr int kHeight = 400;

// Makes an object whose rectangle is exactly the given anchor span of its parent, because a zero
// size delta adds nothing to it. In a 200 by 400 parent, {0, 0.5} to {1, 0.6} covers x 0 to 200
// and y 200 to 240. Passing true to Create must give a RectTransform, since the cast result is
// used unchecked.
Ref<GameObject> Area(const char* name, Ref<Host::Transform> parent, Vector2 min, Vector2 max) {
  auto object = GameObject::Create(name, true);
  object->transform()->SetParent(parent, false);
  auto* rect = dynamic_cast<Host::RectTransform*>(object->transform());
  rect->set_anchorMin(min);
  rect->set_anchorMax(max);
  rect->set_sizeDelta({0, 0});
  return object;
}

// An Area with an image in a flat colour. It returns the image, so callers can still change its
// colour, sprite or fill, or pass it to a control.
Ref<Host::Image> Fill(const char* name, Ref<Host::Transform> parent, Vector2 min, Vector2 max, Host::Color colour) {
  auto image = Area(name, parent, min, max)->AddComponent<Host::Image>();
  image->set_color(colour);
  return image;
}

// Makes a canvas and returns its transform, ready to be the parent of Area and Fill. Canvases with
// a higher order are drawn later and so lie on top.
Ref<Host::Transform> NewCanvas(const char* name, int order) {
  auto object = GameObject::Create(name, true);
  object->AddComponent<Host::Canvas>()->set_sortingOrder(order);
  return Ref<Host::Transform>(object->transform());
}

// Compares red, green and blue only; alpha is ignored. The tolerance absorbs rounding in blends
// and tints, where 127.5 may come out as 127 or 128.
bool Near(Color32 a, Color32 b, int tolerance = 3) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string Show(Color32 c) {
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

class WindowRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL reads this variable when its video part starts, so it has to be set before the renderer
    // is created.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // Screen state is static and outlives a test, so it is reset here and again in TearDown.
    Host::Screen::Reset();
    Host::Screen::SetResolution(kWidth, kHeight, true);
    player.SetClock(std::make_unique<Host::ManualClock>());
    player.Boot("Test");
    // With no automatic answer set, the button calls that the tests count come from the events
    // they push.
    Host::EventSystem::set_autoAnswer(std::nullopt);
    Host::WindowRenderer::Options options;
    options.width = kWidth;
    options.height = kHeight;
    options.software = true;
    options.hidden = true;
    options.sound = false;
    renderer = std::make_unique<Host::WindowRenderer>(player, options);
  }
  void TearDown() override {
    // The renderer was built on the player, so it goes before the player shuts down. After the
    // screenshot test this pointer is already empty, because the player has taken the renderer
    // over, and the reset does nothing.
    renderer.reset();
    player.Shutdown();
    // The quit request is static too; left set, it would carry over from the window-closing test
    // into later ones.
    Host::Application::CancelQuit();
    Host::Screen::Reset();
  }

  // The pixel at a screen point (origin bottom-left) of `image`.
  Color32 At(const Host::PngImage& image, float x, float y) const {
    // Screen points count from the bottom and image rows from the top, so the point is converted
    // first. Truncation then picks the pixel that contains it. The index is not checked, so the
    // point must lie inside the image.
    const Vector2 w = renderer->ScreenToWindow({x, y});
    const auto column = static_cast<uint32_t>(w.x), row = static_cast<uint32_t>(w.y);
    return image.pixels[row * image.width + column];
  }

  // Pushes a mouse button event at a screen point, as the window system would.
  void Mouse(Uint32 type, Vector2 screen) {
    const Vector2 w = renderer->ScreenToWindow(screen);
    SDL_Event event{};
    if (type == SDL_MOUSEMOTION) {
      event.motion.type = type;
      event.motion.x = static_cast<Sint32>(w.x);
      event.motion.y = static_cast<Sint32>(w.y);
      // Motion reports the left button as held, which makes every move pushed here part of a drag.
      event.motion.state = SDL_BUTTON_LMASK;
    } else {
      event.button.type = type;
      event.button.button = SDL_BUTTON_LEFT;
      event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      event.button.clicks = 1;
      event.button.x = static_cast<Sint32>(w.x);
      event.button.y = static_cast<Sint32>(w.y);
    }
    // The event only waits in the queue; it has no effect until the next Step. SDL_PushEvent
    // returns 1 when the event was queued, 0 when it was filtered out and a negative number on
    // failure.
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }
  // Press and release are both queued before the step, so a full click is handled within one
  // frame.
  void Click(Vector2 screen) {
    Mouse(SDL_MOUSEBUTTONDOWN, screen);
    Mouse(SDL_MOUSEBUTTONUP, screen);
    player.Step(1.0f / 60);
  }

  // Declared before the renderer, so it is destroyed after it, as members go in reverse order.
  Host::Player player;
  std::unique_ptr<Host::WindowRenderer> renderer;
  DzTest::ConsoleCapture console;
};

TEST_F(WindowRendererTest, DrawsCanvasesInSortingOrderWithTintAlphaTexturesAndMasks) {
  // Drawn last although made first: its sorting order is higher.
  auto top = NewCanvas("Top", 10);
  // Covers x 0 to 100 and y 200 to 400. Half blue over the red below gives 127.5 in both channels.
  Fill("HalfBlue", top, {0, 0.5f}, {0.5f, 1}, {0, 0, 1, 0.5f});
  auto bottom = NewCanvas("Bottom", 0);
  Fill("Red", bottom, {0, 0}, {1, 1}, {1, 0, 0, 1});
  // A 2 x 2 texture (rows from the bottom: green, blue / white, black), tinted half grey.
  auto texture = std::make_shared<Host::Texture2D>(
      "Quads", 2, 2, std::vector<Color32>{{0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}});
  auto sprite = Host::Sprite::Create("Quads", texture, {}, nullptr);
  ASSERT_TRUE(sprite);
  // The rectangle is x 100 to 200 and y 0 to 100, so each texel covers 50 by 50 pixels. The checks
  // below sample the texel centres, 25 pixels from any edge, where neighbouring colours do not
  // mix.
  auto quads = Fill("Quads", bottom, {0.5f, 0}, {1, 0.25f}, {0.5f, 0.5f, 0.5f, 1});
  quads->set_sprite(sprite);
  // A mask over the lower-left quarter lets only that part of a yellow image through.
  auto masked = Area("Mask", bottom, {0, 0}, {0.5f, 0.25f});
  masked->AddComponent<Host::RectMask2D>();
  // Twice the mask's height, so the image would reach y 200 unmasked. The point (50, 150) lies in
  // the image but outside the mask, and must still show the red behind it.
  Fill("Yellow", Ref<Host::Transform>(masked->transform()), {0, 0}, {1, 2}, {1, 1, 0, 1});

  const auto frame = renderer->Capture();
  ASSERT_EQ(frame.width, static_cast<uint32_t>(kWidth));
  ASSERT_EQ(frame.height, static_cast<uint32_t>(kHeight));
  EXPECT_TRUE(Near(At(frame, 50, 300), {128, 0, 127, 255})) << "half blue over red: " << Show(At(frame, 50, 300));
  EXPECT_TRUE(Near(At(frame, 150, 300), {255, 0, 0, 255})) << Show(At(frame, 150, 300));
  EXPECT_TRUE(Near(At(frame, 125, 25), {0, 128, 0, 255})) << "the texture's lower left, tinted: " << Show(At(frame, 125, 25));
  EXPECT_TRUE(Near(At(frame, 175, 25), {0, 0, 128, 255})) << Show(At(frame, 175, 25));
  EXPECT_TRUE(Near(At(frame, 125, 75), {128, 128, 128, 255})) << Show(At(frame, 125, 75));
  EXPECT_TRUE(Near(At(frame, 50, 50), {255, 255, 0, 255})) << "inside the mask: " << Show(At(frame, 50, 50));
  EXPECT_TRUE(Near(At(frame, 50, 150), {255, 0, 0, 255})) << "outside the mask: " << Show(At(frame, 50, 150));
}

// A filled image draws the filled share of its rectangle, from the edge its origin names.
TEST_F(WindowRendererTest, AFilledImageCoversItsShareFromItsOrigin) {
  auto canvas = NewCanvas("Canvas", 0);
  Fill("Black", canvas, {0, 0}, {1, 1}, {0, 0, 0, 1});
  auto bar = Fill("Bar", canvas, {0, 0}, {1, 1}, {0, 1, 0, 1});
  bar->set_type(Host::Image::Type::Filled);
  struct Case {
    Host::Image::FillMethod method;
    Host::Image::Origin origin;
    float amount;
  };
  using M = Host::Image::FillMethod;
  using O = Host::Image::Origin;
  // Both directions and both origins with partial amounts, then the two ends: 0 draws nothing and
  // 1 covers everything. The same bar is used throughout, so each pass sets all three properties.
  for (const Case& test : {Case{M::Horizontal, O::LeftOrBottom, 0.25f}, Case{M::Horizontal, O::RightOrTop, 0.6f},
                           Case{M::Vertical, O::LeftOrBottom, 0.5f}, Case{M::Vertical, O::RightOrTop, 0.3f},
                           Case{M::Horizontal, O::LeftOrBottom, 0.0f}, Case{M::Horizontal, O::LeftOrBottom, 1.0f}}) {
    SCOPED_TRACE(std::to_string(static_cast<int>(test.method)) + " " + std::to_string(static_cast<int>(test.origin)) +
                 " " + std::to_string(test.amount));
    bar->set_fillMethod(test.method);
    bar->set_fillOrigin(test.origin);
    bar->set_fillAmount(test.amount);
    const auto frame = renderer->Capture();
    const bool horizontal = test.method == M::Horizontal;
    const int length = horizontal ? kWidth : kHeight;
    int green = 0, first = -1;
    for (int i = 0; i < length; ++i) {
      // Samples pixel centres along the middle line of the fill direction; the half keeps each
      // point clear of pixel borders.
      const float x = horizontal ? static_cast<float>(i) + 0.5f : kWidth / 2.0f;
      const float y = horizontal ? kHeight / 2.0f : static_cast<float>(i) + 0.5f;
      // Pixels are black or full green, and one that is only partly covered counts when it is more
      // than half green.
      if (At(frame, x, y).g > 128) {
        ++green;
        if (first < 0) first = i;
      }
    }
    // For 0.6 of the width, 120 pixels are expected; the 1.5 allows for rounding at the moving
    // edge.
    EXPECT_NEAR(green, test.amount * static_cast<float>(length), 1.5);
    // A bar filled from the right at 0.6 starts at pixel 80, and one filled from the left starts
    // at 0. A full bar starts at 0 from either origin and an empty one has no first pixel, so
    // neither says anything about the origin.
    if (green > 0 && test.amount < 1) {
      EXPECT_EQ(first == 0, test.origin == O::LeftOrBottom) << "filled from its own edge, starting at " << first;
    }
  }
}

// Text is drawn in a real font, CJK included, inside its rectangle and in its colour.
TEST_F(WindowRendererTest, TextsAreDrawnInTheirRectangleAndColour) {
  auto canvas = NewCanvas("Canvas", 0);
  Fill("Black", canvas, {0, 0}, {1, 1}, {0, 0, 0, 1});
  auto label = Area("Label", canvas, {0, 0.5f}, {1, 0.6f})->AddComponent<Host::Text>();
  label->set_text("版本检测中");
  label->set_fontSize(24);
  label->set_alignment(Host::TextAnchor::MiddleCenter);
  label->set_color({1, 1, 0, 1});
  const auto frame = renderer->Capture();
  int inside = 0, outside = 0, leftHalf = 0, rightHalf = 0;
  for (uint32_t row = 0; row < frame.height; ++row) {
    for (uint32_t column = 0; column < frame.width; ++column) {
      const Color32 c = frame.pixels[row * frame.width + column];
      // Skips the black background and the faint rims of the glyphs, so the colour checks apply
      // only to clearly inked pixels.
      if (c.r < 100) continue;
      EXPECT_LE(std::abs(c.r - c.g), 3) << "yellow, as set";
      EXPECT_LT(c.b, 10);
      // Turns the row, counted from the top, into a height from the bottom. The label spans y 200
      // to 240, and 2 pixels of slack are allowed on either side.
      const float y = static_cast<float>(kHeight - row);
      (y >= 0.5f * kHeight - 2 && y <= 0.6f * kHeight + 2 ? inside : outside)++;
      (column < kWidth / 2 ? leftHalf : rightHalf)++;
    }
  }
  EXPECT_GT(inside, 150) << "the five characters leave ink";
  EXPECT_EQ(outside, 0);
  // Five characters about 24 wide take roughly 120 of the 200 pixels. Aligned left, only about a
  // sixth of the ink would fall in the right half, so asking for over a quarter on both sides
  // shows the centring.
  EXPECT_GT(leftHalf, inside / 4) << "centred";
  EXPECT_GT(rightHalf, inside / 4) << "centred";
}

// A prompt over a launcher screen: clicks land on what is drawn under them.
class WindowInputTest : public WindowRendererTest {
 protected:
  void SetUp() override {
    WindowRendererTest::SetUp();
    auto screen = NewCanvas("Screen", 0);
    // Not a raycast target, so a click on the empty screen hits no control.
    Fill("Background", screen, {0, 0}, {1, 1}, {0.1f, 0.1f, 0.1f, 1})->set_raycastTarget(false);
    auto toggleObject = Area("Toggle", screen, {0, 0}, {0.5f, 0.1f});
    Fill("Box", Ref<Host::Transform>(toggleObject->transform()), {0, 0}, {1, 1}, {1, 1, 1, 1});
    // The check mark covers x 25 to 75 and y 10 to 30 inside the white box. The point (50, 20)
    // therefore shows green while the toggle is on and white while it is off.
    auto check = Fill("Check", Ref<Host::Transform>(toggleObject->transform()), {0.25f, 0.25f}, {0.75f, 0.75f}, {0, 1, 0, 1});
    toggle = toggleObject->AddComponent<Host::Toggle>();
    toggle->set_graphic(check);
    // Set after the graphic is attached, so the check mark follows the off state from the start.
    toggle->set_isOn(false);
    // A slider over the next tenth, its fill red.
    auto sliderObject = Area("Slider", screen, {0, 0.1f}, {1, 0.2f});
    auto fill = Fill("Fill", Ref<Host::Transform>(sliderObject->transform()), {0, 0}, {1, 1}, {1, 0, 0, 1});
    slider = sliderObject->AddComponent<Host::Slider>();
    slider->set_fillRect(Ref<Host::RectTransform>(fill->rectTransform()));
    // A quarter of the 200 pixel width fills x 0 to 50, at y 40 to 80.
    slider->set_value(0.25f);
    // A scroll view over the top fifth whose content is twice its height.
    auto view = Area("View", screen, {0, 0.8f}, {1, 1});
    view->AddComponent<Host::RectMask2D>();
    // Fully transparent, so it changes no pixel, but it gives the pointer something to hit
    // anywhere in the view.
    Fill("Hit", Ref<Host::Transform>(view->transform()), {0, 0}, {1, 1}, {0, 0, 0, 0});
    scroll = view->AddComponent<Host::ScrollRect>();
    // The view is 80 pixels high, from y 320 to 400. Anchors from -1 to 1 make the content 160
    // high, so it can scroll by 80.
    auto content = Area("Content", Ref<Host::Transform>(view->transform()), {0, -1}, {1, 1});
    scroll->set_content(Ref<Host::RectTransform>(dynamic_cast<Host::RectTransform*>(content->transform())));
    scroll->set_horizontal(false);
    // A vertical position of 1 is the top of the content, the starting point for the drag test.
    scroll->set_normalizedPosition({0, 1});

    prompt = GameObject::Create("Prompt", true);
    prompt->AddComponent<Host::Canvas>()->set_sortingOrder(100);
    Ref<Host::Transform> top(prompt->transform());
    // The dialog spans y 160 to 240, while the buttons fill only its lower half. The strip from y
    // 200 to 240 belongs to the dialog alone.
    Fill("Dialog", top, {0, 0.4f}, {1, 0.6f}, {0.9f, 0.9f, 0.9f, 1});
    const char* names[] = {"Cancel", "OK"};
    const char* shortcuts[] = {"cancel", "submit"};
    for (int i = 0; i < 2; ++i) {
      // Cancel takes x 0 to 100 and OK takes x 100 to 200, both at y 160 to 200.
      auto object = Area(names[i], top, {0.5f * static_cast<float>(i), 0.4f}, {0.5f * static_cast<float>(i + 1), 0.5f});
      object->AddComponent<Host::Image>()->set_color({1, 1, 1, 1});
      auto button = object->AddComponent<Host::Button>();
      // The shortcut ties the button to a key: the key test presses OK with Return and Cancel with
      // the letter n.
      button->set_shortcut(shortcuts[i]);
      // The name is captured by value because the listener outlives this loop pass. The listener
      // only records the press and leaves the prompt open, so one test can press several buttons.
      button->onClick().AddListener([this, name = std::string(names[i])] { calls.push_back(name); });
      buttons.push_back(button);
    }
    // Runs one frame with the whole scene in place before a test pushes any input.
    player.Step(1.0f / 60);
  }

  Ref<Host::Toggle> toggle;
  Ref<Host::Slider> slider;
  Ref<Host::ScrollRect> scroll;
  Ref<GameObject> prompt;
  std::vector<Ref<Host::Button>> buttons;
  std::vector<std::string> calls;
};

TEST_F(WindowInputTest, ClicksPressTheControlUnderThePointer) {
  Click({150, 180});
  Click({50, 180});
  EXPECT_EQ(calls, (std::vector<std::string>{"OK", "Cancel"}));
  // y 230 is on the dialog but above the buttons, so no call may be added.
  Click({100, 230});
  EXPECT_EQ(calls.size(), 2u) << "the dialog itself is no button";
  // The toggle shows its check mark while it is on; the slider fills its value's share.
  Click({50, 20});
  EXPECT_TRUE(toggle->isOn());
  EXPECT_TRUE(Near(At(renderer->Capture(), 50, 20), {0, 255, 0, 255})) << Show(At(renderer->Capture(), 50, 20));
  Click({50, 20});
  EXPECT_FALSE(toggle->isOn());
  EXPECT_TRUE(Near(At(renderer->Capture(), 50, 20), {255, 255, 255, 255})) << Show(At(renderer->Capture(), 50, 20));
  const auto frame = renderer->Capture();
  // The fill ends at x 50, so 45 is red and 55 shows the background, whose 0.1 grey is 25.5 and
  // rounds to 26.
  EXPECT_TRUE(Near(At(frame, 45, 60), {255, 0, 0, 255})) << Show(At(frame, 45, 60));
  EXPECT_TRUE(Near(At(frame, 55, 60), {26, 26, 26, 255})) << Show(At(frame, 55, 60));

  // A press that leaves the button before the release is no click.
  Mouse(SDL_MOUSEBUTTONDOWN, {150, 180});
  // y 100 is below the button's lower edge at 160, so the release happens off the button that took
  // the press.
  Mouse(SDL_MOUSEMOTION, {150, 100});
  Mouse(SDL_MOUSEBUTTONUP, {150, 100});
  player.Step(1.0f / 60);
  EXPECT_EQ(calls.size(), 2u);

  // A button that is not interactable takes no click and is drawn dimmed.
  const Color32 before = At(renderer->Capture(), 150, 180);
  buttons[1]->set_interactable(false);
  Click({150, 180});
  EXPECT_EQ(calls.size(), 2u);
  const Color32 after = At(renderer->Capture(), 150, 180);
  // Compared with the colour before rather than with a fixed value, so the check holds for any
  // dimming of more than 20 levels.
  EXPECT_LT(after.r + 20, before.r) << Show(before) << " -> " << Show(after);

  // The prompt's canvas covers what lies below it only where it draws.
  prompt->SetActive(false);
  // The toggle was switched off by the second click above, so this click turns it on again.
  Click({50, 20});
  EXPECT_TRUE(toggle->isOn());
}

// Drags from y 330 to 370 inside the view in eight moves of 5 pixels, all handled in one frame. 40
// of the 80 pixels of overflow is half the range, and moving the content up lowers the position
// from 1 towards 0.5.
TEST_F(WindowInputTest, DraggingMovesTheScrollViewAndIsNoClick) {
  const float start = scroll->verticalNormalizedPosition();
  Mouse(SDL_MOUSEBUTTONDOWN, {100, 330});
  for (int y = 335; y <= 370; y += 5) Mouse(SDL_MOUSEMOTION, {100, static_cast<float>(y)});
  Mouse(SDL_MOUSEBUTTONUP, {100, 370});
  player.Step(1.0f / 60);
  // Asks for a drop of more than 0.3 instead of the full 0.5, so part of the movement may be used
  // up before the drag takes hold.
  EXPECT_LT(scroll->verticalNormalizedPosition(), start - 0.3f) << "dragged up by half the view's content overflow";
  EXPECT_FALSE(scroll->dragging());
  EXPECT_TRUE(calls.empty());
}

TEST_F(WindowInputTest, KeysAnswerThePromptAndClosingTheWindowQuits) {
  // Return arrives as a key press and the letter as text input, so both kinds of keyboard event
  // are covered. They are handled in the order they were queued, hence OK before Cancel.
  SDL_Event key{};
  key.key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_RETURN;
  SDL_PushEvent(&key);
  SDL_Event text{};
  text.text.type = SDL_TEXTINPUT;
  std::snprintf(text.text.text, sizeof text.text.text, "n");
  SDL_PushEvent(&text);
  player.Step(1.0f / 60);
  EXPECT_EQ(calls, (std::vector<std::string>{"OK", "Cancel"}));
  EXPECT_TRUE(console.Contains("waits for a click or a key")) << "an open prompt is announced once";

  EXPECT_FALSE(Host::Application::IsQuitRequested());
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  // Closing the window only raises a quit request, which the test reads back after the step; the
  // exit code stays 0.
  SDL_PushEvent(&quit);
  player.Step(1.0f / 60);
  EXPECT_TRUE(Host::Application::IsQuitRequested());
  EXPECT_EQ(Host::Application::exitCode(), 0);
}

TEST_F(WindowRendererTest, AScreenshotOfTheAskedFrameIsWrittenAsPng) {
  DzTest::TempDir folder;
  auto canvas = NewCanvas("Canvas", 0);
  auto image = Fill("Colour", canvas, {0, 0}, {1, 1}, {0, 0, 1, 1});
  const std::string path = (folder.path() / "shot.png").string();
  // The player takes ownership, so its own steps draw the frames. The plain pointer below is valid
  // only until the player is given another renderer, so the frame count is read before that
  // happens.
  player.SetRenderer(std::move(renderer));
  auto* window = dynamic_cast<Host::WindowRenderer*>(player.renderer());
  // The request is a frame number, a colon and a path, with frames counted from 1. The image is
  // blue in frame 1, green in frame 2 and red in frame 3, so a green file can only come from the
  // frame asked for.
  Host::Backend::RequestScreenshot(player, "2:" + path);
  player.Step(1.0f / 60);
  image->set_color({0, 1, 0, 1});
  player.Step(1.0f / 60);
  image->set_color({1, 0, 0, 1});
  player.Step(1.0f / 60);
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  const auto decoded = Host::PngImage::Decode(std::as_bytes(std::span(bytes)), &error);
  ASSERT_TRUE(decoded) << error;
  EXPECT_EQ(decoded->width, static_cast<uint32_t>(kWidth));
  EXPECT_EQ(decoded->height, static_cast<uint32_t>(kHeight));
  // Index 40000 is the first pixel of row 200, half way down; one pixel is enough as the colour
  // fills the screen.
  EXPECT_TRUE(Near(decoded->pixels[kWidth * kHeight / 2], {0, 255, 0, 255})) << "the second frame";
  EXPECT_TRUE(console.Contains("Screenshot of frame 2 written to " + path));

  // Requests the renderer cannot meet are refused before the run.
  for (const char* request : {"", "2", "x:a.png", "0:a.png", "-1:a.png", "3:", "1:a.png"}) {
    SCOPED_TRACE(request);
    // The list covers a missing number or path, a number that is not one, and frames below 1. The
    // last entry is well formed, but frame 1 has already been drawn by now.
    EXPECT_THROW(Host::Backend::RequestScreenshot(player, request), std::invalid_argument);
  }
  EXPECT_EQ(window->framesDrawn(), 3);
  Host::TerminalRenderer::Options headless;
  headless.terminal = false;
  player.SetRenderer(std::make_unique<Host::TerminalRenderer>(player, headless));
  // This request is well formed too; it is refused because the renderer now in place, a terminal
  // renderer without a terminal, cannot take a screenshot.
  EXPECT_THROW(Host::Backend::RequestScreenshot(player, "10:a.png"), std::invalid_argument);
}

TEST(BackendTest, NamesAreParsedAndTheDefaultFollowsTheDisplay) {
  EXPECT_EQ(Host::Backend::Parse("window"), Host::Backend::Kind::Window);
  EXPECT_EQ(Host::Backend::Parse("terminal"), Host::Backend::Kind::Terminal);
  EXPECT_EQ(Host::Backend::Parse("none"), Host::Backend::Kind::None);
  // Names are matched exactly, case included, and an unknown one gives an empty result instead of
  // a fallback.
  EXPECT_FALSE(Host::Backend::Parse("Window"));
  EXPECT_FALSE(Host::Backend::Parse(""));
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  // A video driver named in the environment is enough for the window to be the default.
  EXPECT_EQ(Host::Backend::Default(), Host::Backend::Kind::Window);
  unsetenv("SDL_VIDEODRIVER");
  const char* display = std::getenv("DISPLAY");
  // Copied into a string because the pointer from getenv need not stay valid once the variable is
  // removed.
  const std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  // With neither a driver nor a display named, the window must not be chosen.
  EXPECT_NE(Host::Backend::Default(), Host::Backend::Kind::Window);
  if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace

namespace {

TEST(BackendTest, ADefaultWindowThatCannotOpenGivesWayToNothingButAChosenOneFails) {
  // Naming a driver that SDL does not have makes opening a window fail on any machine, with or
  // without a display.
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  Host::Player player;
  player.SetClock(std::make_unique<Host::ManualClock>());
  player.Boot("Test");
  DzTest::ConsoleCapture console;
  // The default start reports the failed window on the console and still leaves the player with a
  // renderer.
  Host::Backend::StartDefault(player);
  ASSERT_TRUE(player.renderer());
  EXPECT_EQ(player.renderer()->drawing(), isatty(1) == 1) << "the terminal when the output is one, else nothing";
  EXPECT_TRUE(console.Contains("No window:"));
  // When the window is asked for by name, the same failure is thrown to the caller instead of
  // being replaced by another renderer.
  EXPECT_THROW(Host::Backend::Start(player, Host::Backend::Kind::Window), std::runtime_error);
  // The environment belongs to the whole process, so the bad driver name is removed before other
  // tests run.
  unsetenv("SDL_VIDEODRIVER");
  player.Shutdown();
}

}  // namespace
