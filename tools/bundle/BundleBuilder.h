#pragma once
// Builds a project's assets into what a game package ships for one platform: every bundle the rules
// name, the manifest bundle (named after the lower-case platform folder) with each bundle's direct
// dependencies, the configuration bundle (named by the decimal CRC-32 of "asset2AbConfig") with the
// asset-to-bundle table, and the built-in resources with their resource list "FileList", the file list
// "VersionFile.bytes" (size and MD5 of every bundle file) and "Version.txt". Output layout:
//   <out>/StreamingAssets/<platform>/<bundle files, names in lower case>
//   <out>/Resources/<resources>, FileList.bytes, VersionFile.bytes, Version.txt
// Dependencies come from references between assets: a template field or a material texture that names
// the asset path of an asset in another bundle makes its bundle depend on that one. A dependency cycle
// stops the build with a message naming it.
#include <cstdint>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "BuildRules.h"

namespace DarozEzud {

struct BundleBuildOptions {
  std::string project;   // the project's asset folder: asset paths are relative to it
  BuildRules rules;
  std::string platform;  // one of BundleBuilder::Platforms()
  std::string out;
  std::string version = "1.0.0";
  // An earlier build's VersionFile.bytes: bundle files that have not changed keep the version they had.
  std::string previous;
  // The launcher's built-in resources as installed with the framework: those the project's resource
  // folder does not hold are shipped from here, so a game needs no copy of them. Empty: none.
  std::string launcherResources;
  // How often a large bundle's packing reports how far it is, also while one asset of it is compressed
  // or its archive written.
  std::chrono::milliseconds progressInterval{1000};
};

struct BundleBuildReport {
  bool ok = false;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
  int bundles = 0;     // content bundles, without the manifest and configuration bundles
  int assets = 0;      // assets put into bundles
  int resources = 0;   // assets kept as built-in resources
  int unshipped = 0;   // assets in no bundle and outside the resource folder
  std::string bundleFolder;
  std::string resourceFolder;
};

class BundleBuilder {
 public:
  // A progress line ("[3/12] ui/login: 8 assets, 41.2 KiB").
  using Progress = std::function<void(const std::string& line)>;

  // The platform folder names the framework opens bundles from.
  static const std::vector<std::string>& Platforms();
  // The name of the configuration bundle.
  static std::string ConfigBundleName();

  BundleBuilder(BundleBuildOptions options, Progress progress);
  BundleBuildReport Build();

 private:
  BundleBuildOptions _options;
  Progress _progress;
};

}  // namespace DarozEzud
