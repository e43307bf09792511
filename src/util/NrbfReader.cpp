#include "util/NrbfReader.h"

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
constexpr std::uint8_t kWalked = 2;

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

template <class T>
T LoadLittleEndian(const std::uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof(T));
  return value;
}

}  // namespace

NrbfValue NrbfReader::Read(std::span<const std::uint8_t> bytes) { return NrbfReader(bytes).ReadDocument(); }

NrbfValue NrbfReader::Read(std::span<const std::byte> bytes) {
  return Read(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

NrbfReader::NrbfReader(std::span<const std::uint8_t> bytes)
    : _begin(bytes.data()), _pos(bytes.data()), _end(bytes.data() + bytes.size()), _slotBudget(bytes.size() + kExtraSlots) {}

// Objects the walk from the root did not finish may form reference cycles, which shared ownership
// would never free: a damaged document's graph, and records the root does not reach. Emptying them
// breaks every such cycle; what the root reaches was walked to the end and is acyclic.
NrbfReader::~NrbfReader() {
  auto release = [](NrbfValue& value) {
    if (value.IsObject() && value.AsObject()._mark != kWalked) value.AsObject().Values.clear();
    if (value.IsArray() && value.AsArray()._mark != kWalked) value.AsArray().Elements.clear();
  };
  for (NrbfValue& value : _dense) release(value);
  for (auto& [id, value] : _sparse) release(value);
}

void NrbfReader::Fail(const std::string& message) const {
  throw SerializationException(message + " (at byte " + std::to_string(Offset()) + ")");
}

void NrbfReader::Need(std::size_t count) const {
  if (Remaining() < count) {
    throw SerializationException("End of Stream encountered before parsing was completed.");
  }
}

std::uint8_t NrbfReader::U8() {
  Need(1);
  return *_pos++;
}

std::int32_t NrbfReader::I32() {
  Need(4);
  const auto value = LoadLittleEndian<std::int32_t>(_pos);
  _pos += 4;
  return value;
}

std::int32_t NrbfReader::Count(std::size_t minBytesEach, const char* what) {
  const std::int32_t count = I32();
  if (count < 0) Fail(std::string("Negative ") + what + " " + std::to_string(count));
  if (static_cast<std::size_t>(count) > Remaining() / minBytesEach) {
    Fail(std::string("The ") + what + " " + std::to_string(count) + " exceeds what the remaining " +
         std::to_string(Remaining()) + " bytes can hold");
  }
  return count;
}

std::string NrbfReader::LengthPrefixedString() {
  std::uint32_t length = 0;
  for (int shift = 0;; shift += 7) {
    const std::uint8_t byte = U8();
    if (shift == 28 && byte > 0x07) Fail("A string length does not fit in 31 bits");
    length |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) break;
  }
  Need(length);
  std::string text = NrbfText::ToValidUtf8(std::string_view(reinterpret_cast<const char*>(_pos), length));
  _pos += length;
  return text;
}

NrbfPrimitiveType NrbfReader::ReadPrimitiveType() {
  const auto type = static_cast<NrbfPrimitiveType>(U8());
  if (!NrbfIsValuePrimitive(type)) Fail("Invalid primitive type " + std::to_string(static_cast<int>(type)));
  return type;
}

NrbfBinaryType NrbfReader::ReadBinaryType() {
  const std::uint8_t type = U8();
  if (type > static_cast<std::uint8_t>(NrbfBinaryType::PrimitiveArray)) Fail("Invalid member kind " + std::to_string(type));
  return static_cast<NrbfBinaryType>(type);
}

const std::string& NrbfReader::LibraryName(std::int32_t id) {
  const auto it = _libraries.find(id);
  if (it == _libraries.end()) Fail("The document refers to library id " + std::to_string(id) + ", which it has not declared");
  return it->second;
}

void NrbfReader::Register(std::int32_t id, const NrbfValue& value) {
  NrbfValue* slot;
  if (id > 0 && static_cast<std::size_t>(id) <= static_cast<std::size_t>(_end - _begin)) {
    if (_dense.size() <= static_cast<std::size_t>(id)) _dense.resize(static_cast<std::size_t>(id) + 1);
    slot = &_dense[static_cast<std::size_t>(id)];
  } else {
    slot = &_sparse[id];
  }
  if (!slot->IsNull()) Fail("The object id " + std::to_string(id) + " occurs twice");
  *slot = value;
}

const NrbfValue* NrbfReader::Lookup(std::int32_t id) const {
  if (id > 0 && static_cast<std::size_t>(id) < _dense.size()) {
    const NrbfValue& value = _dense[static_cast<std::size_t>(id)];
    return value.IsNull() ? nullptr : &value;
  }
  const auto it = _sparse.find(id);
  return it == _sparse.end() ? nullptr : &it->second;
}

NrbfValue NrbfReader::ReadDocument() {
  ReadHeader();
  for (;;) {
    const auto type = static_cast<NrbfRecordType>(U8());
    switch (type) {
      case NrbfRecordType::MessageEnd: {
        ResolveReferences();
        const NrbfValue* root = Lookup(_rootId);
        if (!root) Fail("The document's root object " + std::to_string(_rootId) + " is missing");
        CheckGraph(*root);
        return *root;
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
        --_pos;
        Fail("Unexpected record type " + std::to_string(static_cast<int>(type)) + " at the top level of the document");
    }
  }
}

void NrbfReader::ReadHeader() {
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
  NrbfValue value = NrbfValue::String(LengthPrefixedString());
  Register(id, value);
  return value;
}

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

NrbfValue NrbfReader::ReadClassRecord(NrbfRecordType type, std::size_t depth) {
  const std::int32_t id = I32();
  std::shared_ptr<const NrbfClass> cls;
  if (type == NrbfRecordType::ClassWithId) {
    const std::int32_t metadataId = I32();
    const auto it = _metadata.find(metadataId);
    if (it == _metadata.end()) {
      Fail("The object " + std::to_string(id) + " reuses the class of object " + std::to_string(metadataId) +
           ", which no earlier class record describes");
    }
    cls = it->second;
  } else {
    auto described = std::make_shared<NrbfClass>();
    described->Name = LengthPrefixedString();
    const std::int32_t memberCount = Count(1, "member count");
    described->MemberNames.reserve(static_cast<std::size_t>(memberCount));
    for (std::int32_t i = 0; i < memberCount; ++i) described->MemberNames.push_back(LengthPrefixedString());
    const bool typed = type == NrbfRecordType::SystemClassWithMembersAndTypes || type == NrbfRecordType::ClassWithMembersAndTypes;
    if (typed) {
      Need(static_cast<std::size_t>(memberCount));
      std::vector<NrbfBinaryType> kinds;
      kinds.reserve(static_cast<std::size_t>(memberCount));
      for (std::int32_t i = 0; i < memberCount; ++i) kinds.push_back(ReadBinaryType());
      described->MemberTypes.reserve(kinds.size());
      for (NrbfBinaryType kind : kinds) described->MemberTypes.push_back(ReadTypeInfo(kind));
    }
    if (type == NrbfRecordType::ClassWithMembers || type == NrbfRecordType::ClassWithMembersAndTypes) {
      described->LibraryName = LibraryName(I32());
    }
    cls = described;
    if (!_metadata.emplace(id, cls).second) Fail("The object id " + std::to_string(id) + " occurs twice");
  }
  // Every member value takes at least one byte.
  Need(cls->MemberNames.size());
  auto object = std::make_shared<NrbfObject>(cls);
  NrbfValue value = NrbfValue::Object(object);
  Register(id, value);
  ReadMembers(*object, depth);
  return value;
}

void NrbfReader::ReadMembers(NrbfObject& object, std::size_t depth) {
  const NrbfClass& cls = object.Class();
  const bool typed = !cls.MemberTypes.empty();
  for (std::size_t i = 0; i < cls.MemberNames.size(); ++i) {
    if (typed && cls.MemberTypes[i].Type == NrbfBinaryType::Primitive) {
      object.Values[i] = ReadPrimitive(cls.MemberTypes[i].Primitive);
      continue;
    }
    std::uint8_t record = U8();
    while (record == static_cast<std::uint8_t>(NrbfRecordType::BinaryLibrary)) {
      ReadLibrary();
      record = U8();
    }
    ReadValueRecord(object.Values, i, depth, false, record);
  }
}

void NrbfReader::ReadValueRecord(std::vector<NrbfValue>& slots, std::size_t index, std::size_t depth, bool inArray,
                                 std::uint8_t first) {
  const auto type = static_cast<NrbfRecordType>(first);
  switch (type) {
    case NrbfRecordType::ObjectNull:
      slots[index] = NrbfValue();
      return;
    case NrbfRecordType::MemberReference:
      _pending.push_back({&slots, index, I32()});
      return;
    case NrbfRecordType::MemberPrimitiveTyped:
      slots[index] = ReadPrimitive(ReadPrimitiveType());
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
      slots[index] = ReadEntity(type, depth + 1);
      return;
    default:
      --_pos;
      Fail("Unexpected record type " + std::to_string(first) + (inArray ? " as an array element" : " as a member value"));
  }
}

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
      nulls = count > 0 ? static_cast<std::size_t>(count) : 0;
    } else {
      const std::size_t slots = index - array.Elements.size() + 1;
      if (slots > _slotBudget) Fail("The document's arrays hold more elements than its size can account for");
      _slotBudget -= slots;
      array.Elements.resize(index + 1);
      ReadValueRecord(array.Elements, index, depth, true, record);
      ++index;
      continue;
    }
    if (nulls == 0 || nulls > array.Length - index) {
      Fail("A run of " + std::to_string(nulls) + " empty elements does not fit the array's " +
           std::to_string(array.Length - index) + " remaining slots");
    }
    index += nulls;
  }
}

NrbfValue NrbfReader::ReadBinaryArray(std::size_t depth) {
  const std::int32_t id = I32();
  auto array = std::make_shared<NrbfArray>();
  array->Form = NrbfArrayForm::Binary;
  const std::uint8_t shape = U8();
  if (shape > static_cast<std::uint8_t>(NrbfArrayType::RectangularOffset)) Fail("Invalid array shape " + std::to_string(shape));
  array->Shape = static_cast<NrbfArrayType>(shape);
  const std::int32_t rank = I32();
  const bool rectangular = array->Shape == NrbfArrayType::Rectangular || array->Shape == NrbfArrayType::RectangularOffset;
  if (rank < 1 || rank > 32 || (!rectangular && rank != 1)) Fail("Invalid array rank " + std::to_string(rank));
  std::int64_t total = 1;
  for (std::int32_t i = 0; i < rank; ++i) {
    const std::int32_t length = I32();
    if (length < 0) Fail("Negative array length " + std::to_string(length));
    total *= length;
    if (total > std::numeric_limits<std::int32_t>::max()) Fail("The array has more elements than the format allows");
    array->Lengths.push_back(length);
  }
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

NrbfValue NrbfReader::ReadSingleArray(NrbfRecordType type, std::size_t depth) {
  const std::int32_t id = I32();
  auto array = std::make_shared<NrbfArray>();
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

NrbfValue NrbfReader::ReadPrimitive(NrbfPrimitiveType type) {
  switch (type) {
    case NrbfPrimitiveType::Boolean:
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
      Need(1);
      const std::size_t length = NrbfText::Utf8SequenceLength(*_pos);
      Need(length);
      std::string text = NrbfText::ToValidUtf8(std::string_view(reinterpret_cast<const char*>(_pos), length));
      _pos += length;
      return NrbfValue::PrimitiveText(type, std::move(text));
    }
    case NrbfPrimitiveType::Decimal:
      return NrbfValue::PrimitiveText(type, LengthPrefixedString());
    default:
      Fail("Invalid primitive type " + std::to_string(static_cast<int>(type)));
  }
}

void NrbfReader::ResolveReferences() {
  for (const Pending& pending : _pending) {
    const NrbfValue* target = Lookup(pending.id);
    if (!target) Fail("The document refers to object id " + std::to_string(pending.id) + ", which it does not contain");
    (*pending.slots)[pending.index] = *target;
  }
  _pending.clear();
}

// Walks the graph from the root without recursion: a reference back to an object still being walked
// is a cycle, and an object reached a second time is shared.
void NrbfReader::CheckGraph(const NrbfValue& root) {
  struct Frame {
    const NrbfValue* value;
    std::size_t next;
  };
  auto mark = [](const NrbfValue& value) -> std::uint8_t& {
    return value.IsObject() ? value.AsObject()._mark : value.AsArray()._mark;
  };
  auto share = [](const NrbfValue& value) {
    if (value.IsObject()) {
      value.AsObject()._shared = true;
    } else {
      value.AsArray()._shared = true;
    }
  };
  if (!root.IsObject() && !root.IsArray()) return;
  std::vector<Frame> stack;
  stack.push_back({&root, 0});
  mark(root) = kWalking;
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const std::vector<NrbfValue>& children =
        frame.value->IsObject() ? frame.value->AsObject().Values : frame.value->AsArray().Elements;
    if (frame.next == children.size()) {
      mark(*frame.value) = kWalked;
      stack.pop_back();
      continue;
    }
    const NrbfValue& child = children[frame.next++];
    if (!child.IsObject() && !child.IsArray()) continue;
    std::uint8_t& state = mark(child);
    if (state == kWalking) throw SerializationException("The document's references form a cycle");
    if (state == kWalked) {
      share(child);
      continue;
    }
    if (stack.size() >= kMaxDepth) {
      throw SerializationException("The document's objects are nested deeper than " + std::to_string(kMaxDepth) + " levels");
    }
    state = kWalking;
    stack.push_back({&child, 0});
  }
}

}  // namespace DarozEzud
