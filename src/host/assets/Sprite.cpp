/*
 * Turns PNG files into sprites and moves sprite settings between JSON and the Settings struct. An
 * import decodes the pixels first and then searches the same bytes for the sprite chunk. Without a
 * chunk the bare texture is the result; with one, its text is parsed and Create checks the
 * settings against the decoded size. Parsing judges the JSON's shape and number types, while
 * Create judges the geometry, so settings built in code meet the same bounds as those read from a
 * file.
 */
#include "host/assets/Sprite.h"

#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

#include "host/assets/AssetImporters.h"
#include "host/assets/PngImage.h"

namespace Host {
namespace {

// Gives back false so a caller returning bool can report and leave in one statement. A null
// `error` drops the message.
bool Fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

// Reads the numeric members `names` of `object` into `targets`; absent members keep their value.
bool ReadNumbers(const nlohmann::json& object, std::initializer_list<std::pair<const char*, float*>> members,
                 const char* what, std::string* error) {
  if (!object.is_object()) return Fail(error, std::string("sprite settings: \"") + what + "\" is not an object");
  // Targets are written one at a time, so a failure on "y" leaves "x" already changed.
  // ParseSettings copes by giving up the whole Settings object on failure.
  for (const auto& [name, target] : members) {
    auto it = object.find(name);
    if (it == object.end()) continue;
    if (!it->is_number() || !std::isfinite(it->get<double>())) {
      return Fail(error, std::string("sprite settings: \"") + what + "." + name + "\" is not a finite number");
    }
    *target = it->get<float>();
  }
  return true;
}

// The object exists for its constructor, which registers the importer for ".png" during static
// initialisation.
struct PngImporterRegistration {
  PngImporterRegistration() { AssetImporters::Register(".png", &Sprite::ImportPng); }
} const kPngImporter;

}  // namespace

// Checks nothing itself; Create does that before calling it. It is public because std::make_shared
// must be able to reach it.
Sprite::Sprite(Passkey, std::string name, std::shared_ptr<Texture2D> texture, Rect rect, Vector4 border, Vector2 pivot,
               float pixelsPerUnit)
    : Object(std::move(name)), _texture(std::move(texture)), _rect(rect), _border(border), _pivot(pivot),
      _pixelsPerUnit(pixelsPerUnit) {}

std::shared_ptr<Sprite> Sprite::Create(std::string name, std::shared_ptr<Texture2D> texture, const Settings& settings,
                                       std::string* error) {
  if (!texture) {
    Fail(error, "a sprite needs a texture");
    return nullptr;
  }
  const float width = static_cast<float>(texture->width()), height = static_cast<float>(texture->height());
  Rect rect = settings.rect.value_or(Rect{0, 0, width, height});
  // Touching the edge is allowed. In a texture 64 wide, x 0 with width 64 passes, while x 32 with
  // width 64 ends at 96 and is refused.
  if (rect.x < 0 || rect.y < 0 || rect.width <= 0 || rect.height <= 0 || rect.x + rect.width > width ||
      rect.y + rect.height > height) {
    Fail(error, "the sprite's rect does not lie inside its " + std::to_string(texture->width()) + "x" +
                    std::to_string(texture->height()) + " texture");
    return nullptr;
  }
  const Vector4& b = settings.border;
  // Opposite borders may use up the rect but not overlap: in a width of 64, left 10 and right 54
  // pass, left 40 and right 30 make 70 and fail.
  if (b.x < 0 || b.y < 0 || b.z < 0 || b.w < 0 || b.x + b.z > rect.width || b.y + b.w > rect.height) {
    Fail(error, "the sprite's borders are negative or wider than its rect");
    return nullptr;
  }
  // Written as a negated comparison so that NaN, for which every ordering test is false, is
  // refused too.
  if (!(settings.pixelsPerUnit > 0)) {
    Fail(error, "the sprite's pixels per unit must be above 0");
    return nullptr;
  }
  return std::make_shared<Sprite>(Passkey{}, std::move(name), std::move(texture), rect, b, settings.pivot,
                                  settings.pixelsPerUnit);
}

std::optional<Sprite::Settings> Sprite::ParseSettings(std::string_view json, std::string* error) {
  // The last argument turns parse exceptions off; malformed text comes back as a discarded value,
  // tested next.
  nlohmann::json document = nlohmann::json::parse(json, nullptr, false);
  if (document.is_discarded() || !document.is_object()) {
    Fail(error, "sprite settings are not a JSON object");
    return std::nullopt;
  }
  Settings settings;
  if (auto rect = document.find("rect"); rect != document.end()) {
    Rect value;
    if (!ReadNumbers(*rect, {{"x", &value.x}, {"y", &value.y}, {"width", &value.width}, {"height", &value.height}},
                     "rect", error)) {
      return std::nullopt;
    }
    settings.rect = value;
  }
  if (auto border = document.find("border"); border != document.end()) {
    Vector4& b = settings.border;
    if (!ReadNumbers(*border, {{"left", &b.x}, {"bottom", &b.y}, {"right", &b.z}, {"top", &b.w}}, "border", error)) {
      return std::nullopt;
    }
  }
  if (auto pivot = document.find("pivot"); pivot != document.end()) {
    if (!ReadNumbers(*pivot, {{"x", &settings.pivot.x}, {"y", &settings.pivot.y}}, "pivot", error)) return std::nullopt;
  }
  if (auto ppu = document.find("pixelsPerUnit"); ppu != document.end()) {
    // Only the type is checked here: 0 or -5 parses, and Create refuses it later.
    if (!ppu->is_number()) {
      Fail(error, "sprite settings: \"pixelsPerUnit\" is not a number");
      return std::nullopt;
    }
    settings.pixelsPerUnit = ppu->get<float>();
  }
  return settings;
}

std::string Sprite::SettingsJson(const Settings& settings) {
  nlohmann::json document = nlohmann::json::object();
  // An absent rect is left out rather than written as numbers, so reading the text back still
  // means the whole texture, whatever its size.
  if (settings.rect) {
    document["rect"] = {{"x", settings.rect->x}, {"y", settings.rect->y}, {"width", settings.rect->width},
                        {"height", settings.rect->height}};
  }
  const Vector4& b = settings.border;
  document["border"] = {{"left", b.x}, {"bottom", b.y}, {"right", b.z}, {"top", b.w}};
  document["pivot"] = {{"x", settings.pivot.x}, {"y", settings.pivot.y}};
  document["pixelsPerUnit"] = settings.pixelsPerUnit;
  return document.dump();
}

std::shared_ptr<Object> Sprite::ImportPng(std::span<const std::byte> bytes, const std::string& name, std::string* error) {
  std::shared_ptr<Texture2D> texture = Texture2D::DecodePng(bytes, name, error);
  if (!texture) return nullptr;
  std::optional<std::string> chunk = PngImage::FindChunk(bytes, PngImage::SpriteChunk);
  if (!chunk) return texture;
  std::optional<Settings> settings = ParseSettings(*chunk, error);
  // A chunk that does not parse fails the import; it does not fall back to the plain texture.
  if (!settings) return nullptr;
  return Create(name, std::move(texture), *settings, error);
}

}  // namespace Host
