#include "host/platform/Exception.h"

#include <string_view>
#include <typeinfo>

namespace Host {

Exception::Exception(const std::string& message) : std::runtime_error(message), _trace(StackTrace::Capture(1)) {}

std::string TypeNameOf(const std::exception& error) {
  std::string name = Demangle(typeid(error).name());
  // std::throw_with_nested wraps the thrown type in a library template; report the type the code threw.
  constexpr std::string_view wrapper = "std::_Nested_exception<";
  if (name.starts_with(wrapper) && name.ends_with('>')) {
    name = name.substr(wrapper.size(), name.size() - wrapper.size() - 1);
  }
  return name;
}

std::string StackTraceOf(const std::exception& error) {
  if (const auto* traced = dynamic_cast<const Exception*>(&error)) return traced->Trace().ToString();
  return {};
}

}  // namespace Host
