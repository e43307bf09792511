/*
 * Climbs from the folder to the nearest path that exists and asks statvfs about the file system
 * there.
 */
#include "launcher/DiskSpace.h"

#include <sys/statvfs.h>

#include <filesystem>
#include <limits>

namespace Velk::NoHotFix {

std::optional<std::int64_t> DiskSpace::Available(const std::string& folder) {
  std::filesystem::path path = folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder);
  std::error_code error;
  while (!std::filesystem::exists(path, error)) {
    // The root is its own parent and a relative path runs out of parents; without this check the
    // loop would not end.
    if (!path.has_parent_path() || path.parent_path() == path) return std::nullopt;
    path = path.parent_path();
  }
  struct statvfs info {};
  if (statvfs(path.c_str(), &info) != 0) return std::nullopt;
  // Widened before the multiplication, so a narrower block count cannot overflow.
  const unsigned long long bytes = static_cast<unsigned long long>(info.f_bavail) * info.f_frsize;
  constexpr auto most = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(bytes > most ? most : bytes);
}

}  // namespace Velk::NoHotFix
