#include "util/NrbfFileSource.h"

#include <algorithm>
#include <cstring>

namespace DarozEzud {

namespace {

// Bytes read at a time; a longer string or run of member values grows the buffer to fit.
constexpr std::size_t kStep = 64 * 1024;

}  // namespace

NrbfFileSource::NrbfFileSource(const std::string& path) : _stream(path, FileMode::Open, FileAccess::Read, FileShare::Read) {
  const std::int64_t length = _stream.Length();
  _size = length > 0 ? static_cast<std::size_t>(length) : 0;
}

bool NrbfFileSource::Fill(const std::uint8_t*& pos, std::size_t count, const std::uint8_t*& end) {
  const std::size_t kept = pos ? static_cast<std::size_t>(end - pos) : 0;
  if (count > _size - _read + kept) return false;
  // The unread bytes move to the front; the parser holds on to nothing before them.
  if (kept != 0) std::memmove(_buffer.data(), pos, kept);
  const std::size_t wanted = std::min(std::max(count, kStep), _size - _read + kept);
  if (_buffer.size() < wanted) _buffer.resize(wanted);
  std::size_t filled = kept;
  while (filled < wanted) {
    const std::size_t got = _stream.Read(std::span<std::uint8_t>(_buffer.data() + filled, wanted - filled));
    // A file cut short while it is read ends the document there.
    if (got == 0) break;
    filled += got;
    _read += got;
  }
  pos = _buffer.data();
  end = _buffer.data() + filled;
  return filled >= count;
}

}  // namespace DarozEzud
