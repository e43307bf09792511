#pragma once
// Judges a client's patch folder after a run against every published version. It holds when the
// committed version and the committed file list go together, every file the committed version opens
// from the patch folder holds its listed bytes (downloads wait in the staging folder; only a commit cut
// short may have replaced some of them already), no file
// holds bytes that no published version gave it, and a client that said it finished has a version
// whole that was the latest during its run, with nothing left over from the download.
#include <string>
#include <vector>

#include "PatchChain.h"

namespace DzTest {

struct PatchFolderReport {
  // The committed version (the package when nothing was committed); null when the patch folder names
  // a version that was never published.
  const PublishedVersion* committed = nullptr;
  int wrongFiles = 0;  // files whose bytes no published version has, or that no version lists
  int breaks = 0;      // every other way the folder fails the rule above
  int tempFiles = 0;   // partial downloads, and deltas with the files patched from them
  std::vector<std::string> problems;  // one line per wrong file or break

  bool Holds() const { return wrongFiles == 0 && breaks == 0; }
};

// `finishedAtLeast`: null when the client did not finish; otherwise the latest version when its run
// began (it may have finished at a later one published during the run).
PatchFolderReport CheckPatchFolder(const PatchChain& chain, const PublishedVersion* finishedAtLeast);

}  // namespace DzTest
