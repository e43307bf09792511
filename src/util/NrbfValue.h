#pragma once
// The document model of the binary object-graph format: any document reads into these values, whether
// or not a record type of ours describes its classes, and the writer writes them back. Text, objects,
// arrays and classes live in the NrbfDocument that made them (util/NrbfDocument.h); a value names them
// by address, so one referenced from two places is the same in both.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/NrbfFormat.h"

namespace DarozEzud {

// How one member (or the elements of an array) is written, with the extra information its kind carries.
struct NrbfMemberType {
  NrbfBinaryType Type = NrbfBinaryType::Object;
  NrbfPrimitiveType Primitive = NrbfPrimitiveType::None;  // Primitive and PrimitiveArray
  std::string ClassName;                                  // SystemClass and Class
  std::string LibraryName;                                // Class

  bool operator==(const NrbfMemberType&) const = default;
};

// A class as a document describes it. Objects of one class share one description.
struct NrbfClass {
  std::string Name;         // full name, "DarozEzud.FileVersionData"
  std::string LibraryName;  // empty for a class of the platform's own library
  std::vector<std::string> MemberNames;
  std::vector<NrbfMemberType> MemberTypes;  // empty when the document gave no member types

  bool IsSystemClass() const { return LibraryName.empty(); }
  // Position of a member, or -1.
  std::ptrdiff_t IndexOf(std::string_view member) const;
};

class NrbfObject;
class NrbfArray;

// One value: null, a primitive, a string, an object or an array.
class NrbfValue {
 public:
  enum class Kind : std::uint8_t { Null, Primitive, String, Object, Array };

  NrbfValue() = default;

  // Integral kinds (Boolean, Byte, SByte, Int16..UInt64, TimeSpan, DateTime) keep their 64-bit pattern.
  static NrbfValue Integer(NrbfPrimitiveType type, std::uint64_t bits) { return NrbfValue(Kind::Primitive, type, bits); }
  // Single and Double.
  static NrbfValue Real(NrbfPrimitiveType type, double value) {
    return NrbfValue(Kind::Primitive, type, std::bit_cast<std::uint64_t>(value));
  }
  // Char and Decimal, whose values the format writes as text. Text lives in a document: its address is
  // the string's identity.
  static NrbfValue PrimitiveText(NrbfPrimitiveType type, std::string_view text) { return NrbfValue(Kind::Primitive, type, text); }
  static NrbfValue String(std::string_view text) { return NrbfValue(Kind::String, NrbfPrimitiveType::String, text); }
  static NrbfValue Object(NrbfObject* object) { return NrbfValue(Kind::Object, NrbfPrimitiveType::None, object, 0); }
  static NrbfValue Array(NrbfArray* array) { return NrbfValue(Kind::Array, NrbfPrimitiveType::None, array, 0); }

  Kind kind() const { return _kind; }
  bool IsNull() const { return _kind == Kind::Null; }
  bool IsPrimitive() const { return _kind == Kind::Primitive; }
  bool IsString() const { return _kind == Kind::String; }
  bool IsObject() const { return _kind == Kind::Object; }
  bool IsArray() const { return _kind == Kind::Array; }

  NrbfPrimitiveType PrimitiveType() const { return _primitive; }
  std::uint64_t Bits() const { return _bits; }
  std::int64_t AsInt64() const { return static_cast<std::int64_t>(_bits); }
  double AsDouble() const { return std::bit_cast<double>(_bits); }
  // The text of a string, or of a Char or Decimal primitive.
  std::string_view Text() const { return std::string_view(static_cast<const char*>(_ref), _length); }
  NrbfObject& AsObject() const { return *static_cast<NrbfObject*>(const_cast<void*>(_ref)); }
  NrbfArray& AsArray() const { return *static_cast<NrbfArray*>(const_cast<void*>(_ref)); }
  // Identity of a string, object or array (null for other values).
  const void* Identity() const { return _kind == Kind::String || _kind == Kind::Object || _kind == Kind::Array ? _ref : nullptr; }

  static const NrbfValue& Null();

 private:
  friend class NrbfReader;
  NrbfValue(Kind kind, NrbfPrimitiveType type, std::uint64_t bits) : _kind(kind), _primitive(type), _bits(bits) {}
  NrbfValue(Kind kind, NrbfPrimitiveType type, const void* ref, std::uint32_t length)
      : _kind(kind), _primitive(type), _length(length), _ref(ref) {}
  NrbfValue(Kind kind, NrbfPrimitiveType type, std::string_view text)
      : NrbfValue(kind, type, text.data(), static_cast<std::uint32_t>(text.size())) {}

  // While a document is read, a reference to a record that may come later: Bits() is its id.
  static constexpr Kind kReference = static_cast<Kind>(0xFF);

  Kind _kind = Kind::Null;
  NrbfPrimitiveType _primitive = NrbfPrimitiveType::None;
  std::uint32_t _length = 0;
  union {
    std::uint64_t _bits = 0;
    const void* _ref;
  };
};

// An object: its class and one value per member, in the class's member order.
class NrbfObject {
 public:
  NrbfObject(const NrbfClass& type, std::span<NrbfValue> values) : _class(&type), _values(values) {}

  const NrbfClass& Class() const { return *_class; }
  std::span<NrbfValue> Values() const { return _values; }

  // The value of a member by name, or null when the class has no such member.
  const NrbfValue* Member(std::string_view name) const;

  // True when more than one place in the document refers to this object.
  bool Shared() const { return _shared; }

 private:
  friend class NrbfReader;
  const NrbfClass* _class;
  std::span<NrbfValue> _values;
  bool _shared = false;
  std::uint8_t _mark = 0;
};

enum class NrbfArrayForm : std::uint8_t { Binary, SingleObject, SingleString, SinglePrimitive };

// An array. Elements holds the first slots; every slot past its end is null, so a long run of empty
// slots at the end (a list's spare capacity) costs no memory.
class NrbfArray {
 public:
  NrbfArrayForm Form = NrbfArrayForm::Binary;
  NrbfArrayType Shape = NrbfArrayType::Single;
  std::vector<std::int32_t> Lengths;      // one per dimension
  std::vector<std::int32_t> LowerBounds;  // offset shapes only
  NrbfMemberType ElementType;
  std::size_t Length = 0;  // slots in all dimensions
  std::vector<NrbfValue> Elements;

  const NrbfValue& At(std::size_t index) const { return index < Elements.size() ? Elements[index] : NrbfValue::Null(); }
  bool Shared() const { return _shared; }

 private:
  friend class NrbfReader;
  bool _shared = false;
  std::uint8_t _mark = 0;
};

// The counted elements of an object of the platform's generic list: the first `_size` slots of `_items`.
struct NrbfListItems {
  const NrbfArray* Items = nullptr;  // null for a list whose `_items` is null (then Count is 0)
  std::size_t Count = 0;
};

// True when the class is the platform's generic list with the members it is written with.
bool NrbfIsList(const NrbfClass& type);
// The counted elements of a list object; raises SerializationException when `_size` or `_items`
// do not fit together.
NrbfListItems NrbfListItemsOf(const NrbfObject& list);

}  // namespace DarozEzud
