/*
 * Wraps the file system calls behind the log files and turns their failures into exceptions.
 * Append makes sure the file exists through Create, then writes with POSIX calls so that it can
 * also force the data to storage. The other operations use std::filesystem with error codes, which
 * are checked and rethrown with the cause in the message.
 */
#include "diagnostics/LogFileManager.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "util/Exceptions.h"

namespace DarozEzud {

namespace fs = std::filesystem;

void LogFileManager::Append(const std::string& path, std::span<const std::uint8_t> buffer, int offset, int length,
                            bool durable) {
  try {
    Create(path);
  } catch (const std::exception& error) {
    throw IOException(std::string("写入文件失败") + error.what());
  }
  // Negative values are refused before the casts, which would turn them into huge sizes.
  if (offset < 0 || length < 0 || static_cast<std::size_t>(offset) + static_cast<std::size_t>(length) > buffer.size()) {
    throw IOException("写入文件失败offset and length are outside the buffer");
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) throw IOException(std::string("写入文件失败") + std::strerror(errno));
  const std::uint8_t* data = buffer.data() + offset;
  std::size_t left = static_cast<std::size_t>(length);
  // write may accept fewer bytes than asked, so the loop advances until nothing is left.
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      // A signal interrupted the call before any byte was written, so the same range is tried
      // again.
      if (errno == EINTR) continue;
      // Saved first because close can overwrite errno.
      const int cause = errno;
      ::close(fd);
      throw IOException(std::string("写入文件失败") + std::strerror(cause));
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  if (durable && ::fdatasync(fd) != 0) {
    const int cause = errno;
    ::close(fd);
    throw IOException(std::string("写入文件失败") + std::strerror(cause));
  }
  ::close(fd);
}

void LogFileManager::Create(const std::string& path) {
  // Without O_TRUNC an existing file keeps its content, which Append relies on.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw IOException(std::string("创建新文件失败") + std::strerror(errno));
  ::close(fd);
}

void LogFileManager::DeleteFile(const std::string& file) {
  std::error_code error;
  // A file that is already gone sets no error, so deleting it twice is harmless.
  fs::remove(file, error);
  if (error) throw IOException("移除文件失败" + error.message());
}

std::vector<std::string> LogFileManager::GetFilesInDirector(const std::string& director) {
  std::error_code error;
  if (!fs::is_directory(director, error)) throw DirectoryNotFoundException("不存在此类型的文件夹");
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(director, error)) {
    std::error_code typeError;
    if (entry.is_regular_file(typeError)) files.push_back(entry.path().string());
  }
  if (error) throw IOException(error.message());
  return files;
}

void LogFileManager::ExistOrCreate(const std::string& director) {
  std::error_code error;
  // A directory that already exists is not an error.
  fs::create_directories(director, error);
  if (error) throw IOException(error.message());
}

}  // namespace DarozEzud
