/*
 * Chooses at compile time, from the type of each record field, how the field is described, written
 * and read. Host::VisitFields hands the fields to small functors: ClassBuilder describes them,
 * ObjectFiller writes them through ToValue, and FieldBinder reads them through FromValue. These
 * recurse into lists, arrays and nested records. The functors match fields to slots by counting
 * calls, so a record's fields must be visited in the same order each time. One WriteContext or
 * ReadContext lives for one conversion and keeps references to the same record shared.
 */
#pragma once
// Binds serialisable records (util/NrbfRecord.h) to the document model, both ways: a document's object
// becomes a record when its class and members match the record's description, and a record becomes
// the objects the platform's writer would produce for the same class. Faults raise SerializationException.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "util/NrbfDocument.h"
#include "util/NrbfRecord.h"
#include "util/NrbfValue.h"

namespace DarozEzud {

namespace NrbfBinding {

// These traits recognise the shape of a field by partial specialisation. The nested Type or
// Element exists only on a match, so it may be named only in a branch that has tested the trait.
template <class T>
struct SharedOf : std::false_type {};
template <class T>
struct SharedOf<std::shared_ptr<T>> : std::true_type {
  using Type = T;
};
template <class T>
struct SharedRecordOf : std::false_type {};
template <class T>
struct SharedRecordOf<std::shared_ptr<T>> : std::bool_constant<SerializableRecord<T>> {};
template <class T>
struct ListOf : std::false_type {};
template <class T>
struct ListOf<List<T>> : std::true_type {
  using Element = T;
};
template <class T>
struct ArrayOf : std::false_type {};
template <class T>
struct ArrayOf<Array<T>> : std::true_type {
  using Element = T;
};
template <class T>
struct OptionalOf : std::false_type {};
template <class T>
struct OptionalOf<std::optional<T>> : std::true_type {
  using Type = T;
};

// The character types are integral in C++ but are left out, so a char field fails to compile
// instead of being bound as a number. signed char and unsigned char stay in as the 8-bit integers.
template <class M>
constexpr bool kIsPrimitive =
    std::is_same_v<M, bool> || std::is_same_v<M, float> || std::is_same_v<M, double> ||
    (std::is_integral_v<M> && !std::is_same_v<M, char> && !std::is_same_v<M, wchar_t> && !std::is_same_v<M, char8_t> &&
     !std::is_same_v<M, char16_t> && !std::is_same_v<M, char32_t> && sizeof(M) <= 8);

template <class M>
constexpr NrbfPrimitiveType PrimitiveOf() {
  if constexpr (std::is_same_v<M, bool>) {
    return NrbfPrimitiveType::Boolean;
  } else if constexpr (std::is_same_v<M, float>) {
    return NrbfPrimitiveType::Single;
  } else if constexpr (std::is_same_v<M, double>) {
    return NrbfPrimitiveType::Double;
  } else if constexpr (std::is_signed_v<M>) {
    // Indexed by the size in bytes less one: a 4-byte integer takes entry 3, Int32. The None
    // entries fill the sizes that are not a power of two.
    constexpr NrbfPrimitiveType types[] = {NrbfPrimitiveType::SByte, NrbfPrimitiveType::Int16, NrbfPrimitiveType::None,
                                           NrbfPrimitiveType::Int32, NrbfPrimitiveType::None,  NrbfPrimitiveType::None,
                                           NrbfPrimitiveType::None,  NrbfPrimitiveType::Int64};
    return types[sizeof(M) - 1];
  } else {
    constexpr NrbfPrimitiveType types[] = {NrbfPrimitiveType::Byte,   NrbfPrimitiveType::UInt16, NrbfPrimitiveType::None,
                                           NrbfPrimitiveType::UInt32, NrbfPrimitiveType::None,   NrbfPrimitiveType::None,
                                           NrbfPrimitiveType::None,   NrbfPrimitiveType::UInt64};
    return types[sizeof(M) - 1];
  }
}

// A type an element of an Array may have; a List holds shared pointers to records.
template <class E>
constexpr bool kIsElement = kIsPrimitive<E> || std::is_same_v<E, std::string> || SharedRecordOf<E>::value;

// How a member holding an array of E is declared.
template <class E>
NrbfMemberType ArrayMemberType() {
  static_assert(kIsElement<E>, "Array elements are primitives, strings or shared pointers to records");
  NrbfMemberType type;
  if constexpr (kIsPrimitive<E>) {
    type.Type = NrbfBinaryType::PrimitiveArray;
    type.Primitive = PrimitiveOf<E>();
  } else if constexpr (std::is_same_v<E, std::string>) {
    type.Type = NrbfBinaryType::StringArray;
  } else {
    using R = typename SharedOf<E>::Type;
    type.Type = NrbfBinaryType::Class;
    // The member is declared with the name of the array class, so a record class "Item" gives
    // "Item[]"; ToArray gives the elements the bare name.
    type.ClassName = std::string(R::ClassName) + "[]";
    type.LibraryName = std::string(LibraryNameOf<R>());
  }
  return type;
}

// Describes the platform's generic list of one record class. ToValue fills the three members by
// index, so their order here and there must change together. The description is static because
// objects refer to it and it must outlive every document.
template <class E>
const NrbfClass& ListClass() {
  static_assert(SharedRecordOf<E>::value, "List elements are shared pointers to records");
  static const NrbfClass type = [] {
    using R = typename SharedOf<E>::Type;
    NrbfClass list;
    list.Name = std::string(kNrbfListClassPrefix) + std::string(R::ClassName) + ", " + std::string(LibraryNameOf<R>()) + "]]";
    list.MemberNames = {"_items", "_size", "_version"};
    NrbfMemberType count;
    count.Type = NrbfBinaryType::Primitive;
    count.Primitive = NrbfPrimitiveType::Int32;
    list.MemberTypes = {ArrayMemberType<E>(), count, count};
    return list;
  }();
  return type;
}

template <class M>
NrbfMemberType MemberTypeOf() {
  NrbfMemberType type;
  if constexpr (kIsPrimitive<M>) {
    type.Type = NrbfBinaryType::Primitive;
    type.Primitive = PrimitiveOf<M>();
  } else if constexpr (std::is_same_v<M, std::string>) {
    type.Type = NrbfBinaryType::String;
  } else if constexpr (OptionalOf<M>::value) {
    static_assert(ListOf<typename OptionalOf<M>::Type>::value || ArrayOf<typename OptionalOf<M>::Type>::value,
                  "std::optional members hold a List or an Array");
    // The declaration shows no trace of the optional; an empty one appears only as a null value in
    // the member's slot.
    return MemberTypeOf<typename OptionalOf<M>::Type>();
  } else if constexpr (ListOf<M>::value) {
    type.Type = NrbfBinaryType::SystemClass;
    type.ClassName = ListClass<typename ListOf<M>::Element>().Name;
  } else if constexpr (ArrayOf<M>::value) {
    return ArrayMemberType<typename ArrayOf<M>::Element>();
  } else {
    static_assert(SharedRecordOf<M>::value,
                  "a record member is a primitive, a string, a List, an Array or a shared pointer to a record");
    using R = typename SharedOf<M>::Type;
    type.Type = NrbfBinaryType::Class;
    // Taken from R's own constants and not from RecordClass<R>(): a record with a field of its own
    // class would otherwise re-enter a static initialisation that is still running.
    type.ClassName = std::string(R::ClassName);
    type.LibraryName = std::string(LibraryNameOf<R>());
  }
  return type;
}

// Only the name and the static type of a field matter here, not its value. Both vectors grow
// together, so one index describes the same member in each.
struct ClassBuilder {
  NrbfClass& type;
  template <class M>
  void operator()(const char* name, M&) {
    type.MemberNames.emplace_back(name);
    type.MemberTypes.push_back(MemberTypeOf<M>());
  }
};

// Built once, by visiting a default-constructed record, so R needs a default constructor. The
// address has two uses: written objects refer to it as their class, and ReadContext takes it as
// the identity of R.
template <SerializableRecord R>
const NrbfClass& RecordClass() {
  static const NrbfClass type = [] {
    NrbfClass described;
    described.Name = std::string(R::ClassName);
    described.LibraryName = std::string(LibraryNameOf<R>());
    R probe;
    ClassBuilder builder{described};
    Host::VisitFields(probe, builder);
    return described;
  }();
  return type;
}

// True when a document's class is the class of record R (same name, same library by simple name, as
// the platform's default type resolution does).
template <SerializableRecord R>
bool IsClassOf(const NrbfClass& type) {
  return type.Name == R::ClassName && NrbfSimpleLibraryName(type.LibraryName) == NrbfSimpleLibraryName(LibraryNameOf<R>());
}

// ---- record to document model ----

class WriteContext {
 public:
  explicit WriteContext(NrbfDocument& document) : _document(document) {}

  NrbfDocument& Document() { return _document; }
  NrbfValue Text(const std::string& text) {
    const auto it = _strings.find(text);
    if (it != _strings.end()) return it->second;
    const std::string_view stored = _document.NewText(text);
    const NrbfValue value = NrbfValue::String(stored);
    // The key is a view of the document's copy, which keeps its address, so the map does not
    // depend on the lifetime of the caller's string.
    _strings.emplace(stored, value);
    return value;
  }
  // Null when the record has not been remembered. The pointer survives later insertions, since
  // unordered_map does not move its elements when it rehashes.
  NrbfValue* Known(const void* record) {
    const auto it = _objects.find(record);
    return it == _objects.end() ? nullptr : &it->second;
  }
  void Remember(const void* record, const NrbfValue& value) { _objects.emplace(record, value); }

 private:
  NrbfDocument& _document;
  // Equal texts are written once, as the platform's writer does for one string object named twice.
  std::unordered_map<std::string_view, NrbfValue> _strings;
  // Keyed by address, not by content: two equal but separate records become two objects. The
  // records must stay alive during the conversion, or a reused address would be taken for an
  // earlier record.
  std::unordered_map<const void*, NrbfValue> _objects;
};

// ToArray and ToValue call each other, hence this declaration ahead of both.
template <class M>
NrbfValue ToValue(const M& member, WriteContext& context);

// `length` may be greater than the number of items: the array inside a list is as long as the
// list's capacity, while Elements holds just the real items.
template <class E, class Sequence>
NrbfArray* ToArray(const Sequence& items, std::size_t length, WriteContext& context) {
  // The array lives in a deque, so this pointer stays good while converting the items adds further
  // arrays to the document.
  NrbfArray* array = &context.Document().NewArray();
  if constexpr (kIsPrimitive<E>) {
    array->Form = NrbfArrayForm::SinglePrimitive;
    array->ElementType.Type = NrbfBinaryType::Primitive;
    array->ElementType.Primitive = PrimitiveOf<E>();
  } else if constexpr (std::is_same_v<E, std::string>) {
    array->Form = NrbfArrayForm::SingleString;
    array->ElementType.Type = NrbfBinaryType::String;
  } else {
    using R = typename SharedOf<E>::Type;
    array->Form = NrbfArrayForm::Binary;
    array->ElementType.Type = NrbfBinaryType::Class;
    array->ElementType.ClassName = std::string(R::ClassName);
    array->ElementType.LibraryName = std::string(LibraryNameOf<R>());
  }
  array->Length = length;
  array->Lengths = {static_cast<std::int32_t>(length)};
  array->Elements.reserve(items.size());
  for (const E& item : items) array->Elements.push_back(ToValue(item, context));
  return array;
}

// The capacity the platform's list has after its elements were added one by one.
inline std::size_t ListCapacity(std::size_t count) {
  // An empty list has no capacity, the first element brings it to 4, and it doubles from there: 3
  // elements give 4, 5 give 8 and 9 give 16.
  if (count == 0) return 0;
  return count <= 4 ? 4 : std::bit_ceil(count);
}

// Slot and member agree because RecordClass collected the names through the same visit. The index
// is not reset, so each object needs a filler of its own.
struct ObjectFiller {
  NrbfObject& object;
  WriteContext& context;
  std::size_t index = 0;
  template <class M>
  void operator()(const char*, const M& member) {
    object.Values()[index++] = ToValue(member, context);
  }
};

template <SerializableRecord R>
NrbfValue RecordToValue(const R& record, WriteContext& context) {
  // The object and its slots sit in storage that never moves, so both stay valid while nested
  // records are laid out in the same document.
  NrbfObject& object = context.Document().NewObject(RecordClass<R>());
  const NrbfValue value = NrbfValue::Object(&object);
  ObjectFiller filler{object, context};
  Host::VisitFields(record, filler);
  return value;
}

template <class M>
NrbfValue ToValue(const M& member, WriteContext& context) {
  if constexpr (kIsPrimitive<M>) {
    if constexpr (std::is_floating_point_v<M>) {
      // Widening a float to double is exact, so the cast back in FromValue gives the same number.
      return NrbfValue::Real(PrimitiveOf<M>(), static_cast<double>(member));
    } else if constexpr (std::is_signed_v<M>) {
      // Going through int64 extends the sign: a 16-bit -2 is kept as 0xFFFFFFFFFFFFFFFE, which
      // narrows back to -2 on reading.
      return NrbfValue::Integer(PrimitiveOf<M>(), static_cast<std::uint64_t>(static_cast<std::int64_t>(member)));
    } else {
      return NrbfValue::Integer(PrimitiveOf<M>(), static_cast<std::uint64_t>(member));
    }
  } else if constexpr (std::is_same_v<M, std::string>) {
    return context.Text(member);
  } else if constexpr (OptionalOf<M>::value) {
    return member ? ToValue(*member, context) : NrbfValue();
  } else if constexpr (ListOf<M>::value) {
    using E = typename ListOf<M>::Element;
    NrbfObject& object = context.Document().NewObject(ListClass<E>());
    const std::size_t count = member.size();
    // The array gets the capacity as its length and the other two members the count. A list of 5
    // records has an array of length 8, _size 5 and _version 5, since the platform's list raises
    // its version with each element added.
    object.Values()[0] = NrbfValue::Array(ToArray<E>(member, ListCapacity(count), context));
    object.Values()[1] = ToValue(static_cast<std::int32_t>(count), context);
    object.Values()[2] = ToValue(static_cast<std::int32_t>(count), context);
    return NrbfValue::Object(&object);
  } else if constexpr (ArrayOf<M>::value) {
    return NrbfValue::Array(ToArray<typename ArrayOf<M>::Element>(member, member.size(), context));
  } else {
    static_assert(SharedOf<M>::value, "unsupported record member type");
    if (!member) return NrbfValue();
    // A record reached again through another pointer gives the value made the first time, so both
    // members name one object.
    if (NrbfValue* known = context.Known(member.get())) return *known;
    NrbfValue value = RecordToValue(*member, context);
    context.Remember(member.get(), value);
    return value;
  }
}

// ---- document model to record ----

class ReadContext {
 public:
  explicit ReadContext(std::size_t slotBudget) : _slotBudget(slotBudget) {}

  template <class R>
  std::shared_ptr<R> Known(const NrbfObject& object) const {
    const auto it = _shared.find(&object);
    // The cast is unchecked. It relies on the caller having matched the object's class with R
    // before, as FromValue and Bind do ahead of RecordFrom.
    return it == _shared.end() ? nullptr : std::static_pointer_cast<R>(it->second);
  }
  void Remember(const NrbfObject& object, std::shared_ptr<void> record) { _shared.emplace(&object, std::move(record)); }

  // True when a document's class is the class of record R; remembered per class.
  template <SerializableRecord R>
  bool IsClassOf(const NrbfClass& type) {
    // The address of R's class description stands for R, so a cached answer costs two pointer
    // comparisons instead of comparing names.
    const void* tag = &RecordClass<R>();
    if (_lastClass.first == &type && _lastClass.second == tag) return true;
    for (const auto& known : _classes) {
      if (known.first == &type && known.second == tag) {
        _lastClass = known;
        return true;
      }
    }
    // Only matches are remembered. A mismatch compares the names again each time, but FromValue
    // ends the conversion at the first one.
    if (!NrbfBinding::IsClassOf<R>(type)) return false;
    _lastClass = _classes.emplace_back(&type, tag);
    return true;
  }

  // Where each field of record R sits among the members of a document's class (-1 where it has no
  // such member), worked out once per class.
  template <SerializableRecord R>
  const std::vector<std::ptrdiff_t>& Positions(const NrbfClass& type, R& record) {
    const void* tag = &RecordClass<R>();
    // Neighbouring records are often of one class, so the layout used last is tried before the
    // search.
    if (_last && _last->type == &type && _last->record == tag) return _last->positions;
    for (Layout& layout : _layouts) {
      if (layout.type == &type && layout.record == tag) {
        _last = &layout;
        return layout.positions;
      }
    }
    Layout& layout = _layouts.emplace_back(Layout{&type, tag, {}});
    PositionFinder finder{type, layout.positions};
    // The record is passed only so that its fields can be visited; the finder takes their names
    // and leaves the values alone.
    Host::VisitFields(record, finder);
    _last = &layout;
    return layout.positions;
  }

  // Counts elements a list or array takes beyond the slots the document spelled out: a document of a
  // few bytes may declare a huge run of empty slots, which must not become a huge vector.
  void Spend(std::size_t implicitSlots) {
    // One budget covers all lists and arrays of a conversion and is never refilled. Testing before
    // subtracting keeps the unsigned number from wrapping round.
    if (implicitSlots > _slotBudget) throw SerializationException("A list or array counts more empty elements than the document can account for.");
    _slotBudget -= implicitSlots;
  }

 private:
  struct Layout {
    const NrbfClass* type;
    const void* record;
    std::vector<std::ptrdiff_t> positions;
  };
  struct PositionFinder {
    const NrbfClass& type;
    std::vector<std::ptrdiff_t>& positions;
    template <class M>
    void operator()(const char* name, M&) {
      const std::size_t index = positions.size();
      // When both sides name their members in the same order, one comparison settles each field;
      // otherwise the name is searched for. Fields A, B against document members B, A give the
      // positions 1, 0.
      positions.push_back(index < type.MemberNames.size() && type.MemberNames[index] == name ? static_cast<std::ptrdiff_t>(index)
                                                                                            : type.IndexOf(name));
    }
  };

  // Records made for objects the document names more than once, so every name gets the same record.
  std::unordered_map<const NrbfObject*, std::shared_ptr<void>> _shared;
  // A deque, because FieldBinder holds a reference to one layout's positions while nested records
  // add further layouts; a vector could move them.
  std::deque<Layout> _layouts;
  Layout* _last = nullptr;
  std::vector<std::pair<const NrbfClass*, const void*>> _classes;
  // A copy and not a pointer into _classes, since that vector may move its entries when it grows.
  // The null start matches no class.
  std::pair<const NrbfClass*, const void*> _lastClass{nullptr, nullptr};
  std::size_t _slotBudget;
};

// The member a value is bound to, named only when a fault is reported.
struct Where {
  const char* member;
  const NrbfClass* owner;
};

// It never returns, so callers may use the value as the expected kind right after their check.
[[noreturn]] void Mismatch(const Where& where, std::string_view expected, const NrbfValue& value);

template <class M>
void FromValue(const NrbfValue& value, M& member, ReadContext& context, const Where& where);

template <class E, class Sequence>
void ElementsFrom(const NrbfArray& array, std::size_t count, Sequence& out, ReadContext& context, const Where& where) {
  // Charged before the resize below allocates anything: an array that declares 1000 elements and
  // stores 10 takes 990 from the budget.
  if (count > array.Elements.size()) context.Spend(count - array.Elements.size());
  // Cleared first, so that the resize makes every element afresh instead of keeping what the
  // record's constructor may have put there.
  out.clear();
  out.resize(count);
  // The elements get the `where` of the whole list, so a fault names the member but not the index
  // of the element.
  for (std::size_t i = 0; i < count; ++i) FromValue(array.At(i), out[i], context, where);
}

struct FieldBinder {
  const NrbfObject& object;
  ReadContext& context;
  const std::vector<std::ptrdiff_t>& positions;
  std::size_t index = 0;
  template <class M>
  void operator()(const char* name, M& member) {
    // Entry k belongs to the k-th field visited, as Positions recorded it, so the index must
    // advance exactly once per call.
    const std::ptrdiff_t position = positions[index++];
    // A field without a counterpart is an error, whereas document members that the record does not
    // have are never looked at.
    if (position < 0) throw SerializationException("Member '" + std::string(name) + "' was not found in '" + object.Class().Name + "'.");
    FromValue(object.Values()[static_cast<std::size_t>(position)], member, context, Where{name, &object.Class()});
  }
};

template <SerializableRecord R>
std::shared_ptr<R> RecordFrom(const NrbfObject& object, ReadContext& context) {
  // Only an object named more than once goes through the map; the others are bound straight away,
  // without the cost of an entry.
  if (object.Shared()) {
    if (auto known = context.Known<R>(object)) return known;
  }
  auto record = std::make_shared<R>();
  FieldBinder binder{object, context, context.Positions(object.Class(), *record)};
  Host::VisitFields(*record, binder);
  if (object.Shared()) context.Remember(object, record);
  return record;
}

template <class M>
void FromValue(const NrbfValue& value, M& member, ReadContext& context, const Where& where) {
  if constexpr (kIsPrimitive<M>) {
    constexpr NrbfPrimitiveType expected = PrimitiveOf<M>();
    // The types must be the same, with no widening: an Int32 value is refused for a 64-bit field
    // even though it would fit.
    if (!value.IsPrimitive() || value.PrimitiveType() != expected) Mismatch(where, NrbfPrimitiveName(expected), value);
    if constexpr (std::is_floating_point_v<M>) {
      member = static_cast<M>(value.AsDouble());
    } else if constexpr (std::is_same_v<M, bool>) {
      member = value.Bits() != 0;
    } else {
      // Dropping the upper bits undoes the sign extension: 0xFFFFFFFFFFFFFFFE becomes -2 in a
      // 16-bit field.
      member = static_cast<M>(value.Bits());
    }
  } else if constexpr (std::is_same_v<M, std::string>) {
    // A null string has no place in std::string: it reads as the empty text.
    if (value.IsNull()) {
      member.clear();
    } else if (value.IsString()) {
      member.assign(value.Text());
    } else {
      Mismatch(where, "String", value);
    }
  } else if constexpr (OptionalOf<M>::value) {
    if (value.IsNull()) {
      member.reset();
    } else {
      // The optional gets an empty list or array first, which the nested call then fills in place.
      FromValue(value, member.emplace(), context, where);
    }
  } else if constexpr (ListOf<M>::value) {
    using E = typename ListOf<M>::Element;
    if (!value.IsObject() || !NrbfIsList(value.AsObject().Class())) Mismatch(where, "a list", value);
    const NrbfListItems items = NrbfListItemsOf(value.AsObject());
    // A list object without an item array reads as an empty list.
    if (items.Items) {
      ElementsFrom<E>(*items.Items, items.Count, member, context, where);
    } else {
      member.clear();
    }
  } else if constexpr (ArrayOf<M>::value) {
    using E = typename ArrayOf<M>::Element;
    // Arrays of several dimensions are refused, because the field can hold just one sequence.
    if (!value.IsArray() || value.AsArray().Lengths.size() != 1) Mismatch(where, "a one-dimensional array", value);
    ElementsFrom<E>(value.AsArray(), value.AsArray().Length, member, context, where);
  } else {
    static_assert(SharedOf<M>::value, "unsupported record member type");
    using R = typename SharedOf<M>::Type;
    if (value.IsNull()) {
      member.reset();
      return;
    }
    // The class must be R's own by name and library; this check is also what makes the cast in
    // ReadContext::Known valid.
    if (!value.IsObject() || !context.IsClassOf<R>(value.AsObject().Class())) Mismatch(where, R::ClassName, value);
    member = RecordFrom<R>(value.AsObject(), context);
  }
}

}  // namespace NrbfBinding

// The entry points for both directions. Each call makes its own context, so nothing but the static
// class descriptions is carried from one conversion to the next.
class NrbfBinder {
 public:
  // True when `root` is an object of record R's class.
  template <SerializableRecord R>
  static bool IsRecord(const NrbfValue& root) {
    return root.IsObject() && NrbfBinding::IsClassOf<R>(root.AsObject().Class());
  }

  // The record for a document's root object, or null when the root is of another class. A root of the
  // right class whose content does not fit raises SerializationException. `documentSize` (the size of
  // the document read) bounds the empty list slots that may be materialised.
  template <SerializableRecord R>
  static std::shared_ptr<R> Bind(const NrbfValue& root, std::size_t documentSize) {
    if (!IsRecord<R>(root)) return nullptr;
    // The fixed part lets small documents have lists with spare room: one of 200 bytes may take
    // 200 + 65536 = 65736 empty elements in all.
    NrbfBinding::ReadContext context(documentSize + (std::size_t{1} << 16));
    return NrbfBinding::RecordFrom<R>(root.AsObject(), context);
  }

  // The document of a record, laid out as the platform's writer would lay it out.
  template <SerializableRecord R>
  static NrbfDocument ToDocument(const R& record) {
    NrbfDocument document;
    NrbfBinding::WriteContext context(document);
    // Texts and numbers are copied into the document and class descriptions are static, so the
    // document may outlive `record`.
    document.SetRoot(NrbfBinding::RecordToValue(record, context));
    return document;
  }
};

}  // namespace DarozEzud
