/*
 * Routes log calls to one process-wide sink, then prints the text the sink returns on the console.
 * Level calls and exception reports meet in WriteFormatted, while events take the sink's other
 * Format overload. The first call that needs a sink creates it under the lock; later ones read the
 * atomic pointer alone. Replaced and disposed sinks are kept in the retired list, which is what
 * lets that lock-free read hand out a raw pointer.
 */
#include "diagnostics/Log.h"

#include "diagnostics/LogCreator.h"
#include "diagnostics/LogEventData.h"
#include "host/platform/Console.h"
#include "host/platform/Exception.h"

namespace DarozEzud {

std::atomic<ILog*> Log::_current{nullptr};
std::mutex Log::_mutex;
std::shared_ptr<ILog> Log::_log;
std::vector<std::shared_ptr<ILog>> Log::_retired;

namespace {

void Echo(LogLevel level, std::string_view text) {
  switch (level) {
    case LogLevel::Warn:
      Host::Console::LogWarning(text);
      break;
    case LogLevel::Error:
    case LogLevel::Fatal:
      Host::Console::LogError(text);
      break;
    default:
      Host::Console::Log(text);
      break;
  }
}

}  // namespace

std::shared_ptr<ILog> Log::LOG() {
  std::lock_guard lock(_mutex);
  if (!_log) {
    _log = LogCreator::Create();
    // Release pairs with the acquire in Current, so a thread that sees the pointer also sees the
    // finished sink.
    _current.store(_log.get(), std::memory_order_release);
  }
  return _log;
}

ILog* Log::Current() {
  if (ILog* log = _current.load(std::memory_order_acquire)) return log;
  return LOG().get();
}

void Log::WriteFormatted(LogLevel level, std::string_view format, std::span<const FormatArg> args) {
  const std::string text = Current()->Format(level, format, args);
  Echo(level, text);
}

// Passes the text on with no arguments, which FileLog takes as it stands, so a value containing
// "{0}" is not read as a placeholder.
void Log::WriteObject(LogLevel level, const FormatArg& obj) {
  const std::string text = ToText(obj);
  WriteFormatted(level, text, {});
}

void Log::Exception(const std::exception* exception) { Exception(std::string_view(), exception); }

void Log::Exception(std::string_view prefix, const std::exception* exception) {
  if (exception) {
    Error("{0} [Exception] {1}", prefix, ParseException(*exception));
  } else {
    Error("{0} Exception is null.", prefix);
  }
}

void Log::WarnException(const std::exception* exception) { WarnException(std::string_view(), exception); }

void Log::WarnException(std::string_view prefix, const std::exception* exception) {
  if (exception) {
    Warn("{0} [Exception] {1}", prefix, ParseException(*exception));
  } else {
    Warn("{0} Exception is null.", prefix);
  }
}

void Log::Event(std::string_view type, std::string_view id,
                const std::vector<std::pair<std::string, std::string>>& infos) {
  LogEventData data{std::string(type), std::string(id)};
  for (const auto& [key, value] : infos) data.Add(key, value);
  // An event before any level call still needs a sink: it is created here rather than dereferencing
  // a missing one.
  const std::string text = Current()->Format(data);
  Host::Console::Log(text);
}

std::string Log::ParseException(const std::exception& exception) {
  std::string text = Host::TypeNameOf(exception) + ": " + exception.what() + "\nStackTrace: " +
                     Host::StackTraceOf(exception);
  // The pointer check must come first, because rethrow_nested ends the process when nothing is
  // nested. Rethrowing gives the inner exception its type back, and the recursion then walks the
  // chain down.
  if (const auto* nested = dynamic_cast<const std::nested_exception*>(&exception);
      nested && nested->nested_ptr()) {
    try {
      nested->rethrow_nested();
    } catch (const std::exception& inner) {
      return text + "\n[InnerException]\n" + ParseException(inner);
    } catch (...) {
      return text + "\n[InnerException]\nunknown exception";
    }
  }
  return text;
}

bool Log::IsSaveLocalCache() {
  std::lock_guard lock(_mutex);
  return dynamic_cast<ILogFlushable*>(_log.get()) != nullptr;
}

void Log::Initialize() { LOG()->Initialize(); }

// Detaches the sink under the lock but disposes it after release, since a sink that logs while
// closing may need the same non-recursive mutex. The next log call creates a new sink.
void Log::Dispose() {
  std::shared_ptr<ILog> sink;
  {
    std::lock_guard lock(_mutex);
    sink = std::exchange(_log, nullptr);
    _current.store(nullptr, std::memory_order_release);
    if (sink) _retired.push_back(sink);
  }
  if (auto* disposable = dynamic_cast<ILogDisposable*>(sink.get())) disposable->Dispose();
}

void Log::Flush(int type) {
  std::shared_ptr<ILog> sink;
  {
    std::lock_guard lock(_mutex);
    // The copy keeps the sink alive after the lock is released; with no sink yet, the cast below
    // yields null and nothing is flushed.
    sink = _log;
  }
  if (type != static_cast<int>(LogType::Code) && type != static_cast<int>(LogType::Event)) return;
  if (auto* flushable = dynamic_cast<ILogFlushable*>(sink.get())) flushable->Flush(static_cast<LogType>(type));
}

void Log::SetSink(std::shared_ptr<ILog> sink) {
  std::lock_guard lock(_mutex);
  if (_log) _retired.push_back(_log);
  _log = std::move(sink);
  _current.store(_log.get(), std::memory_order_release);
}

}  // namespace DarozEzud
