/*
 * Builds the error for a value whose kind does not fit the record field it is bound to, and throws
 * it with the member, its class, what was found and what was expected.
 */
#include "util/NrbfBinder.h"

namespace DarozEzud::NrbfBinding {

namespace {

std::string Describe(const NrbfValue& value) {
  switch (value.kind()) {
    case NrbfValue::Kind::Null: return "null";
    case NrbfValue::Kind::Primitive: return "a value of " + std::string(NrbfPrimitiveName(value.PrimitiveType()));
    case NrbfValue::Kind::String: return "a string";
    case NrbfValue::Kind::Object: return "an object of '" + value.AsObject().Class().Name + "'";
    case NrbfValue::Kind::Array: return "an array";
  }
  // Reached only for a kind outside the cases above.
  return "an unknown value";
}

}  // namespace

void Mismatch(const Where& where, std::string_view expected, const NrbfValue& value) {
  throw SerializationException("The member '" + std::string(where.member) + "' of '" + where.owner->Name + "' holds " +
                               Describe(value) + " where " + std::string(expected) + " is expected.");
}

}  // namespace DarozEzud::NrbfBinding
