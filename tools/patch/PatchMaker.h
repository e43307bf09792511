#pragma once
// Publishes a hot update: from the previous package build and the new build (both written by the bundle
// builder) it writes the resource server's tree for one platform:
//   <server>/Version.txt                        the version clients update to (written last)
//   <server>/<version>/VersionFile.bytes        the complete file list of that version
//   <server>/<version>/VersionFile.bytes.sig    the publisher's signature of that list, its version
//                                               text and the platform (with a key)
//   <server>/<version>/Assets/<name>            every file that changed in that version
//   <server>/<version>/Deltas/<base MD5>/<name> for a changed file, what turns an earlier copy a client
//                                               may hold (its MD5 names it) into the new one
//   <server>/<version>/DeltaIndex.bytes(.sig)   the deltas clients of this version may use, signed
//                                               like the list (with a key)
// Code modules (assets "RawResources/Dll/*.dll.bytes" in a bundle) get their detached signature as the
// asset beside them (same path + ".sig"), which means their bundle, the asset-to-bundle table and the
// manifest are rewritten for the server copy; the builds given are never changed.
#include <functional>
#include <string>
#include <vector>

namespace DarozEzud {

struct PatchOptions {
  std::string previous;  // the previous package build's output folder
  std::string build;     // the new build's output folder
  std::string platform;  // the platform folder of both builds
  std::string server;    // the server folder of that platform
  std::string secretKeyFile;  // the code-signing secret key; required when the build holds code modules
  bool allowEmpty = false;    // publish a version that changes no file
  // How many earlier published versions (the newest ones the server tree keeps) give bases for deltas,
  // besides the previous package build; 0 writes no deltas.
  int deltaBases = 3;
  // The zstd level deltas are made at: 19 finds the smallest deltas and takes about a quarter of a
  // second per MiB of file; applying costs the same at every level.
  int deltaLevel = 19;
};

struct PatchReport {
  bool ok = false;
  std::string error;
  std::string version;
  int changed = 0;     // files published in this version's Assets folder (rewritten, when signing a build)
  long long bytes = 0; // their total size
  int signedModules = 0;
  bool listSigned = false;
  int deltas = 0;           // deltas written for this version
  long long deltaBytes = 0; // their total size
};

class PatchMaker {
 public:
  using Progress = std::function<void(const std::string& line)>;

  PatchMaker(PatchOptions options, Progress progress);
  PatchReport Make();
  // Signs the code modules of a build (a package about to ship) in place: `previous` and `server` are
  // not used. The build's file list then describes the rewritten bundles.
  PatchReport SignBuild();

 private:
  PatchOptions _options;
  Progress _progress;
};

}  // namespace DarozEzud
