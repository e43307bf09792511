#pragma once
// The vocabulary of the binary object-graph format: record kinds, member kinds, primitive kinds, array
// shapes, and the error raised for a document that does not follow the format.
#include <cstdint>
#include <string>
#include <string_view>

#include "host/platform/Exception.h"

namespace DarozEzud {

// A document that cannot be read, or an object that cannot be put into one.
class SerializationException : public Host::Exception {
 public:
  explicit SerializationException(const std::string& message) : Host::Exception(message) {}
};

enum class NrbfRecordType : std::uint8_t {
  SerializedStreamHeader = 0,
  ClassWithId = 1,
  SystemClassWithMembers = 2,
  ClassWithMembers = 3,
  SystemClassWithMembersAndTypes = 4,
  ClassWithMembersAndTypes = 5,
  BinaryObjectString = 6,
  BinaryArray = 7,
  MemberPrimitiveTyped = 8,
  MemberReference = 9,
  ObjectNull = 10,
  MessageEnd = 11,
  BinaryLibrary = 12,
  ObjectNullMultiple256 = 13,
  ObjectNullMultiple = 14,
  ArraySinglePrimitive = 15,
  ArraySingleObject = 16,
  ArraySingleString = 17,
};

// How a member or an array element is written: a raw primitive value, or a record of some kind.
enum class NrbfBinaryType : std::uint8_t {
  Primitive = 0,
  String = 1,
  Object = 2,
  SystemClass = 3,
  Class = 4,
  ObjectArray = 5,
  StringArray = 6,
  PrimitiveArray = 7,
};

enum class NrbfPrimitiveType : std::uint8_t {
  None = 0,
  Boolean = 1,
  Byte = 2,
  Char = 3,
  Decimal = 5,
  Double = 6,
  Int16 = 7,
  Int32 = 8,
  Int64 = 9,
  SByte = 10,
  Single = 11,
  TimeSpan = 12,
  DateTime = 13,
  UInt16 = 14,
  UInt32 = 15,
  UInt64 = 16,
  Null = 17,
  String = 18,
};

enum class NrbfArrayType : std::uint8_t {
  Single = 0,
  Jagged = 1,
  Rectangular = 2,
  SingleOffset = 3,
  JaggedOffset = 4,
  RectangularOffset = 5,
};

// The platform's name of a primitive kind ("Int32"); "unknown" for a value outside the format.
std::string_view NrbfPrimitiveName(NrbfPrimitiveType type);

// True for the primitive kinds a raw value can have (not None, Null, String or the unused 4).
bool NrbfIsValuePrimitive(NrbfPrimitiveType type);

// The start of the class name of the platform's generic list; the element class follows.
inline constexpr std::string_view kNrbfListClassPrefix = "System.Collections.Generic.List`1[[";

// The simple name of a library identity: "DarozEzud" of "DarozEzud, Version=0.0.0.0, ...".
std::string_view NrbfSimpleLibraryName(std::string_view library);

}  // namespace DarozEzud
