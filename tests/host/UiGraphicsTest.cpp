/*
 * Checks what the UI's graphics hand over for drawing: the vertices, colours, texture coordinates
 * and triangles of images and text, plus the order and placement of canvases. Tests mostly change
 * a property and ask for the mesh again, relying on it being rebuilt on request when something it
 * depends on has changed. Widgets have their origin at the lower-left corner, so expected corners
 * can be worked out from plain sizes. Sorting layers are shared by all canvases, so the fixture
 * puts them back after a test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "host/ui/BaseMeshEffect.h"
#include "host/ui/Canvas.h"
#include "host/scene/GameObject.h"
#include "host/ui/Image.h"
#include "host/scene/Lifecycle.h"
#include "host/ui/RawImage.h"
#include "host/scene/RectTransform.h"
#include "host/scene/SceneManager.h"
#include "host/platform/Screen.h"
#include "host/assets/Sprite.h"
#include "host/ui/Text.h"
#include "host/ui/TextLayout.h"
#include "host/assets/Texture2D.h"
#include "host/ui/VertexHelper.h"

namespace {

using Host::GameObject;
using Host::Ref;
using Host::Vector2;
using Host::Vector3;

class UiGraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Host::Lifecycle::DestroyAll();
    Host::SceneManager::LoadScene("Test");
    Host::Screen::Reset();
  }
  void TearDown() override {
    Host::Lifecycle::DestroyAll();
    Host::Canvas::SetSortingLayers({"Default", "UI"});
  }

  // A UI object of `size` with its pivot at the lower-left corner, so that its rect starts at (0, 0).
  template <class T>
  static Ref<T> Widget(Vector2 size, Ref<Host::Transform> parent = nullptr) {
    auto object = GameObject::Create("Widget", true);
    if (parent) object->transform()->SetParent(parent, false);
    auto* rect = dynamic_cast<Host::RectTransform*>(object->transform());
    rect->set_pivot({0, 0});
    rect->set_sizeDelta(size);
    // The component comes last, when the rectangle already has its pivot and size.
    return object->AddComponent<T>();
  }

  // Keeps only the positions, so that a whole mesh can be compared with one list.
  static std::vector<Vector3> Positions(const Host::Mesh& mesh) {
    std::vector<Vector3> positions;
    for (const auto& vertex : mesh.vertices) positions.push_back(vertex.position);
    return positions;
  }
};

// Moves every vertex right by `shift` and records how often it ran.
class Shift final : public Host::BaseMeshEffect {
 public:
  float shift = 5;
  int runs = 0;
  void ModifyMesh(Host::VertexHelper& vh) override {
    ++runs;
    for (int i = 0; i < vh.currentVertCount(); ++i) {
      // This is a copy, so the moved vertex has to be written back with SetUIVertex.
      auto vertex = vh.PopulateUIVertex(i);
      vertex.position.x += shift;
      vh.SetUIVertex(vertex, i);
    }
  }
};

TEST_F(UiGraphicsTest, AGraphicIsAColouredQuadOverItsRectangle) {
  auto image = Widget<Host::Image>({40, 20});
  image->set_color({1, 0.5f, 0, 1});
  const auto& mesh = image->mesh();
  // The corners run clockwise from the lower left: lower left, upper left, upper right, lower
  // right. Other checks rely on this order, using vertex 0 for the start and vertex 2 for the far
  // corner.
  EXPECT_EQ(Positions(mesh), (std::vector<Vector3>{{0, 0, 0}, {0, 20, 0}, {40, 20, 0}, {40, 0, 0}}));
  // Two triangles that share the diagonal from corner 0 to corner 2.
  EXPECT_EQ(mesh.indices, (std::vector<int32_t>{0, 1, 2, 2, 3, 0}));
  // Green is 0.5 * 255 = 127.5, rounded up to 128.
  EXPECT_EQ(mesh.vertices[0].color, (Host::Color32{255, 128, 0, 255}));
  EXPECT_EQ(mesh.vertices[2].uv0, (Host::Vector4{1, 1, 0, 0}));

  // Material changes are counted for whoever binds the material.
  const int version = image->materialVersion();
  auto material = std::make_shared<Host::Material>("tile", "UI/Tile");
  image->set_material(material);
  image->set_material(material);
  image->SetMaterialDirty();
  // The first set_material and SetMaterialDirty each count once; setting the same material again
  // does not.
  EXPECT_EQ(image->materialVersion(), version + 2);
  EXPECT_EQ(image->material(), material);

  // A new size is seen without marking anything.
  dynamic_cast<Host::RectTransform*>(image->transform())->set_sizeDelta({10, 10});
  // The mesh has to be asked for again here, as that call is what notices the new size.
  EXPECT_EQ(image->mesh().vertices[2].position, (Vector3{10, 10, 0}));
}

TEST_F(UiGraphicsTest, AFilledImageDrawsItsShareFromItsOrigin) {
  auto texture = std::make_shared<Host::Texture2D>("atlas", 100, 100);
  Host::Sprite::Settings settings;
  // The sprite is the right half of the 100 x 100 texture and its lowest 20 rows, so u runs from
  // 0.5 to 1 and v from 0 to 0.2.
  settings.rect = Host::Rect{50, 0, 50, 20};
  std::string error;
  auto sprite = Host::Sprite::Create("bar", texture, settings, &error);
  ASSERT_TRUE(sprite) << error;

  auto image = Widget<Host::Image>({200, 10});
  image->set_sprite(sprite);
  image->set_type(Host::Image::Type::Filled);
  struct Case {
    Host::Image::FillMethod method;
    Host::Image::Origin origin;
    float amount;
    Host::Rect drawn;
  };
  using M = Host::Image::FillMethod;
  using O = Host::Image::Origin;
  // The image is 200 x 10, so a quarter is 50 wide and starts at 150 when filled from the right;
  // half the height is 5. An amount of 1.5 is clamped to 1 and -1 to 0, which leaves a rectangle
  // without width.
  const Case cases[] = {
      {M::Horizontal, O::LeftOrBottom, 0.25f, {0, 0, 50, 10}},
      {M::Horizontal, O::RightOrTop, 0.25f, {150, 0, 50, 10}},
      {M::Vertical, O::LeftOrBottom, 0.5f, {0, 0, 200, 5}},
      {M::Vertical, O::RightOrTop, 0.5f, {0, 5, 200, 5}},
      {M::Horizontal, O::LeftOrBottom, 1.5f, {0, 0, 200, 10}},
      {M::Horizontal, O::LeftOrBottom, -1, {0, 0, 0, 10}},
  };
  for (const auto& c : cases) {
    image->set_fillMethod(c.method);
    image->set_fillOrigin(c.origin);
    image->set_fillAmount(c.amount);
    EXPECT_EQ(image->drawnRect(), c.drawn) << static_cast<int>(c.method) << " " << c.amount;
  }

  // The texture coordinates follow the cut: a quarter from the left shows the sprite's left quarter.
  image->set_fillMethod(M::Horizontal);
  image->set_fillOrigin(O::LeftOrBottom);
  image->set_fillAmount(0.25f);
  const auto& mesh = image->mesh();
  // Asserted because the lines below index into the vertices.
  ASSERT_EQ(mesh.vertices.size(), 4u);
  // The sprite starts at 50 of 100 texels, so u begins at 0.5. A quarter of its 50 texels is 12.5,
  // and 62.5 / 100 gives 0.625. The height is not cut, so v still reaches 0.2.
  EXPECT_FLOAT_EQ(mesh.vertices[0].uv0.x, 0.5f);
  EXPECT_FLOAT_EQ(mesh.vertices[2].uv0.x, 0.625f);
  EXPECT_FLOAT_EQ(mesh.vertices[2].uv0.y, 0.2f);
  // Nothing to draw at zero.
  image->set_fillAmount(0);
  EXPECT_TRUE(image->mesh().vertices.empty());
}

TEST_F(UiGraphicsTest, TextIsLaidOutMonospacedInItsRectangle) {
  // Font size 10: characters 5 wide, wide characters 10, lines 10 high.
  auto text = Widget<Host::Text>({40, 40});
  text->set_fontSize(10);
  text->set_text("ab");
  auto lowerLeft = [&] {
    std::vector<Vector2> corners;
    const auto& mesh = text->mesh();
    // Each drawn character is a quad of four vertices beginning with its lower-left corner, hence
    // the step of 4.
    for (size_t i = 0; i < mesh.vertices.size(); i += 4) corners.push_back({mesh.vertices[i].position.x, mesh.vertices[i].position.y});
    return corners;
  };
  struct Case {
    Host::TextAnchor anchor;
    std::vector<Vector2> corners;
  };
  // "ab" is 10 wide and 10 high in a 40 x 40 rectangle. At the top its lower edge is at 40 - 10 =
  // 30, centred it starts at (40 - 10) / 2 = 15, and at the lower right it starts at x = 30.
  const Case cases[] = {
      {Host::TextAnchor::UpperLeft, {{0, 30}, {5, 30}}},
      {Host::TextAnchor::MiddleCenter, {{15, 15}, {20, 15}}},
      {Host::TextAnchor::LowerRight, {{30, 0}, {35, 0}}},
  };
  for (const auto& c : cases) {
    text->set_alignment(c.anchor);
    EXPECT_EQ(lowerLeft(), c.corners) << static_cast<int>(c.anchor);
  }
  // Spaces take room without a quad; a wide character takes two columns; a full line wraps.
  text->set_alignment(Host::TextAnchor::UpperLeft);
  // The line holds 40 / 5 = 8 columns. "a 中" takes 1 + 1 + 2 = 4 of them, and the seven letters
  // after the next space no longer fit, so they start a second line at y = 20.
  text->set_text("a 中 bcdefgh");
  EXPECT_EQ(lowerLeft(), (std::vector<Vector2>{{0, 30}, {10, 30}, {0, 20}, {5, 20}, {10, 20}, {15, 20}, {20, 20},
                                               {25, 20}, {30, 20}}));
}

TEST_F(UiGraphicsTest, WrappingAndDecodingOfText) {
  using Host::TextLayout::Wrap;
  struct Case {
    const char* text;
    int width;
    std::vector<std::string> lines;
  };
  // A line breaks at spaces, which are dropped there however many there are. A word longer than
  // the width is cut, "abcdefghij" at 4 into "abcd", "efgh" and "ij". Chinese characters take two
  // columns and may break between any two. Line breaks in the text always count, spaces after them
  // are kept, and a tab becomes one space.
  const Case cases[] = {
      {"hello world", 20, {"hello world"}},
      {"hello world", 7, {"hello", "world"}},
      {"hello  world", 5, {"hello", "world"}},
      {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
      {"版本检测中", 4, {"版本", "检测", "中"}},
      {"a\n\n  b", 10, {"a", "", "  b"}},
      {"tab\there", 10, {"tab here"}},
      {"", 5, {""}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    for (const auto& line : Wrap(c.text, c.width)) lines.push_back(line.text);
    EXPECT_EQ(lines, c.lines) << c.text << " at " << c.width;
  }
  // Malformed bytes (a lone continuation byte, a truncated sequence, an overlong form) each become one
  // replacement character.
  const auto glyphs = Host::TextLayout::Decode("a\x80" "b\xE4\xB8" "\xC0\xAF");
  // Each of the four bytes after b gives its own replacement character, so seven code points are
  // expected. The literal above is split after \x80 because b is also a hex digit and would be
  // read as part of the escape.
  std::u32string decoded;
  for (const auto& glyph : glyphs) decoded += glyph.codePoint;
  EXPECT_EQ(decoded, (std::u32string{U'a', 0xFFFD, U'b', 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}));
  // Two wide characters, a space and two letters make 2 + 2 + 1 + 1 + 1 = 7. The last two bytes
  // are a combining accent, which takes no column.
  EXPECT_EQ(Host::TextLayout::Columns("下载 ok\xCC\x81"), 7);
}

TEST_F(UiGraphicsTest, MeshEffectsReworkTheMeshWhenItIsRebuilt) {
  auto image = Widget<Host::Image>({10, 10});
  auto effect = image->gameObject()->AddComponent<Shift>();
  // The effect sits on the same object as the image, and the lower-left corner moves from 0 to 5.
  EXPECT_EQ(image->mesh().vertices[0].position.x, 5);
  EXPECT_EQ(effect->runs, 1);
  image->mesh();
  EXPECT_EQ(effect->runs, 1) << "an unchanged mesh is not rebuilt";

  // Switching the effect off causes a rebuild without it, so its run count stays at 1.
  effect->set_enabled(false);
  EXPECT_EQ(image->mesh().vertices[0].position.x, 0);
  effect->set_enabled(true);
  // A plain field that marks nothing by itself. It takes effect because enabling the effect has
  // already made the mesh due for a rebuild, which waits until mesh() is called.
  effect->shift = 2;
  EXPECT_EQ(image->mesh().vertices[0].position.x, 2);
  image->set_color({0, 0, 0, 1});
  image->mesh();
  // The first build, the one after enabling and the one after the colour change.
  EXPECT_EQ(effect->runs, 3);
}

TEST_F(UiGraphicsTest, VertexStreamsHoldWholeTriangles) {
  Host::VertexHelper vh;
  // Seven vertices are two triangles and one left over, which is dropped. Each x holds the
  // vertex's index, so the output also shows that the order is kept.
  std::vector<Host::UIVertex> stream(7);
  for (size_t i = 0; i < stream.size(); ++i) stream[i].position.x = static_cast<float>(i);
  vh.AddUIVertexTriangleStream(stream);
  EXPECT_EQ(vh.currentVertCount(), 6);
  std::vector<Host::UIVertex> out;
  vh.GetUIVertexStream(out);
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[5].position.x, 5);
  // With six vertices the valid indices are 0 to 5, so 6 is the first one past the end.
  EXPECT_THROW(vh.AddTriangle(0, 1, 6), std::out_of_range);
  EXPECT_THROW(vh.PopulateUIVertex(-1), std::out_of_range);
  // A fresh vertex carries the engine's defaults.
  EXPECT_EQ(out[0].normal, (Vector3{0, 0, -1}));
  EXPECT_EQ(out[0].color, (Host::Color32{255, 255, 255, 255}));
}

TEST_F(UiGraphicsTest, CanvasesDrawInLayerThenOrder) {
  auto make = [](const char* name, const char* layer, int order) {
    auto object = GameObject::Create(name, true);
    auto canvas = object->AddComponent<Host::Canvas>();
    canvas->set_sortingLayerName(layer);
    canvas->set_sortingOrder(order);
    return canvas;
  };
  auto popup = make("Popup", "UI", 2500);
  auto back = make("Back", "UI", 500);
  auto world = make("World", "Default", 9000);
  auto unknown = make("Unknown", "NoSuchLayer", 3000);
  // A nested canvas draws with its parent unless it overrides the sorting.
  auto nested = GameObject::Create("Nested", true);
  nested->transform()->SetParent(Ref<Host::Transform>(back->transform()), false);
  auto nestedCanvas = nested->AddComponent<Host::Canvas>();
  nestedCanvas->set_sortingLayerName("UI");
  nestedCanvas->set_sortingOrder(5000);

  auto names = [] {
    std::vector<std::string> order;
    for (auto* canvas : Host::Canvas::DrawOrder()) order.push_back(canvas->gameObject()->name());
    return order;
  };
  // The layer counts before the order: World at 9000 in "Default" still draws before Back at 500
  // in "UI". Nested is not listed while it draws with its parent.
  EXPECT_EQ(names(), (std::vector<std::string>{"Unknown", "World", "Back", "Popup"}));
  // Now its own 5000 in "UI" counts and puts it last, while its root canvas is still Back.
  nestedCanvas->set_overrideSorting(true);
  EXPECT_EQ(names(), (std::vector<std::string>{"Unknown", "World", "Back", "Popup", "Nested"}));
  EXPECT_EQ(nestedCanvas->rootCanvas(), back.get());
  // An inactive object and a disabled component both take a canvas out of the list.
  popup->gameObject()->SetActive(false);
  world->set_enabled(false);
  EXPECT_EQ(names(), (std::vector<std::string>{"Unknown", "Back", "Nested"}));
  // With "UI" first, Unknown falls in among its canvases, and the orders 500, 3000 and 5000
  // decide.
  Host::Canvas::SetSortingLayers({"UI", "Default"});
  // An unknown layer sorts with the first one.
  EXPECT_EQ(names(), (std::vector<std::string>{"Back", "Unknown", "Nested"}));
  (void)unknown;
}

TEST_F(UiGraphicsTest, ScreenSpaceCanvasesCoverTheScreen) {
  auto object = GameObject::Create("Canvas", true);
  auto canvas = object->AddComponent<Host::Canvas>();
  auto scaler = object->AddComponent<Host::CanvasScaler>();
  scaler->uiScaleMode = Host::CanvasScaler::ScaleMode::ScaleWithScreenSize;
  scaler->referenceResolution = {1080, 1920};
  // Both steps are called by hand, the scaler first, so that the placement works with the new
  // factor.
  scaler->Update();
  canvas->UpdatePlacement();
  auto* rect = dynamic_cast<Host::RectTransform*>(object->transform());
  // Matched by width on a 1080 x 2400 screen: factor 1, the canvas is the screen.
  EXPECT_FLOAT_EQ(canvas->scaleFactor(), 1);
  EXPECT_EQ(rect->sizeDelta(), (Vector2{1080, 2400}));
  EXPECT_EQ(rect->position(), (Vector3{540, 1200, 0}));

  struct Case {
    int width, height;
    float match, factor;
  };
  // Match 0 uses the width alone, 540 / 1080 = 0.5, and match 1 the height alone, 1920 / 1920 = 1.
  // In between the two are blended on a logarithmic scale: 2160 x 960 has factors 2 and 0.5, which
  // at 0.5 cancel out to 1, where a plain average would give 1.25.
  const Case cases[] = {{540, 960, 0, 0.5f}, {2160, 1920, 1, 1}, {2160, 960, 0.5f, 1}, {1080, 1920, 0.25f, 1}};
  for (const auto& c : cases) {
    scaler->matchWidthOrHeight = c.match;
    EXPECT_NEAR(scaler->FactorFor(c.width, c.height), c.factor, 1e-5) << c.width << "x" << c.height;
  }
  scaler->uiScaleMode = Host::CanvasScaler::ScaleMode::ConstantPixelSize;
  scaler->scaleFactor = 2;
  Host::Screen::SetResolution(800, 600, true);
  scaler->Update();
  canvas->UpdatePlacement();
  // 800 x 600 pixels at factor 2 are 400 x 300 canvas units, and the scale of 2 makes them fill
  // the screen again.
  EXPECT_EQ(rect->sizeDelta(), (Vector2{400, 300}));
  EXPECT_EQ(rect->localScale(), (Vector3{2, 2, 2}));
}

TEST_F(UiGraphicsTest, ARawImageShowsThePartOfItsTextureItIsGiven) {
  auto raw = Widget<Host::RawImage>({8, 4});
  // The values are x, y, width and height, so this is the right half: u runs from 0.5 to 0.5 + 0.5
  // = 1 and v from 0 to 1.
  raw->set_uvRect({0.5f, 0, 0.5f, 1});
  const auto& mesh = raw->mesh();
  EXPECT_EQ(mesh.vertices[0].uv0, (Host::Vector4{0.5f, 0, 0, 0}));
  EXPECT_EQ(mesh.vertices[2].uv0, (Host::Vector4{1, 1, 0, 0}));
}

}  // namespace
