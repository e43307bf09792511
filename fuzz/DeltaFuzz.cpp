// Fuzz target for what a client reads of a published version's deltas: the delta index and a delta
// itself. The first byte picks which; the rest is the index's text, or the delta applied to a fixed
// base. An index is refused or parsed into entries that print back to an index parsing the same; a
// delta either fails, leaving no output file, or writes exactly the expected size with its digest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <stdlib.h>

#include "host/platform/Console.h"
#include "hotupdate/DeltaIndex.h"
#include "hotupdate/ZstdDelta.h"

namespace {

using DarozEzud::DeltaIndex;
using DarozEzud::ZstdDelta;

constexpr std::int64_t kExpectedSize = 4096;
constexpr std::int64_t kMaxWindow = 1 << 20;

std::filesystem::path g_root;

void Require(bool condition) {
  if (!condition) std::abort();
}

void RemoveRoot() {
  std::error_code ignored;
  std::filesystem::remove_all(g_root, ignored);
}

void WriteBytes(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void CheckIndex(std::string_view text) {
  std::string error;
  const auto index = DeltaIndex::Parse(text, &error);
  if (!index) {
    Require(!error.empty());
    return;
  }
  const std::string printed = index->ToText();
  const auto again = DeltaIndex::Parse(printed, &error);
  Require(again.has_value() && again->ToText() == printed);
}

void CheckDelta(const std::uint8_t* data, std::size_t size) {
  const auto delta = g_root / "delta";
  const auto out = g_root / "out";
  WriteBytes(delta, data, size);
  const auto applied = ZstdDelta::Apply((g_root / "base").string(), delta.string(), out.string(), kExpectedSize, kMaxWindow);
  std::error_code error;
  if (!applied.ok) {
    Require(!applied.error.empty() && !std::filesystem::exists(out, error));
    return;
  }
  Require(std::filesystem::file_size(out, error) == static_cast<std::uintmax_t>(kExpectedSize) && !error);
  Require(applied.md5.size() == 32);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Host::Console::SetSink([](Host::LogSeverity, std::string_view) {});
  std::string pattern = (std::filesystem::temp_directory_path() / "dz-fuzz-delta-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  g_root = pattern;
  std::atexit(RemoveRoot);
  // A base with runs and noise, so that deltas against it can copy from it.
  std::vector<std::uint8_t> base(kExpectedSize);
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < base.size(); ++i) {
    state = state * 1103515245 + 12345;
    base[i] = i % 512 < 256 ? static_cast<std::uint8_t>(i) : static_cast<std::uint8_t>(state >> 24);
  }
  WriteBytes(g_root / "base", base.data(), base.size());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 0) {
    CheckIndex(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  } else {
    CheckDelta(data + 1, size - 1);
  }
  return 0;
}
