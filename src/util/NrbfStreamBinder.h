#pragma once
// Binds a document straight from its bytes into records, without the document model: each class
// record is read into the record its referrer expects, strings go straight into the records' strings,
// and of the records by id only what a later reference may still need is kept. A large file list so
// takes little more memory than its records.
//
// The path knows the shapes the platform's writer produces. It gives up (returns null) on anything
// else — a reference back to an object that may hold objects, a record nobody refers to, an array in
// another form, a member the record does not bind holding an object, any fault — and the caller then
// reads the document through the document model, which accepts or refuses it with its own message. So
// a record only comes out of this path when the document model would give the same record.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "util/NrbfBinder.h"
#include "util/NrbfFormat.h"
#include "util/NrbfValue.h"

namespace DarozEzud {

namespace NrbfStreaming {

// Raised inside the path when the document needs the document model.
struct GiveUp {};

// Where the bytes come from when they are not all in memory: a file read piece by piece as the parser
// needs them. The parser holds on to no bytes it has read, so a source may reuse its buffer.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Makes at least `count` bytes from `pos` on readable, where they may move: `pos` and `end` are set to
  // where the unread bytes now start and end. False when the document ends first.
  virtual bool Fill(const std::uint8_t*& pos, std::size_t count, const std::uint8_t*& end) = 0;
};

class Parser {
 public:
  static constexpr std::size_t kMaxDepth = 512;

  // What an id stands for so far.
  enum Kind : std::uint8_t {
    kUnseen = 0,
    kSeen = 1,           // nothing kept: a reference to it gives up
    kString = 2,         // ptr: the std::string that holds its text
    kPendingString = 3,  // ptr: the std::string a forward reference waits to fill
    kRecord = 4,         // ptr: a std::shared_ptr holding the record (a record without objects in it)
    kPendingRecord = 5,  // ptr: the shared_ptr of the record made for a forward reference, or the List to fill
    kPendingItems = 6,   // ptr: the List whose `_items` array is still to come
  };

  // What the parser calls when a record that a forward reference waits for arrives.
  using Arrive = void (*)(Parser&, void* slot, NrbfRecordType type, std::int32_t id);
  struct Binding {
    const void* tag;
    Arrive arrive;
  };

  Parser(std::span<const std::uint8_t> bytes, ByteSource* source, std::size_t documentSize);

  // Reads the document, calling the root's binding for the root record; false when it gives up.
  bool Run(void* rootSlot, const Binding& root);

  // ---- bytes ----
  void Need(std::size_t count) {
    if (static_cast<std::size_t>(_end - _pos) < count) [[unlikely]] Refill(count);
  }
  std::uint8_t U8() {
    Need(1);
    return *_pos++;
  }
  std::int32_t I32() {
    Need(4);
    std::uint32_t raw;
    std::memcpy(&raw, _pos, 4);
    _pos += 4;
    return static_cast<std::int32_t>(raw);
  }
  template <class T>
  T Raw() {
    Need(sizeof(T));
    T value;
    std::memcpy(&value, _pos, sizeof(T));
    _pos += sizeof(T);
    return value;
  }
  std::string_view LengthPrefixedBytes();
  // A member's or an element's record type, after any library records before it.
  std::uint8_t RecordByte();
  // The text of a string, valid UTF-8 as the document model makes it.
  static void AssignText(std::string& out, std::string_view bytes);

  // ---- ids ----
  Kind KindOf(std::int32_t id, void** ptr = nullptr, std::uint8_t* binding = nullptr);
  void Set(std::int32_t id, Kind kind, void* ptr = nullptr, std::uint8_t binding = 0);
  // Claims an id for a record read now; gives up when the id is taken or out of the dense range.
  void Claim(std::int32_t id, Kind kind, void* ptr = nullptr, std::uint8_t binding = 0);
  std::uint8_t BindingIndex(const Binding& binding);
  const Binding& BindingAt(std::uint8_t index) const { return _bindings[index]; }

  // ---- records ----
  // The class of a class record whose id has been read.
  const NrbfClass& ReadClass(NrbfRecordType type, std::int32_t id);
  // The element type of an array record.
  NrbfMemberType ReadTypeInfo(NrbfBinaryType type);
  NrbfBinaryType ReadBinaryType();
  // Reads a member value that no field binds: a primitive, a string or null.
  void SkipMember(const NrbfMemberType* type);
  // Reads a primitive member value of `expected` kind into `out` (of the kind's size).
  void ReadPrimitive(const NrbfMemberType* type, NrbfPrimitiveType expected, void* out);
  // For each member of a class, the position of the field it binds, or -1; worked out once per class and record.
  template <SerializableRecord R>
  const std::vector<std::int16_t>& Layout(const NrbfClass& type);
  // The element count a list `_items` array, once it arrives, is cut to.
  void ExpectCount(std::int32_t arrayId, std::int32_t count) { _counts.emplace_back(arrayId, count); }
  std::int32_t TakeCount(std::int32_t arrayId);
  // Counts the slots an array's values stand at beyond those spelled out before them, and the slots a
  // list takes beyond its spelled-out elements, as the document model does.
  void SpendReaderSlots(std::size_t slots) {
    if (slots > _readerSlots) throw GiveUp{};
    _readerSlots -= slots;
  }
  void SpendBinderSlots(std::size_t slots) {
    if (slots > _binderSlots) throw GiveUp{};
    _binderSlots -= slots;
  }
  std::size_t BinderSlots() const { return _binderSlots; }
  std::size_t Remaining() const { return _documentSize - Offset(); }
  std::size_t Offset() const { return _passed + static_cast<std::size_t>(_pos - _mark); }

 private:
  // What each id stands for: a pointer packed into 32 bits (a region's number and an offset in 8-byte
  // steps from its base) and the kind with its binding. Five bytes an id keep the table of a large
  // file list small beside its records.
  struct Chunk {
    static constexpr std::size_t kSize = 4096;
    std::uint32_t packed[kSize];
    std::uint8_t meta[kSize];
  };
  static constexpr std::size_t kMaxRegions = 16;
  struct LayoutEntry {
    const NrbfClass* type;
    const void* record;
    std::vector<std::int16_t> fields;
  };

  void Refill(std::size_t count);
  void ReadHeader();
  void ReadLibrary();
  NrbfPrimitiveType ReadPrimitiveType();
  void SkipPrimitive(NrbfPrimitiveType type);
  // Reads a raw value of `type` into `out`, converted as the document model converts it.
  void ReadRaw(NrbfPrimitiveType type, void* out);
  const std::string& LibraryName(std::int32_t id);
  LayoutEntry* FindLayout(const NrbfClass& type, const void* record);
  std::uint32_t Pack(const void* ptr);
  void* Unpack(std::uint32_t packed) const;

  // The offset in the document of `_mark`, a point in the bytes at hand.
  std::size_t _passed = 0;
  const std::uint8_t* _mark;
  const std::uint8_t* _pos;
  const std::uint8_t* _end;
  ByteSource* _source;
  std::size_t _documentSize;
  std::size_t _readerSlots;
  std::size_t _binderSlots;
  std::size_t _pending = 0;
  std::int32_t _rootId = 0;
  std::vector<std::unique_ptr<Chunk>> _chunks;
  std::vector<std::uintptr_t> _regions;
  std::vector<Binding> _bindings;
  std::unordered_map<std::int32_t, std::string> _libraries;
  std::deque<NrbfClass> _classes;
  std::unordered_map<std::int32_t, const NrbfClass*> _metadata;
  std::pair<std::int32_t, const NrbfClass*> _lastMetadata{0, nullptr};
  std::deque<LayoutEntry> _layouts;
  LayoutEntry* _lastLayout = nullptr;
  std::vector<std::pair<std::int32_t, std::int32_t>> _counts;
};

template <class M>
void ReadField(Parser& parser, M& member, const NrbfMemberType* type, std::size_t depth);
template <class E>
void ReadListValue(Parser& parser, List<E>& list, std::uint8_t record);

struct LeafProbe {
  bool leaf = true;
  template <class M>
  void operator()(const char*, M&) {
    if constexpr (!NrbfBinding::kIsPrimitive<M> && !std::is_same_v<M, std::string>) leaf = false;
  }
};

// A record whose fields hold no records or collections: nothing it holds can lead back to it, so a
// later reference to it may share it.
template <SerializableRecord R>
bool IsLeaf() {
  static const bool leaf = [] {
    LeafProbe probe;
    R record;
    Host::VisitFields(record, probe);
    return probe.leaf;
  }();
  return leaf;
}

// How deep the records under R nest (objects and arrays on a path, R included), up to `limit`; a type
// that holds itself reaches the limit.
template <class M>
std::size_t NestingOf(std::size_t limit);

struct NestingProbe {
  std::size_t limit;
  std::size_t deepest = 0;
  template <class M>
  void operator()(const char*, M&) {
    deepest = std::max(deepest, NestingOf<M>(limit));
  }
};

template <SerializableRecord R>
std::size_t RecordNesting(std::size_t limit) {
  if (limit == 0) return 0;
  NestingProbe probe{limit - 1};
  R record;
  Host::VisitFields(record, probe);
  return 1 + probe.deepest;
}

template <class M>
std::size_t NestingOf(std::size_t limit) {
  if constexpr (NrbfBinding::OptionalOf<M>::value) {
    return NestingOf<typename NrbfBinding::OptionalOf<M>::Type>(limit);
  } else if constexpr (NrbfBinding::ListOf<M>::value) {
    // The list object, its array, then the elements.
    if (limit < 2) return limit;
    return 2 + NestingOf<typename NrbfBinding::ListOf<M>::Element>(limit - 2);
  } else if constexpr (NrbfBinding::ArrayOf<M>::value) {
    if (limit == 0) return 0;
    return 1 + NestingOf<typename NrbfBinding::ArrayOf<M>::Element>(limit - 1);
  } else if constexpr (NrbfBinding::SharedRecordOf<M>::value) {
    return RecordNesting<typename NrbfBinding::SharedOf<M>::Type>(limit);
  } else {
    return 0;
  }
}

template <SerializableRecord R>
struct FieldTable {
  using Read = void (*)(Parser&, void* field, const NrbfMemberType* type, std::size_t depth);
  struct Field {
    const char* name;
    std::size_t offset;
    Read read;
  };
  std::vector<Field> fields;

  struct Collector {
    FieldTable& table;
    const R& probe;
    template <class M>
    void operator()(const char* name, M& member) {
      const auto offset = static_cast<std::size_t>(reinterpret_cast<const char*>(&member) - reinterpret_cast<const char*>(&probe));
      table.fields.push_back({name, offset, [](Parser& parser, void* field, const NrbfMemberType* type, std::size_t depth) {
                                ReadField(parser, *static_cast<M*>(field), type, depth);
                              }});
    }
  };

  static const FieldTable& Get() {
    static const FieldTable table = [] {
      FieldTable built;
      R probe;
      Collector collector{built, probe};
      Host::VisitFields(probe, collector);
      return built;
    }();
    return table;
  }
};

template <SerializableRecord R>
const std::vector<std::int16_t>& Parser::Layout(const NrbfClass& type) {
  const void* tag = &NrbfBinding::RecordClass<R>();
  if (LayoutEntry* known = FindLayout(type, tag)) return known->fields;
  const auto& fields = FieldTable<R>::Get().fields;
  if (type.MemberNames.size() > 0x7FFF) throw GiveUp{};
  std::vector<std::int16_t> positions(type.MemberNames.size(), -1);
  for (std::size_t f = 0; f < fields.size(); ++f) {
    // The document model binds a field to the first member of its name.
    const std::ptrdiff_t index = type.IndexOf(fields[f].name);
    if (index < 0) throw GiveUp{};
    positions[static_cast<std::size_t>(index)] = static_cast<std::int16_t>(f);
  }
  _lastLayout = &_layouts.emplace_back(LayoutEntry{&type, tag, std::move(positions)});
  return _lastLayout->fields;
}

// Reads the members of a class record into `record`, whose class the record's class must be.
template <SerializableRecord R>
void ReadRecord(Parser& parser, R& record, NrbfRecordType recordType, std::int32_t id, std::size_t depth) {
  const NrbfClass& type = parser.ReadClass(recordType, id);
  if (!NrbfBinding::IsClassOf<R>(type)) throw GiveUp{};
  const std::vector<std::int16_t>& positions = parser.Layout<R>(type);
  const auto& fields = FieldTable<R>::Get().fields;
  const bool typed = !type.MemberTypes.empty();
  char* base = reinterpret_cast<char*>(&record);
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const NrbfMemberType* memberType = typed ? &type.MemberTypes[i] : nullptr;
    if (positions[i] < 0) {
      parser.SkipMember(memberType);
      continue;
    }
    const auto& field = fields[static_cast<std::size_t>(positions[i])];
    field.read(parser, base + field.offset, memberType, depth);
  }
}

template <SerializableRecord R>
const Parser::Binding& RecordBinding() {
  static const Parser::Binding binding{&NrbfBinding::RecordClass<R>(), [](Parser& parser, void* slot, NrbfRecordType type, std::int32_t id) {
                                         if (type < NrbfRecordType::ClassWithId || type > NrbfRecordType::ClassWithMembersAndTypes) throw GiveUp{};
                                         parser.Set(id, IsLeaf<R>() ? Parser::kRecord : Parser::kSeen, slot,
                                                    IsLeaf<R>() ? parser.BindingIndex(RecordBinding<R>()) : 0);
                                                                          ReadRecord(parser, **static_cast<std::shared_ptr<R>*>(slot), type, id, 0);
                                       }};
  return binding;
}

// The root waits under a binding of its own, so that a reference to it from below, which would be a
// cycle, never finds a record to share.
template <SerializableRecord R>
const Parser::Binding& RootBinding() {
  static const char tag = 0;
  static const Parser::Binding binding{&tag, [](Parser& parser, void* slot, NrbfRecordType type, std::int32_t id) {
                                         if (type < NrbfRecordType::ClassWithId || type > NrbfRecordType::ClassWithMembersAndTypes) throw GiveUp{};
                                         parser.Set(id, Parser::kSeen);
                                         ReadRecord(parser, **static_cast<std::shared_ptr<R>*>(slot), type, id, 0);
                                       }};
  return binding;
}

template <SerializableRecord R>
void ReadShared(Parser& parser, std::shared_ptr<R>& member, std::uint8_t record, std::size_t depth) {
  const auto type = static_cast<NrbfRecordType>(record);
  if (type == NrbfRecordType::ObjectNull) {
    member.reset();
    return;
  }
  if (type == NrbfRecordType::MemberReference) {
    const std::int32_t id = parser.I32();
    void* ptr = nullptr;
    std::uint8_t binding = 0;
    switch (parser.KindOf(id, &ptr, &binding)) {
      case Parser::kUnseen:
        member = std::make_shared<R>();
        parser.Set(id, Parser::kPendingRecord, &member, parser.BindingIndex(RecordBinding<R>()));
        return;
      case Parser::kRecord:
      case Parser::kPendingRecord:
        if (parser.BindingAt(binding).tag != &NrbfBinding::RecordClass<R>()) throw GiveUp{};
        member = *static_cast<std::shared_ptr<R>*>(ptr);
        return;
      default:
        throw GiveUp{};
    }
  }
  if (type < NrbfRecordType::ClassWithId || type > NrbfRecordType::ClassWithMembersAndTypes || depth + 1 > Parser::kMaxDepth) throw GiveUp{};
  const std::int32_t id = parser.I32();
  member = std::make_shared<R>();
  parser.Claim(id, IsLeaf<R>() ? Parser::kRecord : Parser::kSeen, &member, IsLeaf<R>() ? parser.BindingIndex(RecordBinding<R>()) : 0);
  ReadRecord(parser, *member, type, id, depth + 1);
}

// The `_items` array of a list: its elements up to the list's count are bound, the slots past it
// must be empty.
template <class E>
const Parser::Binding& ItemsBinding() {
  static const Parser::Binding binding{&NrbfBinding::ListClass<E>(), [](Parser& parser, void* slot, NrbfRecordType type, std::int32_t id) {
    auto& list = *static_cast<List<E>*>(slot);
    parser.Set(id, Parser::kSeen);
    const std::int32_t count = parser.TakeCount(id);
    std::int64_t length = 0;
    if (type == NrbfRecordType::BinaryArray) {
      if (parser.U8() != static_cast<std::uint8_t>(NrbfArrayType::Single) || parser.I32() != 1) throw GiveUp{};
      length = parser.I32();
      if (parser.ReadTypeInfo(parser.ReadBinaryType()).Type == NrbfBinaryType::Primitive) throw GiveUp{};
    } else if (type == NrbfRecordType::ArraySingleObject) {
      length = parser.I32();
    } else {
      throw GiveUp{};
    }
    if (length < 0 || count > length) throw GiveUp{};
    // Every element past those spelled out costs a slot of the budget, so a count beyond it fails below.
    if (static_cast<std::size_t>(count) > parser.BinderSlots() + parser.Remaining()) throw GiveUp{};
    list.resize(static_cast<std::size_t>(count));
    std::size_t filled = 0;
    std::size_t index = 0;
    const auto total = static_cast<std::size_t>(length);
    while (index < total) {
      const std::uint8_t record = parser.RecordByte();
      std::size_t nulls = 0;
      if (record == static_cast<std::uint8_t>(NrbfRecordType::ObjectNull)) {
        nulls = 1;
      } else if (record == static_cast<std::uint8_t>(NrbfRecordType::ObjectNullMultiple256)) {
        nulls = parser.U8();
      } else if (record == static_cast<std::uint8_t>(NrbfRecordType::ObjectNullMultiple)) {
        const std::int32_t run = parser.I32();
        nulls = run > 0 ? static_cast<std::size_t>(run) : 0;
      } else {
        if (index >= static_cast<std::size_t>(count)) throw GiveUp{};
        parser.SpendReaderSlots(index - filled + 1);
        ReadShared(parser, list[index], record, 1);
        filled = ++index;
        continue;
      }
      if (nulls == 0 || nulls > total - index) throw GiveUp{};
      index += nulls;
    }
    if (static_cast<std::size_t>(count) > filled) parser.SpendBinderSlots(static_cast<std::size_t>(count) - filled);
  }};
  return binding;
}

// A list object: `_items` must be a reference to an array still to come, `_size` an Int32.
template <class E>
void ReadListObject(Parser& parser, List<E>& list, NrbfRecordType recordType, std::int32_t id) {
  const NrbfClass& type = parser.ReadClass(recordType, id);
  if (!NrbfIsList(type)) throw GiveUp{};
  const auto items = static_cast<std::size_t>(type.IndexOf("_items"));
  const auto size = static_cast<std::size_t>(type.IndexOf("_size"));
  const bool typed = !type.MemberTypes.empty();
  std::int32_t itemsId = 0;
  bool itemsNull = false;
  std::int32_t count = 0;
  for (std::size_t i = 0; i < type.MemberNames.size(); ++i) {
    const NrbfMemberType* memberType = typed ? &type.MemberTypes[i] : nullptr;
    if (i == items) {
      if (memberType && memberType->Type == NrbfBinaryType::Primitive) throw GiveUp{};
      const std::uint8_t record = parser.RecordByte();
      if (record == static_cast<std::uint8_t>(NrbfRecordType::ObjectNull)) {
        itemsNull = true;
      } else if (record == static_cast<std::uint8_t>(NrbfRecordType::MemberReference)) {
        itemsId = parser.I32();
        if (parser.KindOf(itemsId) != Parser::kUnseen) throw GiveUp{};
        parser.Set(itemsId, Parser::kPendingItems, &list, parser.BindingIndex(ItemsBinding<E>()));
      } else {
        throw GiveUp{};
      }
    } else if (i == size) {
      parser.ReadPrimitive(memberType, NrbfPrimitiveType::Int32, &count);
    } else {
      parser.SkipMember(memberType);
    }
  }
  list.clear();
  if (itemsNull) {
    if (count != 0) throw GiveUp{};
  } else {
    if (count < 0) throw GiveUp{};
    parser.ExpectCount(itemsId, count);
  }
}

template <class M>
void ReadField(Parser& parser, M& member, const NrbfMemberType* type, std::size_t depth) {
  if constexpr (NrbfBinding::kIsPrimitive<M>) {
    constexpr NrbfPrimitiveType expected = NrbfBinding::PrimitiveOf<M>();
    if constexpr (std::is_same_v<M, bool>) {
      std::uint8_t raw = 0;
      parser.ReadPrimitive(type, expected, &raw);
      member = raw != 0;
    } else {
      parser.ReadPrimitive(type, expected, &member);
    }
  } else {
    if (type && type->Type == NrbfBinaryType::Primitive) throw GiveUp{};
    const std::uint8_t record = parser.RecordByte();
    if constexpr (std::is_same_v<M, std::string>) {
      if (record == static_cast<std::uint8_t>(NrbfRecordType::ObjectNull)) {
        member.clear();
      } else if (record == static_cast<std::uint8_t>(NrbfRecordType::BinaryObjectString)) {
        if (depth + 1 > Parser::kMaxDepth) throw GiveUp{};
        const std::int32_t id = parser.I32();
        parser.Claim(id, Parser::kString, &member);
        Parser::AssignText(member, parser.LengthPrefixedBytes());
      } else if (record == static_cast<std::uint8_t>(NrbfRecordType::MemberReference)) {
        const std::int32_t id = parser.I32();
        void* ptr = nullptr;
        switch (parser.KindOf(id, &ptr)) {
          case Parser::kString:
            member = *static_cast<const std::string*>(ptr);
            break;
          case Parser::kUnseen:
            parser.Set(id, Parser::kPendingString, &member);
            break;
          default:
            throw GiveUp{};
        }
      } else {
        throw GiveUp{};
      }
    } else if constexpr (NrbfBinding::OptionalOf<M>::value) {
      using Held = typename NrbfBinding::OptionalOf<M>::Type;
      if (record == static_cast<std::uint8_t>(NrbfRecordType::ObjectNull)) {
        member.reset();
        return;
      }
      if constexpr (NrbfBinding::ListOf<Held>::value) {
        ReadListValue(parser, member.emplace(), record);
      } else {
        throw GiveUp{};
      }
    } else if constexpr (NrbfBinding::ListOf<M>::value) {
      ReadListValue(parser, member, record);
    } else if constexpr (NrbfBinding::ArrayOf<M>::value) {
      throw GiveUp{};
    } else {
      ReadShared(parser, member, record, depth);
    }
  }
}

template <class E>
void ReadListValue(Parser& parser, List<E>& list, std::uint8_t record) {
  const auto type = static_cast<NrbfRecordType>(record);
  if (type == NrbfRecordType::MemberReference) {
    const std::int32_t id = parser.I32();
    if (parser.KindOf(id) != Parser::kUnseen) throw GiveUp{};
    static const Parser::Binding binding{&NrbfBinding::ListClass<E>(), [](Parser& p, void* slot, NrbfRecordType t, std::int32_t listId) {
                                           if (t < NrbfRecordType::ClassWithId || t > NrbfRecordType::ClassWithMembersAndTypes) throw GiveUp{};
                                           p.Set(listId, Parser::kSeen);
                                           ReadListObject(p, *static_cast<List<E>*>(slot), t, listId);
                                         }};
    parser.Set(id, Parser::kPendingRecord, &list, parser.BindingIndex(binding));
    return;
  }
  if (type < NrbfRecordType::ClassWithId || type > NrbfRecordType::ClassWithMembersAndTypes) throw GiveUp{};
  const std::int32_t id = parser.I32();
  parser.Claim(id, Parser::kSeen);
  ReadListObject(parser, list, type, id);
}

}  // namespace NrbfStreaming

class NrbfStreamBinder {
 public:
  // The record for the document in `bytes`, or null when this path gives up on it.
  template <SerializableRecord R>
  static std::shared_ptr<R> Bind(std::span<const std::uint8_t> bytes, NrbfStreaming::ByteSource* source = nullptr,
                                 std::size_t documentSize = 0) {
    // A record type that holds itself, or nests past the graph depth the document model allows, is
    // left to the document model.
    static const bool shallow = NrbfStreaming::RecordNesting<R>(64) < 64;
    if (!shallow) return nullptr;
    auto root = std::make_shared<R>();
    NrbfStreaming::Parser parser(bytes, source, source ? documentSize : bytes.size());
    if (!parser.Run(&root, NrbfStreaming::RootBinding<R>())) return nullptr;
    return root;
  }
};

}  // namespace DarozEzud
