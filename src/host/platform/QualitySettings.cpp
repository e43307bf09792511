/*
 * Keeps one process-wide set of quality levels and the settings in force. The shared state is
 * built on first use and pairs each level name with a preset by index, beside the chosen index and
 * a working copy of its preset. Selecting a level, configuring new ones or resetting overwrites
 * that working copy whole, while the single-value setters edit it alone. GetQualityLevel therefore
 * still reports the level last selected after setters have moved the settings away from its
 * preset.
 */
#include "host/platform/QualitySettings.h"

#include <algorithm>
#include <string>
#include <utility>

#include "host/platform/Console.h"

namespace Host {
namespace {

// Names and presets have equal, non-zero length, and level is a valid index into both. Every path
// that replaces them has to keep this, since lookups index presets directly.
struct State {
  std::vector<std::string> names;
  std::vector<QualityPreset> presets;
  int level = 0;
  QualityPreset current;
};

// Rows are matched to the names in ApplyDefaults by position alone, so a row added or moved here
// needs the same change there.
std::vector<QualityPreset> DefaultPresets() {
  auto preset = [](int lights, int mip, int aa, bool soft, bool probes, bool billboards, ShadowQuality shadows,
                   float distance, int vsync, float lod) {
    QualityPreset p;
    p.pixelLightCount = lights;
    p.globalTextureMipmapLimit = mip;
    p.antiAliasing = aa;
    p.softParticles = soft;
    p.realtimeReflectionProbes = probes;
    p.billboardsFaceCameraPosition = billboards;
    p.shadows = shadows;
    p.shadowDistance = distance;
    p.vSyncCount = vsync;
    p.lodBias = lod;
    return p;
  };
  return {
      preset(0, 1, 0, false, false, false, ShadowQuality::Disable, 15, 0, 0.3f),
      preset(0, 0, 0, false, false, false, ShadowQuality::Disable, 20, 0, 0.4f),
      preset(1, 0, 0, false, false, false, ShadowQuality::HardOnly, 20, 1, 0.7f),
      preset(2, 0, 2, false, true, true, ShadowQuality::All, 40, 1, 1.0f),
      preset(3, 0, 4, true, true, true, ShadowQuality::All, 70, 1, 1.5f),
      preset(4, 0, 8, true, true, true, ShadowQuality::All, 150, 1, 2.0f),
  };
}

// Presets must be filled before one is copied into current. Index 3 is "High": 2 pixel lights, 2
// samples, shadows out to 40.
void ApplyDefaults(State& state) {
  state.names = {"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
  state.presets = DefaultPresets();
  state.level = 3;
  state.current = state.presets[3];
}

State& Shared() {
  static State state = [] {
    State s;
    ApplyDefaults(s);
    return s;
  }();
  return state;
}

}  // namespace

std::vector<std::string> QualitySettings::names() { return Shared().names; }

int QualitySettings::GetQualityLevel() { return Shared().level; }

void QualitySettings::SetQualityLevel(int index, bool /*applyExpensiveChanges*/) {
  State& state = Shared();
  // The size is cast to int so that the comparison is signed. With the six defaults, 0 to 5 pass
  // and 6 is refused.
  if (index < 0 || index >= static_cast<int>(state.presets.size())) {
    Console::LogError("QualitySettings: no quality level " + std::to_string(index) + " (there are " +
                      std::to_string(state.presets.size()) + ")");
    return;
  }
  state.level = index;
  // The whole preset is copied, so selecting even the level already in force discards earlier
  // setter changes.
  state.current = state.presets[static_cast<size_t>(index)];
}

void QualitySettings::Configure(std::vector<std::string> names, std::vector<QualityPreset> presets, int current) {
  // Everything is checked before the shared state is touched, so a refused call leaves the old
  // levels intact. Equal sizes and a non-empty names list also rule out empty presets.
  if (names.empty() || names.size() != presets.size() || current < 0 ||
      current >= static_cast<int>(presets.size())) {
    Console::LogError("QualitySettings: a configuration needs one preset per name and a valid current level");
    return;
  }
  State& state = Shared();
  state.names = std::move(names);
  state.presets = std::move(presets);
  state.level = current;
  // Reads from state.presets because the parameter was moved from above.
  state.current = state.presets[static_cast<size_t>(current)];
}

void QualitySettings::Reset() { ApplyDefaults(Shared()); }

// The reference is to the live settings, so later setters and level changes show through it; copy
// it to keep a snapshot.
const QualityPreset& QualitySettings::current() { return Shared().current; }

int QualitySettings::pixelLightCount() { return current().pixelLightCount; }
void QualitySettings::set_pixelLightCount(int count) { Shared().current.pixelLightCount = std::max(0, count); }
int QualitySettings::globalTextureMipmapLimit() { return current().globalTextureMipmapLimit; }
void QualitySettings::set_globalTextureMipmapLimit(int limit) {
  Shared().current.globalTextureMipmapLimit = std::clamp(limit, 0, 3);
}
int QualitySettings::antiAliasing() { return current().antiAliasing; }
void QualitySettings::set_antiAliasing(int samples) {
  // Tests run from the largest count down, so 6 gives 4, 16 gives 8, and 1 or a negative gives 0.
  Shared().current.antiAliasing = samples >= 8 ? 8 : samples >= 4 ? 4 : samples >= 2 ? 2 : 0;
}
bool QualitySettings::softParticles() { return current().softParticles; }
void QualitySettings::set_softParticles(bool on) { Shared().current.softParticles = on; }
bool QualitySettings::realtimeReflectionProbes() { return current().realtimeReflectionProbes; }
void QualitySettings::set_realtimeReflectionProbes(bool on) { Shared().current.realtimeReflectionProbes = on; }
bool QualitySettings::billboardsFaceCameraPosition() { return current().billboardsFaceCameraPosition; }
void QualitySettings::set_billboardsFaceCameraPosition(bool on) {
  Shared().current.billboardsFaceCameraPosition = on;
}
ShadowQuality QualitySettings::shadows() { return current().shadows; }
void QualitySettings::set_shadows(ShadowQuality quality) { Shared().current.shadows = quality; }
float QualitySettings::shadowDistance() { return current().shadowDistance; }
void QualitySettings::set_shadowDistance(float distance) { Shared().current.shadowDistance = std::max(0.0f, distance); }
int QualitySettings::vSyncCount() { return current().vSyncCount; }
void QualitySettings::set_vSyncCount(int count) { Shared().current.vSyncCount = std::clamp(count, 0, 4); }
float QualitySettings::lodBias() { return current().lodBias; }
void QualitySettings::set_lodBias(float bias) { Shared().current.lodBias = std::max(0.0f, bias); }

}  // namespace Host
