// dz-log: shows what the file sink wrote into a log directory.
//   dz-log cat DIR [--stream code|event] [--json]   the records in time order, one line each
//   dz-log stat DIR                                  each buffer's fill level and the flushed files
// DIR is the log root ("Logs", holding the buffers and the Codes/Events folders) or the persistent data
// directory above it.
#include <CLI/CLI.hpp>

#include "ToolCommandLine.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "diagnostics/LogFileUtil.h"
#include "diagnostics/LogReader.h"

namespace {

using namespace DarozEzud;

int Cat(const LogReader& reader, const std::string& stream, bool json) {
  std::optional<LogType> only;
  if (stream == "code") only = LogType::Code;
  if (stream == "event") only = LogType::Event;
  int unreadable = 0;
  for (const auto& record : reader.Records(only)) {
    if (record.time.empty()) ++unreadable;
    std::cout << (json ? record.raw : record.readable) << '\n';
  }
  if (unreadable > 0) std::cerr << unreadable << " line(s) are not log records (marked with \"??\")\n";
  return 0;
}

std::string Size(std::int64_t bytes) {
  char text[32];
  if (bytes >= 1 << 20) {
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
  } else if (bytes >= 1 << 10) {
    std::snprintf(text, sizeof text, "%.1f KiB", static_cast<double>(bytes) / (1 << 10));
  } else {
    std::snprintf(text, sizeof text, "%lld B", static_cast<long long>(bytes));
  }
  return text;
}

int Stat(const LogReader& reader) {
  constexpr int kSpace = LogFileUtil::LogMemorySize - MMFileHeader::ContextIndex;
  for (LogType type : {LogType::Code, LogType::Event}) {
    const auto buffer = reader.Buffer(type);
    std::cout << LogFileUtil::GetMMFileMapName(type) << "\n  buffer   "
              << LogFileUtil::GetMemoryPath(type, reader.Root()) << "\n           ";
    switch (buffer.kind) {
      case LogReader::BufferState::Kind::Missing:
        std::cout << "missing\n";
        break;
      case LogReader::BufferState::Kind::Damaged:
        std::cout << "damaged header (position " << buffer.header.position << ", length " << buffer.header.length
                  << ", file " << buffer.fileSize << " bytes): the next run starts it empty\n";
        break;
      case LogReader::BufferState::Kind::Sound: {
        char fill[16];
        std::snprintf(fill, sizeof fill, "%.1f%%", 100.0 * buffer.header.position / kSpace);
        std::cout << buffer.header.position << " / " << kSpace << " bytes (" << fill << "), " << buffer.records
                  << " record(s)\n";
        break;
      }
    }
    const auto files = reader.Flushed(type);
    std::int64_t total = 0;
    for (const auto& file : files) total += file.size;
    std::cout << "  flushed  " << files.size() << " file(s), " << Size(total);
    if (!files.empty()) std::cout << ", " << files.front().stem << ".bytes .. " << files.back().stem << ".bytes";
    std::cout << '\n';
    if (reader.FlushPending(type)) std::cout << "  an interrupted flush is pending; the next run repairs it\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Shows the log records and buffers of a log directory."};
  app.require_subcommand(1);
  std::string dir;
  std::string stream;
  bool json = false;
  auto* cat = app.add_subcommand("cat", "Print the records in time order: flushed files, then the live buffer");
  cat->add_option("DIR", dir, "Log directory, or the persistent data directory that holds Logs/")->required();
  cat->add_option("--stream", stream, "Only this stream")->check(CLI::IsMember({"code", "event"}));
  cat->add_flag("--json", json, "Print the raw JSON lines");
  auto* stat = app.add_subcommand("stat", "Show each buffer's fill level and the flushed files");
  stat->add_option("DIR", dir, "Log directory, or the persistent data directory that holds Logs/")->required();
  if (const auto status = DzTools::ToolCommandLine::Parse(app, "dz-log", argc, argv)) return *status;

  if (!std::filesystem::is_directory(dir)) {
    std::cerr << "dz-log: " << dir << " is not a directory\n";
    return 1;
  }
  try {
    const LogReader reader(LogReader::ResolveRoot(dir));
    return cat->parsed() ? Cat(reader, stream, json) : Stat(reader);
  } catch (const std::exception& error) {
    std::cerr << "dz-log: " << error.what() << '\n';
    return 1;
  }
}
