// dz-log: shows what the file sink wrote into a log directory.
//   dz-log cat DIR [--stream code|event] [--json | --raw]   the records in time order, one line each, at
//                                                    each device's local time (--raw: as stored)
//   dz-log stat DIR                                  each buffer's fill level and the flushed files
// DIR is the log root ("Logs", holding the buffers and the Codes/Events folders) or the persistent data
// directory above it.
#include <CLI/CLI.hpp>

#include "ToolCommandLine.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <regex>
#include <string>

#include "diagnostics/LogFileUtil.h"
#include "diagnostics/LogReader.h"

namespace {

using namespace DarozEzud;

// The real time of a stored time member. The stored digits are UTC+8 on every device and the suffix is
// the device's offset from UTC ("2024-05-01T20:15:42.042+02:00"): the device's own clock read
// 2024-05-01T14:15:42.042+02:00. Text that is no such time is given back as it is.
std::string RealTime(const std::string& stored) {
  // The whole text must match: three millisecond digits and a signed hh:mm offset are required, so
  // a time ending in Z is passed through unchanged.
  static const std::regex kTime(R"((\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})\.(\d{3})([+-])(\d{2}):(\d{2}))");
  std::smatch m;
  if (!std::regex_match(stored, m, kTime)) return stored;
  using namespace std::chrono;
  const year_month_day date{year{std::stoi(m[1])}, month{static_cast<unsigned>(std::stoi(m[2]))},
                            day{static_cast<unsigned>(std::stoi(m[3]))}};
  // The pattern admits digits that form no calendar day, such as 2024-02-30; those come back as
  // stored.
  if (!date.ok()) return stored;
  const int sign = m[8] == "-" ? -1 : 1;
  const seconds offset = sign * (hours{std::stoi(m[9])} + minutes{std::stoi(m[10])});
  // Subtracting 8 hours turns the stored digits into UTC and the offset then gives device time:
  // 20:15:42 becomes 12:15:42 and, with +02:00, 14:15:42. Working on a time point carries over day
  // ends: 2024-05-01 at 03:00 with +02:00 becomes 21:00 on 2024-04-30.
  const auto utc = sys_days{date} + hours{std::stoi(m[4])} + minutes{std::stoi(m[5])} + seconds{std::stoi(m[6])} - hours{8};
  const auto local = utc + offset;
  // floor rounds towards the earlier day, which keeps the time of day from going negative even for
  // dates before 1970, where a plain cast would round up.
  const auto dayStart = floor<days>(local);
  const year_month_day localDate{dayStart};
  const hh_mm_ss clock{local - dayStart};
  char text[40];
  // The offset has whole minutes, so the milliseconds cannot change and are copied as text, as is
  // the six-character offset at the end.
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%s%s", static_cast<int>(localDate.year()),
                static_cast<unsigned>(localDate.month()), static_cast<unsigned>(localDate.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()), m[7].str().c_str(), stored.substr(stored.size() - 6).c_str());
  return text;
}

// Records go to stdout and notes to stderr, so that output piped into another tool holds nothing
// but records. With both flags set, json wins because it is tested first.
int Cat(const LogReader& reader, const std::string& stream, bool json, bool raw) {
  // Left empty unless a stream was named, which leaves the reader unrestricted.
  std::optional<LogType> only;
  if (stream == "code") only = LogType::Code;
  if (stream == "event") only = LogType::Event;
  int unreadable = 0;
  const auto records = reader.Records(only);
  if (records.empty()) {
    std::cerr << "dz-log: " << reader.Root() << " holds no log records\n";
    return 0;
  }
  if (!json && !raw) {
    std::cerr << "dz-log: times are each device's local time (stored as UTC+8 with the device's offset; --raw shows "
                 "them as stored)\n";
  }
  for (const auto& record : records) {
    // An empty time marks a line that is no log record; it is still printed, and counted for the
    // closing note.
    if (record.time.empty()) ++unreadable;
    if (json) {
      std::cout << record.raw << '\n';
    } else if (raw || record.time.empty() || !record.readable.starts_with(record.time)) {
      // Shown as it stands when --raw asks for it or when the text does not begin with the stored
      // time, since the replacement below cuts exactly that many characters from the front.
      std::cout << record.readable << '\n';
    } else {
      std::cout << RealTime(record.time) << record.readable.substr(record.time.size()) << '\n';
    }
  }
  if (unreadable > 0) std::cerr << unreadable << " line(s) are not log records (marked with \"??\")\n";
  return 0;
}

// Steps are powers of 1024: 1536 gives "1.5 KiB", 1048576 gives "1.0 MiB" and anything below 1024
// stays a plain byte count.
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

// Whether `root` looks like a log folder: one of the buffers or of the flushed folders is there.
bool HoldsLogs(const std::string& root) {
  // The error_code overloads make a path that cannot be examined count as absent instead of
  // throwing.
  std::error_code error;
  for (LogType type : {LogType::Code, LogType::Event}) {
    if (std::filesystem::exists(LogFileUtil::GetMemoryPath(type, root), error)) return true;
  }
  for (const char* folder : {"Codes", "Events"}) {
    if (std::filesystem::is_directory(std::filesystem::path(root) / folder, error)) return true;
  }
  return false;
}

int Stat(const LogReader& reader) {
  // The space records can fill is the buffer's size less its header, so the fill percentage below
  // reaches 100 when position equals kSpace.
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
    // front and back are undefined on an empty list, hence the test; with one file both ends of
    // the range show the same name.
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
  // Both subcommands store their DIR here; require_subcommand(1) admits exactly one of them per
  // run, so they cannot overwrite each other.
  std::string dir;
  std::string stream;
  bool json = false;
  auto* cat = app.add_subcommand("cat", "Print the records in time order: flushed files, then the live buffer");
  cat->add_option("DIR", dir, "Log directory, or the persistent data directory that holds Logs/")->required();
  cat->add_option("--stream", stream, "Only this stream")->check(CLI::IsMember({"code", "event"}));
  cat->add_flag("--json", json, "Print the raw JSON lines");
  bool raw = false;
  cat->add_flag("--raw", raw, "Print the times as stored (UTC+8 digits) rather than each device's local time");
  auto* stat = app.add_subcommand("stat", "Show each buffer's fill level and the flushed files");
  stat->add_option("DIR", dir, "Log directory, or the persistent data directory that holds Logs/")->required();
  // The test asks whether a status is present, not whether it is nonzero: after --help the status
  // is 0 and the program must still stop.
  if (const auto status = DzTools::ToolCommandLine::Parse(app, "dz-log", argc, argv)) return *status;

  // From here on failures exit with 1, which tells them from a usage error's 2.
  if (!std::filesystem::is_directory(dir)) {
    std::cerr << "dz-log: " << dir << " is not a directory\n";
    return 1;
  }
  try {
    const LogReader reader(LogReader::ResolveRoot(dir));
    if (!HoldsLogs(reader.Root())) {
      std::cerr << "dz-log: " << dir << " holds no log folder (neither the log buffers nor Codes/ or Events/, "
                << "here or in Logs/)\n";
      return 1;
    }
    return cat->parsed() ? Cat(reader, stream, json, raw) : Stat(reader);
  } catch (const std::exception& error) {
    std::cerr << "dz-log: " << error.what() << '\n';
    return 1;
  }
}
