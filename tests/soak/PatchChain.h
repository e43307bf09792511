#pragma once
// The game the soak publishes: a small project of data bundles whose content changes from version to
// version, built by the bundle builder into the installed package (1.0.0) and each later version, and
// published by dz-patch make into the served tree. It keeps every published file list, which is what
// a patch folder is judged against.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "hotupdate/VersionCode.h"

namespace DzTest {

struct PublishedFile {
  std::int32_t size = 0;
  std::string md5;
  std::int32_t versionCode = 0;  // the version the file last changed in
  bool patched = false;          // changed since the package: the client opens it from the patch folder
};

struct PublishedVersion {
  DarozEzud::VersionCode version;
  std::string text;       // "1.0.3"
  std::int32_t code = 0;
  std::string listBytes;  // the file list exactly as published
  std::map<std::string, PublishedFile> files;  // by listed name
  int changed = 0;        // files published with this version
  long long bytes = 0;    // and their size
};

struct PatchChainOptions {
  std::filesystem::path work;      // builds and the project go below it
  std::filesystem::path platformFolder;  // the served folder of the platform: dz-patch writes here
  std::string patchTool;           // the dz-patch program
  std::uint64_t seed = 1;
  int files = 8;                   // data files of the package
  int maxFileKiB = 256;            // largest data file
};

class PatchChain {
 public:
  explicit PatchChain(PatchChainOptions options);

  // Builds the installed package 1.0.0; throws std::runtime_error on failure (as the methods below do).
  void BuildPackage();
  // Changes a few data files (now and then adds one), builds the next version and publishes it.
  const PublishedVersion& PublishNext();

  std::filesystem::path InstalledStreaming() const;
  std::filesystem::path InstalledResources() const;
  // The package first, then every published version in order; publishing keeps earlier records where
  // they are, so pointers to them stay valid.
  const std::deque<PublishedVersion>& Versions() const { return _versions; }
  const PublishedVersion& Latest() const { return _versions.back(); }
  // The version with this text form, or null.
  const PublishedVersion* Find(const std::string& text) const;

 private:
  void WriteDataFile(int index);
  // Rewrites a piece of an existing data file, as a patch that changes a few entries does.
  void EditDataFile(int index);
  void Build(const std::string& version, const std::filesystem::path& out, const std::string& previousList);
  PublishedVersion ReadList(const std::string& text, const std::filesystem::path& listFile) const;

  PatchChainOptions _options;
  std::mt19937_64 _random;
  std::filesystem::path _project;
  std::filesystem::path _installed;
  std::filesystem::path _lastBuild;
  int _dataFiles = 0;
  std::deque<PublishedVersion> _versions;
};

}  // namespace DzTest
