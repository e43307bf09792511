/*
 * Parses a binary object-graph document in one forward pass, writing values straight into the
 * slots bound to object ids. Run reads the header, marks the root id as pending and then takes the
 * top-level records in turn; each must carry an id that is already pending, and the binding stored
 * with that id handles its arrival, strings aside. A chunked table holds a kind, a packed pointer
 * and a binding index for each id, while _pending counts the ids still awaited. The helpers throw
 * GiveUp on input they do not take, which Run turns into false without undoing what was already
 * written.
 */
#include "util/NrbfStreamBinder.h"

#include <algorithm>

#include "util/NrbfText.h"

namespace DarozEzud::NrbfStreaming {

namespace {

// Slots of empty elements the document model materialises beyond one per document byte.
constexpr std::size_t kExtraSlots = 1 << 16;

// A range test, so it relies on the format numbering the five class records consecutively, 1 to 5.
bool IsClassRecord(std::uint8_t type) {
  return type >= static_cast<std::uint8_t>(NrbfRecordType::ClassWithId) &&
         type <= static_cast<std::uint8_t>(NrbfRecordType::ClassWithMembersAndTypes);
}

// The kinds that _pending counts. A new pending kind has to be listed here too, or Run would
// accept a document in which such an id never arrived.
bool IsPending(Parser::Kind kind) {
  return kind == Parser::kPendingString || kind == Parser::kPendingRecord || kind == Parser::kPendingItems;
}

}  // namespace

// `bytes` may be only the first window when there is a source, so the length of the whole document
// comes separately. It bounds the object ids and sets both slot budgets: a document of 1000 bytes
// gets 66536 slots in each.
Parser::Parser(std::span<const std::uint8_t> bytes, ByteSource* source, std::size_t documentSize)
    : _mark(bytes.data()),
      _pos(bytes.data()),
      _end(bytes.data() + bytes.size()),
      _source(source),
      _documentSize(documentSize),
      _readerSlots(documentSize + kExtraSlots),
      _binderSlots(documentSize + kExtraSlots) {}

void Parser::Refill(std::size_t count) {
  if (!_source || count > Remaining()) throw GiveUp{};
  // Taken before Fill changes the window; _mark then follows the new _pos, so that offsets stay
  // relative to the whole document.
  _passed = Offset();
  if (!_source->Fill(_pos, count, _end)) throw GiveUp{};
  _mark = _pos;
}

// The length comes seven bits to a byte, lowest first, with the high bit meaning that more follow:
// AC 02 is 0x2C + (2 << 7) = 300. The view points into the current window, so callers copy or drop
// it before reading on.
std::string_view Parser::LengthPrefixedBytes() {
  std::uint32_t length = 0;
  for (int shift = 0;; shift += 7) {
    const std::uint8_t byte = U8();
    // The fifth byte supplies bits 28 to 30 only. Anything above 7 would overflow 31 bits or carry
    // on to a sixth byte, so this also ends the loop.
    if (shift == 28 && byte > 0x07) throw GiveUp{};
    length |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) break;
  }
  Need(length);
  const std::string_view bytes(reinterpret_cast<const char*>(_pos), length);
  _pos += length;
  return bytes;
}

void Parser::AssignText(std::string& out, std::string_view bytes) {
  if (NrbfText::IsValidUtf8(bytes)) {
    out.assign(bytes);
  } else {
    out = NrbfText::ToValidUtf8(bytes);
  }
}

// Library records may stand in front of the record that is wanted; they are registered on the way,
// so later class descriptions can name them.
std::uint8_t Parser::RecordByte() {
  std::uint8_t record = U8();
  while (record == static_cast<std::uint8_t>(NrbfRecordType::BinaryLibrary)) {
    ReadLibrary();
    record = U8();
  }
  return record;
}

// An unseen id leaves `ptr` and `binding` untouched, so callers initialise them first. Ids outside
// 1 to the document's size give up before any table access.
Parser::Kind Parser::KindOf(std::int32_t id, void** ptr, std::uint8_t* binding) {
  if (id <= 0 || static_cast<std::size_t>(id) > _documentSize) throw GiveUp{};
  const auto index = static_cast<std::size_t>(id);
  const std::size_t chunk = index / Chunk::kSize;
  if (chunk >= _chunks.size() || !_chunks[chunk]) return kUnseen;
  const std::uint8_t meta = _chunks[chunk]->meta[index % Chunk::kSize];
  if (ptr) *ptr = Unpack(_chunks[chunk]->packed[index % Chunk::kSize]);
  if (binding) *binding = static_cast<std::uint8_t>(meta >> 3);
  return static_cast<Kind>(meta & 7);
}

// Overwrites whatever the id held; Claim is the variant that insists on a new id. The KindOf call
// also checks the id's range before it is used as an index, and the old kind keeps _pending right
// when an id moves from one state to another.
void Parser::Set(std::int32_t id, Kind kind, void* ptr, std::uint8_t binding) {
  const Kind before = KindOf(id);
  const auto index = static_cast<std::size_t>(id);
  const std::size_t chunk = index / Chunk::kSize;
  if (chunk >= _chunks.size()) _chunks.resize(chunk + 1);
  if (!_chunks[chunk]) _chunks[chunk] = std::make_unique<Chunk>();
  _chunks[chunk]->packed[index % Chunk::kSize] = ptr ? Pack(ptr) : 0;
  // Three low bits of kind, five of binding: kind 2 with binding 5 is stored as 42, and KindOf
  // gets back 42 & 7 = 2 and 42 >> 3 = 5.
  _chunks[chunk]->meta[index % Chunk::kSize] = static_cast<std::uint8_t>(kind | (binding << 3));
  if (IsPending(before)) --_pending;
  if (IsPending(kind)) ++_pending;
}

void Parser::Claim(std::int32_t id, Kind kind, void* ptr, std::uint8_t binding) {
  if (KindOf(id) != kUnseen) throw GiveUp{};
  Set(id, kind, ptr, binding);
}

// Squeezes a pointer into 32 bits: four for a region and 28 for the distance from its base in
// units of eight bytes, which is why a region spans 2^31 bytes and the address must be a multiple
// of 8. An address 0x40 above the base of region 1 becomes 0x10000008. Four bits also mean that
// kMaxRegions may not exceed 16.
std::uint32_t Parser::Pack(const void* ptr) {
  constexpr std::uintptr_t kSpan = std::uintptr_t{1} << 31;
  const auto address = reinterpret_cast<std::uintptr_t>(ptr);
  if (address % 8 != 0) throw GiveUp{};
  for (std::size_t region = 0;; ++region) {
    if (region == _regions.size()) {
      if (_regions.size() == kMaxRegions) throw GiveUp{};
      // Records made later may lie below this one: the region reaches both ways.
      _regions.push_back(address >= kSpan / 2 ? address - kSpan / 2 : 0);
    }
    // A region added just above contains the address by construction, so the search ends there at
    // the latest.
    if (address >= _regions[region] && address - _regions[region] < kSpan) {
      return static_cast<std::uint32_t>(region << 28 | (address - _regions[region]) / 8);
    }
  }
}

void* Parser::Unpack(std::uint32_t packed) const {
  const std::size_t region = packed >> 28;
  if (region >= _regions.size()) return nullptr;
  return reinterpret_cast<void*>(_regions[region] + std::uintptr_t{packed & 0x0FFFFFFF} * 8);
}

// Bindings with the same tag and callback share an entry. The limit of 32 is what the five binding
// bits in an id's meta byte can hold.
std::uint8_t Parser::BindingIndex(const Binding& binding) {
  for (std::size_t i = 0; i < _bindings.size(); ++i) {
    if (_bindings[i].tag == binding.tag && _bindings[i].arrive == binding.arrive) return static_cast<std::uint8_t>(i);
  }
  if (_bindings.size() >= 32) throw GiveUp{};
  _bindings.push_back(binding);
  return static_cast<std::uint8_t>(_bindings.size() - 1);
}

// Hands out the count noted for an array id and forgets it, so a second request for it gives up
// unless it was noted again. The last entry fills the gap, so the order of _counts means nothing.
std::int32_t Parser::TakeCount(std::int32_t arrayId) {
  for (auto& expected : _counts) {
    if (expected.first == arrayId) {
      const std::int32_t count = expected.second;
      expected = _counts.back();
      _counts.pop_back();
      return count;
    }
  }
  throw GiveUp{};
}

// Layouts are keyed by the addresses of both the class description and the record, compared by
// identity. The last hit is tried first, which suits runs of objects of one class; a miss leaves
// that shortcut as it was.
Parser::LayoutEntry* Parser::FindLayout(const NrbfClass& type, const void* record) {
  if (_lastLayout && _lastLayout->type == &type && _lastLayout->record == record) return _lastLayout;
  for (LayoutEntry& layout : _layouts) {
    if (layout.type == &type && layout.record == record) return _lastLayout = &layout;
  }
  return nullptr;
}

bool Parser::Run(void* rootSlot, const Binding& root) {
  try {
    ReadHeader();
    // Without this the root's own record would be refused as one nobody has referred to. It also
    // makes a document that ends before its root arrives fail the _pending test.
    Set(_rootId, kPendingRecord, rootSlot, BindingIndex(root));
    for (;;) {
      const std::uint8_t type = U8();
      if (type == static_cast<std::uint8_t>(NrbfRecordType::MessageEnd)) return _pending == 0;
      if (type == static_cast<std::uint8_t>(NrbfRecordType::BinaryLibrary)) {
        ReadLibrary();
        continue;
      }
      const bool entity = IsClassRecord(type) || type == static_cast<std::uint8_t>(NrbfRecordType::BinaryObjectString) ||
                          type == static_cast<std::uint8_t>(NrbfRecordType::BinaryArray) ||
                          type == static_cast<std::uint8_t>(NrbfRecordType::ArraySingleObject);
      if (!entity) return false;
      const std::int32_t id = I32();
      void* ptr = nullptr;
      std::uint8_t binding = 0;
      const Kind kind = KindOf(id, &ptr, &binding);
      if (kind == kPendingString && type == static_cast<std::uint8_t>(NrbfRecordType::BinaryObjectString)) {
        Set(id, kString, ptr);
        AssignText(*static_cast<std::string*>(ptr), LengthPrefixedBytes());
      } else if (kind == kPendingRecord || kind == kPendingItems) {
        // The callback has to move the id out of its pending kind itself, as the string branch
        // does through Set; otherwise _pending cannot reach zero.
        _bindings[binding].arrive(*this, ptr, static_cast<NrbfRecordType>(type), id);
      } else {
        // A record nobody has referred to yet, or an id used twice.
        return false;
      }
    }
  } catch (const GiveUp&) {
    return false;
  }
}

void Parser::ReadHeader() {
  if (_documentSize == 0 || U8() != static_cast<std::uint8_t>(NrbfRecordType::SerializedStreamHeader)) throw GiveUp{};
  _rootId = I32();
  // The header id, read only to step over it.
  I32();
  const std::int32_t major = I32();
  const std::int32_t minor = I32();
  if (major != 1 || minor != 0) throw GiveUp{};
}

void Parser::ReadLibrary() {
  const std::int32_t id = I32();
  std::string name;
  AssignText(name, LengthPrefixedBytes());
  // The name is an owned copy because later reads may replace the window. An id defined twice
  // gives up.
  if (!_libraries.emplace(id, std::move(name)).second) throw GiveUp{};
}

const std::string& Parser::LibraryName(std::int32_t id) {
  const auto it = _libraries.find(id);
  if (it == _libraries.end()) throw GiveUp{};
  return it->second;
}

NrbfPrimitiveType Parser::ReadPrimitiveType() {
  const auto type = static_cast<NrbfPrimitiveType>(U8());
  if (!NrbfIsValuePrimitive(type)) throw GiveUp{};
  return type;
}

NrbfBinaryType Parser::ReadBinaryType() {
  const std::uint8_t type = U8();
  if (type > static_cast<std::uint8_t>(NrbfBinaryType::PrimitiveArray)) throw GiveUp{};
  return static_cast<NrbfBinaryType>(type);
}

NrbfMemberType Parser::ReadTypeInfo(NrbfBinaryType type) {
  NrbfMemberType info;
  info.Type = type;
  switch (type) {
    case NrbfBinaryType::Primitive:
    case NrbfBinaryType::PrimitiveArray:
      info.Primitive = ReadPrimitiveType();
      break;
    case NrbfBinaryType::SystemClass:
      AssignText(info.ClassName, LengthPrefixedBytes());
      break;
    case NrbfBinaryType::Class:
      AssignText(info.ClassName, LengthPrefixedBytes());
      info.LibraryName = LibraryName(I32());
      break;
    default:
      break;
  }
  return info;
}

// ClassWithId reuses the description registered under an earlier object's id; the other class
// records describe the class in full and register it under their own id.
const NrbfClass& Parser::ReadClass(NrbfRecordType type, std::int32_t id) {
  const NrbfClass* cls;
  if (type == NrbfRecordType::ClassWithId) {
    const std::int32_t metadataId = I32();
    // The pointer is tested as well, so that an empty cache entry is not taken for a hit, whatever
    // id it holds.
    if (_lastMetadata.first != metadataId || !_lastMetadata.second) {
      const auto it = _metadata.find(metadataId);
      if (it == _metadata.end()) throw GiveUp{};
      _lastMetadata = *it;
    }
    cls = _lastMetadata.second;
  } else {
    // Its address is kept in _metadata and handed out again for later objects, so _classes must
    // not move its elements as it grows.
    NrbfClass& described = _classes.emplace_back();
    AssignText(described.Name, LengthPrefixedBytes());
    const std::int32_t memberCount = I32();
    // Each name takes at least its one length byte, so a larger count cannot be genuine; checking
    // first avoids a huge resize.
    if (memberCount < 0 || static_cast<std::size_t>(memberCount) > Remaining()) throw GiveUp{};
    described.MemberNames.resize(static_cast<std::size_t>(memberCount));
    for (std::string& name : described.MemberNames) AssignText(name, LengthPrefixedBytes());
    if (type == NrbfRecordType::SystemClassWithMembersAndTypes || type == NrbfRecordType::ClassWithMembersAndTypes) {
      // Two passes, because the document lists the type bytes of all members before the extra
      // details of any.
      std::vector<NrbfBinaryType> kinds(described.MemberNames.size());
      for (NrbfBinaryType& kind : kinds) kind = ReadBinaryType();
      described.MemberTypes.reserve(kinds.size());
      for (NrbfBinaryType kind : kinds) described.MemberTypes.push_back(ReadTypeInfo(kind));
    }
    if (type == NrbfRecordType::ClassWithMembers || type == NrbfRecordType::ClassWithMembersAndTypes) {
      described.LibraryName = LibraryName(I32());
    }
    cls = &described;
    if (!_metadata.emplace(id, cls).second) throw GiveUp{};
  }
  // Each member value takes at least one byte. This matters for ClassWithId too, whose member
  // count was last checked where the class was described.
  if (cls->MemberNames.size() > Remaining()) throw GiveUp{};
  return *cls;
}

// `out` must have room for the type's full width, 1, 2, 4 or 8 bytes, but needs no alignment since
// the value is copied bytewise. Char, Decimal, TimeSpan and DateTime give up here; SkipPrimitive
// can still step over them.
void Parser::ReadRaw(NrbfPrimitiveType type, void* out) {
  switch (type) {
    case NrbfPrimitiveType::Boolean:
    case NrbfPrimitiveType::Byte:
    case NrbfPrimitiveType::SByte: {
      const std::uint8_t value = U8();
      std::memcpy(out, &value, 1);
      return;
    }
    case NrbfPrimitiveType::Int16:
    case NrbfPrimitiveType::UInt16: {
      const auto value = Raw<std::uint16_t>();
      std::memcpy(out, &value, 2);
      return;
    }
    case NrbfPrimitiveType::Int32:
    case NrbfPrimitiveType::UInt32: {
      const auto value = Raw<std::uint32_t>();
      std::memcpy(out, &value, 4);
      return;
    }
    case NrbfPrimitiveType::Single: {
      // The document model holds a Single as a double, and the binder narrows it back.
      const auto value = static_cast<float>(static_cast<double>(Raw<float>()));
      std::memcpy(out, &value, 4);
      return;
    }
    case NrbfPrimitiveType::Int64:
    case NrbfPrimitiveType::UInt64:
    case NrbfPrimitiveType::Double: {
      const auto value = Raw<std::uint64_t>();
      std::memcpy(out, &value, 8);
      return;
    }
    default:
      throw GiveUp{};
  }
}

void Parser::SkipPrimitive(NrbfPrimitiveType type) {
  switch (type) {
    case NrbfPrimitiveType::Char: {
      // The first check makes the lead byte readable, the second the whole sequence whose length
      // it tells.
      Need(1);
      const std::size_t length = NrbfText::Utf8SequenceLength(*_pos);
      Need(length);
      _pos += length;
      return;
    }
    case NrbfPrimitiveType::Decimal:
      LengthPrefixedBytes();
      return;
    case NrbfPrimitiveType::TimeSpan:
    case NrbfPrimitiveType::DateTime:
      Raw<std::uint64_t>();
      return;
    default: {
      std::uint64_t scratch;
      ReadRaw(type, &scratch);
    }
  }
}

// A declared primitive is stored bare. With no declared type, or one that is not primitive, the
// value must come as a record that names its own type. Nothing is converted: an Int32 in the
// document does not fill an Int64 member.
void Parser::ReadPrimitive(const NrbfMemberType* type, NrbfPrimitiveType expected, void* out) {
  if (type && type->Type == NrbfBinaryType::Primitive) {
    if (type->Primitive != expected) throw GiveUp{};
  } else if (RecordByte() != static_cast<std::uint8_t>(NrbfRecordType::MemberPrimitiveTyped) || ReadPrimitiveType() != expected) {
    throw GiveUp{};
  }
  ReadRaw(expected, out);
}

// Steps over a member whose value is not kept. Only primitives, nulls and inline strings can be
// passed this way; references, nested objects and arrays give up.
void Parser::SkipMember(const NrbfMemberType* type) {
  if (type && type->Type == NrbfBinaryType::Primitive) {
    SkipPrimitive(type->Primitive);
    return;
  }
  const std::uint8_t record = RecordByte();
  if (record == static_cast<std::uint8_t>(NrbfRecordType::ObjectNull)) return;
  if (record == static_cast<std::uint8_t>(NrbfRecordType::MemberPrimitiveTyped)) {
    SkipPrimitive(ReadPrimitiveType());
    return;
  }
  if (record == static_cast<std::uint8_t>(NrbfRecordType::BinaryObjectString)) {
    // Claiming the id means a later record that reuses it is refused, and gives up at once if the
    // id is already known, so a string that a slot is waiting for is not dropped.
    Claim(I32(), kSeen);
    LengthPrefixedBytes();
    return;
  }
  throw GiveUp{};
}

}  // namespace DarozEzud::NrbfStreaming
