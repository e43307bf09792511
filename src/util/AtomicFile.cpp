#include "util/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <optional>

#include "util/FileSystemError.h"

namespace DarozEzud {
namespace {

// The file a path names after following symbolic links, so that a rename replaces the link's target
// and leaves the link in place. A dangling link names the file it would create.
std::string FollowLinks(const std::string& path) {
  std::filesystem::path current(path);
  // The kernel's own limit on links followed in one lookup.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, error))) return current.string();
    std::filesystem::path target = std::filesystem::read_symlink(current, error);
    if (error) FileSystemError::Throw(error.value(), path);
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  FileSystemError::Throw(ELOOP, path);
}

// A created temporary file that is removed again unless it was renamed into place.
class TempFile {
 public:
  explicit TempFile(const std::string& path) : _dest(FollowLinks(path)) {
    static std::atomic<unsigned> counter{0};
    const std::string& dest = _dest;
    const std::filesystem::path destPath(dest);
    if (!destPath.has_filename()) FileSystemError::Throw(EISDIR, dest);
    struct stat info {};
    if (::stat(dest.c_str(), &info) == 0) {
      if (S_ISDIR(info.st_mode)) FileSystemError::Throw(EISDIR, dest);
      _existingMode = info.st_mode & 07777;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
      // Appended piece by piece: GCC 12 misreports a chain of string additions here (-Wrestrict).
      std::string name = ".";
      name.append(destPath.filename().string()).append(".").append(std::to_string(::getpid()));
      name.append(".").append(std::to_string(counter.fetch_add(1))).append(".tmp");
      _path = (destPath.parent_path() / name).string();
      _fd = ::open(_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (_fd >= 0) return;
      if (errno != EEXIST) FileSystemError::ThrowLast(dest);
    }
    FileSystemError::Throw(EEXIST, _path);
  }
  ~TempFile() {
    if (_fd >= 0) ::close(_fd);
    if (!_committed) ::unlink(_path.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int fd() const { return _fd; }
  // The permission bits of the file being replaced, or none when it is new.
  std::optional<mode_t> existingMode() const { return _existingMode; }

  void WriteAll(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
      const ssize_t written = ::write(_fd, data, size);
      if (written < 0) {
        if (errno == EINTR) continue;
        FileSystemError::ThrowLast(_dest);
      }
      data += written;
      size -= static_cast<std::size_t>(written);
    }
  }

  void Commit() {
    if (::fsync(_fd) != 0) FileSystemError::ThrowLast(_dest);
    const int fd = _fd;
    _fd = -1;
    if (::close(fd) != 0) FileSystemError::ThrowLast(_dest);
    if (::rename(_path.c_str(), _dest.c_str()) != 0) FileSystemError::ThrowLast(_dest);
    _committed = true;
  }

 private:
  std::string _dest;
  std::string _path;
  int _fd = -1;
  bool _committed = false;
  std::optional<mode_t> _existingMode;
};

}  // namespace

void AtomicFile::Write(const std::string& path, std::span<const std::uint8_t> bytes) {
  TempFile temp(path);
  temp.WriteAll(bytes.data(), bytes.size());
  if (const auto mode = temp.existingMode(); mode && ::fchmod(temp.fd(), *mode) != 0) {
    FileSystemError::ThrowLast(path);
  }
  temp.Commit();
}

void AtomicFile::Copy(const std::string& source, const std::string& dest) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) FileSystemError::ThrowLast(source);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{in};
  struct stat info {};
  if (::fstat(in, &info) != 0) FileSystemError::ThrowLast(source);
  if (S_ISDIR(info.st_mode)) FileSystemError::Throw(EISDIR, source);

  TempFile temp(dest);
  off_t remaining = info.st_size;
  while (remaining > 0) {
    const ssize_t copied = ::copy_file_range(in, nullptr, temp.fd(), nullptr, static_cast<std::size_t>(remaining), 0);
    if (copied < 0 && errno == EINTR) continue;
    if (copied <= 0) break;  // not supported here, or the file shrank: the read loop below finishes it
    remaining -= copied;
  }
  std::uint8_t buffer[1 << 16];
  while (true) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      FileSystemError::ThrowLast(source);
    }
    if (got == 0) break;
    temp.WriteAll(buffer, static_cast<std::size_t>(got));
  }
  if (::fchmod(temp.fd(), info.st_mode & 07777) != 0) FileSystemError::ThrowLast(dest);
  temp.Commit();
}

}  // namespace DarozEzud
