/*
 * Holds the untemplated half of the reader and writer: the templates in the header bind records
 * and catch exceptions, and call down here to open, read or write files and to log.
 */
#include "util/BinaryUtility.h"

#include "diagnostics/Log.h"
#include "util/FileStream.h"
#include "util/FileUtil.h"

namespace DarozEzud {

void BinaryUtility::WriteFile(const std::string& filePath, std::span<const std::uint8_t> bytes) {
  FileStream stream(filePath, FileMode::Create, FileAccess::ReadWrite, FileShare::ReadWrite);
  stream.SetPosition(0);
  stream.SetLength(0);
  stream.Write(bytes);
  // Skipped when a step above throws; the stream's destructor then runs during unwinding.
  stream.Close();
}

std::unique_ptr<NrbfFileSource> BinaryUtility::OpenSource(const std::string& filePath) {
  if (!FileUtil::Exists(filePath)) return nullptr;
  return std::make_unique<NrbfFileSource>(filePath);
}

std::optional<std::vector<std::uint8_t>> BinaryUtility::ReadFile(const std::string& filePath) {
  return FileUtil::ReadAllBytes(filePath);
}

void BinaryUtility::LogReadError(const std::exception& error) { DZ_LOG_ERROR("BinaryUtility error : {0}", error.what()); }

void BinaryUtility::LogWriteError(const std::exception& error) { DZ_LOG_EXCEPTION(error); }

}  // namespace DarozEzud
