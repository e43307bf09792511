#pragma once
// File operations of the log writers and the age sweep. Each failure is raised as IOException whose
// message is a fixed text followed directly by the cause.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace DarozEzud {

class LogFileManager {
 public:
  // Creates the file if needed and appends `length` bytes of `buffer` from `offset`. With `durable` the
  // bytes are on the storage device when the call returns. "写入文件失败".
  static void Append(const std::string& path, std::span<const std::uint8_t> buffer, int offset, int length,
                     bool durable = false);
  // Creates the file empty if it does not exist. "创建新文件失败".
  static void Create(const std::string& path);
  // Deletes the file if it exists. "移除文件失败".
  static void DeleteFile(const std::string& file);
  // The full paths of the files directly inside the directory. "不存在此类型的文件夹" when it is missing.
  static std::vector<std::string> GetFilesInDirector(const std::string& director);
  // Creates the directory and its parents if missing.
  static void ExistOrCreate(const std::string& director);
};

}  // namespace DarozEzud
