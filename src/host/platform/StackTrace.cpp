/*
 * Keeps only raw return addresses at capture and leaves symbol lookup to ToString, so a trace that
 * is never printed costs no lookup. Demangle stands apart and falls back to its input when the
 * name cannot be demangled.
 */
#include "host/platform/StackTrace.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#define BOOST_STACKTRACE_LINK
#include <boost/stacktrace/frame.hpp>

namespace Host {

StackTrace StackTrace::Capture(int skip) {
  constexpr int kMaxFrames = 64;
  void* frames[kMaxFrames];
  int count = ::backtrace(frames, kMaxFrames);
  StackTrace trace;
  // Index 0 is Capture itself, so a skip of 1 starts at index 2. A negative skip counts as 0, and
  // one past the end leaves the trace empty.
  int first = 1 + (skip > 0 ? skip : 0);
  for (int i = first; i < count; ++i) trace._frames.push_back(frames[i]);
  return trace;
}

std::string StackTrace::ToString() const {
  std::string text;
  for (void* address : _frames) {
    boost::stacktrace::frame frame(address);
    text += "  at ";
    std::string name = frame.name();
    if (name.empty()) {
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%p", address);
      name = buffer;
    }
    text += name;
    std::string file = frame.source_file();
    if (!file.empty()) {
      text += " in ";
      text += file;
      text += ":";
      text += std::to_string(frame.source_line());
    }
    text += '\n';
  }
  if (!text.empty()) text.pop_back();
  return text;
}

std::string Demangle(const char* mangled) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, hence std::free as the deleter.
  std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && readable ? std::string(readable.get()) : std::string(mangled);
}

}  // namespace Host
