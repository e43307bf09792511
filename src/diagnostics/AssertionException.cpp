/*
 * Raises an assertion failure as an exception whose text is composed once, at construction.
 */
#include "diagnostics/AssertionException.h"

#include <utility>

namespace DarozEzud {

namespace {

std::string Compose(const std::string& message, const std::optional<std::string>& userMessage) {
  std::string text = "【M Assert】 ";
  if (userMessage) text += *userMessage;
  text += '\n';
  text += message;
  return text;
}

}  // namespace

// The base class is initialised before the member, so Compose reads userMessage before it is moved
// away.
AssertionException::AssertionException(const std::string& message, std::optional<std::string> userMessage)
    : Exception(Compose(message, userMessage)), m_UserMessage(std::move(userMessage)) {}

}  // namespace DarozEzud
