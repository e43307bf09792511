/*
 * Builds a sample bundle, opens it from a file, from memory or from a stream, and compares the
 * loaded assets, or the error lines on the console, with what went in. SampleWriter supplies the
 * contents. Good archives carry 96 reserved bytes in front, so the open calls pass 96 as the
 * offset, and a checksum of 0 means that the data is not checked. The fixture boots a player on a
 * manual clock, and asynchronous requests report completion as frames are stepped. Open bundles
 * sit in a list shared by the whole process, which the fixture empties before it shuts the player
 * down.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>
#include <tuple>

#include "BundleTestData.h"
#include "TestSupport.h"
#include "host/assets/AssetBundle.h"
#include "host/assets/AssetBundleManifest.h"
#include "host/assets/BundleArchive.h"
#include "host/assets/BundleWriter.h"
#include "host/platform/Clock.h"
#include "host/assets/Material.h"
#include "host/Player.h"
#include "host/assets/PngImage.h"
#include "host/scene/Prefab.h"
#include "host/assets/Sprite.h"
#include "host/assets/TextAsset.h"
#include "host/assets/Texture2D.h"

namespace {

using namespace BundleTestData;
using Host::AssetBundle;
using Host::BundleWriter;

// A 40 by 20 image whose extra chunk carries the sprite's border and pivot as JSON, so a sprite's
// layout travels inside the PNG itself.
std::vector<std::byte> SpritePng() {
  PngSpec spec;
  spec.width = 40;
  spec.height = 20;
  // The four border values differ, so two sides mixed up on import would show. The pivot is a
  // fraction of the size: y 1 on a height of 20 becomes 20 pixels in the loaded sprite.
  spec.chunks = {{std::string(Host::PngImage::SpriteChunk),
                  R"({"border": {"left": 10, "bottom": 5, "right": 20, "top": 0}, "pivot": {"x": 0, "y": 1}})"}};
  return Png(spec);
}

// A bundle with one asset of each kind the importers know, plus a manifest.
BundleWriter SampleWriter() {
  // Tests rely on the order and number of these entries: the readme must stay first, and six
  // assets plus the manifest make the seven names that are counted.
  BundleWriter writer("ui/login");
  // 4000 equal letters compress well, which the compression test needs, and the different ending
  // shows that the text is read to its end: 4003 bytes.
  writer.Add("Assets/UI/Login/Readme.txt", "TextAsset", Bytes(std::string(4000, 'a') + "end"));
  // The length 4 is given because the data starts with a zero byte; without it the string would
  // end there and be empty. The last argument, false, keeps the entry uncompressed.
  writer.Add("Assets/UI/Login/Raw.bytes", "TextAsset", Bytes(std::string("\x00\x01\x02\xff", 4)), false);
  writer.Add("Assets/UI/Login/Icon.png", "Texture2D", Png({}));
  writer.Add("Assets/UI/Login/Background.png", "Sprite", SpritePng());
  // Shares the file name Panel with the prefab below on purpose: a lookup by the bare name is then
  // ambiguous and must find nothing.
  writer.Add("Assets/UI/Login/Panel.mat", "Material",
             Bytes(R"({"shader": "UI/Tiled", "renderQueue": 3000, "colors": {"_Color": [1, 0.5, 0, 1]},
                       "vectors": {"_Size": [40, 20, 100, 50]}, "textures": {"_MainTex": "UI/Login/Icon.png"}})"));
  writer.Add("Assets/UI/Login/Panel.prefab", "GameObject", Bytes(R"({"name": "Panel"})"));
  // ui/common is listed without a hash or dependencies, so the manifest also covers a bundle with
  // nothing but a name.
  Host::AssetBundleManifest manifest({{"ui/login", "0123456789abcdef0123456789abcdef", {"ui/common"}}, {"ui/common", "", {}}});
  writer.Add(std::string(Host::AssetBundleManifest::AssetName), std::string(Host::AssetBundleManifest::TypeName),
             Bytes(manifest.ToJson()));
  return writer;
}

// Gives each test its own booted player and temporary directory; tests write bundles into the
// directory and step the player to let requests finish.
class AssetBundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    player.SetClock(std::make_unique<Host::ManualClock>());
    player.Boot("BundleTest");
  }
  // Bundles still open after a test, including one that stopped early at a failed ASSERT, would
  // otherwise be seen by the next test through the shared list. They are unloaded while the player
  // is still running.
  void TearDown() override {
    AssetBundle::UnloadAllAssetBundles(true);
    player.Shutdown();
  }

  // Writes the sample under the given name and returns the path. The reserved size used here has
  // to equal the 96 that the tests pass as offset.
  std::string WriteSample(const std::string& file = "ui_login") {
    std::string path = (dir.path() / file).string();
    std::string error;
    // EXPECT and not ASSERT, since ASSERT can only be used in a function returning void. After a
    // failed write the path is still returned, and the open that follows fails too.
    EXPECT_TRUE(SampleWriter().WriteFile(path, BundleWriter::ReservedSize, &error)) << error;
    return path;
  }
  std::string WriteBytes(const std::string& file, const std::vector<std::uint8_t>& bytes) {
    std::string path = (dir.path() / file).string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is handed out. An existing file is truncated, which lets a loop reuse one name.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // Steps frames (letting workers run in real time) until `done` holds.
  void StepUntil(const std::function<bool()>& done) {
    // The limit of 1000 frames, 16 s of stepped time, turns a request that does not finish into a
    // failure instead of a hang. The condition is tested up to twice a frame, so it must have no
    // side effects.
    for (int frame = 0; frame < 1000 && !done(); ++frame) {
      player.Step(0.016f);
      // Stepping alone takes almost no real time; the pause gives worker threads a chance to get
      // their part done before the next frame.
      if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A failure here leaves only this helper. The calling test runs on, so what it does next must
    // cope with a request that is not done.
    ASSERT_TRUE(done());
  }

  // Declared before the player and therefore destroyed after it, so the directory outlasts
  // whatever the player still holds.
  DzTest::TempDir dir;
  Host::Player player;
};

TEST_F(AssetBundleTest, OpensAtTheOffsetAndLoadsEveryKindOfAsset) {
  // Opens through the file system, past the reserved bytes and without a checksum.
  auto bundle = AssetBundle::LoadFromFile(WriteSample(), 0, 96);
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->name(), "ui/login");
  EXPECT_TRUE(bundle->isLoaded());
  EXPECT_EQ(bundle->GetAllAssetNames().size(), 7u);
  EXPECT_EQ(bundle->GetAllAssetNames().front(), "Assets/UI/Login/Readme.txt");
  EXPECT_TRUE(bundle->Contains("assets/ui/login/readme.TXT")) << "names compare without regard to case";
  // Leaving out the extension works for the bare file name only, not for a full path.
  EXPECT_FALSE(bundle->Contains("Assets/UI/Login/Readme"));
  EXPECT_TRUE(bundle->Contains("readme")) << "an asset is also found by its file name without extension";
  EXPECT_FALSE(bundle->Contains("Panel")) << "unless two assets share it";
  EXPECT_EQ(bundle->GetAssetType("Assets/UI/Login/Background.png"), "Sprite");

  auto text = bundle->LoadAsset<Host::TextAsset>("Assets/UI/Login/Readme.txt");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->name(), "Readme");
  EXPECT_EQ(text->text().size(), 4003u);
  EXPECT_EQ(bundle->LoadAsset<Host::TextAsset>("ASSETS/UI/LOGIN/README.TXT"), text) << "a second load gives the same object";
  // All four bytes count, the leading zero included: the size is that of the data, not of a text
  // ending at the first zero.
  EXPECT_EQ(bundle->LoadAsset<Host::TextAsset>("Assets/UI/Login/Raw.bytes")->dataSize(), 4u);

  auto icon = bundle->LoadAsset<Host::Texture2D>("Assets/UI/Login/Icon.png");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width(), 5);
  // Texture rows count from the bottom while PNG rows count from the top, so y 3 in this texture
  // of four rows is the file's first row.
  EXPECT_EQ(icon->GetPixel32(0, 3), Pixel({}, 0, 0)) << "row 0 of the file is the top row";

  auto sprite = bundle->LoadAsset<Host::Sprite>("Assets/UI/Login/Background.png");
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->rect(), (Host::Rect{0, 0, 40, 20}));
  // The vector holds the border as left, bottom, right, top.
  EXPECT_EQ(sprite->border(), (Host::Vector4{10, 5, 20, 0}));
  // The fraction (0, 1) times the size 40 by 20 gives (0, 20) in pixels.
  EXPECT_EQ(sprite->pivot(), (Host::Vector2{0, 20}));
  EXPECT_EQ(bundle->LoadAsset<Host::Texture2D>("Assets/UI/Login/Background.png"), sprite->texture())
      << "a sprite's texture loads under the sprite's name";

  auto material = bundle->LoadAsset<Host::Material>("Assets/UI/Login/Panel.mat");
  ASSERT_TRUE(material);
  EXPECT_EQ(material->shaderName(), "UI/Tiled");
  EXPECT_EQ(material->renderQueue(), 3000);
  EXPECT_EQ(material->GetColor("_Color"), (Host::Color{1, 0.5f, 0, 1}));
  EXPECT_EQ(material->GetTexturePath("_MainTex"), "UI/Login/Icon.png");

  EXPECT_TRUE(bundle->LoadAsset<Host::Prefab>("Assets/UI/Login/Panel.prefab"));
  auto manifest = bundle->LoadAsset<Host::AssetBundleManifest>("AssetBundleManifest");
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->GetAllAssetBundles(), (std::vector<std::string>{"ui/login", "ui/common"}));
  EXPECT_EQ(manifest->GetDirectDependencies("ui/login"), std::vector<std::string>{"ui/common"});
  EXPECT_EQ(manifest->GetAssetBundleHash("ui/login"), "0123456789abcdef0123456789abcdef");
}

TEST_F(AssetBundleTest, MissingNamesAndWrongTypesGiveNothingWithAnError) {
  auto bundle = AssetBundle::LoadFromFile(WriteSample(), 0, 96);
  ASSERT_TRUE(bundle);
  // Capture begins after the bundle has opened, so the messages looked for come from the loads
  // below.
  DzTest::ConsoleCapture console;
  EXPECT_EQ(bundle->LoadAsset("Assets/UI/Login/Nothing.png"), nullptr);
  EXPECT_TRUE(console.Contains("cannot load 'Assets/UI/Login/Nothing.png': the bundle holds no asset of that name"));
  EXPECT_EQ(bundle->LoadAsset<Host::Material>("Assets/UI/Login/Readme.txt"), nullptr);
  EXPECT_TRUE(console.Contains("it is a TextAsset, not the type asked for"));
  // Order matters: this load of the right type follows the failed one of the same asset, and so
  // shows that the failure left the entry usable.
  EXPECT_TRUE(bundle->LoadAsset<Host::TextAsset>("Assets/UI/Login/Readme.txt")) << "the failed typed load cached nothing wrong";
}

TEST_F(AssetBundleTest, TheSameAssetsBuildTheSameBytes) {
  std::string error;
  // Two separate writers are built and compared, so anything that varied between builds, such as a
  // time stamp, would make the bytes differ.
  auto first = SampleWriter().Build(96, &error);
  ASSERT_FALSE(first.empty()) << error;
  EXPECT_EQ(SampleWriter().Build(96, &error), first);
  // The archive starts with an eight-byte signature inside the reserved part; comparing 8 bytes
  // leaves out the literal's closing zero.
  EXPECT_EQ(std::memcmp(first.data(), "DzBundle", 8), 0);
}

TEST_F(AssetBundleTest, CompressesOnlyWhereItHelps) {
  std::string error;
  auto bytes = SampleWriter().Build(96, &error);
  // Goes one level below AssetBundle, because the compression of an entry is visible in the
  // archive. The offset comes second here, while the AssetBundle calls take it last.
  auto archive = Host::BundleArchive::OpenMemory(bytes, 96, 0, &error);
  ASSERT_TRUE(archive) << error;
  EXPECT_EQ(archive->Find("Assets/UI/Login/Readme.txt")->compression, Host::BundleArchive::Compression::Zstd);
  EXPECT_EQ(archive->Find("Assets/UI/Login/Raw.bytes")->compression, Host::BundleArchive::Compression::None);
  std::vector<std::byte> read;
  ASSERT_TRUE(archive->Read(*archive->Find("Assets/UI/Login/Readme.txt"), read, &error)) << error;
  EXPECT_EQ(Text(read), std::string(4000, 'a') + "end");
}

TEST_F(AssetBundleTest, ACrcOtherThanZeroMustMatchTheData) {
  std::string error;
  auto bytes = SampleWriter().Build(96, &error);
  // The checksum covers what follows the 96 reserved bytes; one taken over the whole array would
  // not match.
  const std::uint32_t crc = Crc32(bytes.data() + 96, bytes.size() - 96);
  EXPECT_TRUE(AssetBundle::LoadFromMemory(bytes, crc, 96));
  // Clears the list after the successful open, so the refusal below is due to the checksum alone.
  AssetBundle::UnloadAllAssetBundles(false);
  DzTest::ConsoleCapture console;
  // Flipping one bit always gives a different number, so the check must refuse the same bytes it
  // has just accepted.
  EXPECT_FALSE(AssetBundle::LoadFromMemory(bytes, crc ^ 1, 96));
  EXPECT_TRUE(console.Contains("CRC mismatch"));
}

TEST_F(AssetBundleTest, AsynchronousOpenCompletesInALaterFrameOrAtOnceWhenAsked) {
  const std::string path = WriteSample();
  auto request = AssetBundle::LoadFromFileAsync(path, 0, 96);
  ASSERT_TRUE(request);
  // No frame has been stepped yet, so the request is not done, even if a worker has already read
  // the file.
  EXPECT_FALSE(request->isDone());
  bool called = false;
  request->AddCompleted([&](Host::AsyncOperation&) { called = true; });
  StepUntil([&] { return request->isDone(); });
  EXPECT_TRUE(called);
  auto bundle = request->assetBundle();
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->name(), "ui/login");
  EXPECT_EQ(request->assetBundle(), bundle);
  EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles(), std::vector<std::shared_ptr<AssetBundle>>{bundle});
  // The same file is opened again below, so the first bundle is closed before that.
  bundle->Unload(false);

  // Asked for at once, the open finishes on the caller's thread; the completion still comes later.
  auto forced = AssetBundle::LoadFromFileAsync(path, 0, 96);
  // Asking for the bundle before the request is done makes the call finish the open itself, so no
  // frame is needed to get the result.
  auto now = forced->assetBundle();
  ASSERT_TRUE(now);
  // Having the bundle and being done are separate: code waiting for completion still gets it from
  // a stepped frame.
  EXPECT_FALSE(forced->isDone());
  StepUntil([&] { return forced->isDone(); });
  EXPECT_EQ(forced->assetBundle(), now);
}

// A failed open also completes, so code waiting for it does not hang; it has to test the result
// for null.
TEST_F(AssetBundleTest, AsynchronousOpenOfAMissingFileCompletesWithoutABundle) {
  DzTest::ConsoleCapture console;
  auto request = AssetBundle::LoadFromFileAsync((dir.path() / "absent").string(), 0, 96);
  StepUntil([&] { return request->isDone(); });
  EXPECT_EQ(request->assetBundle(), nullptr);
  EXPECT_EQ(console.Lines().size(), 1u) << "one error, however often the result is asked for";
  EXPECT_TRUE(console.Contains("cannot open the file"));
}

TEST_F(AssetBundleTest, AsynchronousAssetLoadsShareTheBundlesObjects) {
  auto bundle = AssetBundle::LoadFromFile(WriteSample(), 0, 96);
  ASSERT_TRUE(bundle);
  auto request = bundle->LoadAssetAsync<Host::Sprite>("Assets/UI/Login/Background.png");
  EXPECT_FALSE(request->isDone());
  StepUntil([&] { return request->isDone(); });
  auto sprite = request->assetAs<Host::Sprite>();
  ASSERT_TRUE(sprite);
  // Both ways of loading give the same object, so an asset loaded asynchronously is not created a
  // second time by a direct load.
  EXPECT_EQ(bundle->LoadAsset<Host::Sprite>("Assets/UI/Login/Background.png"), sprite);

  auto cached = bundle->LoadAssetAsync<Host::Sprite>("Assets/UI/Login/Background.png");
  EXPECT_FALSE(cached->isDone()) << "a cached asset still arrives in a later frame";
  // Exactly one step instead of StepUntil: a cached asset has nothing to wait for and must be
  // there in the very next frame.
  player.Step(0.016f);
  EXPECT_TRUE(cached->isDone());
  EXPECT_EQ(cached->asset(), sprite);

  auto forced = bundle->LoadAssetAsync<Host::Material>("Assets/UI/Login/Panel.mat");
  EXPECT_TRUE(forced->assetAs<Host::Material>()) << "asking for the asset finishes the load at once";

  DzTest::ConsoleCapture console;
  auto missing = bundle->LoadAssetAsync("Assets/none.txt");
  StepUntil([&] { return missing->isDone(); });
  EXPECT_EQ(missing->asset(), nullptr);
  EXPECT_TRUE(console.Contains("the bundle holds no asset of that name"));
}

TEST_F(AssetBundleTest, UnloadClosesTheBundleButHoldersKeepTheirAssets) {
  auto bundle = AssetBundle::LoadFromFile(WriteSample(), 0, 96);
  ASSERT_TRUE(bundle);
  auto text = bundle->LoadAsset<Host::TextAsset>("Assets/UI/Login/Readme.txt");
  // Started but not stepped, so this load is still open when the bundle is unloaded.
  auto pending = bundle->LoadAssetAsync<Host::Material>("Assets/UI/Login/Panel.mat");
  bundle->Unload(true);
  // Unloading twice is allowed and the second call changes nothing.
  bundle->Unload(true);
  EXPECT_FALSE(bundle->isLoaded());
  EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
  // Even with true passed to Unload, an asset that somebody holds keeps its data.
  EXPECT_EQ(text->text().size(), 4003u);
  StepUntil([&] { return pending->isDone(); });
  EXPECT_TRUE(pending->assetAs<Host::Material>()) << "a load started before the unload still completes";

  DzTest::ConsoleCapture console;
  EXPECT_EQ(bundle->LoadAsset("Assets/UI/Login/Readme.txt"), nullptr);
  EXPECT_TRUE(console.Contains("the bundle has been unloaded"));
  EXPECT_TRUE(bundle->GetAllAssetNames().empty());
  EXPECT_FALSE(bundle->Contains("Assets/UI/Login/Readme.txt"));
  // Loading from an unloaded bundle still returns a request, which completes with null, so callers
  // need no separate path for it.
  auto late = bundle->LoadAssetAsync("Assets/UI/Login/Readme.txt");
  StepUntil([&] { return late->isDone(); });
  EXPECT_EQ(late->asset(), nullptr);

  // Another file, but the same bundle name inside it: the unload has freed the name.
  auto again = AssetBundle::LoadFromFile(WriteSample("second"), 0, 96);
  ASSERT_TRUE(again) << "an unloaded bundle can be opened again";
  // The old text is still held, so its address cannot have been reused; a different pointer proves
  // that the asset was read anew.
  EXPECT_NE(again->LoadAsset<Host::TextAsset>("Assets/UI/Login/Readme.txt"), text);
}

// A stream over memory that can be told to fail.
class MemoryStream : public Host::BundleStream {
 public:
  // Takes its own copy of the bytes. The failure flag affects Read alone; Length and Seek still
  // work, so the error appears in the middle of opening.
  MemoryStream(std::vector<std::uint8_t> bytes, bool failReads) : _bytes(std::move(bytes)), _fail(failReads) {}
  std::int64_t Length() override { return static_cast<std::int64_t>(_bytes.size()); }
  void Seek(std::int64_t position) override { _at = static_cast<size_t>(position); }
  std::size_t Read(std::span<std::uint8_t> buffer) override {
    if (_fail) throw std::runtime_error("device gone");
    // The inner min keeps the subtraction from wrapping below zero. With 100 bytes, position 90
    // and a buffer of 16 this gives 10; at position 100 or beyond it gives 0, the end of the
    // stream.
    size_t n = std::min(buffer.size(), _bytes.size() - std::min(_at, _bytes.size()));
    std::memcpy(buffer.data(), _bytes.data() + _at, n);
    _at += n;
    return n;
  }

 private:
  std::vector<std::uint8_t> _bytes;
  bool _fail;
  size_t _at = 0;
};

TEST_F(AssetBundleTest, StreamsServeAsBundleSources) {
  std::string error;
  auto bytes = SampleWriter().Build(96, &error);
  // The open takes ownership of the stream, so each call below is given a new one.
  auto bundle = AssetBundle::LoadFromStream(std::make_unique<MemoryStream>(bytes, false), 0, 96);
  ASSERT_TRUE(bundle);
  EXPECT_TRUE(bundle->LoadAsset<Host::Sprite>("Assets/UI/Login/Background.png"));

  auto request = AssetBundle::LoadFromStreamAsync(std::make_unique<MemoryStream>(bytes, false), 0, 96);
  StepUntil([&] { return request->isDone(); });
  EXPECT_TRUE(request->assetBundle());

  DzTest::ConsoleCapture console;
  // The exception thrown by the stream must not reach the caller; it becomes a null bundle and one
  // console line, as does the null stream after it.
  EXPECT_FALSE(AssetBundle::LoadFromStream(std::make_unique<MemoryStream>(bytes, true), 0, 96));
  EXPECT_FALSE(AssetBundle::LoadFromStream(nullptr));
  EXPECT_EQ(console.Lines().size(), 2u);
}

// Damaged, truncated and foreign files: each gives no bundle and exactly one console error.
TEST_F(AssetBundleTest, DamagedFilesFailCleanly) {
  std::string error;
  const auto good = SampleWriter().Build(96, &error);
  const std::string text = "hello";
  // Packs a hand-written index beside one real entry of five bytes, so a case can spoil the index
  // alone while the archive itself stays valid.
  auto index = [&](const std::string& json) { return WithReserved(Zip({{"BundleIndex.json", json}, {"Assets/a.txt", text}})); };
  auto cut = [&](size_t size) { return std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)); };
  // XOR with a value other than zero always changes the byte, so the copy is sure to differ from
  // the good archive.
  auto flipped = [&](size_t at) {
    auto bytes = good;
    bytes[at] ^= 0x5A;
    return bytes;
  };
  const std::string asset = R"({"name": "Assets/a.txt", "type": "TextAsset", "size": 5})";
  struct Case {
    std::string what;
    std::vector<std::uint8_t> bytes;
    std::uint64_t offset;
    std::string expected;
  };
  // The last cases depend on exact numbers. The entry holds 5 bytes, so a stated 6 differs in
  // size, while 2 to the power of 40 is refused by an upper limit first. The archive has two
  // entries, the index and the text: two items still pass the count and fail as duplicates, three
  // are already more than the entries.
  const std::vector<Case> cases = {
      {"an empty file", {}, 96, "shorter than the bundle offset"},
      {"only the reserved bytes", cut(96), 96, "no bundle index"},
      {"cut in the middle", cut(good.size() / 2), 96, "not a bundle archive"},
      {"cut by one byte", cut(good.size() - 1), 96, "not a bundle archive"},
      {"opened at the wrong offset", good, 0, "not a bundle archive"},
      {"random bytes", std::vector<std::uint8_t>(4096, 0xA5), 96, "not a bundle archive"},
      {"a damaged directory", flipped(good.size() - 30), 96, ""},
      {"no index", WithReserved(Zip({{"Assets/a.txt", text}})), 96, "no bundle index"},
      {"an index that is not JSON", index("{\"format\": 1,"), 96, "not a JSON object"},
      {"an index of another format", index(R"({"format": 2, "name": "x", "assets": []})"), 96, "not of format 1"},
      {"an index without a name", index(R"({"format": 1, "assets": []})"), 96, "names no bundle"},
      {"an index listing an absent entry", index(Index("x", {{"Assets/b.txt", "TextAsset", 5}})), 96, "missing from the archive"},
      {"an index with a wrong size", index(Index("x", {{"Assets/a.txt", "TextAsset", 6}})), 96, "differs in size"},
      {"an index with a huge size", index(Index("x", {{"Assets/a.txt", "TextAsset", std::size_t{1} << 40}})), 96, "above"},
      {"an index listing a name twice",
       index(R"({"format": 1, "name": "x", "assets": [)" + asset + "," + asset + "]}"), 96, "listed twice"},
      {"an index listing more assets than entries",
       index(R"({"format": 1, "name": "x", "assets": [)" + asset + "," + asset + "," + asset + "]}"), 96, "more assets"},
      {"an unknown compression",
       index(R"({"format": 1, "name": "x", "assets": [{"name": "Assets/a.txt", "type": "T", "size": 5, "compression": "lzma"}]})"),
       96, "unknown compression"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new capture for each case, so the count of one line below is not mixed with earlier cases.
    DzTest::ConsoleCapture console;
    EXPECT_FALSE(AssetBundle::LoadFromFile(WriteBytes("damaged", c.bytes), 0, c.offset));
    // ASSERT, because the next lines read the first element. When it fails, the cases that follow
    // are not run.
    ASSERT_EQ(console.Lines().size(), 1u);
    EXPECT_EQ(console.Lines()[0].severity, Host::LogSeverity::Error);
    EXPECT_TRUE(console.Contains("AssetBundle: cannot load")) << console.Lines()[0].text;
    EXPECT_TRUE(console.Contains(c.expected)) << console.Lines()[0].text;
  }
  DzTest::ConsoleCapture console;
  EXPECT_FALSE(AssetBundle::LoadFromFile((dir.path() / "absent").string(), 0, 96));
  EXPECT_FALSE(AssetBundle::LoadFromFile(dir.str(), 0, 96)) << "a directory is not a bundle";
  EXPECT_EQ(console.Lines().size(), 2u);
  // None of the failed opens may leave an entry in the list of loaded bundles.
  EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
}

// Indexes written other than the bundle writer writes them (order, spacing, escapes, unknown and repeated
// keys, numbers of other forms, bad UTF-8) mean what JSON says they mean, whichever reader takes them.
TEST_F(AssetBundleTest, IndexTextsMeanWhatTheirJsonSays) {
  const std::string text = "hello";
  auto index = [&](const std::string& json) { return WithReserved(Zip({{"BundleIndex.json", json}, {"Assets/a.txt", text}})); };
  const std::string asset = R"({"name": "Assets/a.txt", "type": "TextAsset", "size": 5})";
  // Puts the varying part in front of the fixed format and the single item. The head has to end
  // with a comma, since the format key follows it directly.
  auto listing = [&](const std::string& head, const std::string& item) {
    return "{" + head + R"("format": 1, "assets": [)" + item + "]}";
  };
  struct Case {
    std::string what;
    std::string json;
    std::string bundle;  // the bundle's name, or empty when it is refused
    std::string type;    // of Assets/a.txt, or the refusal's words
  };
  // The refusals tell two levels apart. A size of 5.0 or 5e0 is valid JSON but not a whole-number
  // form, so only the size is rejected; 05 is not JSON at all, so the whole index is. Bad UTF-8
  // and a raw tab in a string count as the second kind.
  const std::vector<Case> cases = {
      {"as the writer writes it", Index("x", {{"Assets/a.txt", "TextAsset", 5}}), "x", "TextAsset"},
      {"keys in another order, other spacing",
       "{ \"assets\" : [ { \"size\" : 5 ,\n\t\"type\" : \"TextAsset\" , \"name\" : \"Assets/a.txt\" } ] ,\r\n \"name\":\"x\",\"format\":1 }",
       "x", "TextAsset"},
      {"escapes", listing(R"("name": "\u0078", )", R"({"name": "Assets\/a.txt", "type": "Text\u0041sset", "size": 5})"), "x",
       "TextAsset"},
      {"unknown keys", listing(R"("name": "x", "built": {"by": [1, 2.5, null, "\""]}, )",
                               R"({"name": "Assets/a.txt", "hash": {}, "type": "TextAsset", "size": 5})"),
       "x", "TextAsset"},
      {"a repeated key, the last one counts", listing(R"("name": "y", "name": "x", )", asset), "x", "TextAsset"},
      {"a repeated size, the last one counts",
       listing(R"("name": "x", )", R"({"name": "Assets/a.txt", "type": "TextAsset", "size": 6, "size": 5})"), "x",
       "TextAsset"},
      {"no compression named", listing(R"("name": "x", )", R"({"name": "Assets/a.txt", "type": "T", "size": 5, "compression": "none"})"),
       "x", "T"},
      {"a name in UTF-8", listing("\"name\": \"\xE7\x95\x8C\xE9\x9D\xA2/\xF0\x9F\x8E\xAE\", ", asset),
       "\xE7\x95\x8C\xE9\x9D\xA2/\xF0\x9F\x8E\xAE", "TextAsset"},
      {"an empty type", listing(R"("name": "x", )", R"({"name": "Assets/a.txt", "type": "", "size": 5})"), "x", ""},
      {"a size with a fraction", listing(R"("name": "x", )", R"({"name": "Assets/a.txt", "type": "T", "size": 5.0})"), "",
       "has no size"},
      {"a size with an exponent", listing(R"("name": "x", )", R"({"name": "Assets/a.txt", "type": "T", "size": 5e0})"), "",
       "has no size"},
      {"a negative size", listing(R"("name": "x", )", R"({"name": "Assets/a.txt", "type": "T", "size": -5})"), "", "has no size"},
      {"a size as text", listing(R"("name": "x", )", R"({"name": "Assets/a.txt", "type": "T", "size": "5"})"), "", "has no size"},
      {"a size with a leading zero", listing(R"("name": "x", )", R"({"name": "Assets/a.txt", "type": "T", "size": 05})"), "",
       "not a JSON object"},
      {"a format with a fraction", R"({"format": 1.0, "name": "x", "assets": []})", "", "not of format 1"},
      {"an overlong UTF-8 form", listing("\"name\": \"\xC0\xAF\", ", asset), "", "not a JSON object"},
      {"a UTF-8 surrogate", listing("\"name\": \"\xED\xA0\x80\", ", asset), "", "not a JSON object"},
      {"a UTF-8 sequence cut short", listing("\"name\": \"\xE7\x95\", ", asset), "", "not a JSON object"},
      {"a control character in a name", listing("\"name\": \"a\tb\", ", asset), "", "not a JSON object"},
      {"text after the index", Index("x", {{"Assets/a.txt", "TextAsset", 5}}) + " x", "", "not a JSON object"},
      {"an empty bundle name", listing(R"("name": "", )", asset), "", "names no bundle"},
      {"an item that is not an object", listing(R"("name": "x", )", "[]"), "", "is not an object"},
      {"an item without a type", listing(R"("name": "x", )", R"({"name": "Assets/a.txt", "size": 5})"), "", "has no type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DzTest::ConsoleCapture console;
    auto bundle = AssetBundle::LoadFromMemory(index(c.json), 0, 96);
    // An empty bundle name marks a case that must be refused; the type field then holds words the
    // error has to contain.
    if (c.bundle.empty()) {
      EXPECT_FALSE(bundle);
      EXPECT_TRUE(console.Contains(c.type)) << (console.Lines().empty() ? "" : console.Lines()[0].text);
      continue;
    }
    ASSERT_TRUE(bundle) << (console.Lines().empty() ? "" : console.Lines()[0].text);
    EXPECT_EQ(bundle->bundleName(), c.bundle);
    EXPECT_EQ(bundle->GetAssetType("Assets/a.txt"), c.type);
    EXPECT_EQ(bundle->GetAllAssetNames(), std::vector<std::string>{"Assets/a.txt"});
    // Most accepted cases use the bundle name x, so each bundle is closed before the next one
    // opens.
    bundle->Unload(true);
  }
}

TEST_F(AssetBundleTest, DamagedEntriesFailWhenLoaded) {
  const std::string frame = "not a zstd frame";
  auto zstdIndex = R"({"format": 1, "name": "x", "assets": [{"name": "Assets/a.txt", "type": "TextAsset", "size": 5,
                       "compression": "zstd"}, {"name": "Assets/b.png", "type": "Texture2D", "size": 9}]})";
  // Both entries pass the checks made on opening. The first is marked as compressed, so its 16
  // stored bytes are not held against the stated 5; the second is 9 bytes as stated, the 8-byte
  // PNG signature and one more.
  auto bytes = WithReserved(Zip({{"BundleIndex.json", zstdIndex}, {"Assets/a.txt", frame}, {"Assets/b.png", "\x89PNG\r\n\x1a\nx"}}));
  auto bundle = AssetBundle::LoadFromMemory(bytes, 0, 96);
  // Opening does not unpack or decode the entries, so damage inside them shows up when the asset
  // is loaded.
  ASSERT_TRUE(bundle);
  DzTest::ConsoleCapture console;
  EXPECT_EQ(bundle->LoadAsset("Assets/a.txt"), nullptr);
  EXPECT_TRUE(console.Contains("damaged compressed data"));
  EXPECT_EQ(bundle->LoadAsset("Assets/b.png"), nullptr);
  EXPECT_TRUE(console.Contains("the image is truncated"));

  // A stored entry whose bytes were changed after the archive was written fails its CRC.
  std::string error;
  auto stored = BundleWriter("x");
  // Stored uncompressed, so that the text can be found in the finished archive and changed there.
  stored.Add("Assets/t.txt", "TextAsset", Bytes("payload-payload"), false);
  auto plain = stored.Build(96, &error);
  auto at = std::search(plain.begin(), plain.end(), std::begin("payload-payload"), std::end("payload-payload") - 1);
  // The iterator is written through next, so the test must stop here if the text was not found.
  ASSERT_NE(at, plain.end());
  *at ^= 1;
  // With a checksum of 0 the changed data is accepted on opening; the entry's own CRC, kept in the
  // archive, catches it on load.
  auto changed = AssetBundle::LoadFromMemory(plain, 0, 96);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->LoadAsset("Assets/t.txt"), nullptr);
  EXPECT_TRUE(console.Contains("CRC error"));
}

}  // namespace
