/*
 * Checks two widgets that fill an area by repeating the middle of a bordered sprite. UITileImage
 * runs a compute shader that writes into a pooled render texture, while UITileImage2 passes sizes
 * and border shares to a material. Tests build the widget on an inactive object, set its fields
 * and then activate it, because enabling triggers the work; the material values are read once
 * StartPending has run. A counting kernel records what a dispatch received in a global that SetUp
 * clears. The last tests cover the compute buffer, the texture pool and shader assets on their
 * own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "TestSupport.h"
#include "core/Singleton.h"
#include "diagnostics/ConsoleLog.h"
#include "diagnostics/Log.h"
#include "assets/AssetModule.h"
#include "assets/ResFileConfig.h"
#include "assets/ResourceModule.h"
#include "host/assets/ComputeBuffer.h"
#include "host/assets/ComputeShader.h"
#include "host/scene/GameObject.h"
#include "host/scene/Lifecycle.h"
#include "host/platform/PlayMode.h"
#include "host/scene/RectTransform.h"
#include "host/assets/RenderTexture.h"
#include "host/assets/Resources.h"
#include "host/scene/SceneManager.h"
#include "host/assets/Shader.h"
#include "host/platform/SystemInfo.h"
#include "host/assets/Sprite.h"
#include "host/assets/Texture2D.h"
#include "ui/TileData.h"
#include "ui/TileSpriteProgram.h"
#include "ui/UITileImage.h"
#include "ui/UITileImage2.h"
#include "util/BinaryUtility.h"
#include "util/CRC32.h"

namespace {

using DarozEzud::TileData;
using DarozEzud::UITileImage;
using DarozEzud::UITileImage2;
using Host::GameObject;
using Host::Ref;

// What a kernel run saw: how many threads ran, the widest thread ids and element 0 of the buffer.
struct Seen {
  int threads = 0;
  int maxX = -1, maxY = -1;
  TileData data{};
};
// Global because a kernel is registered as a plain function pointer and can carry no state. It is
// cleared in SetUp only, so several dispatches within one test add up.
Seen seen;

void CountingKernel(const Host::ComputeThread& thread) {
  ++seen.threads;
  seen.maxX = std::max(seen.maxX, thread.x);
  seen.maxY = std::max(seen.maxY, thread.y);
  // Each thread copies element 0 again, which is harmless as they all read the same buffer.
  // Without a bound buffer the data keeps its zero values.
  if (auto* buffer = thread.buffer(Host::Shader::PropertyToID("TileBuffer"))) seen.data = buffer->Get<TileData>(0);
}

// Red holds the column times 40 and green the row times 60, so a pixel read back from a target
// tells which sprite pixel it came from. That is unique only up to 7 columns and 5 rows, beyond
// which the bytes wrap; the tests with 40 by 20 sprites compare sizes and borders, not pixels.
std::shared_ptr<Host::Sprite> MakeSprite(int width, int height, Host::Vector4 border) {
  std::vector<Host::Color32> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      pixels.push_back({static_cast<unsigned char>(x * 40), static_cast<unsigned char>(y * 60), 7, 255});
    }
  }
  auto texture = std::make_shared<Host::Texture2D>("Tile", width, height, pixels);
  Host::Sprite::Settings settings;
  settings.border = border;
  std::string error;
  auto sprite = Host::Sprite::Create("Tile", texture, settings, &error);
  // This check does not stop the test, so after a failure the caller receives a null sprite.
  EXPECT_TRUE(sprite) << error;
  return sprite;
}

class TileImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DarozEzud::Log::SetSink(std::make_shared<DarozEzud::ConsoleLog>());
    Host::Lifecycle::DestroyAll();
    Host::SceneManager::LoadScene("Test");
    // Both programs count in groups of 8 by 8 threads. The second names its kernel differently, so
    // looking up "CSMain" in it has to fail.
    Host::ComputeShader::RegisterProgram("Counting", {Host::ComputeKernel{"CSMain", 8, 8, 1, &CountingKernel}});
    Host::ComputeShader::RegisterProgram("NoKernel", {Host::ComputeKernel{"Other", 8, 8, 1, &CountingKernel}});
    seen = {};
  }
  void TearDown() override {
    Host::Lifecycle::DestroyAll();
    Host::PlayMode::set_isPlaying(true);
    DarozEzud::SingletonRegistry::DestroyAll();
    Host::Resources::SetRoot("");
    DarozEzud::Log::SetSink(nullptr);
  }

  // An inactive widget object of the given size; activate it to enable the widget.
  template <class T>
  Ref<T> MakeWidget(Host::Vector2 size, Ref<GameObject>& object) {
    object = GameObject::Create("Tiled", true);
    object->SetActive(false);
    static_cast<Host::RectTransform*>(object->transform())->set_sizeDelta(size);
    return object->AddComponent<T>();
  }
};

// Works out, along one axis, which sprite pixel a target pixel must show. The low border is copied
// as is, the high border is aligned to the far end, and the middle repeats. With size 13, sprite
// 6, low 2 and high 1, pixel 7 gives 2 + 5 % 3 = 4, and pixel 12 gives 6 - 1 = 5. The borders must
// leave at least one middle pixel, or the modulo divides by zero.
int ExpectedAxis(int pixel, int size, int spriteSize, int low, int high) {
  if (pixel < low) return pixel;
  if (pixel >= size - high) return spriteSize - (size - pixel);
  return low + (pixel - low) % (spriteSize - low - high);
}

TEST_F(TileImageTest, EveryPixelOfTheTargetIsTheTiledSprite) {
  Ref<GameObject> object;
  auto widget = MakeWidget<UITileImage>({13, 9}, object);
  widget->Sprite = MakeSprite(6, 4, {2, 1, 1, 1});  // left, bottom, right, top
  widget->TileSpriteCS = DarozEzud::TileSpriteProgram::Create();
  // Halves green only, which shows that the tint is multiplied in. The row values 0, 60, 120 and
  // 180 halve to whole numbers, so rounding cannot blur the comparison.
  widget->OtherCol = {1, 0.5f, 1, 1};
  object->SetActive(true);

  auto target = widget->target();
  ASSERT_TRUE(target);
  EXPECT_EQ(widget->texture(), target);
  ASSERT_EQ(target->width(), 13);
  ASSERT_EQ(target->height(), 9);
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 13; ++x) {
      const int sx = ExpectedAxis(x, 13, 6, 2, 1);
      const int sy = ExpectedAxis(y, 9, 4, 1, 1);
      const Host::Color32 expected{static_cast<unsigned char>(sx * 40),
                                   static_cast<unsigned char>(std::lround(sy * 60 * 0.5)), 7, 255};
      EXPECT_EQ(target->GetPixel32(x, y), expected) << "pixel " << x << ", " << y;
    }
  }
}

TEST_F(TileImageTest, TargetTruncatesTheWidgetSizeAndGroupsCoverIt) {
  Ref<GameObject> object;
  auto widget = MakeWidget<UITileImage>({100.7f, 50.2f}, object);
  widget->Sprite = MakeSprite(40, 20, {10, 5, 20, 0});  // left 10, bottom 5, right 20, top 0
  widget->TileSpriteCS = Host::ComputeShader::Load("Counting");
  widget->OtherCol = {0.1f, 0.2f, 0.3f, 0.4f};
  object->SetActive(true);

  ASSERT_TRUE(widget->target());
  EXPECT_EQ(widget->target()->width(), 100);
  EXPECT_EQ(widget->target()->height(), 50);
  // A target of 100 by 50 needs 13 by 7 groups of 8 by 8, rounded up. The threads therefore span
  // 104 by 56 and some of them lie outside the target.
  EXPECT_EQ(seen.threads, 13 * 8 * 7 * 8);
  EXPECT_EQ(seen.maxX, 13 * 8 - 1);
  EXPECT_EQ(seen.maxY, 7 * 8 - 1);
  // The buffer keeps the fractional widget size although the target was truncated.
  EXPECT_FLOAT_EQ(seen.data.ImageSize.x, 100.7f);
  EXPECT_FLOAT_EQ(seen.data.ImageSize.y, 50.2f);
  EXPECT_EQ(seen.data.SpriteSize, (Host::Vector2{40, 20}));
  // The order changes on the way: a sprite lists left, bottom, right, top, while the buffer holds
  // left, right, bottom, top.
  EXPECT_EQ(seen.data.Border, (Host::Vector4{10, 20, 5, 0}));
  EXPECT_EQ(seen.data.Color, (Host::Color{0.1f, 0.2f, 0.3f, 0.4f}));
}

TEST_F(TileImageTest, AResizeIsSeenOnlyAfterTheNextEnabling) {
  Ref<GameObject> object;
  auto widget = MakeWidget<UITileImage>({16, 8}, object);
  widget->Sprite = MakeSprite(4, 4, {1, 1, 1, 1});
  widget->TileSpriteCS = DarozEzud::TileSpriteProgram::Create();
  object->SetActive(true);
  auto first = widget->target();
  ASSERT_TRUE(first);

  static_cast<Host::RectTransform*>(object->transform())->set_sizeDelta({24, 16});
  widget->Refresh();
  // Refresh keeps the target it has, so the new size of 24 by 16 is not picked up yet.
  EXPECT_EQ(widget->target(), first);
  EXPECT_EQ(first->width(), 16);

  // Counted while the widget still holds its target, so giving it back on disabling shows as one
  // more. The local reference in first keeps the texture reachable to check that it was released.
  const size_t pooled = Host::RenderTexture::PooledCount();
  widget->set_enabled(false);
  EXPECT_FALSE(widget->target());
  EXPECT_FALSE(first->IsCreated());
  EXPECT_EQ(Host::RenderTexture::PooledCount(), pooled + 1);
  widget->set_enabled(true);
  ASSERT_TRUE(widget->target());
  EXPECT_EQ(widget->target()->width(), 24);
  EXPECT_EQ(widget->target()->height(), 16);
}

TEST_F(TileImageTest, MissingPiecesAndFailingCallsAreLogged) {
  struct Case {
    bool sprite;
    const char* program;
    Host::Vector2 size;
    const char* line;
    // The default lets a case leave this out, so compute support is off only where a case says so.
    bool compute = true;
  };
  // Every case lacks one thing the dispatch needs. Width 0 is stopped early because there is no
  // area, whereas 0.5 has an area and gets as far as the target, where it truncates to 0 and
  // creation fails.
  const Case cases[] = {
      {false, "Counting", {16, 16}, "[Fatal] 请先绑定Sprite"},
      {true, nullptr, {16, 16}, "[Fatal] 请先绑定ComputeShader"},
      // No area to tile gives no data; a device without compute shaders gives no buffer.
      {true, "Counting", {0, 16}, "[Fatal] Datas is null"},
      {true, "Counting", {16, 16}, "[Fatal] ComputeBuffer is null", false},
      {true, "NoKernel", {16, 16}, "[Error] Kernel 'CSMain' not found"},
      {true, "Counting", {0.5f, 16}, "[Error] RenderTexture: a target of 0 x 16 cannot be created"},
  };
  for (const auto& c : cases) {
    Host::SystemInfo::set_supportsComputeShaders(c.compute);
    DzTest::ConsoleCapture console;
    Ref<GameObject> object;
    auto widget = MakeWidget<UITileImage>(c.size, object);
    if (c.sprite) widget->Sprite = MakeSprite(4, 4, {});
    if (c.program) widget->TileSpriteCS = Host::ComputeShader::Load(c.program);
    object->SetActive(true);
    EXPECT_TRUE(console.Contains(c.line)) << c.line;
    EXPECT_FALSE(widget->texture()) << c.line;
    // The counter is not cleared between cases, so 0 here means that no case so far has reached
    // the kernel.
    EXPECT_EQ(seen.threads, 0) << c.line;
    Host::DestroyImmediate(object);
  }
  // TearDown does not restore this flag, so the test has to do it for those that follow.
  Host::SystemInfo::set_supportsComputeShaders(true);
}

TEST_F(TileImageTest, MaterialWidgetHandsSizesAndBorderSharesToItsMaterial) {
  Ref<GameObject> object;
  auto widget = MakeWidget<UITileImage2>({120, 30}, object);
  auto material = std::make_shared<Host::Material>("Editor", "UI/Tiled");
  widget->set_material(material);
  widget->set_sprite(MakeSprite(40, 20, {10, 5, 20, 0}));
  widget->FillColor = {1, 0, 0, 1};
  DzTest::ConsoleCapture console;
  object->SetActive(true);  // no run-time material: the editor one stays
  EXPECT_FALSE(widget->loadedMaterial());
  EXPECT_EQ(widget->material(), material);
  Host::Lifecycle::StartPending();

  // Borders become shares of the sprite's size in the order left, right, bottom, top: 10 / 40, 20
  // / 40, 5 / 20 and 0 / 20.
  EXPECT_EQ(widget->UVTiled, (Host::Vector4{0.25f, 0.5f, 0.25f, 0}));
  // The sprite's width and height come first, then the widget's.
  EXPECT_EQ(widget->Size, (Host::Vector4{40, 20, 120, 30}));
  EXPECT_EQ(material->GetVector("_Tiled"), widget->UVTiled);
  EXPECT_EQ(material->GetVector("_Size"), widget->Size);
  EXPECT_EQ(material->GetColor("_Color"), (Host::Color{1, 0, 0, 1}));
}

TEST_F(TileImageTest, MaterialWidgetWithoutSpriteSetsNothingAndForgetsItsMaterialOutsidePlay) {
  Host::PlayMode::set_isPlaying(false);
  Ref<GameObject> object;
  auto widget = MakeWidget<UITileImage2>({120, 30}, object);
  auto material = std::make_shared<Host::Material>("Editor", "UI/Tiled");
  widget->set_material(material);
  object->SetActive(true);
  Host::Lifecycle::StartPending();
  EXPECT_FALSE(material->HasProperty("_Tiled"));
  EXPECT_FALSE(material->HasProperty("_Size"));
  EXPECT_FALSE(material->HasProperty("_Color"));
  // Called directly rather than by destroying the object, so the widget is still there to be asked
  // for its material.
  widget->OnDestroy();
  EXPECT_FALSE(widget->material());
}

TEST_F(TileImageTest, MaterialWidgetTakesACopyOfTheRunTimeMaterialAndGivesItBack) {
  DzTest::TempDir resources;
  Host::Resources::SetRoot(resources.str());
  resources.Write("Material/SpriteTitle.mat", R"({ "shader": "UI/SpriteTiled", "renderQueue": 2000 })");
  DarozEzud::ResFileConfig list;
  auto item = std::make_shared<DarozEzud::ResFileItem>();
  // The list identifies a file by the CRC32 of its path, so the entry pairs the checksum of
  // MaterialPath with the location under the resource root, written without the extension.
  item->Crc = DarozEzud::CRC32::GetCRC32(UITileImage2::MaterialPath);
  item->FilePath = "Material/SpriteTitle";
  list.FileList->push_back(item);
  DarozEzud::BinaryUtility::Write(resources.str() + "/FileList.bytes", list);
  DarozEzud::ResourceModule::Inst().Init();

  Ref<GameObject> object;
  auto widget = MakeWidget<UITileImage2>({80, 20}, object);
  widget->set_sprite(MakeSprite(40, 20, {10, 5, 20, 0}));
  object->SetActive(true);
  Host::Lifecycle::StartPending();
  auto loaded = widget->loadedMaterial();
  ASSERT_TRUE(loaded);
  auto copy = widget->material();
  ASSERT_TRUE(copy);
  // The widget must work on its own copy. The loaded material is shared through the asset module,
  // so writing sizes or a render queue into it would affect its other users.
  EXPECT_NE(copy, loaded);
  EXPECT_EQ(copy->shaderName(), "UI/SpriteTiled");
  EXPECT_EQ(copy->renderQueue(), 3000);
  EXPECT_EQ(loaded->renderQueue(), 2000);
  EXPECT_EQ(copy->GetVector("_Size"), (Host::Vector4{40, 20, 80, 20}));
  EXPECT_FALSE(loaded->HasProperty("_Size"));
  auto record = DarozEzud::AssetModule::Inst().Find(UITileImage2::MaterialPath);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->RefCount, 1);

  Host::DestroyImmediate(object);
  // Destroying the widget returns its one reference. The record itself stays findable with a count
  // of 0, which this line relies on when it dereferences the result.
  EXPECT_EQ(DarozEzud::AssetModule::Inst().Find(UITileImage2::MaterialPath)->RefCount, 0);
}

TEST_F(TileImageTest, ComputePiecesRefuseMisuse) {
  // Room for two elements of 48 bytes, the size of one TileData. Three floats make only 12 bytes
  // and do not fill an element, three TileData are one too many, and index 2 is the first past the
  // end.
  Host::ComputeBuffer buffer(2, 48);
  EXPECT_THROW(buffer.SetData(std::span<const float>(std::vector<float>(3).data(), 3)), std::invalid_argument);
  std::vector<TileData> three(3);
  EXPECT_THROW(buffer.SetData(std::span<const TileData>(three)), std::invalid_argument);
  EXPECT_THROW(buffer.Get<TileData>(2), std::out_of_range);
  buffer.Release();
  EXPECT_THROW(buffer.Get<TileData>(0), std::logic_error);

  auto program = DarozEzud::TileSpriteProgram::Create();
  const int kernel = program->FindKernel("CSMain");
  EXPECT_THROW(program->SetTexture(kernel + 1, 0, nullptr), std::out_of_range);
  auto plainTarget = std::make_shared<Host::RenderTexture>(8, 8, 0);
  // Binding this target raises nothing; the refusal comes at Dispatch.
  program->SetTexture(kernel, Host::Shader::PropertyToID("Result"), plainTarget);
  EXPECT_THROW(program->Dispatch(kernel, 1, 1, 1), std::invalid_argument);
  EXPECT_THROW(program->Dispatch(kernel, -1, 1, 1), std::invalid_argument);

  // Temporary targets come back from the pool cleared.
  auto first = Host::RenderTexture::GetTemporary(4, 4, 0, Host::RenderTextureFormat::ARGB32, true);
  // Marks a pixel so that the clearing can be seen when the pool hands the same texture out again
  // for an equal size and format.
  first->SetPixel32(1, 1, {9, 9, 9, 9});
  Host::RenderTexture::ReleaseTemporary(first);
  auto again = Host::RenderTexture::GetTemporary(4, 4, 0, Host::RenderTextureFormat::ARGB32, true);
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->GetPixel32(1, 1), (Host::Color32{0, 0, 0, 0}));
  Host::RenderTexture::ReleaseTemporary(again);
}

TEST_F(TileImageTest, ComputeAssetsNameTheirProgram) {
  DzTest::TempDir resources;
  Host::Resources::SetRoot(resources.str());
  resources.Write("Shader/Tile.compute", R"({ "program": "TileSprite" })");
  resources.Write("Shader/Unknown.compute", R"({ "program": "NoSuchProgram" })");
  auto program = Host::Resources::Load<Host::ComputeShader>("Shader/Tile");
  ASSERT_TRUE(program);
  EXPECT_TRUE(program->HasKernel("CSMain"));
  DzTest::ConsoleCapture console;
  // An unknown program name yields null and a log line, not an exception, so callers have to check
  // the result.
  EXPECT_FALSE(Host::Resources::Load<Host::ComputeShader>("Shader/Unknown"));
  EXPECT_TRUE(console.Contains("no compute program \"NoSuchProgram\" is registered"));
}

}  // namespace
