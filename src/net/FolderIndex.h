#pragma once
// The names a folder held when it was read, shared by the download workers during a burst of
// downloads. A fresh patch folder of thousands of files would otherwise cost two lookups a file (the
// file and its temp file, both missing), each taken under the folder's lock against the other workers'
// creations there; one read of the folder tells which of them are certainly missing. A name the index
// holds is still looked up, so a file that has gone meanwhile is found gone; one that has appeared since
// the read is downloaded once more and put in place over it, and the digest check judges the result as
// before.
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace DarozEzud {

class FolderIndex {
 public:
  // False when `path` was missing from its folder when the folder was read (its first read is this
  // call's); true when it may exist, and the caller must look.
  bool MayExist(const std::string& path);
  // Forgets every folder read, so that the next burst reads them afresh.
  void Clear();

  // A folder with more entries than this is not indexed: reading it would cost more than the lookups
  // of the few files a burst may bring it.
  static constexpr std::size_t kMaxEntries = 1 << 16;

 private:
  using Names = std::unordered_set<std::string>;
  // The names of `folder`, or none when it could not be read whole.
  static std::shared_ptr<const Names> Read(const std::string& folder);

  std::mutex _lock;
  std::unordered_map<std::string, std::shared_ptr<const Names>> _folders;
};

}  // namespace DarozEzud
