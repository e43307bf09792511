#pragma once
// The engine's render-quality levels. Each named level carries a preset; selecting a level applies its
// preset, and the setters change the settings in force (not the stored preset), as the engine does.
#include <string>
#include <vector>

namespace Host {

enum class ShadowQuality : int { Disable = 0, HardOnly = 1, All = 2 };

// The settings of one quality level.
struct QualityPreset {
  int pixelLightCount = 2;
  int globalTextureMipmapLimit = 0;  // 0 full resolution, 1 half, 2 quarter...
  int antiAliasing = 0;              // multisample count: 0, 2, 4 or 8
  bool softParticles = false;
  bool realtimeReflectionProbes = false;
  bool billboardsFaceCameraPosition = false;
  ShadowQuality shadows = ShadowQuality::HardOnly;
  float shadowDistance = 40;
  int vSyncCount = 0;  // 0: do not wait for vertical blank; n: one frame every n blanks
  float lodBias = 1;
};

class QualitySettings {
 public:
  static std::vector<std::string> names();
  static int GetQualityLevel();
  // Out-of-range indices are refused with an error on the console and change nothing. Every setting
  // takes effect at once here, so applyExpensiveChanges makes no difference.
  static void SetQualityLevel(int index, bool applyExpensiveChanges = true);
  // Replaces the named levels and their presets; the level in force becomes `current`.
  static void Configure(std::vector<std::string> names, std::vector<QualityPreset> presets, int current);
  // Back to the default six levels with the highest-but-one in force.
  static void Reset();

  static const QualityPreset& current();

  static int pixelLightCount();
  static void set_pixelLightCount(int count);
  static int globalTextureMipmapLimit();
  static void set_globalTextureMipmapLimit(int limit);
  // Only 0, 2, 4 and 8 are valid; other values round down to the nearest valid count.
  static int antiAliasing();
  static void set_antiAliasing(int samples);
  static bool softParticles();
  static void set_softParticles(bool on);
  static bool realtimeReflectionProbes();
  static void set_realtimeReflectionProbes(bool on);
  static bool billboardsFaceCameraPosition();
  static void set_billboardsFaceCameraPosition(bool on);
  static ShadowQuality shadows();
  static void set_shadows(ShadowQuality quality);
  static float shadowDistance();
  static void set_shadowDistance(float distance);
  // Clamped to 0..4.
  static int vSyncCount();
  static void set_vSyncCount(int count);
  static float lodBias();
  static void set_lodBias(float bias);
};

}  // namespace Host
