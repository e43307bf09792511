#pragma once
// A seekable stream of bytes: the base of file streams and of the streams that layer on them (for
// example an enciphered view of a file).
#include <cstddef>
#include <cstdint>
#include <span>

namespace DarozEzud {

enum class SeekOrigin : std::int32_t { Begin = 0, Current = 1, End = 2 };

class Stream {
 public:
  virtual ~Stream() = default;

  virtual bool CanRead() const = 0;
  virtual bool CanWrite() const = 0;
  virtual bool CanSeek() const = 0;

  virtual std::int64_t Length() = 0;
  virtual void SetLength(std::int64_t length) = 0;
  virtual std::int64_t Position() = 0;
  virtual void SetPosition(std::int64_t position) = 0;
  // Moves the position and returns the new one.
  virtual std::int64_t Seek(std::int64_t offset, SeekOrigin origin) = 0;

  // Reads up to `buffer.size()` bytes at the position and advances it; 0 means the end of the stream.
  virtual std::size_t Read(std::span<std::uint8_t> buffer) = 0;
  // Writes every byte of `buffer` at the position and advances it.
  virtual void Write(std::span<const std::uint8_t> buffer) = 0;
  virtual void Flush() = 0;
  // Releases what the stream holds; later calls other than Close fail. Closing twice is harmless.
  virtual void Close() = 0;
};

}  // namespace DarozEzud
