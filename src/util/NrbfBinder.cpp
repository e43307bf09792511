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
  return "an unknown value";
}

}  // namespace

void Mismatch(const std::string& where, const std::string& expected, const NrbfValue& value) {
  throw SerializationException("The " + where + " holds " + Describe(value) + " where " + expected + " is expected.");
}

}  // namespace DarozEzud::NrbfBinding
