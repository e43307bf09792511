/*
 * Small pure functions over the format's vocabulary: they name primitive kinds, test which kinds
 * can stand as raw values, and cut a library identity down to its simple name.
 */
#include "util/NrbfFormat.h"

namespace DarozEzud {

std::string_view NrbfPrimitiveName(NrbfPrimitiveType type) {
  switch (type) {
    case NrbfPrimitiveType::Boolean: return "Boolean";
    case NrbfPrimitiveType::Byte: return "Byte";
    case NrbfPrimitiveType::Char: return "Char";
    case NrbfPrimitiveType::Decimal: return "Decimal";
    case NrbfPrimitiveType::Double: return "Double";
    case NrbfPrimitiveType::Int16: return "Int16";
    case NrbfPrimitiveType::Int32: return "Int32";
    case NrbfPrimitiveType::Int64: return "Int64";
    case NrbfPrimitiveType::SByte: return "SByte";
    case NrbfPrimitiveType::Single: return "Single";
    case NrbfPrimitiveType::TimeSpan: return "TimeSpan";
    case NrbfPrimitiveType::DateTime: return "DateTime";
    case NrbfPrimitiveType::UInt16: return "UInt16";
    case NrbfPrimitiveType::UInt32: return "UInt32";
    case NrbfPrimitiveType::UInt64: return "UInt64";
    case NrbfPrimitiveType::Null: return "Null";
    case NrbfPrimitiveType::String: return "String";
    case NrbfPrimitiveType::None: break;
  }
  return "unknown";
}

bool NrbfIsValuePrimitive(NrbfPrimitiveType type) {
  // The test runs on the raw number, so a byte cast unchecked from a document is judged too: 16
  // gives true, 17 and 200 give false.
  const auto value = static_cast<std::uint8_t>(type);
  return value >= 1 && value <= 16 && value != 4;
}

std::string_view NrbfSimpleLibraryName(std::string_view library) {
  const auto comma = library.find(',');
  // The result is a view into `library`, which must outlive it; without a comma the whole text
  // counts, and "A , B" gives "A".
  std::string_view name = comma == std::string_view::npos ? library : library.substr(0, comma);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

}  // namespace DarozEzud
