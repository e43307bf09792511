#include "host/assets/Resources.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "host/platform/Application.h"
#include "host/assets/AssetImporters.h"
#include "host/platform/Console.h"
#include "host/platform/ThreadPool.h"

namespace Host {
namespace {

namespace fs = std::filesystem;

// The names in one folder, by the stem a resource path finds them with: a file's name less its
// extension, or the whole name of one without. Listing a folder for every load made loading each of
// the files of a large folder cost as much as the folder squared.
struct FolderListing {
  timespec changed{};  // the folder's last change (of its entries) when it was listed
  dev_t device = 0;
  ino_t inode = 0;
  // Listed a second or more after that change: a later change gives the folder a later time, so the
  // same time means the same entries. A folder changed just before its listing is listed again.
  bool settled = false;
  std::unordered_multimap<std::string, std::string> byStem;  // stem -> file name
};

struct State {
  std::string root;                                      // empty: below the data folder
  std::map<std::string, std::shared_ptr<Object>> cache;  // full file path -> asset
  std::unordered_map<std::string, FolderListing> folders;  // folder path -> its names
};

State& Shared() {
  static State state;
  return state;
}

// A file that may hold the asset of a resource path.
struct Candidate {
  std::string file;      // full path, the cache key
  std::string display;   // path below the root with extension, for messages
  std::string extension;
  std::string name;      // the asset's name: the file name without extension
};

// Turns a resource path into forward-slash segments below the root, or says why it is refused.
bool Normalise(std::string_view path, std::string& out, std::string& reason) {
  std::string text(path);
  std::replace(text.begin(), text.end(), '\\', '/');
  if (text.empty()) {
    reason = "the path is empty";
    return false;
  }
  if (text.find('\0') != std::string::npos) {
    reason = "the path contains a NUL character";
    return false;
  }
  bool drive = text.size() >= 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0]));
  if (text.front() == '/' || drive) {
    reason = "absolute paths are not resource paths";
    return false;
  }
  out.clear();
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    std::string_view segment(text.data() + start, end - start);
    if (segment == "..") {
      reason = "\"..\" would leave the resources folder";
      return false;
    }
    if (!segment.empty() && segment != ".") {
      if (!out.empty()) out += '/';
      out += segment;
    }
    start = end + 1;
  }
  if (out.empty()) {
    reason = "the path names no file";
    return false;
  }
  return true;
}

// Whether `file`, with every link resolved, lies below `root`.
bool InsideRoot(const fs::path& root, const fs::path& file) {
  std::error_code error;
  fs::path realRoot = fs::canonical(root, error);
  if (error) return false;
  fs::path realFile = fs::canonical(file, error);
  if (error) return false;
  auto [rootEnd, fileIt] = std::mismatch(realRoot.begin(), realRoot.end(), realFile.begin(), realFile.end());
  return rootEnd == realRoot.end() && fileIt != realFile.end();
}

timespec Later(const timespec& a, const timespec& b) {
  return std::tie(a.tv_sec, a.tv_nsec) < std::tie(b.tv_sec, b.tv_nsec) ? b : a;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The names in `folder`, listed again when its entries may have changed since the last listing.
const FolderListing& ListFolder(const fs::path& folder) {
  auto& folders = Shared().folders;
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    folders.erase(folder.string());
    static const FolderListing none;
    return none;
  }
  FolderListing& listing = folders[folder.string()];
  const timespec changed = Later(info.st_mtim, info.st_ctim);
  if (listing.settled && SameTime(listing.changed, changed) && listing.device == info.st_dev &&
      listing.inode == info.st_ino) {
    return listing;
  }
  listing = FolderListing{changed, info.st_dev, info.st_ino, false, {}};
  const auto changedAt = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(changed.tv_sec) + std::chrono::nanoseconds(changed.tv_nsec)));
  listing.settled = std::chrono::system_clock::now() - changedAt >= std::chrono::seconds(1);
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path name = it->path().filename();
    listing.byStem.emplace(name.has_extension() ? name.stem().string() : name.string(), name.string());
  }
  if (error) listing.settled = false;
  return listing;
}

// Files named <stem> (without extension) or <stem>.<extension> in the folder of `relative`, in name order.
std::vector<Candidate> FindCandidates(const fs::path& root, const std::string& relative) {
  fs::path logical(relative);
  fs::path folder = root / logical.parent_path();
  std::string stem = logical.filename().string();
  std::vector<Candidate> found;
  const auto [first, last] = ListFolder(folder).byStem.equal_range(stem);
  for (auto match = first; match != last; ++match) {
    const fs::path name(match->second);
    const fs::path file = folder / name;
    std::error_code statusError;
    if (!fs::is_regular_file(file, statusError)) continue;
    const std::string extension = name.has_extension() ? name.extension().string() : std::string();
    if (extension == ".meta") continue;
    std::string display = logical.parent_path().empty() ? name.string() : (logical.parent_path() / name).string();
    found.push_back({file.string(), display, extension, stem});
  }
  std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) { return a.file < b.file; });
  return found;
}

std::shared_ptr<Object> ImportFile(const Candidate& candidate, std::string& error) {
  std::ifstream in(candidate.file, std::ios::binary);
  if (!in) {
    error = "cannot open the file";
    return nullptr;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "cannot read the file";
    return nullptr;
  }
  std::span<const std::byte> view(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size());
  return AssetImporters::Import(candidate.extension, view, candidate.name, &error);
}

std::string ImportError(const Candidate& candidate, const std::string& error) {
  return "Resources: cannot import '" + candidate.display + "': " + error;
}

void LogRefused(std::string_view path, const std::string& reason) {
  Console::LogError("Resources: refused path '" + std::string(path) + "': " + reason);
}

// The candidates of a path, less those whose links lead out of the root (each reported).
std::vector<Candidate> SafeCandidates(std::string_view path, const std::string& relative) {
  fs::path root(Resources::Root());
  std::vector<Candidate> safe;
  for (auto& candidate : FindCandidates(root, relative)) {
    if (InsideRoot(root, candidate.file)) {
      safe.push_back(std::move(candidate));
    } else {
      LogRefused(path, "'" + candidate.display + "' leads outside the resources folder");
    }
  }
  return safe;
}

// The cached asset of `file`, or `asset` newly cached under it.
std::shared_ptr<Object> Remember(const std::string& file, std::shared_ptr<Object> asset) {
  auto [it, inserted] = Shared().cache.try_emplace(file, std::move(asset));
  return it->second;
}

class UnloadOperation final : public AsyncOperation {
 public:
  void Done() { Finish(); }
};

}  // namespace

void ResourceRequest::OnCompleted() {
  for (const auto& error : _errors) Console::LogError(error);
  _errors.clear();
  if (_imported.asset) _asset = Remember(_imported.file, std::move(_imported.asset));
  _imported = {};
}

void Resources::SetRoot(std::string path) { Shared().root = std::move(path); }

std::string Resources::Root() {
  const std::string& root = Shared().root;
  return root.empty() ? (fs::path(Application::dataPath()) / "Resources").string() : root;
}

std::shared_ptr<Object> Resources::Load(std::string_view path, TypeFilter accept) {
  std::string relative, reason;
  if (!Normalise(path, relative, reason)) {
    LogRefused(path, reason);
    return nullptr;
  }
  auto& cache = Shared().cache;
  for (const auto& candidate : SafeCandidates(path, relative)) {
    std::shared_ptr<Object> asset;
    if (auto it = cache.find(candidate.file); it != cache.end()) {
      asset = it->second;
    } else {
      std::string error;
      asset = ImportFile(candidate, error);
      if (!asset) {
        Console::LogError(ImportError(candidate, error));
        continue;
      }
      asset = Remember(candidate.file, std::move(asset));
    }
    if (!accept || accept(*asset)) return asset;
  }
  return nullptr;
}

std::shared_ptr<ResourceRequest> Resources::LoadAsync(std::string_view path, TypeFilter accept) {
  auto request = std::make_shared<ResourceRequest>(ResourceRequest::Passkey{});
  std::string relative, reason;
  if (!Normalise(path, relative, reason)) {
    LogRefused(path, reason);
    request->Finish();
    return request;
  }
  auto& cache = Shared().cache;
  std::vector<Candidate> toImport;
  for (auto& candidate : SafeCandidates(path, relative)) {
    auto it = cache.find(candidate.file);
    if (it == cache.end()) {
      toImport.push_back(std::move(candidate));
    } else if (!accept || accept(*it->second)) {
      // Files after a cached match are never looked at, as in a synchronous load.
      if (toImport.empty()) {
        request->_imported = {candidate.file, it->second};
        request->Finish();
        return request;
      }
      toImport.push_back(std::move(candidate));
      break;
    }
  }
  if (toImport.empty()) {
    request->Finish();
    return request;
  }
  ThreadPool::Shared().Post([request, toImport = std::move(toImport), accept] {
    try {
      for (size_t i = 0; i < toImport.size(); ++i) {
        request->ReportProgress(0.9f * static_cast<float>(i) / static_cast<float>(toImport.size()));
        std::string error;
        std::shared_ptr<Object> asset = ImportFile(toImport[i], error);
        if (!asset) {
          request->_errors.push_back(ImportError(toImport[i], error));
          continue;
        }
        if (!accept || accept(*asset)) {
          request->_imported = {toImport[i].file, std::move(asset)};
          break;
        }
      }
    } catch (const std::exception& failure) {
      request->_errors.push_back(std::string("Resources: asynchronous load failed: ") + failure.what());
    }
    request->Finish();
  });
  return request;
}

void Resources::UnloadAsset(const std::shared_ptr<Object>& asset) {
  if (!asset) return;
  std::erase_if(Shared().cache, [&](const auto& entry) { return entry.second == asset; });
}

std::shared_ptr<AsyncOperation> Resources::UnloadUnusedAssets() {
  auto& cache = Shared().cache;
  // Dropping one asset may release the last hold on another, so sweep until nothing changes.
  while (std::erase_if(cache, [](const auto& entry) { return entry.second.use_count() == 1; }) > 0) {
  }
  auto operation = std::make_shared<UnloadOperation>();
  operation->Done();
  return operation;
}

size_t Resources::CachedCount() { return Shared().cache.size(); }

}  // namespace Host
