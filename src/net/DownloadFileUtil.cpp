/*
 * Uses the temp file's length to decide whether a download starts, resumes or is already complete.
 */
#include "net/DownloadFileUtil.h"

#include <filesystem>

#include "util/DirectoryUtil.h"
#include "util/FileUtil.h"

namespace DarozEzud {

std::unique_ptr<FileStream> DownloadFileUtil::OpenWrite(const std::string& tempFile, const std::string& savePath,
                                                        std::int32_t fileSize, std::int64_t& startPos) {
  startPos = 0;
  if (FileUtil::Exists(tempFile)) {
    std::unique_ptr<FileStream> stream = FileUtil::OpenWrite(tempFile);
    startPos = stream->Length();
    stream->SetPosition(startPos);
    // For a 1000-byte file, a 400-byte temp file gives a stream at 400; one of 1000 bytes is
    // closed, so that it can be moved, and null is returned.
    if (startPos == fileSize) {
      stream->Flush();
      stream->Close();
      FileUtil::MoveFile(tempFile, savePath);
      return nullptr;
    }
    return stream;
  }
  const std::string folder = std::filesystem::path(tempFile).parent_path().string();
  if (!folder.empty() && !DirectoryUtil::Exists(folder)) DirectoryUtil::Create(folder);
  return std::make_unique<FileStream>(tempFile, FileMode::Create, FileAccess::ReadWrite, FileShare::None);
}

}  // namespace DarozEzud
