/*
 * Builds PNG, sprite, material and audio files in memory, loads them, and checks both the
 * resulting objects and the messages given when a file is refused. Good input is checked against
 * the values its bytes were built from, or for Ogg Vorbis against the tone's loudness. Bad input
 * must yield an empty result and an error containing a known phrase, so rewording a loader's
 * message can break a test here. The whole-file sprite, material and audio tests go through
 * Import, which passes on the extension; the PNG decoding and sprite settings tests call the
 * classes directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "BundleTestData.h"
#include "VorbisTone.h"
#include "host/assets/AssetImporters.h"
#include "host/assets/AudioClip.h"
#include "host/assets/Material.h"
#include "host/assets/PngImage.h"
#include "host/assets/Sprite.h"
#include "host/assets/Texture2D.h"

namespace {

using namespace BundleTestData;

// The fixed name "asset" matters to the callers: they look for it in the sprite's name and in
// messages such as "Material 'asset'".
std::shared_ptr<Host::Object> Import(const std::string& extension, const std::vector<std::byte>& bytes, std::string* error) {
  return Host::AssetImporters::Import(extension, bytes, "asset", error);
}

TEST(PngDecoding, EveryColourTypeDepthAndInterlaceGivesTheSamePicture) {
  // These are the depths the PNG format permits for each colour type: palette images (3) stop at 8
  // bits, and types 2, 4 and 6 start there. That gives 15 pairs, or 30 images once each is built
  // with and without interlacing.
  const std::vector<std::pair<int, std::vector<int>>> kinds = {
      {0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
  for (const auto& [colourType, depths] : kinds) {
    for (int depth : depths) {
      for (bool interlaced : {false, true}) {
        // 13 × 11 leaves partial blocks in every interlace pass and odd bits at row ends.
        PngSpec spec{13, 11, colourType, depth, interlaced, {}};
        SCOPED_TRACE("colour type " + std::to_string(colourType) + ", depth " + std::to_string(depth) +
                     (interlaced ? ", interlaced" : ""));
        std::string error;
        auto texture = Host::Texture2D::DecodePng(Png(spec), "t", &error);
        ASSERT_TRUE(texture) << error;
        // The size is settled before any pixel is read. GetPixel32 clamps coordinates outside the
        // texture, so a wrong size would otherwise show up as a puzzling wrong colour.
        ASSERT_EQ(texture->width(), 13);
        ASSERT_EQ(texture->height(), 11);
        for (std::uint32_t y = 0; y < spec.height; ++y) {
          for (std::uint32_t x = 0; x < spec.width; ++x) {
            // The file's first row is the texture's top row.
            ASSERT_EQ(texture->GetPixel32(static_cast<int>(x), static_cast<int>(spec.height - 1 - y)), Pixel(spec, x, y))
                << "pixel " << x << "," << y;
          }
        }
      }
    }
  }
}

TEST(PngDecoding, EncodedTexturesDecodeToTheirPixels) {
  Host::Texture2D texture("t", 3, 2);
  texture.SetPixel(0, 0, {1, 2, 3, 4});
  texture.SetPixel(2, 1, {250, 251, 252, 253});
  // This position lies outside the 3 by 2 texture. The comparison below uses whatever pixels the
  // texture holds after the call.
  texture.SetPixel(9, 9, {9, 9, 9, 9});
  std::string error;
  auto decoded = Host::Texture2D::DecodePng(texture.EncodeToPNG(), "d", &error);
  ASSERT_TRUE(decoded) << error;
  EXPECT_TRUE(std::equal(decoded->GetPixels32().begin(), decoded->GetPixels32().end(), texture.GetPixels32().begin()));
  // Here x = -5 clamps to 0 and y = 100 clamps to 1, the last row of a texture 2 high.
  EXPECT_EQ(decoded->GetPixel32(-5, 100), texture.GetPixel32(0, 1)) << "reads outside clamp to the edge";
}

TEST(PngDecoding, DamagedImagesAreRefusedWithTheirFault) {
  const auto good = Png({});
  auto with = [&](size_t at, std::uint8_t value) {
    auto bytes = good;
    bytes[at] = static_cast<std::byte>(value);
    return bytes;
  };
  auto cut = [&](size_t size) { return std::vector<std::byte>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)); };
  // The signature (8), chunk length (4) and chunk type (4) put the width at byte 16 and the height
  // at byte 20. The CRC at byte 29 covers the type and 13 data bytes, hence 17 bytes from byte 12.
  // It has to be computed again after the patch, or decoding would stop at the CRC and the size
  // checks would go untested.
  auto huge = [](std::uint32_t width, std::uint32_t height) {
    PngSpec spec{1, 1, 0, 8, false, {}};
    auto bytes = Png(spec);
    // Patch the header's size and its CRC.
    for (int i = 0; i < 4; ++i) {
      // PNG numbers are big-endian, so the top byte goes first: 16384, or 0x4000, is written as 00
      // 00 40 00.
      bytes[16 + i] = static_cast<std::byte>(width >> (24 - 8 * i));
      bytes[20 + i] = static_cast<std::byte>(height >> (24 - 8 * i));
    }
    std::uint32_t crc = Crc32(reinterpret_cast<const std::uint8_t*>(bytes.data() + 12), 17);
    for (int i = 0; i < 4; ++i) bytes[29 + i] = static_cast<std::byte>(crc >> (24 - 8 * i));
    return bytes;
  };
  // The closing chunk has no data and takes 12 bytes, so cutting 12 removes it exactly, while
  // cutting 20 also takes 8 bytes off the chunk before it. Changing byte 20 alters the height
  // without updating the CRC. The last case keeps the data of a 1 by 1 image, a filter byte and
  // one sample, where a row of two pixels needs 3 bytes.
  const std::vector<std::tuple<std::string, std::vector<std::byte>, std::string>> cases = {
      {"not a PNG", Bytes("GIF89a"), "not a PNG image"},
      {"the signature only", cut(8), "truncated"},
      {"cut inside a chunk", cut(good.size() - 20), "runs past the end"},
      {"no end chunk", cut(good.size() - 12), "truncated"},
      {"a header CRC error", with(20, 0x7F), "fails its CRC"},
      {"a huge size", huge(100000, 100000), "too large"},
      {"many pixels", huge(16384, 16384), "too large"},
      {"a zero width", huge(0, 4), "empty or too large"},
      {"image data of the wrong size", huge(2, 1), "cannot be decoded"},
  };
  for (const auto& [what, bytes, expected] : cases) {
    SCOPED_TRACE(what);
    std::string error;
    EXPECT_FALSE(Host::Texture2D::DecodePng(bytes, "t", &error));
    EXPECT_NE(error.find(expected), std::string::npos) << error;
  }
}

TEST(Sprites, SettingsInsideThePngMakeASprite) {
  PngSpec spec{40, 20, 6, 8, false, {}};
  std::string error;
  auto plain = Import(".png", Png(spec), &error);
  EXPECT_TRUE(std::dynamic_pointer_cast<Host::Texture2D>(plain)) << "without settings a PNG is a texture";

  auto tagged = Host::PngImage::WithChunk(Png(spec), Host::PngImage::SpriteChunk,
                                          R"({"rect": {"x": 4, "y": 2, "width": 30, "height": 16}, "pixelsPerUnit": 50})", &error);
  ASSERT_TRUE(tagged) << error;
  auto sprite = std::dynamic_pointer_cast<Host::Sprite>(Import(".png", *tagged, &error));
  ASSERT_TRUE(sprite) << error;
  EXPECT_EQ(sprite->name(), "asset");
  EXPECT_EQ(sprite->rect(), (Host::Rect{4, 2, 30, 16}));
  // The settings name no pivot, so it defaults to the middle of the rect, in pixels from the
  // rect's own corner: 30 / 2 = 15 and 16 / 2 = 8. Measured from the texture's corner it would be
  // 19, 10.
  EXPECT_EQ(sprite->pivot(), (Host::Vector2{15, 8}));
  EXPECT_EQ(sprite->pixelsPerUnit(), 50);
  // The rect only selects a part; the texture keeps its full width of 40.
  EXPECT_EQ(sprite->texture()->width(), 40);
  auto retagged = Host::PngImage::WithChunk(*tagged, Host::PngImage::SpriteChunk, "{}", &error);
  EXPECT_EQ(Host::PngImage::FindChunk(*retagged, Host::PngImage::SpriteChunk), "{}") << "the chunk is replaced, not added";
}

TEST(Sprites, SettingsThatDoNotFitTheTextureAreRefused) {
  auto texture = std::make_shared<Host::Texture2D>("t", 40, 20);
  // The limits come from the 40 by 20 texture: a rect at x 30 with width 20 ends at 50, and
  // borders of 30 and 20 add up to 50, both beyond 40.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"rect": {"x": 30, "y": 0, "width": 20, "height": 10}})", "does not lie inside"},
      {R"({"rect": {"width": 0}})", "does not lie inside"},
      {R"({"border": {"left": -1}})", "negative or wider"},
      {R"({"border": {"left": 30, "right": 20}})", "negative or wider"},
      {R"({"pixelsPerUnit": 0})", "above 0"},
      {R"({"border": {"left": "wide"}})", "not a finite number"},
      {R"({"rect": 5})", "not an object"},
      {R"([1, 2])", "not a JSON object"},
  };
  for (const auto& [json, expected] : cases) {
    SCOPED_TRACE(json);
    std::string error;
    // A fault may come to light while parsing or, where it depends on the texture, only in Create.
    // Both write to the same error, so the check below holds for either.
    auto settings = Host::Sprite::ParseSettings(json, &error);
    if (settings) {
      EXPECT_FALSE(Host::Sprite::Create("s", texture, *settings, &error));
    }
    EXPECT_NE(error.find(expected), std::string::npos) << error;
  }
  Host::Sprite::Settings settings;
  // The four sides all differ, so a side swapped on the way to JSON or back would fail the
  // comparison.
  settings.border = {10, 5, 20, 0};
  auto sprite = Host::Sprite::Create("s", texture, *Host::Sprite::ParseSettings(Host::Sprite::SettingsJson(settings), nullptr), nullptr);
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->border(), settings.border) << "settings survive their JSON form";
}

TEST(Materials, FilesGiveShaderQueueAndProperties) {
  std::string error;
  auto material = std::dynamic_pointer_cast<Host::Material>(Import(".mat", Bytes(R"({"shader": "UI/Outline",
      "floats": {"_Width": 2.5}, "vectors": {"_Size": [1, 2]}, "colors": {"_Color": [1, 0, 0]},
      "textures": {"_MainTex": "UI/a.png", "_Mask": null}})"), &error));
  ASSERT_TRUE(material) << error;
  // The file sets no renderQueue, so the default applies.
  EXPECT_EQ(material->renderQueue(), Host::Material::DefaultRenderQueue);
  EXPECT_EQ(material->GetFloat("_Width"), 2.5f);
  // Components left out are filled in: [1, 2] gains two zeros as a vector, while the colour [1, 0,
  // 0] gains an alpha of 1 and is opaque.
  EXPECT_EQ(material->GetVector("_Size"), (Host::Vector4{1, 2, 0, 0}));
  EXPECT_EQ(material->GetColor("_Color"), (Host::Color{1, 0, 0, 1}));
  // A texture given as null still declares its property, unlike a name the file doesn't mention,
  // which reads as 0 when asked for as a float.
  EXPECT_TRUE(material->HasProperty("_Mask"));
  EXPECT_FALSE(material->HasProperty("_Other"));
  EXPECT_EQ(material->GetFloat("_Other"), 0);

  // The copy starts with the same shader and properties but has its own identity and storage:
  // setting _Width to 1 on it must leave the original at 2.5.
  Host::Material copy(*material);
  copy.set_renderQueue(3000);
  copy.SetFloat("_Width", 1);
  EXPECT_EQ(material->renderQueue(), Host::Material::DefaultRenderQueue) << "a copy changes alone";
  EXPECT_EQ(material->GetFloat("_Width"), 2.5f);
  EXPECT_EQ(copy.shaderName(), "UI/Outline");
  EXPECT_NE(copy.GetInstanceID(), material->GetInstanceID());

  // In order: no shader, a fractional queue, a colour with one component, an unknown key, a number
  // where a texture name belongs, and text that isn't JSON.
  for (const char* bad : {R"({})", R"({"shader": "s", "renderQueue": 1.5})", R"({"shader": "s", "colors": {"_C": [1]}})",
                                R"({"shader": "s", "extra": 1})", R"({"shader": "s", "textures": {"_T": 4}})", "nonsense"}) {
    SCOPED_TRACE(bad);
    std::string reason;
    EXPECT_FALSE(Import(".mat", Bytes(bad), &reason));
    EXPECT_NE(reason.find("Material 'asset'"), std::string::npos) << reason;
  }
}

// Writes the lowest byte first and drops whatever doesn't fit: 0xC00000 in 3 bytes becomes 00 00
// C0. The shift stays defined for up to 4 bytes.
std::string Le(std::uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return out;
}

// The byte rate and frame size in the header follow from the other arguments: 2 channels of 16
// bits at 22050 Hz give 88200 bytes per second and 4 bytes per frame.
std::string Wav(int format, int channels, int rate, int bits, const std::string& data) {
  std::string fmt = Le(format, 2) + Le(channels, 2) + Le(rate, 4) + Le(rate * channels * bits / 8, 4) +
                    Le(channels * bits / 8, 2) + Le(bits, 2);
  // The LIST chunk makes a reader skip a chunk it has no use for. Its length of 3 is odd, so a
  // zero byte pads it to an even size without being counted; a reader that ignored the padding
  // would look for "data" one byte early.
  std::string body = "WAVE" + std::string("fmt ") + Le(16, 4) + fmt + "LIST" + Le(3, 4) + "abc" + std::string(1, '\0') +
                     "data" + Le(static_cast<std::uint32_t>(data.size()), 4) + data;
  return "RIFF" + Le(static_cast<std::uint32_t>(body.size()), 4) + body;
}

TEST(AudioClips, WaveFilesGiveTheirFormatAndSamples) {
  struct Case {
    int format, bits;
    std::string data;
    std::vector<float> expected;
  };
  float f = 0.25f;
  std::string floatBytes(4, '\0');
  std::memcpy(floatBytes.data(), &f, 4);
  // Integer samples are scaled by half their range. 8-bit samples are unsigned around 0x80, so
  // 0x40 gives (64 - 128) / 128 = -0.5; the wider ones are signed, so 0xC00000 in 24 bits is also
  // -0.5. The explicit length of 4 keeps the zero byte inside the 8-bit string.
  const std::vector<Case> cases = {
      {1, 8, std::string("\x80\xff\x00\x40", 4), {0, 127 / 128.0f, -1, -0.5f}},
      {1, 16, Le(0x4000, 2) + Le(0x8000, 2) + Le(0, 2) + Le(0x7fff, 2), {0.5f, -1, 0, 32767 / 32768.0f}},
      {1, 24, Le(0x400000, 3) + Le(0xC00000, 3) + Le(0, 3) + Le(0, 3), {0.5f, -0.5f, 0, 0}},
      {3, 32, floatBytes + floatBytes + floatBytes + floatBytes, {0.25f, 0.25f, 0.25f, 0.25f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    std::string error;
    auto clip = std::dynamic_pointer_cast<Host::AudioClip>(Import(".wav", Bytes(Wav(c.format, 2, 22050, c.bits, c.data)), &error));
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->channels(), 2);
    EXPECT_EQ(clip->frequency(), 22050);
    // Samples are counted per channel: four values in two channels make 2.
    EXPECT_EQ(clip->samples(), 2);
    // Two places more than the clip can fill, preset to 9 so that a write past its end would show.
    std::vector<float> samples(6, 9.0f);
    ASSERT_TRUE(clip->GetData(samples, 0));
    for (size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(samples[i], c.expected[i]) << i;
    EXPECT_EQ(samples[4], 9.0f) << "nothing is written past the clip";
    std::vector<float> second(2);
    // The offset also counts per channel, so 1 skips a left and right pair and reading starts at
    // the third value. An offset of 3 lies past the clip's 2 and is refused.
    ASSERT_TRUE(clip->GetData(second, 1));
    EXPECT_FLOAT_EQ(second[0], c.expected[2]);
    EXPECT_FALSE(clip->GetData(second, 3));
  }
  // In order: a bare RIFF tag, a format code other than the 1 and 3 read above, no channels, and a
  // file cut at byte 40, right after the LIST chunk's name and before its length.
  for (const std::string& bad : {std::string("RIFF"), Wav(2, 2, 22050, 16, "abcd"), Wav(1, 0, 22050, 16, ""),
                                Wav(1, 2, 22050, 16, "ab").substr(0, 40)}) {
    std::string error;
    EXPECT_FALSE(Import(".wav", Bytes(bad), &error));
    EXPECT_NE(error.find("Audio clip 'asset'"), std::string::npos) << error;
  }
}

TEST(AudioClips, OggVorbisFilesGiveTheirFormatAndLength) {
  const std::string file = VorbisTone::Make(1.5);
  std::string error;
  auto clip = std::dynamic_pointer_cast<Host::AudioClip>(Import(".ogg", Bytes(file), &error));
  ASSERT_TRUE(clip) << error;
  EXPECT_EQ(clip->encoding(), Host::AudioClip::Encoding::Vorbis);
  EXPECT_EQ(clip->channels(), 1);
  EXPECT_EQ(clip->frequency(), 22050);
  EXPECT_NEAR(clip->length(), 1.5f, 0.01f);
  // Decoded on request: the tone at half of full scale, from any offset.
  std::vector<float> samples(2205);
  // At 22050 Hz the buffer holds 0.1 s, and the second offset starts 0.5 s into the clip, so
  // decoding must also work from the middle of the stream.
  for (std::int64_t offset : {std::int64_t{0}, std::int64_t{11025}}) {
    SCOPED_TRACE(offset);
    ASSERT_TRUE(clip->GetData(samples, offset));
    double sum = 0;
    for (float v : samples) sum += static_cast<double>(v) * v;
    // A sine's root mean square is its peak divided by the square root of 2, here about 0.354. The
    // tolerance leaves room for lossy encoding.
    EXPECT_NEAR(std::sqrt(sum / static_cast<double>(samples.size())), 0.5 / std::sqrt(2.0), 0.05);
  }
  EXPECT_FALSE(clip->GetData(samples, clip->samples() + 1));
  // The error string is reused, but neighbouring cases expect different phrases, so a message left
  // over from the case before can't satisfy the next.
  for (const auto& [what, bytes, expected] : std::vector<std::tuple<const char*, std::string, const char*>>{
           {"not Ogg", "RIFF....WAVE", "not an Ogg Vorbis stream"},
           {"headers cut short", file.substr(0, 60), "headers are cut short"},
           {"empty", "", "not an Ogg Vorbis stream"}}) {
    SCOPED_TRACE(what);
    const auto* begin = reinterpret_cast<const std::byte*>(bytes.data());
    EXPECT_FALSE(Import(".ogg", std::vector<std::byte>(begin, begin + bytes.size()), &error));
    EXPECT_NE(error.find(expected), std::string::npos) << error;
  }
}

}  // namespace
