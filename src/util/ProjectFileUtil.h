#pragma once
// Files named relative to the project directory (the working directory at first use).
#include <string>

namespace DarozEzud {

class ProjectFileUtil {
 public:
  // ProjectDirectory + "/" + file.
  static std::string GetFile(const std::string& file);
  static bool Exists(const std::string& filePath);
};

}  // namespace DarozEzud
