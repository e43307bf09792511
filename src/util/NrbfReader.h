#pragma once
// Reads one binary object-graph document into the document model.
//
// Nothing in a document is trusted: every length and count is held against the bytes that remain,
// references are resolved only to records the document contains, a reference cycle or a graph nested
// deeper than kMaxDepth is refused, and slots of empty array elements are materialised only up to a
// budget that grows with the document's size. Any such fault raises SerializationException.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "util/NrbfValue.h"

namespace DarozEzud {

class NrbfReader {
 public:
  static constexpr std::size_t kMaxDepth = 512;

  // The root value of the document at the start of `bytes`; bytes after its end record are ignored.
  static NrbfValue Read(std::span<const std::uint8_t> bytes);
  static NrbfValue Read(std::span<const std::byte> bytes);

 private:
  // Where a reference read before its target sits, to be filled in once the whole document is read.
  struct Pending {
    std::vector<NrbfValue>* slots;
    std::size_t index;
    std::int32_t id;
  };

  explicit NrbfReader(std::span<const std::uint8_t> bytes);
  ~NrbfReader();
  NrbfReader(const NrbfReader&) = delete;
  NrbfReader& operator=(const NrbfReader&) = delete;

  NrbfValue ReadDocument();
  void ReadHeader();
  void ReadLibrary();
  NrbfValue ReadEntity(NrbfRecordType type, std::size_t depth);
  NrbfValue ReadClassRecord(NrbfRecordType type, std::size_t depth);
  NrbfValue ReadBinaryArray(std::size_t depth);
  NrbfValue ReadSingleArray(NrbfRecordType type, std::size_t depth);
  NrbfValue ReadObjectString();
  void ReadMembers(NrbfObject& object, std::size_t depth);
  void ReadValueRecord(std::vector<NrbfValue>& slots, std::size_t index, std::size_t depth, bool inArray,
                       std::uint8_t first);
  void ReadElements(NrbfArray& array, std::size_t depth);
  NrbfMemberType ReadTypeInfo(NrbfBinaryType type);
  NrbfValue ReadPrimitive(NrbfPrimitiveType type);
  NrbfPrimitiveType ReadPrimitiveType();
  NrbfBinaryType ReadBinaryType();
  const std::string& LibraryName(std::int32_t id);
  void Register(std::int32_t id, const NrbfValue& value);
  const NrbfValue* Lookup(std::int32_t id) const;
  void ResolveReferences();
  void CheckGraph(const NrbfValue& root);

  std::uint8_t U8();
  std::int32_t I32();
  std::int32_t Count(std::size_t minBytesEach, const char* what);
  std::string LengthPrefixedString();
  std::size_t Remaining() const { return static_cast<std::size_t>(_end - _pos); }
  std::size_t Offset() const { return static_cast<std::size_t>(_pos - _begin); }
  void Need(std::size_t count) const;
  [[noreturn]] void Fail(const std::string& message) const;

  const std::uint8_t* _begin;
  const std::uint8_t* _pos;
  const std::uint8_t* _end;
  std::int32_t _rootId = 0;
  std::size_t _slotBudget;
  std::unordered_map<std::int32_t, std::string> _libraries;
  std::unordered_map<std::int32_t, std::shared_ptr<const NrbfClass>> _metadata;
  // Records by id: ids the platform's writer hands out count up from 1, so most land in the dense
  // table; any other id goes to the map.
  std::vector<NrbfValue> _dense;
  std::unordered_map<std::int32_t, NrbfValue> _sparse;
  std::vector<Pending> _pending;
};

}  // namespace DarozEzud
