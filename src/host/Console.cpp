#include "host/Console.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

namespace Host {
namespace {

using SinkPtr = std::shared_ptr<const Console::Sink>;

struct ConsoleState {
  std::mutex lock;  // guards sink
  SinkPtr sink;
};

ConsoleState& State() {
  static ConsoleState state;
  return state;
}

std::mutex& StdoutLock() {
  static std::mutex lock;
  return lock;
}

void WriteStdout(LogSeverity severity, std::string_view message) {
  std::FILE* out = severity == LogSeverity::Info ? stdout : stderr;
  std::lock_guard guard(StdoutLock());
  std::fwrite(message.data(), 1, message.size(), out);
  std::fputc('\n', out);
  std::fflush(out);
}

}  // namespace

std::string_view SeverityName(LogSeverity severity) {
  switch (severity) {
    case LogSeverity::Info: return "info";
    case LogSeverity::Warning: return "warning";
    case LogSeverity::Error: return "error";
  }
  return "info";
}

void Console::Write(LogSeverity severity, std::string_view message) {
  SinkPtr sink;
  {
    std::lock_guard guard(State().lock);
    sink = State().sink;
  }
  if (sink) {
    (*sink)(severity, message);
  } else {
    WriteStdout(severity, message);
  }
}

Console::Sink Console::SetSink(Sink sink) {
  SinkPtr next = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
  std::lock_guard guard(State().lock);
  SinkPtr previous = std::exchange(State().sink, std::move(next));
  return previous ? *previous : Sink{};
}

}  // namespace Host
