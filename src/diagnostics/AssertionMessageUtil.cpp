/*
 * Builds assertion failure texts in layers: the boolean, equality and null helpers choose a pair
 * of phrases, the two-argument GetMessage joins them over two lines, and the one-argument
 * GetMessage puts the tag in front.
 */
#include "diagnostics/AssertionMessageUtil.h"

#include <cstdio>

namespace DarozEzud {

namespace {

// The platform's line separator.
constexpr std::string_view kNewLine = "\n";

}  // namespace

std::string AssertionMessageUtil::GetMessage(std::string_view failureMessage) {
  return Format("{0} {1}", k_AssertionFailed, failureMessage);
}

std::string AssertionMessageUtil::GetMessage(std::string_view failureMessage, std::string_view expected) {
  return GetMessage(Format("{0}{1}{2} {3}", failureMessage, kNewLine, k_Expected, expected));
}

std::string AssertionMessageUtil::BooleanFailureMessage(bool expected) {
  return GetMessage(std::string("Value was ") + (expected ? "False" : "True"), expected ? "True" : "False");
}

// With 3, 3 and expectEqual false this gives "Values are equal." and "Expected: 3 != 3"; the
// operator is the third argument but stands between the values.
std::string AssertionMessageUtil::GetEqualityMessage(const FormatArg& actual, const FormatArg& expected,
                                                     bool expectEqual) {
  return GetMessage(Format("Values are {0}equal.", expectEqual ? "not " : ""),
                    Format("{0} {2} {1}", actual, expected, expectEqual ? "==" : "!="));
}

std::string AssertionMessageUtil::NullFailureMessage(bool expectNull) {
  return GetMessage(Format("Value was {0}Null", expectNull ? "not " : ""),
                    Format("Value was {0}Null", expectNull ? "" : "not "));
}

// The null test comes first because name() and typeid both need a real object.
FormatArg AssertionMessageUtil::ObjectText(const Host::Object* object) {
  if (!object) return FormatArg("null");
  return FormatArg(object->name() + " (" + Host::Demangle(typeid(*object).name()) + ")");
}

FormatArg AssertionMessageUtil::AddressText(const void* address) {
  if (!address) return FormatArg("null");
  // Room for "0x", two hex digits per byte and the terminator: 19 bytes with 8-byte pointers.
  char text[2 + 2 * sizeof(void*) + 1];
  std::snprintf(text, sizeof(text), "%p", address);
  return FormatArg(std::string(text));
}

}  // namespace DarozEzud
