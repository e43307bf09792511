#pragma once
// A document-model graph together with the storage of everything in it: the reader gives one, and one
// is where records are laid out before they are written. Strings, objects, arrays and classes made
// here keep their addresses for the document's lifetime and are freed with it all at once, so a
// document of many small records costs a few large allocations rather than many small ones.
#include <cstddef>
#include <deque>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <string_view>
#include <vector>

#include "util/NrbfValue.h"

namespace DarozEzud {

class NrbfDocument {
 public:
  NrbfDocument() = default;
  NrbfDocument(NrbfDocument&&) noexcept = default;
  NrbfDocument& operator=(NrbfDocument&&) noexcept = default;
  NrbfDocument(const NrbfDocument&) = delete;
  NrbfDocument& operator=(const NrbfDocument&) = delete;

  const NrbfValue& Root() const { return _root; }
  void SetRoot(const NrbfValue& root) { _root = root; }

  // A copy of `text` owned by the document, at an address of its own (also when empty).
  std::string_view NewText(std::string_view text);
  NrbfValue StringValue(std::string_view text) { return NrbfValue::String(NewText(text)); }
  NrbfClass& NewClass();
  // An object of `type` (which must outlive the document) with every member null.
  NrbfObject& NewObject(const NrbfClass& type);
  NrbfArray& NewArray();

 private:
  // Storage for what needs no destructor (text, member values, objects), in chunks that never
  // move. Chunks stay below the size the C library maps from the system for each request, so the
  // memory of one document is reused by the next rather than mapped and cleared again.
  class Arena {
   public:
    void* Allocate(std::size_t bytes, std::size_t alignment);

   private:
    static constexpr std::size_t kChunk = 64 * 1024;
    std::vector<std::unique_ptr<std::byte[]>> _chunks;
    std::byte* _next = nullptr;
    std::size_t _left = 0;
  };

  template <class T, class... Args>
  T* Make(Args&&... args) {
    static_assert(std::is_trivially_destructible_v<T>);
    return new (_arena.Allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
  }

  NrbfValue _root;
  Arena _arena;
  std::deque<NrbfClass> _classes;
  std::deque<NrbfArray> _arrays;
};

}  // namespace DarozEzud
