#pragma once
// A stream over one open file, opened with the platform's modes, access kinds and sharing rules.
// Sharing is enforced between streams (also across processes) with advisory locks: a stream opened
// without sharing keeps every other stream, writer or reader, from opening the same file.
#include <cstdint>
#include <string>

#include "util/Stream.h"

namespace DarozEzud {

enum class FileMode : std::int32_t { CreateNew = 1, Create = 2, Open = 3, OpenOrCreate = 4, Truncate = 5, Append = 6 };
enum class FileAccess : std::int32_t { Read = 1, Write = 2, ReadWrite = 3 };
enum class FileShare : std::int32_t { None = 0, Read = 1, Write = 2, ReadWrite = 3, Delete = 4 };

class FileStream : public Stream {
 public:
  // Throws the platform's error when the file cannot be opened as asked: a missing file or directory,
  // denied access, a file that exists for CreateNew, or a file another stream holds without sharing.
  FileStream(std::string path, FileMode mode, FileAccess access, FileShare share = FileShare::Read);
  ~FileStream() override;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  const std::string& Name() const { return _path; }

  bool CanRead() const override;
  bool CanWrite() const override;
  bool CanSeek() const override;

  std::int64_t Length() override;
  void SetLength(std::int64_t length) override;
  std::int64_t Position() override;
  void SetPosition(std::int64_t position) override;
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;

  std::size_t Read(std::span<std::uint8_t> buffer) override;
  void Write(std::span<const std::uint8_t> buffer) override;
  // Writes go straight to the file, so there is nothing buffered to push; Flush(true) also makes the
  // written data durable on disk.
  void Flush() override {}
  void Flush(bool flushToDisk);
  void Close() override;

 private:
  void ThrowIfClosed() const;
  void ThrowIfCannotWrite() const;

  std::string _path;
  int _fd = -1;
  FileAccess _access;
  std::int64_t _position = 0;
  // In append mode the content that existed at opening cannot be overwritten.
  std::int64_t _appendStart = 0;
};

}  // namespace DarozEzud
