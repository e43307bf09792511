#include "util/NrbfFileSource.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>

namespace DarozEzud {

namespace {

// Bytes read ahead at a time, and the steps in which bytes behind the parser are given back.
constexpr std::size_t kStep = 16 * 1024;

}  // namespace

NrbfFileSource::NrbfFileSource(const std::string& path) : _stream(path, FileMode::Open, FileAccess::Read, FileShare::Read) {
  const std::int64_t length = _stream.Length();
  _size = length > 0 ? static_cast<std::size_t>(length) : 0;
  if (_size == 0) return;
  void* range = ::mmap(nullptr, _size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (range == MAP_FAILED) throw std::bad_alloc();
  _data = static_cast<std::uint8_t*>(range);
}

NrbfFileSource::~NrbfFileSource() {
  if (_data) ::munmap(_data, _size);
}

bool NrbfFileSource::Fill(const std::uint8_t* pos, std::size_t count, const std::uint8_t*& end) {
  const std::size_t needed = static_cast<std::size_t>(pos - _data) + count;
  if (needed > _size) return false;
  const std::size_t target = std::min(_size, std::max(needed, _filled + kStep));
  while (_filled < target) {
    const std::size_t got = _stream.Read(std::span<std::uint8_t>(_data + _filled, target - _filled));
    // A file cut short while it is read ends the document there.
    if (got == 0) break;
    _filled += got;
  }
  end = _data + _filled;
  return _filled >= needed;
}

void NrbfFileSource::Release(const std::uint8_t* pos) {
  const std::size_t behind = static_cast<std::size_t>(pos - _data) / kStep * kStep;
  if (behind <= _released) return;
  ::madvise(_data + _released, behind - _released, MADV_DONTNEED);
  _released = behind;
}

}  // namespace DarozEzud
