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

// The file being written, renamed over the destination only once it is whole. Where the file system
// allows it the file has no name while it is written (O_TMPFILE), so a process killed in the middle
// leaves nothing behind; it gets a temporary name just before the rename. Elsewhere it is written
// under that temporary name, which is removed again unless the file was renamed into place.
class TempFile {
 public:
  explicit TempFile(const std::string& path) : _dest(FollowLinks(path)) {
    const std::filesystem::path destPath(_dest);
    if (!destPath.has_filename()) FileSystemError::Throw(EISDIR, _dest);
    struct stat info {};
    if (::stat(_dest.c_str(), &info) == 0) {
      if (S_ISDIR(info.st_mode)) FileSystemError::Throw(EISDIR, _dest);
      _existingMode = info.st_mode & 07777;
    }
    const std::string folder = destPath.parent_path().empty() ? "." : destPath.parent_path().string();
    _fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (_fd >= 0) return;
    // Not a folder, or nothing there: the named open below says which.
    for (int attempt = 0; attempt < 100; ++attempt) {
      _path = TempName();
      _fd = ::open(_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (_fd >= 0) return;
      if (errno != EEXIST) FileSystemError::ThrowLast(_dest);
    }
    FileSystemError::Throw(EEXIST, _path);
  }
  ~TempFile() {
    if (_fd >= 0) ::close(_fd);
    if (!_committed && !_path.empty()) ::unlink(_path.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int fd() const { return _fd; }
  // The permission bits of the file being replaced, or none when it is new.
  std::optional<mode_t> existingMode() const { return _existingMode; }

  void WriteAll(const std::uint8_t* data, std::size_t size) {
    // A write may take fewer bytes than asked: if 4 of 10 are written, the next round offers the
    // remaining 6.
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
    if (_path.empty()) GiveName();
    const int fd = _fd;
    _fd = -1;
    if (::close(fd) != 0) FileSystemError::ThrowLast(_dest);
    if (::rename(_path.c_str(), _dest.c_str()) != 0) FileSystemError::ThrowLast(_dest);
    _committed = true;
  }

 private:
  // ".<name>.<pid>.<n>.tmp" beside the destination.
  std::string TempName() const {
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path destPath(_dest);
    // Appended piece by piece: GCC 12 misreports a chain of string additions here (-Wrestrict).
    std::string name = ".";
    name.append(destPath.filename().string()).append(".").append(std::to_string(::getpid()));
    name.append(".").append(std::to_string(counter.fetch_add(1))).append(".tmp");
    return (destPath.parent_path() / name).string();
  }

  // Links the unnamed file into the folder under a temporary name, which the rename then replaces.
  void GiveName() {
    const std::string self = "/proc/self/fd/" + std::to_string(_fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string name = TempName();
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        _path = name;
        return;
      }
      if (errno != EEXIST) FileSystemError::ThrowLast(_dest);
    }
    FileSystemError::Throw(EEXIST, _dest);
  }

  std::string _dest;
  std::string _path;  // the temporary name, once the file has one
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
  // With null offsets the call moves the position of both descriptors, so the read loop below
  // continues exactly where this one stops. After a full copy that loop just meets the end of the
  // file, or picks up bytes appended meanwhile.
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
  // The mode given to open is cut by the umask, so the source's bits are set explicitly, and
  // before the rename, so the destination never appears with other permissions.
  if (::fchmod(temp.fd(), info.st_mode & 07777) != 0) FileSystemError::ThrowLast(dest);
  temp.Commit();
}

}  // namespace DarozEzud
