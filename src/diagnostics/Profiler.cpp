#include "diagnostics/Profiler.h"

#include <string>

#include "diagnostics/TimeLog.h"
#include "host/platform/StackTrace.h"

namespace DarozEzud {

namespace {

// "A::B::C" → "A.B.C", leaving separators inside template arguments alone.
std::string DottedName(const std::type_info& type) {
  const std::string full = Host::Demangle(type.name());
  std::string dotted;
  dotted.reserve(full.size());
  int depth = 0;
  for (size_t i = 0; i < full.size(); ++i) {
    const char c = full[i];
    if (c == '<') ++depth;
    if (c == '>') --depth;
    if (depth == 0 && c == ':' && i + 1 < full.size() && full[i + 1] == ':') {
      dotted += '.';
      ++i;
      continue;
    }
    dotted += c;
  }
  return dotted;
}

}  // namespace

void Profiler::BeginSample(std::string_view sample) { TimeLog::LogTime(sample); }

void Profiler::BeginSample(std::string_view sample, const std::type_info& type) {
  // The namespace and the class name joined by a dot; a class outside any namespace keeps the dot,
  // as the mark's text is "<namespace>.<name>" whatever the namespace is.
  const std::string name = DottedName(type);
  const auto dot = name.rfind('.');
  std::string text = dot == std::string::npos ? "." + name : name;
  text += " - ";
  text += sample;
  TimeLog::LogTime(text);
}

}  // namespace DarozEzud
