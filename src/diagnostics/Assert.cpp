/*
 * Holds the non-template end of the checks: building the user message, writing the error line and
 * raising exceptions. A failed check arrives with its standard text ready, either through
 * FailFormatted or with an exception whose what() serves as the user message, and both end in
 * LogDisk.
 */
#include "diagnostics/Assert.h"

#include "diagnostics/AssertionException.h"
#include "diagnostics/Log.h"
#include "util/Exceptions.h"

namespace DarozEzud {

namespace {

// The user-message buffer, reused for every failure. One per thread, so that checks on worker threads
// cannot mix their texts into each other's.
std::string& UserMessageBuilder() {
  thread_local std::string userMsgStringBuilder = [] {
    std::string text;
    // Reserved up front so that typical messages need no further allocation; clear() between
    // failures normally keeps the capacity.
    text.reserve(1024);
    return text;
  }();
  return userMsgStringBuilder;
}

}  // namespace

void Assert::FailFormatted(std::string_view message, std::string_view format, std::span<const FormatArg> args) {
  std::string& userMessage = UserMessageBuilder();
  userMessage.clear();
  if (!format.empty()) {
    try {
      AppendFormat(userMessage, format, args);
    } catch (const FormatException&) {
      // assign replaces the whole buffer, so text appended before the format error does not remain
      // in the message.
      userMessage.assign(format);
    }
  }
  LogDisk(message, userMessage);
}

void Assert::Fail(std::string_view message, const std::exception& e) { LogDisk(message, e.what()); }

void Assert::LogDisk(std::string_view message, std::string_view userMessage) {
  // Both texts are passed as arguments and not joined into the format, so braces inside them are
  // not read as placeholders.
  DZ_LOG_ERROR("【M Assert】{0} {1}", userMessage, message);
}

void Assert::ThrowException(const std::string& message, std::optional<std::string> userMessage) {
  throw AssertionException(message, std::move(userMessage));
}

void Assert::ThrowException(const std::string& message, const std::exception& e) {
  throw AssertionException(message, std::string(e.what()));
}

// Throws a different type from ThrowException, so misuse of the class is not mistaken for a failed
// assertion.
void Assert::Refuse(const char* message) { throw InvalidOperationException(message); }

}  // namespace DarozEzud
