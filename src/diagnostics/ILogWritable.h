#pragma once
// A stream writer of the file sink: persists one entry per call and pushes its buffer to its files.
#include <string_view>
#include <variant>

#include "diagnostics/LogEventData.h"

namespace DarozEzud {

// The entry a writer persists: a code line's message or an event record. Absent when the caller has none.
using LogObject = std::variant<std::monostate, std::string_view, const LogEventData*>;

class ILogWritable {
 public:
  virtual ~ILogWritable() = default;
  virtual void Write(std::string_view type, std::string_view id, const LogObject& obj) = 0;
  virtual void Flush() = 0;
};

}  // namespace DarozEzud
