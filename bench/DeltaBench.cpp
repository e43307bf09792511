// Delta patches against the zstd command line on the same files, pinned to two cores:
//   the size of the deltas for a generated tree of 50 bundles where 5% of the entries change, against
//   `zstd -19 --long=27 --patch-from=OLD NEW` (goal: at most 1.1 times its size);
//   the bytes a client downloads for that tree (deltas where they are kept, whole files elsewhere),
//   against the whole files (goal: at most 15%);
//   the bytes downloaded for the example's 1.0.0 -> 1.0.1 update when its packages are built (reference);
//   ZstdDelta::Apply writing a 64 MiB file (hashing it and syncing it, as the client does), against the
//   200 MB/s goal, with the command line's `-d --patch-from` shown beside it.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "Result.h"
#include "host/assets/BundleWriter.h"
#include "hotupdate/ZstdDelta.h"

namespace {

namespace fs = std::filesystem;
using DarozEzud::ZstdDelta;

// Builds synthetic bundles and large random files in a temporary folder, makes and applies deltas
// with ZstdDelta, and prints the sizes and speeds beside those of the zstd command line. The
// process is pinned first, so that the library and the child processes share the same two cores.
// GeneratedTree and ExampleUpdate only add up byte counts, and main turns these into printed
// results. The apply stage then writes its base and delta to disk, because both ZstdDelta::Apply
// and the command line are given file paths. A stage that fails prints a no-result row and the
// later stages still run.
constexpr int kBundles = 50;
// Must stay at 20 or more, as GeneratedTree rewrites kEntries / 20 entries: 40 gives two, while 19
// would give none. The printed texts spell out 50 bundles and 5%, so they have to be changed
// together with these constants.
constexpr int kEntries = 40;
constexpr std::size_t kEntrySize = 8192;
constexpr std::size_t kApplySize = std::size_t{64} << 20;

// A file that cannot be opened gives an empty vector rather than an error; ExampleUpdate counts on
// this for files that are new in 1.0.1.
std::vector<std::byte> Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto* begin = reinterpret_cast<const std::byte*>(text.data());
  return {begin, begin + text.size()};
}

void Write(const fs::path& file, const std::vector<std::byte>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Entry content like a game's tables and meshes: words from a small vocabulary mixed with numbers, so
// that it compresses about as well as real assets do.
std::vector<std::byte> Entry(std::mt19937& random) {
  static const char* kWords[] = {"hero", "sword", "level", "quest", "gold", "mesh", "bone", "vertex", "uv", "normal"};
  std::string text;
  // Each draw is a statement of its own, which fixes the order of the random numbers and so the
  // text a given seed produces.
  while (text.size() < kEntrySize) {
    text += kWords[random() % 10];
    text += ' ';
    text += std::to_string(random() % 100000);
    text += random() % 8 == 0 ? '\n' : ',';
  }
  // The loop stops at or just past kEntrySize, so the last word or number may be cut to make every
  // entry exactly 8192 bytes.
  text.resize(kEntrySize);
  const auto* begin = reinterpret_cast<const std::byte*>(text.data());
  return {begin, begin + text.size()};
}

// Pins the process to two of the processors it may use, as on a modest device.
void PinToTwoCores() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  // When the allowed set cannot be read, the benchmark goes on unpinned.
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  cpu_set_t two;
  CPU_ZERO(&two);
  int taken = 0;
  // Takes the two lowest-numbered allowed processors: from 3, 5 and 7 it picks 3 and 5. With only
  // one allowed, the mask holds just that one.
  for (int cpu = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &two);
      ++taken;
    }
  }
  // The mask applies to the calling thread and is inherited by threads and child processes started
  // later, hence the call at the very start of main.
  sched_setaffinity(0, sizeof two, &two);
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The size of the command line's patch from `base` to `target`, or -1 when it fails.
long long CommandLinePatch(const fs::path& base, const fs::path& target, const fs::path& out) {
  // The -f flag lets each call overwrite the output of the one before, as GeneratedTree passes the
  // same cli.zst for every bundle. --long=27 allows a 128 MiB window, far more than a bundle
  // needs.
  const std::string command = "zstd -q -f -19 --long=27 --patch-from='" + base.string() + "' '" + target.string() + "' -o '" +
                              out.string() + "' 2>/dev/null";
  // A missing zstd also ends here, since the shell then returns a non-zero status.
  if (std::system(command.c_str()) != 0) return -1;
  return static_cast<long long>(fs::file_size(out));
}

// Byte totals over all bundles. A `whole` of zero tells main that the tree could not be measured.
struct TreeFigures {
  long long ours = 0, commandLine = 0, downloaded = 0, whole = 0;
};

TreeFigures GeneratedTree(const fs::path& dir) {
  // A fixed seed yields the same entries on every run, so that figures from different runs can be
  // compared.
  std::mt19937 random(20270102);
  TreeFigures figures;
  for (int b = 0; b < kBundles; ++b) {
    std::vector<std::vector<std::byte>> entries;
    for (int e = 0; e < kEntries; ++e) entries.push_back(Entry(random));
    Host::BundleWriter before("bundle" + std::to_string(b));
    for (int e = 0; e < kEntries; ++e) before.Add("Assets/B" + std::to_string(b) + "/" + std::to_string(e), "TextAsset", entries[e]);
    // 5% of the entries change: two of forty.
    for (int changes = 0; changes < kEntries / 20; ++changes) entries[random() % kEntries] = Entry(random);
    // Same bundle name, entry names and order as `before`, so the two differ only through the
    // rewritten entries.
    Host::BundleWriter after("bundle" + std::to_string(b));
    for (int e = 0; e < kEntries; ++e) after.Add("Assets/B" + std::to_string(b) + "/" + std::to_string(e), "TextAsset", entries[e]);
    const fs::path oldFile = dir / ("old" + std::to_string(b)), newFile = dir / ("new" + std::to_string(b));
    std::string error;
    if (!before.WriteFile(oldFile.string(), Host::BundleWriter::ReservedSize, &error) ||
        !after.WriteFile(newFile.string(), Host::BundleWriter::ReservedSize, &error)) {
      std::cerr << "cannot write a bundle: " << error << "\n";
      return {};
    }
    // Both sides work from the files on disk, so the library and the command line get identical
    // input.
    const auto base = Read(oldFile), target = Read(newFile);
    const auto delta = ZstdDelta::Make(base, target);
    const long long cli = CommandLinePatch(oldFile, newFile, dir / "cli.zst");
    // One failure discards the sums so far: the ratio means something only if both totals cover
    // the same bundles.
    if (cli < 0) return {};
    figures.ours += static_cast<long long>(delta.size());
    figures.commandLine += cli;
    figures.whole += static_cast<long long>(target.size());
    // A delta counts only when it is under half the size of the new file. For a file of 330,000
    // bytes, a delta of 164,999 is downloaded, but one of 165,000 is not and the whole file
    // counts.
    figures.downloaded += delta.size() * 2 < target.size() ? static_cast<long long>(delta.size())
                                                           : static_cast<long long>(target.size());
  }
  return figures;
}

// The example's two package builds beside this program's build tree, when they were built.
bool ExampleUpdate(long long& downloaded, long long& whole) {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  // Goes up two levels from the executable: build/bench/DeltaBench leads to
  // build/examples/demo/package.
  const fs::path packages = self.parent_path().parent_path() / "examples/demo/package";
  // With the error code passed, a missing folder gives an empty range instead of an exception, and
  // the function returns false.
  for (const auto& platform : fs::directory_iterator(packages / "1.0.1/StreamingAssets", error)) {
    const fs::path before = packages / "1.0.0/StreamingAssets" / platform.path().filename();
    for (const auto& file : fs::recursive_directory_iterator(platform.path(), error)) {
      if (!file.is_regular_file()) continue;
      const fs::path old = before / fs::relative(file.path(), platform.path());
      const auto target = Read(file.path());
      const auto base = Read(old);
      // Unchanged files cost no download and are left out of `whole` too, so the anchor is the
      // size of the changed and new files, not of the full package.
      if (base == target) continue;
      whole += static_cast<long long>(target.size());
      // A file with no old version gets a placeholder as long as itself, which can never pass the
      // under-half test below, so its full size is counted.
      const auto delta = fs::exists(old) ? ZstdDelta::Make(base, target) : std::vector<std::byte>(target.size());
      downloaded += static_cast<long long>(std::min(delta.size() * 2 < target.size() ? delta.size() : target.size(), target.size()));
    }
    // Returns inside the loop on purpose of the count: just the first platform folder the iterator
    // yields is measured. The result is false if nothing in it differed.
    return whole > 0;
  }
  return false;
}

}  // namespace

int main() {
  PinToTwoCores();
  // The process id keeps runs going on at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("dz-deltabench-" + std::to_string(::getpid()));
  fs::create_directories(dir);

  const TreeFigures tree = GeneratedTree(dir);
  std::printf("summary: 50 bundles, 5%% of entries changed: whole %lld bytes, our deltas %lld, zstd command line %lld, "
              "downloaded %lld\n",
              tree.whole, tree.ours, tree.commandLine, tree.downloaded);
  // Filled in before the outcome is known, because the no-result row below needs the same figure
  // and goal.
  DzBench::Result size{.figure = "delta size, 50 bundles with 5% of entries changed",
                       .ours = static_cast<double>(tree.ours),
                       .unit = "bytes",
                       .anchor = static_cast<double>(tree.commandLine),
                       .anchorName = "zstd -19 --long=27 --patch-from",
                       .goalOp = "<=",
                       .goalRatio = 1.1,
                       .goal = "<= 1.1 x the command line"};
  DzBench::Result download{.figure = "bytes downloaded, 50 bundles with 5% of entries changed",
                           .ours = static_cast<double>(tree.downloaded),
                           .unit = "bytes",
                           .anchor = static_cast<double>(tree.whole),
                           .anchorName = "whole files",
                           .goalOp = "<=",
                           .goalRatio = 0.15,
                           .goal = "<= 15% of the whole files"};
  if (tree.whole > 0) {
    DzBench::PrintResult(size);
    DzBench::PrintResult(download);
  } else {
    DzBench::PrintNoResult(size, "the zstd command line or the bundles failed");
    DzBench::PrintNoResult(download, "the zstd command line or the bundles failed");
  }

  // ExampleUpdate adds to these through references, so they must start at zero.
  long long exampleDownloaded = 0, exampleWhole = 0;
  const DzBench::Result example{.figure = "bytes downloaded, the example's 1.0.0 -> 1.0.1 update",
                                .ours = 0,
                                .unit = "bytes",
                                .anchor = 0,
                                .anchorName = "whole files",
                                .goalOp = "",
                                .goal = "none"};
  if (ExampleUpdate(exampleDownloaded, exampleWhole)) {
    DzBench::Result measured = example;
    measured.ours = static_cast<double>(exampleDownloaded);
    measured.anchor = static_cast<double>(exampleWhole);
    DzBench::PrintResult(measured);
  } else {
    DzBench::PrintNoResult(example, "the example's packages are not built in this tree");
  }

  // Applying: a 64 MiB file with 5% of it rewritten in 1 MiB pieces.
  std::mt19937_64 random(7);
  std::vector<std::byte> base(kApplySize);
  // Random bytes barely compress, so nearly all of the output has to come from the base or be
  // stored in the delta as it is.
  for (auto& byte : base) byte = static_cast<std::byte>(random() >> 56);
  std::vector<std::byte> target = base;
  // Pieces start at 0, 20, 40 and 60 MiB, so 4 of the 64 MiB are rewritten.
  for (std::size_t at = 0; at < kApplySize; at += 20u << 20) {
    for (std::size_t i = at; i < std::min(at + (1u << 20), kApplySize); ++i) target[i] = static_cast<std::byte>(random());
  }
  Write(dir / "base", base);
  Write(dir / "target", target);
  Write(dir / "delta", ZstdDelta::Make(base, target, 3));
  // Larger than any real time, so the first run replaces it; the fastest of three runs is kept to
  // lessen the effect of other load.
  double best = 1e9;
  bool ok = true;
  for (int run = 0; run < 3 && ok; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const auto applied = ZstdDelta::Apply((dir / "base").string(), (dir / "delta").string(), (dir / "out").string(),
                                          static_cast<std::int64_t>(kApplySize), 256LL << 20);
    best = std::min(best, Seconds(start));
    // A failed run ends the loop, and its time in `best` is never printed as a result because `ok`
    // is checked first.
    ok = applied.ok;
    if (!ok) std::cerr << "apply failed: " << applied.error << "\n";
  }
  double commandLine = 1e9;
  for (int run = 0; run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    // Reads the delta that ZstdDelta::Make wrote, so both sides apply the same patch. The time
    // includes starting the shell and zstd.
    const std::string command = "zstd -q -f -d --long=27 --patch-from='" + (dir / "base").string() + "' '" +
                                (dir / "delta").string() + "' -o '" + (dir / "cli-out").string() + "' 2>/dev/null";
    // Zero marks failure and survives the later minimums, so a single failed run drops the note
    // from the result.
    if (std::system(command.c_str()) != 0) commandLine = 0;
    commandLine = std::min(commandLine, Seconds(start));
  }
  // Decimal megabytes, to match the goal: 64 MiB is about 67.1 MB, so 200 MB/s means finishing in
  // about 0.34 seconds.
  const double mb = static_cast<double>(kApplySize) / 1e6;
  DzBench::Result apply{.figure = "delta apply, 64 MiB of output with hashing and sync, 2 cores",
                        .ours = mb / best,
                        .unit = "MB/s",
                        .anchor = 200,
                        .anchorName = "goal value",
                        .goalOp = ">=",
                        .goalRatio = 1,
                        .goal = ">= 200 MB/s",
                        .note = commandLine > 0 ? "zstd -d --patch-from: " + std::to_string(static_cast<int>(mb / commandLine)) + " MB/s"
                                                : std::string()};
  if (ok) {
    std::printf("summary: apply %.0f MB/s\n", mb / best);
    DzBench::PrintResult(apply);
  } else {
    DzBench::PrintNoResult(apply, "the delta could not be applied");
  }
  std::error_code error;
  // The error code keeps a failed clean-up from throwing after the results are printed.
  fs::remove_all(dir, error);
  return 0;
}
