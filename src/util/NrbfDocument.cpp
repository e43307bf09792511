#include "util/NrbfDocument.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace DarozEzud {

void* NrbfDocument::Arena::Allocate(std::size_t bytes, std::size_t alignment) {
  // Alignments are powers of two.
  const std::size_t padding = (0 - reinterpret_cast<std::uintptr_t>(_next)) & (alignment - 1);
  if (bytes + padding > _left) {
    // A request larger than a quarter chunk gets a chunk of its own, so the current one keeps its space.
    if (bytes > kChunk / 4) {
      _chunks.push_back(std::make_unique_for_overwrite<std::byte[]>(bytes));
      return _chunks.back().get();
    }
    _chunks.push_back(std::make_unique_for_overwrite<std::byte[]>(kChunk));
    _next = _chunks.back().get();
    _left = kChunk;
    return Allocate(bytes, alignment);
  }
  std::byte* block = _next + padding;
  _next = block + bytes;
  _left -= bytes + padding;
  return block;
}

std::string_view NrbfDocument::NewText(std::string_view text) {
  // One byte at least, so that every text has an address no other text has.
  char* bytes = static_cast<char*>(_arena.Allocate(std::max<std::size_t>(text.size(), 1), 1));
  if (!text.empty()) std::memcpy(bytes, text.data(), text.size());
  return std::string_view(bytes, text.size());
}

NrbfClass& NrbfDocument::NewClass() { return _classes.emplace_back(); }

NrbfObject& NrbfDocument::NewObject(const NrbfClass& type) {
  const std::size_t count = type.MemberNames.size();
  NrbfValue* values = nullptr;
  if (count != 0) {
    values = static_cast<NrbfValue*>(_arena.Allocate(count * sizeof(NrbfValue), alignof(NrbfValue)));
    std::uninitialized_fill_n(values, count, NrbfValue());
  }
  return *Make<NrbfObject>(type, std::span<NrbfValue>(values, count));
}

NrbfArray& NrbfDocument::NewArray() { return _arrays.emplace_back(); }

}  // namespace DarozEzud
