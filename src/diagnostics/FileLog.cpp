#include "diagnostics/FileLog.h"

#include <cctype>
#include <charconv>
#include <filesystem>

#include "diagnostics/LogFileManager.h"
#include "diagnostics/LogFileUtil.h"
#include "diagnostics/LogWriterFactory.h"
#include "host/platform/Console.h"

namespace DarozEzud {

namespace {

// A flushed file's name as a signed 64-bit number: blanks around it and a leading sign are allowed,
// anything else makes it a file that the sweep leaves alone.
bool ParseStem(std::string_view text, std::int64_t& value) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

std::string StreamName(LogType type) { return type == LogType::Code ? "code" : "event"; }

}  // namespace

FileLog::FileLog(std::string logRoot) : _logRoot(std::move(logRoot)) {}

FileLog::~FileLog() { Dispose(); }

std::string FileLog::Root() const { return _logRoot.empty() ? LogFileUtil::LogDirector() : _logRoot; }

void FileLog::Initialize() {
  // A root that cannot be made is reported by the first writer that needs it.
  try {
    LogFileManager::ExistOrCreate(Root());
  } catch (const std::exception&) {
  }
}

std::string FileLog::Format(LogLevel level, std::string_view format, std::span<const FormatArg> args) {
  std::string formatted;
  std::string_view msg = format;
  if (!args.empty()) {
    formatted = DarozEzud::Format(format, args);
    msg = formatted;
  }
  Write(LogType::Code, level, msg);
  const std::string_view name = LevelName(level);
  std::string text;
  text.reserve(name.size() + msg.size() + 3);
  text.append("[").append(name).append("] ").append(msg);
  return text;
}

std::string FileLog::Format(const LogEventData& data) {
  Write(LogType::Event, data);
  return std::string();
}

void FileLog::Write(LogType type, LogLevel level, std::string_view msg) {
  if (ILogWritable* writer = GetLogNode(type)) writer->Write(LevelName(level), std::string_view(), LogObject(msg));
}

void FileLog::Write(LogType type, const LogEventData& data) {
  if (ILogWritable* writer = GetLogNode(type)) writer->Write(data.type, data.id, LogObject(&data));
}

ILogWritable* FileLog::GetLogNode(LogType type) {
  const auto index = static_cast<std::size_t>(type);
  if (index == 0 || index >= _writers.size()) return nullptr;
  Slot& slot = _writers[index];
  if (ILogWritable* writer = slot.writer.load(std::memory_order_acquire)) return writer;

  std::lock_guard lock(_writersLock);
  if (slot.tried) return slot.writer.load(std::memory_order_relaxed);
  slot.tried = true;
  const std::string root = Root();
  std::unique_ptr<ILogWritable> writer;
  try {
    writer = LogWriterFactory::Create(type, root);
  } catch (const std::exception& error) {
    // The stream keeps going on the console, which every level call writes to anyway.
    Host::Console::LogError("The " + StreamName(type) + " log stream could not be opened under " + root + " (" +
                            error.what() + "); it goes to the console only.");
  }
  try {
    CheckLogFileTimeout(type, root);
  } catch (const std::exception&) {
    // An unreadable directory or a file that cannot be deleted now is swept on a later run.
  }
  if (writer) {
    slot.writer.store(writer.get(), std::memory_order_release);
    _built.push_back(std::move(writer));
  }
  return slot.writer.load(std::memory_order_relaxed);
}

void FileLog::CheckLogFileTimeout(LogType type, const std::string& root) {
  const std::vector<std::string> files = LogFileManager::GetFilesInDirector(LogFileUtil::GetFileDirector(type, root));
  if (files.empty()) return;
  const double now = std::chrono::duration<double>(std::chrono::system_clock::now() - StandardTime).count();
  for (const std::string& file : files) {
    std::int64_t stem = 0;
    if (!ParseStem(std::filesystem::path(file).stem().string(), stem)) continue;
    if (now > static_cast<double>(stem) + static_cast<double>(_timeout)) LogFileManager::DeleteFile(file);
  }
}

void FileLog::Flush(LogType logtype) {
  try {
    if (ILogWritable* writer = GetLogNode(logtype)) writer->Flush();
  } catch (const std::exception& error) {
    // The content stays in the buffer for the next flush; the caller only learns of it here.
    Host::Console::LogError("Flushing the " + StreamName(logtype) + " log failed: " + error.what());
  }
}

void FileLog::Dispose() {
  std::lock_guard lock(_writersLock);
  for (Slot& slot : _writers) {
    slot.writer.store(nullptr, std::memory_order_release);
    slot.tried = false;
  }
  for (auto& writer : _built) {
    if (auto* disposable = dynamic_cast<ILogDisposable*>(writer.get())) disposable->Dispose();
  }
}

}  // namespace DarozEzud
