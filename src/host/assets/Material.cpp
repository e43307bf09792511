/*
 * Holds a shader name, a render queue and property maps, and builds them from JSON for files with
 * the ".mat" extension. Parsing is strict: the first bad member ends it with a message, and the
 * half-filled material is dropped. Texture paths read from the file and texture objects set later
 * live in separate maps under the same property names, so parsing loads no textures. The getters
 * fall back to zero or empty values and do not add entries.
 */
#include "host/assets/Material.h"

#include <array>
#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

#include "host/assets/AssetImporters.h"

namespace Host {
namespace {

template <class Map>
auto Lookup(const Map& map, std::string_view key) -> typename Map::mapped_type {
  // The maps use std::less<>, so a string_view is looked up without building a std::string.
  auto it = map.find(key);
  return it == map.end() ? typename Map::mapped_type{} : it->second;
}

// Two to four finite numbers; a missing fourth is `fourth`.
bool ReadQuad(const nlohmann::json& value, float fourth, std::array<float, 4>& out) {
  if (!value.is_array() || value.size() < 2 || value.size() > 4) return false;
  // Elements the array leaves out keep these values: [1, 2] with a `fourth` of 0 becomes 1, 2, 0,
  // 0.
  out = {0, 0, 0, fourth};
  for (size_t i = 0; i < value.size(); ++i) {
    if (!value[i].is_number() || !std::isfinite(value[i].get<double>())) return false;
    out[i] = value[i].get<float>();
  }
  return true;
}

// The constructor of the constant below registers the importer during static initialisation, so no
// other code has to call it.
struct MaterialImporterRegistration {
  MaterialImporterRegistration() {
    AssetImporters::Register(".mat", [](std::span<const std::byte> bytes, const std::string& name,
                                        std::string* error) -> std::shared_ptr<Object> {
      return Material::Parse(bytes, name, error);
    });
  }
} const kMaterialImporter;

}  // namespace

Material::Material(std::string name, std::string shaderName) : Object(std::move(name)), _shader(std::move(shaderName)) {}

// Property values are copied, but the texture pointers are shared: both materials refer to the
// same texture objects until one is given another.
Material::Material(const Material& source)
    : Object(source.name()), _shader(source._shader), _renderQueue(source._renderQueue), _floats(source._floats),
      _vectors(source._vectors), _colors(source._colors), _textures(source._textures),
      _texturePaths(source._texturePaths) {}

std::shared_ptr<Material> Material::Parse(std::span<const std::byte> bytes, const std::string& name, std::string* error) {
  auto fail = [&](const std::string& message) -> std::shared_ptr<Material> {
    if (error) *error = "Material '" + name + "': " + message;
    return nullptr;
  };
  const char* text = reinterpret_cast<const char*>(bytes.data());
  nlohmann::json document = nlohmann::json::parse(text, text + bytes.size(), nullptr, false);
  if (document.is_discarded() || !document.is_object()) return fail("not a JSON object");
  auto shader = document.find("shader");
  if (shader == document.end() || !shader->is_string() || shader->get_ref<const std::string&>().empty()) {
    return fail("names no shader");
  }
  auto material = std::make_shared<Material>(name, shader->get<std::string>());
  for (const auto& [key, value] : document.items()) {
    if (key == "shader") continue;
    if (key == "renderQueue") {
      if (!value.is_number_integer()) return fail("\"renderQueue\" is not a whole number");
      material->_renderQueue = value.get<int>();
      continue;
    }
    // Unknown members are errors rather than ignored, so a misspelt "colour" is reported instead
    // of silently losing its values.
    if (key != "floats" && key != "vectors" && key != "colors" && key != "textures") {
      return fail("unknown member \"" + key + "\"");
    }
    if (!value.is_object()) return fail("\"" + key + "\" is not an object");
    for (const auto& [property, item] : value.items()) {
      std::array<float, 4> quad{};
      if (key == "floats") {
        if (!item.is_number() || !std::isfinite(item.get<double>())) return fail("float \"" + property + "\" is not a finite number");
        material->_floats[property] = item.get<float>();
      } else if (key == "vectors") {
        if (!ReadQuad(item, 0, quad)) return fail("vector \"" + property + "\" is not 2 to 4 numbers");
        material->_vectors[property] = {quad[0], quad[1], quad[2], quad[3]};
      } else if (key == "colors") {
        // ReadQuad accepts two numbers, so colours need the extra size test. A missing alpha
        // becomes 1: [1, 0.5, 0] is stored as 1, 0.5, 0, 1.
        if (!ReadQuad(item, 1, quad) || item.size() < 3) return fail("colour \"" + property + "\" is not 3 or 4 numbers");
        material->_colors[property] = {quad[0], quad[1], quad[2], quad[3]};
      } else {
        if (!item.is_string() && !item.is_null()) return fail("texture \"" + property + "\" is not an asset path");
        // A null texture still gets an entry with an empty path, so HasProperty reports it
        // although GetTexturePath looks the same as for a missing one.
        material->_texturePaths[property] = item.is_null() ? std::string() : item.get<std::string>();
      }
    }
  }
  return material;
}

bool Material::HasProperty(std::string_view property) const {
  // A texture property counts as present from its path alone, before any texture object has been
  // set.
  return _floats.contains(property) || _vectors.contains(property) || _colors.contains(property) ||
         _textures.contains(property) || _texturePaths.contains(property);
}

float Material::GetFloat(std::string_view property) const { return Lookup(_floats, property); }
Vector4 Material::GetVector(std::string_view property) const { return Lookup(_vectors, property); }
Color Material::GetColor(std::string_view property) const {
  // The zeros are spelled out so that the result does not depend on what a default-constructed
  // Color holds.
  auto it = _colors.find(property);
  return it == _colors.end() ? Color{0, 0, 0, 0} : it->second;
}

void Material::SetTexture(const std::string& property, std::shared_ptr<Object> texture) {
  // The path from the file stays as it was, so after a change GetTexturePath may name a different
  // asset than the texture held here. Setting null keeps the property present.
  _textures[property] = std::move(texture);
}

std::shared_ptr<Object> Material::GetTexture(std::string_view property) const { return Lookup(_textures, property); }

std::string Material::GetTexturePath(std::string_view property) const { return Lookup(_texturePaths, property); }

}  // namespace Host
