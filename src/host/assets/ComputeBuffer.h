#pragma once
// A structured buffer that compute programs read: `count` elements of `stride` bytes. Data goes in with
// SetData and comes out, in a kernel, with Get.
#include <cstddef>
#include <cstring>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace Host {

class ComputeBuffer {
 public:
  // Throws std::invalid_argument for a count or stride below 1.
  ComputeBuffer(int count, int stride);

  int count() const { return _count; }
  int stride() const { return _stride; }
  bool IsValid() const { return !_released; }

  // Writes `elements` from element 0. Throws std::invalid_argument when an element is not `stride` bytes
  // or there are more elements than the buffer holds, and std::logic_error after Release.
  template <class T>
    requires std::is_trivially_copyable_v<T>
  void SetData(std::span<const T> elements) {
    Write(elements.data(), sizeof(T), elements.size());
  }
  // Element `index` read as a T; throws std::out_of_range outside the buffer or for a T of another size,
  // std::logic_error after Release.
  template <class T>
    requires std::is_trivially_copyable_v<T>
  T Get(int index) const {
    T value;
    std::memcpy(&value, Element(index, sizeof(T)), sizeof(T));
    return value;
  }

  // Frees the memory; the buffer cannot be used afterwards. Releasing twice is harmless.
  void Release();
  void Dispose() { Release(); }

 private:
  void Write(const void* data, size_t elementSize, size_t elementCount);
  const std::byte* Element(int index, size_t size) const;

  int _count;
  int _stride;
  bool _released = false;
  std::vector<std::byte> _data;
};

}  // namespace Host
