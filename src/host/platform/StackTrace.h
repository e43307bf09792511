#pragma once
// Call stacks captured where they happen and rendered as readable text later.
#include <string>
#include <vector>

namespace Host {

class StackTrace {
 public:
  // Captures the caller's stack, leaving out `skip` innermost frames besides this call itself.
  static StackTrace Capture(int skip = 0);

  // One line per frame, "  at function [in file:line]", innermost first.
  std::string ToString() const;
  bool Empty() const { return _frames.empty(); }

 private:
  std::vector<void*> _frames;
};

// The readable (demangled) C++ name of a mangled type or symbol name.
std::string Demangle(const char* mangled);

}  // namespace Host
