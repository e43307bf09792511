/*
 * Finds class members by name and works out which slots of a generic list count as elements. The
 * list functions find `_items` and `_size` through the same name lookup, so member order does not
 * matter to them. One judges a class by its description alone; the other checks the values an
 * object holds.
 */
#include "util/NrbfValue.h"

namespace DarozEzud {

// A linear search; if a name occurs twice, the first position wins.
std::ptrdiff_t NrbfClass::IndexOf(std::string_view member) const {
  for (std::size_t i = 0; i < MemberNames.size(); ++i) {
    if (MemberNames[i] == member) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

const NrbfValue& NrbfValue::Null() {
  // Static, so the reference stays valid for callers such as NrbfArray::At that hand it on.
  static const NrbfValue null{};
  return null;
}

const NrbfValue* NrbfObject::Member(std::string_view name) const {
  const auto index = _class->IndexOf(name);
  return index < 0 ? nullptr : &_values[static_cast<std::size_t>(index)];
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
  // Narrowing to 32 bits first restores the sign: the pattern FFFFFFFF becomes -1 and is refused
  // below, not taken as 4294967295.
  const std::int64_t count = static_cast<std::int32_t>(size->Bits());
  NrbfListItems result;
  if (items->IsNull()) {
    if (count != 0) throw SerializationException("The list '" + list.Class().Name + "' counts elements but has no _items.");
    return result;
  }
  if (!items->IsArray()) throw SerializationException("The _items of the list '" + list.Class().Name + "' is not an array.");
  const NrbfArray& array = items->AsArray();
  // A count equal to the length is allowed. With four slots, a `_size` of 3 selects the first
  // three and a `_size` of 5 raises.
  if (array.Lengths.size() != 1 || count < 0 || static_cast<std::size_t>(count) > array.Length) {
    throw SerializationException("The list '" + list.Class().Name + "' has _size " + std::to_string(count) +
                                 " outside its _items of " + std::to_string(array.Length) + " slots.");
  }
  // The result only points at the array, so it must not outlive the array's owner.
  result.Items = &array;
  result.Count = static_cast<std::size_t>(count);
  return result;
}

}  // namespace DarozEzud
