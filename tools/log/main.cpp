// dz-log: shows what the file sink wrote into a log directory.
//   dz-log cat DIR [--stream code|event] [--json]   the records in time order, one line each
//   dz-log stat DIR                                  each buffer's fill level and the flushed files
// DIR is the log root ("Logs", holding the buffers and the Codes/Events folders) or the persistent data
// directory above it.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/LogFileFormatter.h"
#include "diagnostics/LogFileUtil.h"
#include "diagnostics/LogFlushJournal.h"
#include "diagnostics/MMFile.h"

namespace {

using namespace DarozEzud;
namespace fs = std::filesystem;

constexpr LogType kStreams[] = {LogType::Code, LogType::Event};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Buffer {
  enum class State { Missing, Damaged, Sound } state = State::Missing;
  MMFileHeader header;
  std::int64_t fileSize = 0;
  std::string content;  // the valid content
};

Buffer ReadBuffer(const std::string& root, LogType type) {
  Buffer buffer;
  const std::string path = LogFileUtil::GetMemoryPath(type, root);
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return buffer;
  const std::string bytes = ReadFile(path);
  buffer.fileSize = static_cast<std::int64_t>(bytes.size());
  buffer.state = Buffer::State::Damaged;
  if (bytes.size() < static_cast<std::size_t>(MMFileHeader::ContextIndex)) return buffer;
  buffer.header = MMFileHeader::Decode(reinterpret_cast<const unsigned char*>(bytes.data()));
  if (!buffer.header.IsSound(buffer.fileSize, LogFileUtil::LogMemorySize)) return buffer;
  buffer.state = Buffer::State::Sound;
  buffer.content = bytes.substr(MMFileHeader::ContextIndex, static_cast<std::size_t>(buffer.header.position));
  return buffer;
}

struct FlushedFile {
  std::int64_t stem;
  fs::path path;
};

bool ParseStem(const std::string& text, std::int64_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// The stream's flushed files in the order they were written (their names are Unix seconds).
std::vector<FlushedFile> ListFlushed(const std::string& root, LogType type) {
  std::vector<FlushedFile> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(LogFileUtil::GetFileDirector(type, root), error)) {
    std::int64_t stem = 0;
    if (entry.is_regular_file() && entry.path().extension() == ".bytes" && ParseStem(entry.path().stem().string(), stem)) {
      files.push_back({stem, entry.path()});
    }
  }
  std::sort(files.begin(), files.end(), [](const FlushedFile& a, const FlushedFile& b) { return a.stem < b.stem; });
  return files;
}

// Every record of a stream in the order written: flushed files, then the buffer. A flush that a kill
// interrupted is read the way the next run will repair it.
std::vector<std::string> ReadStream(const std::string& root, LogType type) {
  const Buffer buffer = ReadBuffer(root, type);
  const auto journal = LogFlushJournal::Read(LogFileUtil::GetFlushJournalPath(type, root));
  LogFileFormatter formatter;
  std::string all;
  for (const FlushedFile& file : ListFlushed(root, type)) {
    const std::string raw = ReadFile(file.path);
    auto bytes = formatter.UnFormatting(std::vector<std::uint8_t>(raw.begin(), raw.end()));
    if (journal && journal->stem == file.stem) {
      if (const auto keep = LogFlushJournal::Plan(*journal, static_cast<std::int64_t>(raw.size()), buffer.header.position)) {
        bytes.resize(static_cast<std::size_t>(*keep));
      }
    }
    all.append(bytes.begin(), bytes.end());
  }
  all += buffer.content;
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    if (end > start) lines.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string OneLine(std::string text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

std::string Text(const nlohmann::json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

struct Record {
  std::string time;  // empty for a line that is not a record
  std::string raw;
  std::string readable;
};

Record Parse(const std::string& line, LogType type) {
  Record record{{}, line, "?? " + line};
  const auto json = nlohmann::json::parse(line, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return record;
  if (type == LogType::Code && json.contains("client_time")) {
    record.time = Text(json["client_time"]);
    record.readable = record.time + " [" + Text(json.value("log_level", nlohmann::json(""))) + "] " +
                      OneLine(Text(json.value("log_info", nlohmann::json(""))));
  } else if (type == LogType::Event && json.contains("event_time")) {
    record.time = Text(json["event_time"]);
    const std::string eventType = Text(json.value("event_type", nlohmann::json("")));
    const std::string id = Text(json.value("event_id", nlohmann::json("")));
    const std::string prefix = "extra." + eventType + "." + id + ".";
    record.readable = record.time + " [Event] " + eventType + " " + id;
    for (const auto& [key, value] : json.items()) {
      if (key.rfind(prefix, 0) == 0) record.readable += " " + key.substr(prefix.size()) + "=" + OneLine(Text(value));
    }
  }
  return record;
}

std::string ResolveRoot(const std::string& dir) {
  const fs::path path(dir);
  if (fs::is_directory(path / "Logs") && !fs::exists(LogFileUtil::GetMemoryPath(LogType::Code, dir)) &&
      !fs::exists(LogFileUtil::GetMemoryPath(LogType::Event, dir))) {
    return (path / "Logs").string();
  }
  return dir;
}

int Cat(const std::string& root, const std::string& stream, bool json) {
  std::vector<std::vector<Record>> streams;
  for (LogType type : kStreams) {
    if (!stream.empty() && stream != LogFileUtil::GetMMFileMapName(type)) continue;
    std::vector<Record> records;
    for (const auto& line : ReadStream(root, type)) records.push_back(Parse(line, type));
    streams.push_back(std::move(records));
  }
  // Each stream is in write order already; the streams are merged by their time text, whose UTC+8
  // digits sort in time order.
  std::vector<std::size_t> next(streams.size(), 0);
  int unreadable = 0;
  for (;;) {
    std::optional<std::size_t> pick;
    for (std::size_t s = 0; s < streams.size(); ++s) {
      if (next[s] >= streams[s].size()) continue;
      if (!pick) {
        pick = s;
        continue;
      }
      const Record& candidate = streams[s][next[s]];
      const Record& best = streams[*pick][next[*pick]];
      if (!candidate.time.empty() && !best.time.empty() && candidate.time.substr(0, 23) < best.time.substr(0, 23)) pick = s;
    }
    if (!pick) break;
    const Record& record = streams[*pick][next[*pick]++];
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

int Stat(const std::string& root) {
  constexpr int kSpace = LogFileUtil::LogMemorySize - MMFileHeader::ContextIndex;
  for (LogType type : kStreams) {
    const std::string name = LogFileUtil::GetMMFileMapName(type);
    const Buffer buffer = ReadBuffer(root, type);
    std::cout << name << "\n  buffer   " << LogFileUtil::GetMemoryPath(type, root) << "\n           ";
    switch (buffer.state) {
      case Buffer::State::Missing:
        std::cout << "missing\n";
        break;
      case Buffer::State::Damaged:
        std::cout << "damaged header (position " << buffer.header.position << ", length " << buffer.header.length
                  << ", file " << buffer.fileSize << " bytes): the next run starts it empty\n";
        break;
      case Buffer::State::Sound: {
        const auto records = std::count(buffer.content.begin(), buffer.content.end(), '\n');
        char fill[16];
        std::snprintf(fill, sizeof fill, "%.1f%%", 100.0 * buffer.header.position / kSpace);
        std::cout << buffer.header.position << " / " << kSpace << " bytes (" << fill << "), " << records
                  << " record(s)\n";
        break;
      }
    }
    const auto files = ListFlushed(root, type);
    std::int64_t total = 0;
    for (const auto& file : files) {
      std::error_code error;
      total += static_cast<std::int64_t>(fs::file_size(file.path, error));
    }
    std::cout << "  flushed  " << files.size() << " file(s), " << Size(total);
    if (!files.empty()) std::cout << ", " << files.front().stem << ".bytes .. " << files.back().stem << ".bytes";
    std::cout << '\n';
    if (LogFlushJournal::Read(LogFileUtil::GetFlushJournalPath(type, root))) {
      std::cout << "  an interrupted flush is pending; the next run repairs it\n";
    }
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
  CLI11_PARSE(app, argc, argv);

  if (!fs::is_directory(dir)) {
    std::cerr << "dz-log: " << dir << " is not a directory\n";
    return 1;
  }
  const std::string root = ResolveRoot(dir);
  try {
    return cat->parsed() ? Cat(root, stream, json) : Stat(root);
  } catch (const std::exception& error) {
    std::cerr << "dz-log: " << error.what() << '\n';
    return 1;
  }
}
