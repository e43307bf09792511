#pragma once
// A material: a shader by name, a render queue and named float, vector, colour and texture properties.
// ".mat" files import as materials; they are JSON, every member optional but "shader":
//   { "shader": "UI/Default", "renderQueue": 3000,
//     "floats": { "_Cutoff": 0.5 }, "vectors": { "_Size": [1, 2, 3, 4] },
//     "colors": { "_Color": [1, 0.5, 0, 1] }, "textures": { "_MainTex": "UI/Atlas.png" } }
// Texture properties name asset paths; the asset loader sets the textures themselves (SetTexture), and
// the bundle build follows the paths to find which bundles a material needs.
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "host/platform/Math.h"
#include "host/scene/Object.h"

namespace Host {

class Material final : public Object {
 public:
  // The queue a material takes from its shader when the file gives none (opaque geometry).
  static constexpr int DefaultRenderQueue = 2000;

  Material(std::string name, std::string shaderName);
  // A copy with the same shader, queue and properties, as the engine's material copy makes.
  explicit Material(const Material& source);

  // Null with `error` set when the bytes are not a material file.
  static std::shared_ptr<Material> Parse(std::span<const std::byte> bytes, const std::string& name,
                                         std::string* error);

  const std::string& shaderName() const { return _shader; }
  void set_shaderName(std::string shader) { _shader = std::move(shader); }
  int renderQueue() const { return _renderQueue; }
  void set_renderQueue(int queue) { _renderQueue = queue; }

  // Getters give zero values for properties the material lacks.
  bool HasProperty(std::string_view property) const;
  void SetFloat(const std::string& property, float value) { _floats[property] = value; }
  float GetFloat(std::string_view property) const;
  void SetVector(const std::string& property, Vector4 value) { _vectors[property] = value; }
  Vector4 GetVector(std::string_view property) const;
  void SetColor(const std::string& property, Color value) { _colors[property] = value; }
  Color GetColor(std::string_view property) const;
  void SetTexture(const std::string& property, std::shared_ptr<Object> texture);
  std::shared_ptr<Object> GetTexture(std::string_view property) const;
  // The asset path a texture property names in the file, or empty.
  std::string GetTexturePath(std::string_view property) const;
  const std::map<std::string, std::string, std::less<>>& texturePaths() const { return _texturePaths; }

 private:
  std::string _shader;
  int _renderQueue = DefaultRenderQueue;
  std::map<std::string, float, std::less<>> _floats;
  std::map<std::string, Vector4, std::less<>> _vectors;
  std::map<std::string, Color, std::less<>> _colors;
  std::map<std::string, std::shared_ptr<Object>, std::less<>> _textures;
  std::map<std::string, std::string, std::less<>> _texturePaths;
};

}  // namespace Host
