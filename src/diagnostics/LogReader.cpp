/*
 * Rebuilds the records of a log root from disk without changing it. For each stream, Lines joins
 * the flushed files in stem order with the buffer's content and splits the result; Parse turns
 * each line into a Record, and Records merges the streams by time. The fill level that
 * BufferContent reads from the header also decides, through LogFlushJournal::Plan, whether the
 * tail of a half-flushed file is left out. Nothing is cached, so each call reads the files again.
 */
#include "diagnostics/LogReader.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>

#include "diagnostics/LogBufferContent.h"
#include "diagnostics/LogFileFormatter.h"
#include "diagnostics/LogFileUtil.h"
#include "diagnostics/LogFlushJournal.h"

namespace DarozEzud {

namespace fs = std::filesystem;

namespace {

constexpr LogType kStreams[] = {LogType::Code, LogType::Event};

// A file that can't be opened reads as an empty string. Binary mode keeps the byte count equal to
// the size on disk, which the journal arithmetic in Lines depends on.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The whole text must be one number in range: "1700000000" passes, while "12a" and an empty text
// fail. Use the value only on true, since "12a" still stores 12.
bool ParseStem(const std::string& text, std::int64_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// Line ends inside a value are shown as \n so that each record stays on one line.
std::string OneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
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

// A string is taken without its JSON quotes; other values appear as their JSON text, so the number
// 5 gives "5".
std::string Text(const nlohmann::json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

std::string Member(const nlohmann::json& object, const char* name) {
  const auto found = object.find(name);
  return found == object.end() ? std::string() : Text(*found);
}

}  // namespace

std::string LogReader::ResolveRoot(const std::string& dir) {
  const fs::path logs = fs::path(dir) / "Logs";
  std::error_code error;
  // A buffer file directly in the directory wins over a "Logs" folder beside it. With neither
  // present the directory comes back unchanged, and the error_code overloads turn a failed lookup
  // into false instead of an exception.
  const bool holdsBuffers = fs::exists(LogFileUtil::GetMemoryPath(LogType::Code, dir), error) ||
                            fs::exists(LogFileUtil::GetMemoryPath(LogType::Event, dir), error);
  return !holdsBuffers && fs::is_directory(logs, error) ? logs.string() : dir;
}

std::string LogReader::BufferContent(LogType stream, BufferState& state) const {
  const std::string path = LogFileUtil::GetMemoryPath(stream, _root);
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return {};
  const std::string bytes = ReadFile(path);
  state.fileSize = static_cast<std::int64_t>(bytes.size());
  // Set before the checks so that both early returns below report Damaged; a file that isn't there
  // has already returned with the default, Missing.
  state.kind = BufferState::Kind::Damaged;
  if (bytes.size() < static_cast<std::size_t>(MMFileHeader::ContextIndex)) return {};
  state.header = MMFileHeader::Decode(reinterpret_cast<const unsigned char*>(bytes.data()));
  if (!state.header.IsSound(state.fileSize, LogFileUtil::LogMemorySize)) return {};
  state.kind = BufferState::Kind::Sound;
  // Must come after the IsSound check, because the header's position is used here as the length to
  // read. The string starts that long to give Compact an output as large as its input, then
  // shrinks to the length Compact returns.
  std::string content(static_cast<std::size_t>(state.header.position), '\0');
  content.resize(LogBufferContent::Compact(
      {reinterpret_cast<const std::uint8_t*>(bytes.data()) + MMFileHeader::ContextIndex, content.size()},
      reinterpret_cast<std::uint8_t*>(content.data())));
  state.records = std::count(content.begin(), content.end(), '\n');
  return content;
}

LogReader::BufferState LogReader::Buffer(LogType stream) const {
  BufferState state;
  BufferContent(stream, state);
  return state;
}

std::vector<LogReader::FlushedFile> LogReader::Flushed(LogType stream) const {
  std::vector<FlushedFile> files;
  std::error_code error;
  // With the error_code form a missing directory yields no entries, so a stream that has never
  // flushed gives an empty list.
  for (const auto& entry : fs::directory_iterator(LogFileUtil::GetFileDirector(stream, _root), error)) {
    std::int64_t stem = 0;
    std::error_code typeError;
    if (!entry.is_regular_file(typeError) || entry.path().extension() != ".bytes") continue;
    if (!ParseStem(entry.path().stem().string(), stem)) continue;
    const auto size = entry.file_size(typeError);
    files.push_back({stem, entry.path().string(), typeError ? 0 : static_cast<std::int64_t>(size)});
  }
  // Directory order is unspecified, so the files are sorted by numeric stem, which puts 999 before
  // 1000 where a text sort would not.
  std::sort(files.begin(), files.end(), [](const FlushedFile& a, const FlushedFile& b) { return a.stem < b.stem; });
  return files;
}

bool LogReader::FlushPending(LogType stream) const {
  return LogFlushJournal::Read(LogFileUtil::GetFlushJournalPath(stream, _root)).has_value();
}

std::vector<std::string> LogReader::Lines(LogType stream) const {
  BufferState state;
  // Has to run before the loop: it fills in the header position that Plan compares with the
  // journal.
  const std::string buffered = BufferContent(stream, state);
  const auto journal = LogFlushJournal::Read(LogFileUtil::GetFlushJournalPath(stream, _root));
  LogFileFormatter formatter;
  std::vector<std::uint8_t> scratch;
  std::string all;
  for (const FlushedFile& file : Flushed(stream)) {
    std::string raw = ReadFile(file.path);
    // Only the file named in the journal can be cut, and only in memory. Say a chunk of 200 bytes
    // was going into a file of 1000 and the file is now 1100: if the buffer's fill level is
    // unchanged, 1000 bytes are kept, as the chunk is still read from the buffer below.
    if (journal && journal->stem == file.stem) {
      const auto keep = LogFlushJournal::Plan(*journal, static_cast<std::int64_t>(raw.size()), state.header.position);
      if (keep) raw.resize(static_cast<std::size_t>(*keep));
    }
    // UnFormatting returns a view of its input, so raw must stay alive until the append is done.
    const auto bytes = formatter.UnFormatting({reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()}, scratch);
    all.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  all += buffered;
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    // Empty lines are dropped, and a last line without a line end is kept: "a\n\nb" gives "a" and
    // "b".
    if (end > start) lines.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

LogReader::Record LogReader::Parse(std::string line, LogType stream) {
  Record record;
  record.stream = stream;
  // The fallback for a line that isn't a record, built before the line is moved away. Each path
  // that doesn't recognise the line returns this text with an empty time.
  record.readable = "?? " + line;
  record.raw = std::move(line);
  // The final false makes bad JSON come back as a discarded value instead of an exception.
  const auto json = nlohmann::json::parse(record.raw, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return record;
  if (stream == LogType::Code && json.contains("client_time")) {
    record.time = Member(json, "client_time");
    record.readable = record.time + " [" + Member(json, "log_level") + "] " + OneLine(Member(json, "log_info"));
  } else if (stream == LogType::Event && json.contains("event_time")) {
    record.time = Member(json, "event_time");
    const std::string type = Member(json, "event_type");
    const std::string id = Member(json, "event_id");
    // With type "login" and id "7", the key "extra.login.7.user" is shown as "user=" and its
    // value; keys without the prefix are skipped. nlohmann::json keeps object keys sorted, so the
    // pairs appear by name, not in the order written.
    const std::string prefix = "extra." + type + "." + id + ".";
    record.readable = record.time + " [Event] " + type + " " + id;
    for (const auto& [key, value] : json.items()) {
      if (key.rfind(prefix, 0) != 0) continue;
      record.readable.append(" ").append(key, prefix.size()).append("=").append(OneLine(Text(value)));
    }
  }
  return record;
}

std::vector<LogReader::Record> LogReader::Records(std::optional<LogType> stream) const {
  std::vector<std::vector<Record>> streams;
  for (LogType type : kStreams) {
    if (stream && *stream != type) continue;
    std::vector<Record> records;
    for (auto& line : Lines(type)) records.push_back(Parse(std::move(line), type));
    streams.push_back(std::move(records));
  }
  // Each stream is in write order already; the streams are merged by their time digits (UTC+8 on every
  // device, so they sort in time order). A line that is not a record stays where its stream has it.
  std::vector<Record> merged;
  // For each stream, the index of its first record not yet merged.
  std::vector<std::size_t> next(streams.size(), 0);
  constexpr std::size_t kDigits = 23;  // "yyyy-MM-ddTHH:mm:ss.fff"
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
      // Compares only the stream heads, which keeps each stream's own order. The comparison is
      // strict, so on equal times, or when either head has no time, the earlier entry of kStreams
      // goes first.
      if (!candidate.time.empty() && !best.time.empty() &&
          candidate.time.substr(0, kDigits) < best.time.substr(0, kDigits)) {
        pick = s;
      }
    }
    if (!pick) break;
    merged.push_back(std::move(streams[*pick][next[*pick]++]));
  }
  return merged;
}

}  // namespace DarozEzud
