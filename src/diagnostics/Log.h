#pragma once
// The one static entry point for log lines of the framework, the launcher and game code.
//
// Call it through the DZ_LOG_* macros: which levels exist is decided by the flavour the calling code
// is built with, and a level that is not compiled in removes the call together with the evaluation
// of its arguments (the arguments are still type-checked).
//
//   level                     compiled in with
//   Trace                     editor
//   Debug                     editor, DEBUG
//   Info, Error, Fatal,
//   Exception                 editor, DEBUG, PROFILER, FINAL_RELEASE
//   Warn, WarnException       editor, DEBUG, PROFILER
//   Event                     editor, DEBUG, FINAL_RELEASE
#include <atomic>
#include <concepts>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diagnostics/ILog.h"
#include "diagnostics/LogLevel.h"
#include "util/StringFormat.h"

namespace DarozEzud {

class Log {
 public:
  // The active sink, created on first use.
  static std::shared_ptr<ILog> LOG();

  template <class... A>
  static void Trace(std::string_view format, const A&... args) { Write(LogLevel::Trace, format, args...); }
  template <class... A>
  static void Debug(std::string_view format, const A&... args) { Write(LogLevel::Debug, format, args...); }
  template <class... A>
  static void Info(std::string_view format, const A&... args) { Write(LogLevel::Info, format, args...); }
  template <class... A>
  static void Warn(std::string_view format, const A&... args) { Write(LogLevel::Warn, format, args...); }
  template <class... A>
  static void Error(std::string_view format, const A&... args) { Write(LogLevel::Error, format, args...); }
  template <class... A>
  static void Fatal(std::string_view format, const A&... args) { Write(LogLevel::Fatal, format, args...); }

  // The object forms: the value's text is logged as it is, braces included.
  template <class T>
    requires(!std::convertible_to<const T&, std::string_view>)
  static void Trace(const T& obj) { WriteObject(LogLevel::Trace, FormatArg(obj)); }
  template <class T>
    requires(!std::convertible_to<const T&, std::string_view>)
  static void Debug(const T& obj) { WriteObject(LogLevel::Debug, FormatArg(obj)); }
  template <class T>
    requires(!std::convertible_to<const T&, std::string_view>)
  static void Info(const T& obj) { WriteObject(LogLevel::Info, FormatArg(obj)); }
  template <class T>
    requires(!std::convertible_to<const T&, std::string_view>)
  static void Warn(const T& obj) { WriteObject(LogLevel::Warn, FormatArg(obj)); }
  template <class T>
    requires(!std::convertible_to<const T&, std::string_view>)
  static void Error(const T& obj) { WriteObject(LogLevel::Error, FormatArg(obj)); }
  template <class T>
    requires(!std::convertible_to<const T&, std::string_view>)
  static void Fatal(const T& obj) { WriteObject(LogLevel::Fatal, FormatArg(obj)); }

  // The exception chain at Error: "{prefix} [Exception] {chain}", or "{prefix} Exception is null.".
  static void Exception(const std::exception* exception);
  static void Exception(const std::exception& exception) { Exception(&exception); }
  static void Exception(std::string_view prefix, const std::exception* exception);
  static void Exception(std::string_view prefix, const std::exception& exception) { Exception(prefix, &exception); }
  // The same at Warn, where warnings are compiled into the framework.
  static void WarnException(const std::exception* exception);
  static void WarnException(const std::exception& exception) { WarnException(&exception); }
  static void WarnException(std::string_view prefix, const std::exception* exception);
  static void WarnException(std::string_view prefix, const std::exception& exception) { WarnException(prefix, &exception); }

  // One event record on the event stream; the pairs keep the order they are given in.
  static void Event(std::string_view type, std::string_view id,
                    const std::vector<std::pair<std::string, std::string>>& infos);

  // Type, message and stack trace of an exception, then of each nested exception, innermost last.
  static std::string ParseException(const std::exception& exception);

  // True when the current sink (none is created) keeps local log files.
  static bool IsSaveLocalCache();
  static void Initialize();
  static void Dispose();
  // Pushes a stream's buffered content to its files: 1 code, 2 event. Other values do nothing.
  static void Flush(int type);

  // Replaces the active sink (tools and tests choose the console sinks this way); null returns the
  // facade to "no sink yet".
  static void SetSink(std::shared_ptr<ILog> sink);

 private:
  template <class... A>
  static void Write(LogLevel level, std::string_view format, const A&... args) {
    const FormatArg list[] = {FormatArg(args)..., FormatArg()};
    WriteFormatted(level, format, std::span<const FormatArg>(list, sizeof...(A)));
  }
  static void WriteFormatted(LogLevel level, std::string_view format, std::span<const FormatArg> args);
  static void WriteObject(LogLevel level, const FormatArg& obj);

  // The active sink, read without a lock on every call.
  static ILog* Current();
  static std::atomic<ILog*> _current;
  // Guards `_log` and `_retired`. A sink that is replaced or disposed stays alive in `_retired`, so a
  // call that read it on another thread just before never runs a freed sink.
  static std::mutex _mutex;
  static std::shared_ptr<ILog> _log;
  static std::vector<std::shared_ptr<ILog>> _retired;
};

}  // namespace DarozEzud

#if defined(DZ_EDITOR)
#define DZ_LOG_HAS_TRACE 1
#else
#define DZ_LOG_HAS_TRACE 0
#endif
#if defined(DZ_EDITOR) || defined(DEBUG)
#define DZ_LOG_HAS_DEBUG 1
#else
#define DZ_LOG_HAS_DEBUG 0
#endif
#if defined(DZ_EDITOR) || defined(DEBUG) || defined(PROFILER) || defined(FINAL_RELEASE)
#define DZ_LOG_HAS_INFO 1
#else
#define DZ_LOG_HAS_INFO 0
#endif
#if defined(DZ_EDITOR) || defined(DEBUG) || defined(PROFILER)
#define DZ_LOG_HAS_WARN 1
#else
#define DZ_LOG_HAS_WARN 0
#endif
#if defined(DZ_EDITOR) || defined(DEBUG) || defined(FINAL_RELEASE)
#define DZ_LOG_HAS_EVENT 1
#else
#define DZ_LOG_HAS_EVENT 0
#endif

// A call that is not compiled in: never runs, so its arguments are never evaluated.
#define DZ_LOG_DISABLED(call) \
  do {                        \
    if (false) {              \
      call;                   \
    }                         \
  } while (0)

#if DZ_LOG_HAS_TRACE
#define DZ_LOG_TRACE(...) ::DarozEzud::Log::Trace(__VA_ARGS__)
#else
#define DZ_LOG_TRACE(...) DZ_LOG_DISABLED(::DarozEzud::Log::Trace(__VA_ARGS__))
#endif
#if DZ_LOG_HAS_DEBUG
#define DZ_LOG_DEBUG(...) ::DarozEzud::Log::Debug(__VA_ARGS__)
#else
#define DZ_LOG_DEBUG(...) DZ_LOG_DISABLED(::DarozEzud::Log::Debug(__VA_ARGS__))
#endif
#if DZ_LOG_HAS_INFO
#define DZ_LOG_INFO(...) ::DarozEzud::Log::Info(__VA_ARGS__)
#define DZ_LOG_ERROR(...) ::DarozEzud::Log::Error(__VA_ARGS__)
#define DZ_LOG_FATAL(...) ::DarozEzud::Log::Fatal(__VA_ARGS__)
#define DZ_LOG_EXCEPTION(...) ::DarozEzud::Log::Exception(__VA_ARGS__)
#else
#define DZ_LOG_INFO(...) DZ_LOG_DISABLED(::DarozEzud::Log::Info(__VA_ARGS__))
#define DZ_LOG_ERROR(...) DZ_LOG_DISABLED(::DarozEzud::Log::Error(__VA_ARGS__))
#define DZ_LOG_FATAL(...) DZ_LOG_DISABLED(::DarozEzud::Log::Fatal(__VA_ARGS__))
#define DZ_LOG_EXCEPTION(...) DZ_LOG_DISABLED(::DarozEzud::Log::Exception(__VA_ARGS__))
#endif
#if DZ_LOG_HAS_WARN
#define DZ_LOG_WARN(...) ::DarozEzud::Log::Warn(__VA_ARGS__)
#define DZ_LOG_WARN_EXCEPTION(...) ::DarozEzud::Log::WarnException(__VA_ARGS__)
#else
#define DZ_LOG_WARN(...) DZ_LOG_DISABLED(::DarozEzud::Log::Warn(__VA_ARGS__))
#define DZ_LOG_WARN_EXCEPTION(...) DZ_LOG_DISABLED(::DarozEzud::Log::WarnException(__VA_ARGS__))
#endif
#if DZ_LOG_HAS_EVENT
#define DZ_LOG_EVENT(...) ::DarozEzud::Log::Event(__VA_ARGS__)
#else
#define DZ_LOG_EVENT(...) DZ_LOG_DISABLED(::DarozEzud::Log::Event(__VA_ARGS__))
#endif
