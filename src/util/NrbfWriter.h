#pragma once
// Writes a document-model graph as one binary object-graph document, with the record choices the
// platform's own writer makes: the root first, every further object and array once, as a reference
// followed later by its record; the first use of a string inline and later uses as references; a class
// described once and reused by id; runs of empty array slots as one null record.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "util/NrbfValue.h"

namespace DarozEzud {

class NrbfWriter {
 public:
  // The document with `root` (an object, array or string) as its root; raises SerializationException
  // when a value does not fit the member type its class declares.
  static std::vector<std::uint8_t> Write(const NrbfValue& root);

 private:
  struct WrittenClass {
    std::int32_t id;
    const NrbfClass* type;
  };

  NrbfWriter() = default;

  void WriteRecord(const NrbfValue& value, std::int32_t id);
  void WriteObject(const NrbfObject& object, std::int32_t id);
  void WriteArray(const NrbfArray& array, std::int32_t id);
  void WriteString(std::string_view text, std::int32_t id);
  void WriteValue(const NrbfValue& value);
  void WriteElements(const NrbfArray& array);
  void WriteNulls(std::size_t count);
  void WritePrimitive(const NrbfValue& value, NrbfPrimitiveType type, std::string_view member, std::string_view owner);
  void WriteTypeInfo(const NrbfMemberType& type);
  std::int32_t Library(const std::string& name);
  std::int32_t IdOf(const NrbfValue& value, bool& isNew);

  void U8(std::uint8_t value) { _out.push_back(value); }
  void I32(std::int32_t value);
  void Raw(const void* data, std::size_t size);
  void LengthPrefixed(std::string_view text);

  std::vector<std::uint8_t> _out;
  std::int32_t _next = 1;
  std::unordered_map<const void*, std::int32_t> _ids;
  std::unordered_map<std::string, std::int32_t> _libraries;
  std::unordered_map<std::string, WrittenClass> _classes;
  std::deque<std::pair<NrbfValue, std::int32_t>> _queue;
};

}  // namespace DarozEzud
