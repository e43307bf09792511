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

#include "util/NrbfDocument.h"

namespace DarozEzud {

class NrbfReader {
 public:
  static constexpr std::size_t kMaxDepth = 512;

  // The document at the start of `bytes`; bytes after its end record are ignored.
  static NrbfDocument Read(std::span<const std::uint8_t> bytes);
  static NrbfDocument Read(std::span<const std::byte> bytes);
  // The same, without copying text: the document's strings point into `bytes`, which must outlive it.
  static NrbfDocument ReadInPlace(std::span<const std::uint8_t> bytes);

 private:
  NrbfReader(std::span<const std::uint8_t> bytes, bool inPlace);

  NrbfDocument ReadDocument();
  void ReadHeader();
  void ReadLibrary();
  NrbfValue ReadEntity(NrbfRecordType type, std::size_t depth);
  NrbfValue ReadClassRecord(NrbfRecordType type, std::size_t depth);
  NrbfValue ReadBinaryArray(std::size_t depth);
  NrbfValue ReadSingleArray(NrbfRecordType type, std::size_t depth);
  NrbfValue ReadObjectString();
  void ReadMembers(NrbfObject& object, std::size_t depth);
  // Reads the record that stands for a member value or an array element into `slot`.
  void ReadValueRecord(NrbfValue& slot, bool inArray, std::size_t depth, std::uint8_t first);
  void ReadElements(NrbfArray& array, std::size_t depth);
  NrbfMemberType ReadTypeInfo(NrbfBinaryType type);
  NrbfValue ReadPrimitive(NrbfPrimitiveType type);
  NrbfPrimitiveType ReadPrimitiveType();
  NrbfBinaryType ReadBinaryType();
  const std::string& LibraryName(std::int32_t id);
  void Register(std::int32_t id, const NrbfValue& value);
  // The record with the id, or null.
  NrbfValue Lookup(std::int32_t id) const;
  // Ids up to the document's size (all the platform's writer hands out) live in the dense table.
  bool IsDense(std::int32_t id) const { return id > 0 && static_cast<std::size_t>(id) <= static_cast<std::size_t>(_end - _begin); }
  // Resolves the references of everything the root reaches, refusing dangling ones, cycles and
  // graphs nested too deeply, and marks what is reached more than once as shared.
  void ResolveGraph(const NrbfValue& root);

  std::uint8_t U8() {
    Need(1);
    return *_pos++;
  }
  std::int32_t I32() {
    Need(4);
    const std::int32_t value = static_cast<std::int32_t>(static_cast<std::uint32_t>(_pos[0]) | static_cast<std::uint32_t>(_pos[1]) << 8 |
                                                         static_cast<std::uint32_t>(_pos[2]) << 16 | static_cast<std::uint32_t>(_pos[3]) << 24);
    _pos += 4;
    return value;
  }
  std::int32_t Count(std::size_t minBytesEach, const char* what);
  std::string LengthPrefixedString();
  std::string_view LengthPrefixedBytes();
  std::string_view TextRecord(std::string_view bytes);
  std::size_t Remaining() const { return static_cast<std::size_t>(_end - _pos); }
  std::size_t Offset() const { return static_cast<std::size_t>(_pos - _begin); }
  void Need(std::size_t count) const {
    if (Remaining() < count) [[unlikely]] EndOfData();
  }
  [[noreturn]] static void EndOfData();
  [[noreturn]] void Fail(const std::string& message) const;

  const std::uint8_t* _begin;
  const std::uint8_t* _pos;
  const std::uint8_t* _end;
  bool _inPlace;
  std::int32_t _rootId = 0;
  std::size_t _slotBudget;
  std::size_t _reserveBudget;
  std::unordered_map<std::int32_t, std::string> _libraries;
  NrbfDocument _document;
  std::unordered_map<std::int32_t, const NrbfClass*> _metadata;
  std::pair<std::int32_t, const NrbfClass*> _lastMetadata{0, nullptr};
  // Records by id: ids the platform's writer hands out count up from 1, so most land in the dense
  // table; any other id goes to the map.
  std::vector<NrbfValue> _dense;
  std::unordered_map<std::int32_t, NrbfValue> _sparse;
};

}  // namespace DarozEzud
