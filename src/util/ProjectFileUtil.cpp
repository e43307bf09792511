/*
 * Joins names onto the project directory and tests for existence on the joined path, never the
 * bare name.
 */
#include "util/ProjectFileUtil.h"

#include "util/DirectoryUtil.h"
#include "util/FileUtil.h"

namespace DarozEzud {

std::string ProjectFileUtil::GetFile(const std::string& file) { return DirectoryUtil::ProjectDirectory() + "/" + file; }

bool ProjectFileUtil::Exists(const std::string& filePath) { return FileUtil::Exists(GetFile(filePath)); }

}  // namespace DarozEzud
