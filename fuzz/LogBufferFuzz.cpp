// Fuzz target for the log buffer reader: arbitrary bytes as the buffer file a previous run left. The
// reader judges the header and reads the valid content, and the buffer is then opened as the next run
// opens it. Whatever the bytes, a damaged header yields no content, a sound one yields exactly the bytes
// it covers, both readers agree, and nothing reads past the end of the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <stdlib.h>

#include "diagnostics/LogFileUtil.h"
#include "diagnostics/LogReader.h"
#include "diagnostics/MMFile.h"
#include "host/platform/Console.h"

namespace {

using DarozEzud::LogFileUtil;
using DarozEzud::LogReader;
using DarozEzud::LogType;
using DarozEzud::MMFileHeader;

std::string g_root;

void Require(bool condition) {
  if (!condition) std::abort();
}

void RemoveRoot() {
  std::error_code ignored;
  std::filesystem::remove_all(g_root, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A damaged header is reported on the console at every input.
  Host::Console::SetSink([](Host::LogSeverity, std::string_view) {});
  std::string pattern = (std::filesystem::temp_directory_path() / "dz-fuzz-logbuffer-XXXXXX").string();
  Require(mkdtemp(pattern.data()) != nullptr);
  g_root = pattern;
  std::atexit(RemoveRoot);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = LogFileUtil::GetMemoryPath(LogType::Code, g_root);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    Require(out.good());
  }

  const LogReader reader(g_root);
  const LogReader::BufferState state = reader.Buffer(LogType::Code);
  Require(state.fileSize == static_cast<std::int64_t>(size));
  const auto records = reader.Records(LogType::Code);
  std::string_view covered;
  if (state.kind == LogReader::BufferState::Kind::Sound) {
    Require(state.header.position >= 0);
    Require(MMFileHeader::ContextIndex + static_cast<std::size_t>(state.header.position) <= size);
    covered = std::string_view(reinterpret_cast<const char*>(data) + MMFileHeader::ContextIndex,
                               static_cast<std::size_t>(state.header.position));
    Require(static_cast<std::int64_t>(records.size()) <= state.records + 1);
    for (const auto& record : records) {
      Require(!record.raw.empty());
      // Zeros are slab tails and lines a kill cut short: no record read back holds one.
      Require(record.raw.find('\0') == std::string::npos);
      Require(covered.find(record.raw) != std::string_view::npos);
    }
  } else {
    Require(state.kind == LogReader::BufferState::Kind::Damaged);
    Require(records.empty());
  }

  // The next run keeps a sound buffer's content and starts a damaged one empty.
  DarozEzud::MMFile buffer(path, LogFileUtil::GetMMFileMapName(LogType::Code), LogFileUtil::LogMemorySize);
  Require(buffer.IsOpen());
  const auto content = buffer.Content();
  Require(std::string_view(reinterpret_cast<const char*>(content.data()), content.size()) == covered);
  Require(buffer.ReadHeader().length == LogFileUtil::LogMemorySize);
  buffer.Dispose();
  return 0;
}
