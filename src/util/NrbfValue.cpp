#include "util/NrbfValue.h"

namespace DarozEzud {

std::ptrdiff_t NrbfClass::IndexOf(std::string_view member) const {
  for (std::size_t i = 0; i < MemberNames.size(); ++i) {
    if (MemberNames[i] == member) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

NrbfValue NrbfValue::Integer(NrbfPrimitiveType type, std::uint64_t bits) {
  NrbfValue value;
  value._kind = Kind::Primitive;
  value._primitive = type;
  value._bits = bits;
  return value;
}

NrbfValue NrbfValue::Real(NrbfPrimitiveType type, double real) {
  NrbfValue value;
  value._kind = Kind::Primitive;
  value._primitive = type;
  value._bits = std::bit_cast<std::uint64_t>(real);
  return value;
}

NrbfValue NrbfValue::PrimitiveText(NrbfPrimitiveType type, std::string text) {
  NrbfValue value;
  value._kind = Kind::Primitive;
  value._primitive = type;
  value._ref = std::make_shared<std::string>(std::move(text));
  return value;
}

NrbfValue NrbfValue::String(std::shared_ptr<const std::string> text) {
  NrbfValue value;
  value._kind = Kind::String;
  value._primitive = NrbfPrimitiveType::String;
  value._ref = std::const_pointer_cast<std::string>(std::move(text));
  return value;
}

NrbfValue NrbfValue::Object(std::shared_ptr<NrbfObject> object) {
  NrbfValue value;
  if (!object) return value;
  value._kind = Kind::Object;
  value._ref = std::move(object);
  return value;
}

NrbfValue NrbfValue::Array(std::shared_ptr<NrbfArray> array) {
  NrbfValue value;
  if (!array) return value;
  value._kind = Kind::Array;
  value._ref = std::move(array);
  return value;
}

std::shared_ptr<const std::string> NrbfValue::StringPtr() const {
  return _kind == Kind::String ? std::static_pointer_cast<const std::string>(_ref) : nullptr;
}

std::shared_ptr<NrbfObject> NrbfValue::ObjectPtr() const {
  return _kind == Kind::Object ? std::static_pointer_cast<NrbfObject>(_ref) : nullptr;
}

std::shared_ptr<NrbfArray> NrbfValue::ArrayPtr() const {
  return _kind == Kind::Array ? std::static_pointer_cast<NrbfArray>(_ref) : nullptr;
}

const NrbfValue& NrbfValue::Null() {
  static const NrbfValue null;
  return null;
}

NrbfObject::NrbfObject(std::shared_ptr<const NrbfClass> type)
    : Values(type->MemberNames.size()), _class(std::move(type)) {}

const NrbfValue* NrbfObject::Member(std::string_view name) const {
  const auto index = _class->IndexOf(name);
  return index < 0 ? nullptr : &Values[static_cast<std::size_t>(index)];
}

bool NrbfIsList(const NrbfClass& type) {
  return type.IsSystemClass() && type.Name.starts_with(kNrbfListClassPrefix) && type.IndexOf("_items") >= 0 &&
         type.IndexOf("_size") >= 0;
}

NrbfListItems NrbfListItemsOf(const NrbfObject& list) {
  const NrbfValue* items = list.Member("_items");
  const NrbfValue* size = list.Member("_size");
  if (!items || !size) throw SerializationException("The list '" + list.Class().Name + "' lacks _items or _size.");
  if (!size->IsPrimitive() || size->PrimitiveType() != NrbfPrimitiveType::Int32) {
    throw SerializationException("The _size of the list '" + list.Class().Name + "' is not an Int32.");
  }
  const std::int64_t count = static_cast<std::int32_t>(size->Bits());
  NrbfListItems result;
  if (items->IsNull()) {
    if (count != 0) throw SerializationException("The list '" + list.Class().Name + "' counts elements but has no _items.");
    return result;
  }
  if (!items->IsArray()) throw SerializationException("The _items of the list '" + list.Class().Name + "' is not an array.");
  const NrbfArray& array = items->AsArray();
  if (array.Lengths.size() != 1 || count < 0 || static_cast<std::size_t>(count) > array.Length) {
    throw SerializationException("The list '" + list.Class().Name + "' has _size " + std::to_string(count) +
                                 " outside its _items of " + std::to_string(array.Length) + " slots.");
  }
  result.Items = &array;
  result.Count = static_cast<std::size_t>(count);
  return result;
}

}  // namespace DarozEzud
