/*
 * Wraps one file descriptor together with a position that the stream keeps itself. The constructor
 * checks the argument combination, opens the file, refuses directories, takes the lock and only
 * then truncates or sets the append start. Reads and writes pass the tracked position to the
 * system on each call and advance it by what was transferred, so the kernel's own file offset
 * plays no part. A closed stream is marked by a negative descriptor, which the other operations
 * test before they work.
 */
#include "util/FileStream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/Exceptions.h"
#include "util/FileSystemError.h"

namespace DarozEzud {

FileStream::FileStream(std::string path, FileMode mode, FileAccess access, FileShare share)
    : _path(std::move(path)), _access(access) {
  if (_path.empty()) throw ArgumentException("Empty path name is not legal.");
  if (mode == FileMode::Append && access != FileAccess::Write) {
    throw ArgumentException("Append access can be requested only in write-only mode.");
  }
  if ((mode == FileMode::Truncate || mode == FileMode::Create || mode == FileMode::CreateNew) &&
      access == FileAccess::Read) {
    throw ArgumentException("Combining FileMode: " + std::to_string(static_cast<int>(mode)) +
                            " with FileAccess: Read is invalid.");
  }
  int flags = O_CLOEXEC;
  switch (access) {
    case FileAccess::Read: flags |= O_RDONLY; break;
    case FileAccess::Write: flags |= O_WRONLY; break;
    case FileAccess::ReadWrite: flags |= O_RDWR; break;
  }
  // No O_TRUNC here, because open would empty the file before the lock is held. Append gets no
  // O_APPEND either: on Linux that flag makes pwrite ignore its offset, which would break the
  // tracked position.
  switch (mode) {
    case FileMode::CreateNew: flags |= O_CREAT | O_EXCL; break;
    case FileMode::Create:
    case FileMode::OpenOrCreate:
    case FileMode::Append: flags |= O_CREAT; break;
    case FileMode::Open:
    case FileMode::Truncate: break;
  }
  _fd = ::open(_path.c_str(), flags, 0666);
  if (_fd < 0) FileSystemError::ThrowLast(_path);
  // The destructor does not run when a constructor throws, so the steps after open sit in this
  // block, whose handler closes the descriptor and thereby gives up the lock.
  try {
    struct stat info {};
    if (::fstat(_fd, &info) != 0) FileSystemError::ThrowLast(_path);
    // Opening a directory read-only succeeds, so it has to be refused explicitly.
    if (S_ISDIR(info.st_mode)) FileSystemError::Throw(EISDIR, _path);
    // The lock is taken before any truncation, so that a file another stream holds is left untouched.
    const int lock = (share == FileShare::None ? LOCK_EX : LOCK_SH) | LOCK_NB;
    // With LOCK_NB a conflicting lock fails at once with EWOULDBLOCK, reported as a file in use,
    // instead of waiting. Only an interrupted call is retried.
    while (::flock(_fd, lock) != 0) {
      if (errno == EINTR) continue;
      FileSystemError::ThrowLast(_path);
    }
    if ((mode == FileMode::Create || mode == FileMode::Truncate) && info.st_size != 0 && ::ftruncate(_fd, 0) != 0) {
      FileSystemError::ThrowLast(_path);
    }
    if (mode == FileMode::Append) {
      // If the file holds 100 bytes, the first write lands at offset 100 and a seek to 99 is
      // refused.
      _position = static_cast<std::int64_t>(info.st_size);
      _appendStart = _position;
    }
  } catch (...) {
    ::close(_fd);
    _fd = -1;
    throw;
  }
}

// Unlike Close, destruction does not report a failed close, since a destructor must not throw.
FileStream::~FileStream() {
  if (_fd >= 0) ::close(_fd);
}

bool FileStream::CanRead() const { return _fd >= 0 && _access != FileAccess::Write; }
bool FileStream::CanWrite() const { return _fd >= 0 && _access != FileAccess::Read; }
bool FileStream::CanSeek() const { return _fd >= 0; }

void FileStream::ThrowIfClosed() const {
  if (_fd < 0) throw ObjectDisposedException("Cannot access a closed file.");
}

void FileStream::ThrowIfCannotWrite() const {
  ThrowIfClosed();
  if (_access == FileAccess::Read) throw NotSupportedException("Stream does not support writing.");
}

std::int64_t FileStream::Length() {
  ThrowIfClosed();
  struct stat info {};
  if (::fstat(_fd, &info) != 0) FileSystemError::ThrowLast(_path);
  return static_cast<std::int64_t>(info.st_size);
}

void FileStream::SetLength(std::int64_t length) {
  ThrowIfCannotWrite();
  if (length < 0) throw ArgumentOutOfRangeException("Non-negative number required.");
  // The append start is 0 in the other modes, so this limits append streams only.
  if (length < _appendStart) {
    throw IOException("Unable to truncate data that previously existed in a file opened in Append mode.");
  }
  if (::ftruncate(_fd, static_cast<off_t>(length)) != 0) FileSystemError::ThrowLast(_path);
  // Shrinking to 50 with the position at 80 moves it to 50; growing leaves it alone.
  if (_position > length) _position = length;
}

std::int64_t FileStream::Position() {
  ThrowIfClosed();
  return _position;
}

void FileStream::SetPosition(std::int64_t position) {
  ThrowIfClosed();
  // Checked here so that a negative position is reported as a bad argument; Seek would raise an
  // IOException.
  if (position < 0) throw ArgumentOutOfRangeException("Non-negative number required.");
  Seek(position, SeekOrigin::Begin);
}

std::int64_t FileStream::Seek(std::int64_t offset, SeekOrigin origin) {
  ThrowIfClosed();
  std::int64_t base = 0;
  switch (origin) {
    case SeekOrigin::Begin: base = 0; break;
    case SeekOrigin::Current: base = _position; break;
    case SeekOrigin::End: base = Length(); break;
    default: throw ArgumentException("Invalid seek origin.");
  }
  const std::int64_t target = base + offset;
  if (target < 0) throw IOException("An attempt was made to move the position before the beginning of the stream.");
  if (target < _appendStart) {
    throw IOException("Unable seek backward to overwrite data that previously existed in a file opened in Append mode.");
  }
  // A target past the end is accepted and does not change the file; a later write there leaves a
  // gap that reads as zeros.
  _position = target;
  return _position;
}

std::size_t FileStream::Read(std::span<std::uint8_t> buffer) {
  ThrowIfClosed();
  if (_access == FileAccess::Write) throw NotSupportedException("Stream does not support reading.");
  while (true) {
    // May return fewer bytes than asked for, so callers loop until 0, which means the end of the
    // file or an empty buffer.
    const ssize_t got = ::pread(_fd, buffer.data(), buffer.size(), static_cast<off_t>(_position));
    if (got >= 0) {
      _position += got;
      return static_cast<std::size_t>(got);
    }
    if (errno != EINTR) FileSystemError::ThrowLast(_path);
  }
}

void FileStream::Write(std::span<const std::uint8_t> buffer) {
  ThrowIfCannotWrite();
  const std::uint8_t* data = buffer.data();
  std::size_t size = buffer.size();
  while (size > 0) {
    // One call may write only part of the data. The position advances with each part, so after a
    // failure it still tells how far the writing got.
    const ssize_t written = ::pwrite(_fd, data, size, static_cast<off_t>(_position));
    if (written < 0) {
      if (errno == EINTR) continue;
      FileSystemError::ThrowLast(_path);
    }
    data += written;
    size -= static_cast<std::size_t>(written);
    _position += written;
  }
}

void FileStream::Flush(bool flushToDisk) {
  ThrowIfClosed();
  if (flushToDisk && _access != FileAccess::Read && ::fdatasync(_fd) != 0) FileSystemError::ThrowLast(_path);
}

void FileStream::Close() {
  if (_fd < 0) return;
  const int fd = _fd;
  // Cleared before closing, so that neither a second Close nor the destructor closes a number the
  // system may already have given to another file.
  _fd = -1;
  if (::close(fd) != 0 && errno != EINTR) FileSystemError::ThrowLast(_path);
}

}  // namespace DarozEzud
