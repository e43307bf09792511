/*
 * Keeps a fixed-size block of bytes that is filled from element 0 and read back one element at a
 * time. The typed templates in the header pass their element size down, and both directions check
 * it against the stride before touching memory. Release sets a flag that makes later reads and
 * writes throw.
 */
#include "host/assets/ComputeBuffer.h"

#include <string>

namespace Host {

ComputeBuffer::ComputeBuffer(int count, int stride) : _count(count), _stride(stride) {
  if (count < 1 || stride < 1) {
    throw std::invalid_argument("ComputeBuffer: count " + std::to_string(count) + " and stride " +
                                std::to_string(stride) + " must both be positive");
  }
  // Widened before multiplying: 70000 elements of 40000 bytes would overflow an int. The new bytes
  // are zero.
  _data.resize(static_cast<size_t>(count) * static_cast<size_t>(stride));
}

void ComputeBuffer::Write(const void* data, size_t elementSize, size_t elementCount) {
  if (_released) throw std::logic_error("ComputeBuffer: the buffer has been released");
  if (elementSize != static_cast<size_t>(_stride)) {
    throw std::invalid_argument("ComputeBuffer: elements of " + std::to_string(elementSize) +
                                " bytes do not match the stride of " + std::to_string(_stride));
  }
  if (elementCount > static_cast<size_t>(_count)) {
    throw std::invalid_argument("ComputeBuffer: " + std::to_string(elementCount) + " elements do not fit in " +
                                std::to_string(_count));
  }
  // Elements past `elementCount` keep their old contents. An empty span may carry a null pointer,
  // which memcpy must not be given.
  if (elementCount > 0) std::memcpy(_data.data(), data, elementSize * elementCount);
}

const std::byte* ComputeBuffer::Element(int index, size_t size) const {
  if (_released) throw std::logic_error("ComputeBuffer: the buffer has been released");
  if (index < 0 || index >= _count || size != static_cast<size_t>(_stride)) {
    throw std::out_of_range("ComputeBuffer: element " + std::to_string(index) + " of " + std::to_string(size) +
                            " bytes is outside the buffer");
  }
  return _data.data() + static_cast<size_t>(index) * static_cast<size_t>(_stride);
}

void ComputeBuffer::Release() {
  _released = true;
  _data.clear();
  _data.shrink_to_fit();
}

}  // namespace Host
