// Fuzz target for the template reader: arbitrary bytes as a template file. Whatever the input, the
// reader either fails with a message or gives a tree whose every node and component can be walked;
// nothing crashes, throws, reads out of bounds or recurses without bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/platform/Console.h"
#include "host/scene/Prefab.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

std::size_t Walk(const Host::Prefab::Node& node) {
  std::size_t count = 1 + node.name.size() + node.tag.size();
  for (const auto& component : node.components) {
    Require(!component.type.empty());
    Require(component.enabled >= -1 && component.enabled <= 1);
    count += component.type.size() + component.fields.size();
  }
  for (const auto& child : node.children) count += Walk(child);
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Warnings about unknown fields would flood the output at every input.
  Host::Console::SetSink([](Host::LogSeverity, std::string_view) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view json(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto prefab = Host::Prefab::Parse(json, "Fuzz.prefab", &error);
  if (!prefab) {
    Require(!error.empty());
    return 0;
  }
  Require(Walk(prefab->root()) > 0);
  return 0;
}
