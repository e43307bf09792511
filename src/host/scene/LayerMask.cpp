/*
 * Keeps one process-wide table of layer names, indexed by layer number, which lookups and renames
 * touch while holding its mutex. Nothing stops two layers from sharing a name; the lowest index
 * then wins a lookup.
 */
#include "host/scene/LayerMask.h"

#include <array>
#include <mutex>

namespace Host {

namespace {
constexpr int FirstProjectLayer = 8;
struct LayerNames {
  std::mutex lock;
  std::array<std::string, LayerMask::LayerCount> names{"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI"};
};
LayerNames& Names() {
  static LayerNames names;
  return names;
}
}  // namespace

int LayerMask::NameToLayer(std::string_view name) {
  // Unnamed layers are stored as empty strings, so without this check an empty name would match
  // the first of them.
  if (name.empty()) return -1;
  auto& table = Names();
  std::lock_guard guard(table.lock);
  for (int i = 0; i < LayerCount; ++i) {
    if (table.names[static_cast<size_t>(i)] == name) return i;
  }
  return -1;
}

std::string LayerMask::LayerToName(int layer) {
  if (layer < 0 || layer >= LayerCount) return {};
  auto& table = Names();
  std::lock_guard guard(table.lock);
  return table.names[static_cast<size_t>(layer)];
}

bool LayerMask::SetLayerName(int layer, std::string name) {
  if (layer < FirstProjectLayer || layer >= LayerCount || name.empty()) return false;
  auto& table = Names();
  std::lock_guard guard(table.lock);
  table.names[static_cast<size_t>(layer)] = std::move(name);
  return true;
}

}  // namespace Host
