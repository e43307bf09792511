#pragma once
// The failure an assertion raises when it is asked to throw instead of logging: its text carries the
// assertion tag, the caller's message and the standard failure text.
#include <optional>
#include <string>

#include "util/Exceptions.h"

namespace DarozEzud {

class AssertionException : public Exception {
 public:
  // what(): "【M Assert】 " + userMessage (nothing when absent) + "\n" + message.
  AssertionException(const std::string& message, std::optional<std::string> userMessage);

  const std::optional<std::string>& UserMessage() const { return m_UserMessage; }

 private:
  std::optional<std::string> m_UserMessage;
};

}  // namespace DarozEzud
