#include "net/FolderIndex.h"

#include <dirent.h>

#include <cerrno>
#include <cstring>

namespace DarozEzud {

bool FolderIndex::MayExist(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::shared_ptr<const Names> names;
  {
    // The first worker to ask about a folder reads it; the others wait for its names rather than
    // looking their files up meanwhile.
    std::lock_guard guard(_lock);
    const auto found = _folders.find(folder);
    names = found != _folders.end() ? found->second : (_folders[folder] = Read(folder));
  }
  return !names || name.empty() || names->contains(name);
}

void FolderIndex::Clear() {
  std::lock_guard guard(_lock);
  _folders.clear();
}

std::shared_ptr<const FolderIndex::Names> FolderIndex::Read(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  // A folder that does not exist holds nothing: its files are made with it.
  if (!dir) return errno == ENOENT ? std::make_shared<const Names>() : nullptr;
  auto names = std::make_shared<Names>();
  bool whole = true;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) {
      whole = errno == 0;
      break;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (names->size() == kMaxEntries) {
      whole = false;
      break;
    }
    names->emplace(entry->d_name);
  }
  ::closedir(dir);
  return whole ? std::shared_ptr<const Names>(std::move(names)) : nullptr;
}

}  // namespace DarozEzud
