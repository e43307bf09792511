/*
 * Parses a binary object-graph document in two passes. The first reads records in order until the
 * end record, creates their strings, objects and arrays inside the document, and registers each
 * under its id; a reference met on the way is stored as a bare id, since its target may come
 * later. The second pass walks the graph from the root, replaces those ids by the values they
 * name, and rejects cycles and excessive nesting. Counts taken from the input are checked against
 * the bytes left or against budgets before storage is set aside for them.
 */
#include "util/NrbfReader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "util/NrbfText.h"

namespace DarozEzud {

namespace {

// Slots of empty array elements that may be materialised beyond one per document byte: enough for any
// list the platform writes, far too little for a hostile run of empty slots to exhaust memory.
constexpr std::size_t kExtraSlots = 1 << 16;

// States of an object or array in the walk over the graph.
constexpr std::uint8_t kWalking = 1;
// An object or array marked with neither value has not been reached yet. Marks are not reset after
// the walk, which runs once per document.
constexpr std::uint8_t kWalked = 2;

// A lower bound on the encoded size, used to check an array's length before its values are read:
// with 100 bytes left, at most 25 Int32 values can follow. The default covers the one-byte kinds
// as well as Char and Decimal, whose size varies but is at least one byte.
std::size_t MinPrimitiveSize(NrbfPrimitiveType type) {
  switch (type) {
    case NrbfPrimitiveType::Int16:
    case NrbfPrimitiveType::UInt16:
      return 2;
    case NrbfPrimitiveType::Int32:
    case NrbfPrimitiveType::UInt32:
    case NrbfPrimitiveType::Single:
      return 4;
    case NrbfPrimitiveType::Int64:
    case NrbfPrimitiveType::UInt64:
    case NrbfPrimitiveType::Double:
    case NrbfPrimitiveType::TimeSpan:
    case NrbfPrimitiveType::DateTime:
      return 8;
    default:
      return 1;
  }
}

// Copies instead of casting the pointer, because a value can start at any byte and need not be
// aligned for T. The bytes are taken in the host's own order, so the host must be little-endian.
// The caller checks that enough bytes remain.
template <class T>
T LoadLittleEndian(const std::uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof(T));
  return value;
}

}  // namespace

// Valid text is copied into the document, so `bytes` need not outlive this call.
NrbfDocument NrbfReader::Read(std::span<const std::uint8_t> bytes) { return NrbfReader(bytes, false).ReadDocument(); }

// Valid text records become views into `bytes`, so the caller must keep those bytes alive and
// unchanged for as long as the document is used.
NrbfDocument NrbfReader::ReadInPlace(std::span<const std::uint8_t> bytes) { return NrbfReader(bytes, true).ReadDocument(); }

NrbfDocument NrbfReader::Read(std::span<const std::byte> bytes) {
  return Read(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Both budgets are shared by all arrays of the document. For an input of 1000 bytes, 66536 element
// slots may be materialised and 1000 may be reserved ahead.
NrbfReader::NrbfReader(std::span<const std::uint8_t> bytes, bool inPlace)
    : _begin(bytes.data()),
      _pos(bytes.data()),
      _end(bytes.data() + bytes.size()),
      _inPlace(inPlace),
      _slotBudget(bytes.size() + kExtraSlots),
      _reserveBudget(bytes.size()) {}

void NrbfReader::Fail(const std::string& message) const {
  throw SerializationException(message + " (at byte " + std::to_string(Offset()) + ")");
}

void NrbfReader::EndOfData() { throw SerializationException("End of Stream encountered before parsing was completed."); }

// Reads a count and refuses one that the rest of the input cannot hold, so that callers may
// reserve by it. Dividing the remaining bytes, rather than multiplying the count, keeps the
// comparison from overflowing. With `minBytesEach` 1 and 10 bytes left, 10 passes and 11 fails.
std::int32_t NrbfReader::Count(std::size_t minBytesEach, const char* what) {
  const std::int32_t count = I32();
  if (count < 0) Fail(std::string("Negative ") + what + " " + std::to_string(count));
  if (static_cast<std::size_t>(count) > Remaining() / minBytesEach) {
    Fail(std::string("The ") + what + " " + std::to_string(count) + " exceeds what the remaining " +
         std::to_string(Remaining()) + " bytes can hold");
  }
  return count;
}

std::string NrbfReader::LengthPrefixedString() { return NrbfText::ToValidUtf8(LengthPrefixedBytes()); }

std::string_view NrbfReader::TextRecord(std::string_view bytes) {
  // Text left in place keeps an address of its own, also when empty: it lies after its record's header.
  if (NrbfText::IsValidUtf8(bytes)) return _inPlace ? bytes : _document.NewText(bytes);
  // Invalid text is repaired into a copy owned by the document, even when reading in place,
  // because the input itself is not modified.
  return _document.NewText(NrbfText::ToValidUtf8(bytes));
}

// The length comes in groups of seven bits, lowest first, and the high bit of a byte says that
// another follows. The bytes AC 02 give 0x2C + (2 << 7) = 44 + 256 = 300. The result is a view
// into the input, not yet checked as UTF-8.
std::string_view NrbfReader::LengthPrefixedBytes() {
  std::uint32_t length = 0;
  for (int shift = 0;; shift += 7) {
    const std::uint8_t byte = U8();
    // The fifth byte may supply only bits 28 to 30. A set continuation bit also makes it larger
    // than 0x07, so the loop cannot run past five bytes.
    if (shift == 28 && byte > 0x07) Fail("A string length does not fit in 31 bits");
    length |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) break;
  }
  Need(length);
  const std::string_view bytes(reinterpret_cast<const char*>(_pos), length);
  _pos += length;
  return bytes;
}

NrbfPrimitiveType NrbfReader::ReadPrimitiveType() {
  const auto type = static_cast<NrbfPrimitiveType>(U8());
  if (!NrbfIsValuePrimitive(type)) Fail("Invalid primitive type " + std::to_string(static_cast<int>(type)));
  return type;
}

NrbfBinaryType NrbfReader::ReadBinaryType() {
  const std::uint8_t type = U8();
  // The kinds run from 0 to 7 without a gap, so the upper bound is the whole check.
  if (type > static_cast<std::uint8_t>(NrbfBinaryType::PrimitiveArray)) Fail("Invalid member kind " + std::to_string(type));
  return static_cast<NrbfBinaryType>(type);
}

// Unlike an object id, a library id must be declared before the record that uses it, because it is
// looked up at once.
const std::string& NrbfReader::LibraryName(std::int32_t id) {
  const auto it = _libraries.find(id);
  if (it == _libraries.end()) Fail("The document refers to library id " + std::to_string(id) + ", which it has not declared");
  return it->second;
}

// Makes `value` findable by its id. Ids that IsDense accepts index a vector directly, the others
// go into a map. A slot that is not null is already taken, which works because the values
// registered are strings, objects and arrays, never null.
void NrbfReader::Register(std::int32_t id, const NrbfValue& value) {
  NrbfValue* slot;
  if (IsDense(id)) {
    if (_dense.size() <= static_cast<std::size_t>(id)) {
      // Growth at least doubles, so ascending ids do not cause a resize each: with 8 slots, id 8
      // grows the vector to 16.
      _dense.resize(std::max(static_cast<std::size_t>(id) + 1, 2 * _dense.size()));
    }
    slot = &_dense[static_cast<std::size_t>(id)];
  } else {
    slot = &_sparse[id];
  }
  if (!slot->IsNull()) Fail("The object id " + std::to_string(id) + " occurs twice");
  *slot = value;
}

// Gives null for an id that no record has registered; the callers turn that into an error with
// their own wording.
NrbfValue NrbfReader::Lookup(std::int32_t id) const {
  if (IsDense(id)) return static_cast<std::size_t>(id) < _dense.size() ? _dense[static_cast<std::size_t>(id)] : NrbfValue();
  const auto it = _sparse.find(id);
  return it == _sparse.end() ? NrbfValue() : it->second;
}

NrbfDocument NrbfReader::ReadDocument() {
  ReadHeader();
  for (;;) {
    const auto type = static_cast<NrbfRecordType>(U8());
    switch (type) {
      case NrbfRecordType::MessageEnd: {
        // The root is looked up only now because the header names its id before any record has
        // been read. Bytes after the end record are not looked at.
        const NrbfValue root = Lookup(_rootId);
        if (root.IsNull()) Fail("The document's root object " + std::to_string(_rootId) + " is missing");
        ResolveGraph(root);
        _document.SetRoot(root);
        // A member is not moved from implicitly on return, and the document cannot be copied.
        // Afterwards this reader is spent.
        return std::move(_document);
      }
      case NrbfRecordType::BinaryLibrary:
        ReadLibrary();
        break;
      case NrbfRecordType::ClassWithId:
      case NrbfRecordType::SystemClassWithMembers:
      case NrbfRecordType::ClassWithMembers:
      case NrbfRecordType::SystemClassWithMembersAndTypes:
      case NrbfRecordType::ClassWithMembersAndTypes:
      case NrbfRecordType::BinaryObjectString:
      case NrbfRecordType::BinaryArray:
      case NrbfRecordType::ArraySinglePrimitive:
      case NrbfRecordType::ArraySingleObject:
      case NrbfRecordType::ArraySingleString:
        ReadEntity(type, 0);
        break;
      default:
        // Steps back over the record byte so that the position in the message is that of the
        // offending byte.
        --_pos;
        Fail("Unexpected record type " + std::to_string(static_cast<int>(type)) + " at the top level of the document");
    }
  }
}

void NrbfReader::ReadHeader() {
  // Empty input is told apart here, before the first byte is touched, and gets its own message
  // instead of the general one for truncated data.
  if (_pos == _end) throw SerializationException("Attempting to deserialize an empty stream.");
  if (*_pos != static_cast<std::uint8_t>(NrbfRecordType::SerializedStreamHeader)) {
    Fail("The input does not start with the stream header of a binary object-graph document");
  }
  ++_pos;
  _rootId = I32();
  I32();  // header id: the platform's reader makes no use of it either
  const std::int32_t major = I32();
  const std::int32_t minor = I32();
  if (major != 1 || minor != 0) {
    Fail("Unsupported format version " + std::to_string(major) + "." + std::to_string(minor));
  }
}

void NrbfReader::ReadLibrary() {
  const std::int32_t id = I32();
  std::string name = LengthPrefixedString();
  if (!_libraries.emplace(id, std::move(name)).second) Fail("The library id " + std::to_string(id) + " occurs twice");
}

// Reads one record that carries an id. Top-level records have depth 0 and each record nested in a
// member or an element adds one, so this check bounds the recursion through ReadMembers and
// ReadElements.
NrbfValue NrbfReader::ReadEntity(NrbfRecordType type, std::size_t depth) {
  if (depth > kMaxDepth) Fail("Records are nested deeper than " + std::to_string(kMaxDepth) + " levels");
  switch (type) {
    case NrbfRecordType::BinaryObjectString:
      return ReadObjectString();
    case NrbfRecordType::BinaryArray:
      return ReadBinaryArray(depth);
    case NrbfRecordType::ArraySinglePrimitive:
    case NrbfRecordType::ArraySingleObject:
    case NrbfRecordType::ArraySingleString:
      return ReadSingleArray(type, depth);
    default:
      return ReadClassRecord(type, depth);
  }
}

NrbfValue NrbfReader::ReadObjectString() {
  const std::int32_t id = I32();
  NrbfValue value = NrbfValue::String(TextRecord(LengthPrefixedBytes()));
  Register(id, value);
  return value;
}

// Reads what follows a kind byte in the type description: a primitive kind, a class name, or a
// class name with a library id. The remaining kinds have nothing further to read.
NrbfMemberType NrbfReader::ReadTypeInfo(NrbfBinaryType type) {
  NrbfMemberType info;
  info.Type = type;
  switch (type) {
    case NrbfBinaryType::Primitive:
    case NrbfBinaryType::PrimitiveArray:
      info.Primitive = ReadPrimitiveType();
      break;
    case NrbfBinaryType::SystemClass:
      info.ClassName = LengthPrefixedString();
      break;
    case NrbfBinaryType::Class:
      info.ClassName = LengthPrefixedString();
      info.LibraryName = LibraryName(I32());
      break;
    default:
      break;
  }
  return info;
}

// Reads an object, either with a class description of its own or with the class of an earlier
// object named by id. The pointers kept in `_metadata` stay valid because the document's classes
// keep their addresses.
NrbfValue NrbfReader::ReadClassRecord(NrbfRecordType type, std::size_t depth) {
  const std::int32_t id = I32();
  const NrbfClass* cls;
  if (type == NrbfRecordType::ClassWithId) {
    const std::int32_t metadataId = I32();
    // Objects of one class tend to follow each other, so the last class found is tried first.
    if (_lastMetadata.first != metadataId || !_lastMetadata.second) {
      const auto it = _metadata.find(metadataId);
      if (it == _metadata.end()) {
        Fail("The object " + std::to_string(id) + " reuses the class of object " + std::to_string(metadataId) +
             ", which no earlier class record describes");
      }
      _lastMetadata = *it;
    }
    cls = _lastMetadata.second;
  } else {
    // Each member name takes at least its length byte, so the count is bounded by the remaining
    // input before the names are reserved.
    NrbfClass* described = &_document.NewClass();
    described->Name = LengthPrefixedString();
    const std::int32_t memberCount = Count(1, "member count");
    described->MemberNames.reserve(static_cast<std::size_t>(memberCount));
    for (std::int32_t i = 0; i < memberCount; ++i) described->MemberNames.push_back(LengthPrefixedString());
    const bool typed = type == NrbfRecordType::SystemClassWithMembersAndTypes || type == NrbfRecordType::ClassWithMembersAndTypes;
    if (typed) {
      Need(static_cast<std::size_t>(memberCount));
      // All kind bytes come first and the details of each kind follow in the same order, hence two
      // loops: for an Int32 and a String member the bytes are 0, 1 and then 8.
      std::vector<NrbfBinaryType> kinds;
      kinds.reserve(static_cast<std::size_t>(memberCount));
      for (std::int32_t i = 0; i < memberCount; ++i) kinds.push_back(ReadBinaryType());
      described->MemberTypes.reserve(kinds.size());
      for (NrbfBinaryType kind : kinds) described->MemberTypes.push_back(ReadTypeInfo(kind));
    }
    // The library id comes after the type details, and the system class records have none.
    if (type == NrbfRecordType::ClassWithMembers || type == NrbfRecordType::ClassWithMembersAndTypes) {
      described->LibraryName = LibraryName(I32());
    }
    cls = described;
    // This must happen before the members are read, as a member may be an object of the same class
    // that names this id, such as the next node of a linked list.
    if (!_metadata.emplace(id, cls).second) Fail("The object id " + std::to_string(id) + " occurs twice");
  }
  // Every member value takes at least one byte.
  Need(cls->MemberNames.size());
  NrbfObject& object = _document.NewObject(*cls);
  NrbfValue value = NrbfValue::Object(&object);
  // A duplicate id is refused before the members are read. The registered value points to the same
  // object that ReadMembers then fills in.
  Register(id, value);
  ReadMembers(object, depth);
  return value;
}

// A member declared primitive is a bare value without a record byte. Every other member, and every
// member of a class without type details, starts with a record byte that says what follows.
void NrbfReader::ReadMembers(NrbfObject& object, std::size_t depth) {
  const NrbfClass& cls = object.Class();
  const bool typed = !cls.MemberTypes.empty();
  for (std::size_t i = 0; i < cls.MemberNames.size(); ++i) {
    if (typed && cls.MemberTypes[i].Type == NrbfBinaryType::Primitive) {
      object.Values()[i] = ReadPrimitive(cls.MemberTypes[i].Primitive);
      continue;
    }
    std::uint8_t record = U8();
    // Library declarations may stand in front of a member's record. They fill no member, so they
    // are consumed until another record appears.
    while (record == static_cast<std::uint8_t>(NrbfRecordType::BinaryLibrary)) {
      ReadLibrary();
      record = U8();
    }
    ReadValueRecord(object.Values()[i], false, depth, record);
  }
}

// Turns the record whose type byte `first` has been read into a value in `slot`. Runs of nulls are
// not accepted here; ReadElements handles them before calling, so in a member they are an error.
// `slot` stays valid during nested reads, since those fill other objects and arrays.
void NrbfReader::ReadValueRecord(NrbfValue& slot, bool inArray, std::size_t depth, std::uint8_t first) {
  const auto type = static_cast<NrbfRecordType>(first);
  switch (type) {
    case NrbfRecordType::ObjectNull:
      slot = NrbfValue();
      return;
    case NrbfRecordType::MemberReference:
      // Holds the id until ResolveGraph replaces it. The cast keeps the bits of a negative id: -1
      // is stored as 4294967295 and becomes -1 again there.
      slot = NrbfValue(NrbfValue::kReference, NrbfPrimitiveType::None, static_cast<std::uint32_t>(I32()));
      return;
    case NrbfRecordType::MemberPrimitiveTyped:
      slot = ReadPrimitive(ReadPrimitiveType());
      return;
    case NrbfRecordType::ClassWithId:
    case NrbfRecordType::SystemClassWithMembers:
    case NrbfRecordType::ClassWithMembers:
    case NrbfRecordType::SystemClassWithMembersAndTypes:
    case NrbfRecordType::ClassWithMembersAndTypes:
    case NrbfRecordType::BinaryObjectString:
    case NrbfRecordType::BinaryArray:
    case NrbfRecordType::ArraySinglePrimitive:
    case NrbfRecordType::ArraySingleObject:
    case NrbfRecordType::ArraySingleString:
      slot = ReadEntity(type, depth + 1);
      return;
    default:
      --_pos;
      Fail("Unexpected record type " + std::to_string(first) + (inArray ? " as an array element" : " as a member value"));
  }
}

// Primitive elements are bare values in a row; other elements are records, with empty ones
// possibly packed into runs. Empty elements at the end are not materialised, so `Elements` can be
// shorter than `Length`, and the slots beyond it count as null.
void NrbfReader::ReadElements(NrbfArray& array, std::size_t depth) {
  if (array.ElementType.Type == NrbfBinaryType::Primitive) {
    const NrbfPrimitiveType type = array.ElementType.Primitive;
    if (array.Length > Remaining() / MinPrimitiveSize(type)) {
      Fail("The array of " + std::to_string(array.Length) + " " + std::string(NrbfPrimitiveName(type)) +
           " values exceeds the remaining " + std::to_string(Remaining()) + " bytes");
    }
    array.Elements.reserve(array.Length);
    for (std::size_t i = 0; i < array.Length; ++i) array.Elements.push_back(ReadPrimitive(type));
    return;
  }
  // Every element the document spells out takes at least one byte; what all arrays reserve ahead
  // stays within one slot per document byte.
  const std::size_t reserve = std::min({array.Length, Remaining(), _reserveBudget});
  // Once this is used up, later arrays reserve nothing and grow as their elements are read.
  _reserveBudget -= reserve;
  array.Elements.reserve(reserve);
  std::size_t index = 0;
  while (index < array.Length) {
    std::uint8_t record = U8();
    while (record == static_cast<std::uint8_t>(NrbfRecordType::BinaryLibrary)) {
      ReadLibrary();
      record = U8();
    }
    std::size_t nulls = 0;
    if (record == static_cast<std::uint8_t>(NrbfRecordType::ObjectNull)) {
      nulls = 1;
    } else if (record == static_cast<std::uint8_t>(NrbfRecordType::ObjectNullMultiple256)) {
      nulls = U8();
    } else if (record == static_cast<std::uint8_t>(NrbfRecordType::ObjectNullMultiple)) {
      const std::int32_t count = I32();
      // A negative count becomes 0, which the check below refuses along with a real 0.
      nulls = count > 0 ? static_cast<std::size_t>(count) : 0;
    } else {
      // Charges the skipped empty slots together with the new element. After a run of three nulls
      // at the start, `index` is 3 and `Elements` is empty, so 3 - 0 + 1 = 4 slots are taken from
      // the budget.
      const std::size_t slots = index - array.Elements.size() + 1;
      if (slots > _slotBudget) Fail("The document's arrays hold more elements than its size can account for");
      _slotBudget -= slots;
      array.Elements.resize(index + 1);
      ReadValueRecord(array.Elements[index], true, depth, record);
      ++index;
      continue;
    }
    // Comparing with the slots left, rather than adding to `index` first, ensures that `index`
    // cannot pass `Length`.
    if (nulls == 0 || nulls > array.Length - index) {
      Fail("A run of " + std::to_string(nulls) + " empty elements does not fit the array's " +
           std::to_string(array.Length - index) + " remaining slots");
    }
    // Only the position moves; the slots come into being if a later element needs them.
    index += nulls;
  }
}

NrbfValue NrbfReader::ReadBinaryArray(std::size_t depth) {
  const std::int32_t id = I32();
  NrbfArray* array = &_document.NewArray();
  array->Form = NrbfArrayForm::Binary;
  const std::uint8_t shape = U8();
  if (shape > static_cast<std::uint8_t>(NrbfArrayType::RectangularOffset)) Fail("Invalid array shape " + std::to_string(shape));
  array->Shape = static_cast<NrbfArrayType>(shape);
  const std::int32_t rank = I32();
  const bool rectangular = array->Shape == NrbfArrayType::Rectangular || array->Shape == NrbfArrayType::RectangularOffset;
  // The shapes other than the rectangular ones have exactly one dimension.
  if (rank < 1 || rank > 32 || (!rectangular && rank != 1)) Fail("Invalid array rank " + std::to_string(rank));
  std::int64_t total = 1;
  for (std::int32_t i = 0; i < rank; ++i) {
    const std::int32_t length = I32();
    if (length < 0) Fail("Negative array length " + std::to_string(length));
    total *= length;
    // Checked after every factor, so both operands stay below 2^31 and the 64-bit product cannot
    // overflow. Lengths 65536 and 65536 give 4294967296 and fail at the second. A zero length
    // keeps the total at 0 for the dimensions after it, but those before it must already fit.
    if (total > std::numeric_limits<std::int32_t>::max()) Fail("The array has more elements than the format allows");
    array->Lengths.push_back(length);
  }
  // The three shapes with lower bounds are the last in the enumeration. The bounds are stored for
  // each dimension and do not affect the element count.
  const bool offsets = shape >= static_cast<std::uint8_t>(NrbfArrayType::SingleOffset);
  if (offsets) {
    for (std::int32_t i = 0; i < rank; ++i) array->LowerBounds.push_back(I32());
  }
  array->ElementType = ReadTypeInfo(ReadBinaryType());
  array->Length = static_cast<std::size_t>(total);
  NrbfValue value = NrbfValue::Array(array);
  Register(id, value);
  ReadElements(*array, depth);
  return value;
}

// The compact form of a one-dimensional array: the record type itself gives the element kind, and
// just the primitive form has a further byte to name it.
NrbfValue NrbfReader::ReadSingleArray(NrbfRecordType type, std::size_t depth) {
  const std::int32_t id = I32();
  NrbfArray* array = &_document.NewArray();
  const std::int32_t length = I32();
  if (length < 0) Fail("Negative array length " + std::to_string(length));
  array->Lengths.push_back(length);
  array->Length = static_cast<std::size_t>(length);
  if (type == NrbfRecordType::ArraySinglePrimitive) {
    array->Form = NrbfArrayForm::SinglePrimitive;
    array->ElementType.Type = NrbfBinaryType::Primitive;
    array->ElementType.Primitive = ReadPrimitiveType();
  } else if (type == NrbfRecordType::ArraySingleString) {
    array->Form = NrbfArrayForm::SingleString;
    array->ElementType.Type = NrbfBinaryType::String;
  } else {
    array->Form = NrbfArrayForm::SingleObject;
    array->ElementType.Type = NrbfBinaryType::Object;
  }
  NrbfValue value = NrbfValue::Array(array);
  Register(id, value);
  ReadElements(*array, depth);
  return value;
}

// Reads one bare value of a known kind. Signed integers are widened through std::int64_t so that
// the stored 64 bits keep their sign: the SByte byte FF becomes -1, all 64 bits set, while the
// Byte FF stays 255.
NrbfValue NrbfReader::ReadPrimitive(NrbfPrimitiveType type) {
  switch (type) {
    case NrbfPrimitiveType::Boolean:
      // Any byte other than 0 counts as true and is stored as 1.
      return NrbfValue::Integer(type, U8() != 0 ? 1 : 0);
    case NrbfPrimitiveType::Byte:
      return NrbfValue::Integer(type, U8());
    case NrbfPrimitiveType::SByte:
      return NrbfValue::Integer(type, static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int8_t>(U8()))));
    case NrbfPrimitiveType::Int16:
    case NrbfPrimitiveType::UInt16: {
      Need(2);
      const auto raw = LoadLittleEndian<std::uint16_t>(_pos);
      _pos += 2;
      if (type == NrbfPrimitiveType::UInt16) return NrbfValue::Integer(type, raw);
      return NrbfValue::Integer(type, static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int16_t>(raw))));
    }
    case NrbfPrimitiveType::Int32:
    case NrbfPrimitiveType::UInt32: {
      Need(4);
      const auto raw = LoadLittleEndian<std::uint32_t>(_pos);
      _pos += 4;
      if (type == NrbfPrimitiveType::UInt32) return NrbfValue::Integer(type, raw);
      return NrbfValue::Integer(type, static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(raw))));
    }
    case NrbfPrimitiveType::Int64:
    case NrbfPrimitiveType::UInt64:
    case NrbfPrimitiveType::TimeSpan:
    case NrbfPrimitiveType::DateTime: {
      Need(8);
      const auto raw = LoadLittleEndian<std::uint64_t>(_pos);
      _pos += 8;
      // The 64 bits are kept as they stand, also for TimeSpan and DateTime, which are not decoded
      // here.
      return NrbfValue::Integer(type, raw);
    }
    case NrbfPrimitiveType::Single: {
      Need(4);
      const auto raw = LoadLittleEndian<float>(_pos);
      _pos += 4;
      return NrbfValue::Real(type, raw);
    }
    case NrbfPrimitiveType::Double: {
      Need(8);
      const auto raw = LoadLittleEndian<double>(_pos);
      _pos += 8;
      return NrbfValue::Real(type, raw);
    }
    case NrbfPrimitiveType::Char: {
      // The first byte must be present before it can tell the length of the character, and the
      // second check then covers the whole sequence.
      Need(1);
      const std::size_t length = NrbfText::Utf8SequenceLength(*_pos);
      Need(length);
      const std::string_view bytes(reinterpret_cast<const char*>(_pos), length);
      _pos += length;
      // A Char is one character: bytes that do not form one read as the replacement character alone,
      // so that the value writes back as the one character it stands for.
      if (!NrbfText::IsValidUtf8(bytes)) return NrbfValue::PrimitiveText(type, _document.NewText("\xEF\xBF\xBD"));
      return NrbfValue::PrimitiveText(type, TextRecord(bytes));
    }
    case NrbfPrimitiveType::Decimal:
      return NrbfValue::PrimitiveText(type, TextRecord(LengthPrefixedBytes()));
    default:
      Fail("Invalid primitive type " + std::to_string(static_cast<int>(type)));
  }
}

// Walks the graph from the root without recursion, filling in each reference on the way: a reference
// back to an object still being walked is a cycle, and an object reached a second time is shared.
// References in records the root does not reach are left as they are; nothing can see them.
void NrbfReader::ResolveGraph(const NrbfValue& root) {
  // One object or array on the path from the root: its values, its state mark, and the index of
  // the value to look at next.
  struct Frame {
    std::span<NrbfValue> children;
    std::uint8_t* mark;
    std::size_t next;
  };
  auto open = [](const NrbfValue& value) {
    return value.IsObject() ? Frame{value.AsObject().Values(), &value.AsObject()._mark, 0}
                            : Frame{value.AsArray().Elements, &value.AsArray()._mark, 0};
  };
  auto share = [](const NrbfValue& value) {
    if (value.IsObject()) {
      value.AsObject()._shared = true;
    } else {
      value.AsArray()._shared = true;
    }
  };
  // A root that is a string has no children to resolve.
  if (!root.IsObject() && !root.IsArray()) return;
  std::vector<Frame> stack;
  stack.push_back(open(root));
  *stack.back().mark = kWalking;
  while (!stack.empty()) {
    // This reference is good only until the stack is pushed or popped, so nothing uses it after
    // either. `child` refers to the graph's own storage and is not affected.
    Frame& frame = stack.back();
    if (frame.next == frame.children.size()) {
      *frame.mark = kWalked;
      stack.pop_back();
      continue;
    }
    NrbfValue& child = frame.children[frame.next++];
    if (child.kind() == NrbfValue::kReference) {
      const auto id = static_cast<std::int32_t>(child.Bits());
      // Written through the reference, so the graph itself is updated. One lookup is enough,
      // because registered values are never references themselves.
      child = Lookup(id);
      if (child.IsNull()) Fail("The document refers to object id " + std::to_string(id) + ", which it does not contain");
    }
    if (!child.IsObject() && !child.IsArray()) continue;
    Frame next = open(child);
    // An object that refers to itself ends here, as its own mark is already kWalking. If two
    // members refer to one object, the first visit walks it fully and the second finds it walked
    // and marks it as shared.
    if (*next.mark == kWalking) throw SerializationException("The document's references form a cycle");
    if (*next.mark == kWalked) {
      share(child);
      continue;
    }
    // The depth check in ReadEntity does not cover this case: records that all stand at the top
    // level can still form a long chain through references.
    if (stack.size() >= kMaxDepth) {
      throw SerializationException("The document's objects are nested deeper than " + std::to_string(kMaxDepth) + " levels");
    }
    *next.mark = kWalking;
    stack.push_back(next);
  }
}

}  // namespace DarozEzud
