#pragma once
// The download's temp-file rule for game code that writes downloads itself: resume what a temp file
// holds, and move a temp file that is already complete into place.
#include <cstdint>
#include <memory>
#include <string>

#include "util/FileStream.h"

namespace DarozEzud {

class DownloadFileUtil {
 public:
  // An existing `tempFile` is opened without sharing, positioned at its end, and `startPos` is its
  // length; when that equals `fileSize` it is moved to `savePath` and no stream is returned. Otherwise
  // the file is created empty (its folder too) and `startPos` is 0.
  static std::unique_ptr<FileStream> OpenWrite(const std::string& tempFile, const std::string& savePath,
                                               std::int32_t fileSize, std::int64_t& startPos);
};

}  // namespace DarozEzud
