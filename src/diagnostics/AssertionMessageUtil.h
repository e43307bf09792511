#pragma once
// The standard failure texts of the assertions ("Assertion failure. Values are not equal.\nExpected: 1 == 2"),
// and the text form of the values they show.
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "host/scene/Object.h"
#include "host/scene/Ref.h"
#include "host/platform/StackTrace.h"
#include "util/StringFormat.h"

namespace DarozEzud {

namespace AssertDetail {
template <class T>
constexpr bool kIsRef = false;
template <class T>
constexpr bool kIsRef<Host::Ref<T>> = true;
template <class T>
constexpr bool kIsSmartPointer = false;
template <class T>
constexpr bool kIsSmartPointer<std::shared_ptr<T>> = true;
template <class T, class D>
constexpr bool kIsSmartPointer<std::unique_ptr<T, D>> = true;
}  // namespace AssertDetail

class AssertionMessageUtil {
 public:
  static constexpr std::string_view k_Expected = "Expected:";
  static constexpr std::string_view k_AssertionFailed = "Assertion failure.";

  // "Assertion failure. {failureMessage}".
  static std::string GetMessage(std::string_view failureMessage);
  // The same with a second line "Expected: {expected}".
  static std::string GetMessage(std::string_view failureMessage, std::string_view expected);
  // "Value was False" expecting "True", or the other way round.
  static std::string BooleanFailureMessage(bool expected);
  // "Values are [not ]equal." expecting "{actual} ==|!= {expected}".
  static std::string GetEqualityMessage(const FormatArg& actual, const FormatArg& expected, bool expectEqual);
  // "Value was [not ]Null" expecting the opposite; the value itself is not shown.
  static std::string NullFailureMessage(bool expectNull);

  // The text a failure shows for a value: what composite formatting gives it when it can take it; the
  // object's name and class for a live scene object, "null" for a destroyed or empty one; the address
  // (or "null") for pointers; the stream text for streamable values; otherwise the class name.
  template <class T>
  static FormatArg ValueText(const T& value);

 private:
  static FormatArg ObjectText(const Host::Object* object);
  static FormatArg AddressText(const void* address);
};

template <class T>
FormatArg AssertionMessageUtil::ValueText(const T& value) {
  if constexpr (AssertDetail::kIsRef<T>) {
    return ObjectText(value.get());
  } else if constexpr (AssertDetail::kIsSmartPointer<T>) {
    return AddressText(value.get());
  } else if constexpr (std::is_pointer_v<T> && !std::is_convertible_v<T, const char*>) {
    return AddressText(value);
  } else if constexpr (std::is_constructible_v<FormatArg, const T&>) {
    return FormatArg(value);
  } else if constexpr (requires(std::ostream& out) { out << value; }) {
    std::ostringstream out;
    out << value;
    return FormatArg(out.str());
  } else {
    return FormatArg(Host::Demangle(typeid(T).name()));
  }
}

}  // namespace DarozEzud
