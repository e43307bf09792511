// A hot update from an installed 1.0.0 to 1.0.1, end to end: both versions built by the bundle builder,
// the patch published by dz-patch make and served by dz-serve on a free loopback port, and the update run
// by a child process that is killed (SIGKILL) in the middle of the download. A second run resumes from
// the temporary files, ends with every file matching its digest and commits the version once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "BuildRules.h"
#include "BundleBuilder.h"
#include "ChildProcess.h"
#include "TestSupport.h"
#include "core/GameConfigHelper.h"
#include "hotupdate/FileVersionConf.h"
#include "hotupdate/PatchFilePath.h"
#include "hotupdate/VersionCodeOps.h"
#include "util/BinaryUtility.h"
#include "util/MD5Utility.h"

namespace DarozEzud {
namespace {

namespace fs = std::filesystem;
using DzTest::ChildProcess;
using DzTest::ReadAll;

const std::string kServe = std::string(DZ_BINARY_DIR) + "/tools/serve/dz-serve";
const std::string kPatch = std::string(DZ_BINARY_DIR) + "/tools/patch/dz-patch";
// Six large files at 12 MiB each give the second version 72 MiB of changed data, so the download
// lasts long enough for the polling loop to find one of them in progress.
constexpr int kBigFiles = 6;
constexpr std::size_t kBigSize = 12u << 20;

// Equal seeds give equal bytes, so the content can be repeated from run to run. Only whole 8-byte
// words are filled: a size that is no multiple of 8 keeps up to 7 zero bytes at its end, which 12
// MiB does not have.
std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937_64 random(seed);
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    const std::uint64_t value = random();
    std::memcpy(bytes.data() + i, &value, 8);
  }
  return bytes;
}

int Count(const std::string& text, const std::string& fragment) {
  int count = 0;
  for (std::size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) ++count;
  return count;
}

class HotUpdateEndToEndTest : public ::testing::Test {
 protected:
  // These settings are static and shared by the whole process, which is why TearDown clears them,
  // along with the server address that the test body sets.
  void SetUp() override {
    GameConfigHelper::Product = "Demo";
    GameConfigHelper::Channel = "Official";
  }
  void TearDown() override {
    GameConfigHelper::ResServerUrl.clear();
    GameConfigHelper::Product.clear();
    GameConfigHelper::Channel.clear();
  }

  // Builds whatever `project` holds at the moment of the call, so the test rewrites the big files
  // between its two calls. `earlier` is the path of the previous build's version file.
  void Build(const std::string& version, const fs::path& out, const std::string& earlier) {
    std::string text = R"({"bundles": [{"match": "Data", "bundle": "data"})";
    // Each big file gets a bundle of its own. For i = 0 this appends a rule matching Big/0.bin
    // with bundle big/0 and compression off; the array and the object are closed only in the Parse
    // call.
    for (int i = 0; i < kBigFiles; ++i) {
      text += R"(, {"match": "Big/)" + std::to_string(i) + R"(.bin", "bundle": "big/)" + std::to_string(i) + R"(", "compress": false})";
    }
    std::string error;
    auto rules = BuildRules::Parse(text + "]}", &error);
    ASSERT_TRUE(rules) << error;
    BundleBuildReport report =
        BundleBuilder({project.str(), *rules, PatchFilePath::GetRunTimePlatform(), out.string(), version, earlier}, nullptr)
            .Build();
    ASSERT_TRUE(report.ok) << (report.errors.empty() ? "" : report.errors.front());
  }

  DzTest::TempDir project, work;
};

TEST_F(HotUpdateEndToEndTest, AnUpdateKilledMidDownloadResumesAndCommitsOnce) {
  project.Write("Data/Note.txt", "unchanged");
  for (int i = 0; i < kBigFiles; ++i) project.Write("Big/" + std::to_string(i) + ".bin", RandomBytes(kBigSize, i));
  const fs::path installed = work.path() / "installed";
  Build("1.0.0", installed, "");
  for (int i = 0; i < kBigFiles; ++i) project.Write("Big/" + std::to_string(i) + ".bin", RandomBytes(kBigSize, 100 + i));
  const fs::path next = work.path() / "next";
  Build("1.0.1", next, (installed / "Resources/VersionFile.bytes").string());

  const fs::path root = work.path() / "server";
  fs::create_directories(root);
  // Port 0 leaves the choice of port to the system, so the real number has to be read back from
  // the server's log.
  ChildProcess serve(kServe, {root.string(), "--port", "0"}, work.path() / "serve.log");
  // The match points into the log text, so the text lives as long as the match.
  std::string serveLog;
  std::smatch port;
  const std::regex kAddress(R"(at http://127\.0\.0\.1:(\d+)/)");
  // Waits at most about 5 seconds (500 turns of 10 ms). A failed search leaves `port` empty, which
  // the assertion after the loop relies on.
  for (int i = 0; i < 500; ++i) {
    serveLog = ReadAll(work.path() / "serve.log");
    if (std::regex_search(serveLog, port, kAddress)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(port.empty()) << ReadAll(work.path() / "serve.log");
  const std::string base = "http://127.0.0.1:" + port[1].str() + "/res";
  GameConfigHelper::ResServerUrl = base;
  const fs::path platformFolder = root / ("res" + PatchFilePath::GetServerResFile("").substr(base.size()));
  const std::string make = kPatch + " make --previous '" + installed.string() + "' --build '" + next.string() +
                           "' --platform " + PatchFilePath::GetRunTimePlatform() + " --server '" + platformFolder.string() + "'";
  ASSERT_EQ(std::system((make + " > '" + (work.path() / "make.log").string() + "' 2>&1").c_str()), 0)
      << ReadAll(work.path() / "make.log");

  const fs::path persistent = work.path() / "persistent";
  const fs::path patches = persistent / "Patches";
  // Both runs get the same arguments, and so the same persistent folder: that is how the second
  // one finds the first one's temporary files.
  const std::vector<std::string> args{persistent.string(), (installed / "StreamingAssets").string(),
                                      (installed / "Resources").string(), base};
  {
    ChildProcess first(DZ_E2E_UPDATER, args, work.path() / "first.log");
    bool partial = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!partial && std::chrono::steady_clock::now() < deadline) {
      // A staging folder that does not exist yet only sets this code and skips the walk; the outer
      // loop then tries again with a fresh one.
      std::error_code code;
      // Only the large files are caught part-way: a small one may be whole in its temporary file already.
      for (fs::directory_iterator it(patches / ".staging" / "big", code), end; !code && it != end; it.increment(code)) {
        // On failure file_size returns the largest possible value, which also passes "> 0", so the
        // code has to be checked after the call.
        if (it->path().extension() == ".temp" && fs::file_size(it->path(), code) > 0 && !code) partial = true;
      }
      if (!partial) std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    first.Kill();
    ASSERT_TRUE(partial) << "no download was caught in flight\n" << first.Output();
    EXPECT_EQ(Count(first.Output(), "committed"), 0) << first.Output();
  }
  EXPECT_FALSE(fs::exists(patches / "version.txt")) << "nothing was committed by the killed run";

  ChildProcess second(DZ_E2E_UPDATER, args, work.path() / "second.log");
  second.WaitFor(std::chrono::seconds(25));
  const int status = second.ExitCode();
  const std::string output = second.Output();
  ASSERT_EQ(status, 0) << output;
  EXPECT_EQ(Count(output, "committed"), 1) << output;
  EXPECT_EQ(ReadAll(patches / "version.txt"), "1.0.1");
  EXPECT_FALSE(fs::exists(patches / "serverversion.txt"));
  EXPECT_FALSE(fs::exists(patches / "serverversionfile.txt"));

  auto list = BinaryUtility::Read<FileVersionConf>((patches / "versionfile.bytes").string());
  ASSERT_TRUE(list && list->DataList);
  int patched = 0;
  for (const auto& entry : *list->DataList) {
    // Entries whose MinVer is 0 belong to the installed 1.0.0 and are not looked for in the patch
    // folder.
    if (entry->Version->MinVer == 0) continue;
    ++patched;
    // Downloaded files are looked up under the lower-cased form of the name in the list.
    std::string lower = entry->Name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    EXPECT_EQ(MD5Utility::GetFileMD5((patches / lower).string()), entry->MD5) << entry->Name;
  }
  EXPECT_GE(patched, kBigFiles) << "every changed bundle was published and fetched";
  std::error_code code;
  for (fs::recursive_directory_iterator it(patches, code), end; !code && it != end; it.increment(code)) {
    EXPECT_NE(it->path().extension(), ".temp") << it->path();
  }
  const std::string served = ReadAll(work.path() / "serve.log");
  // Status 206 with a range starting above zero shows a continued download: "bytes=4096-" matches,
  // "bytes=0-" does not.
  EXPECT_TRUE(std::regex_search(served, std::regex(R"(/Assets/big/\d+ 206 \d+ range=bytes=[1-9]\d*-)"))) << served;
}

}  // namespace
}  // namespace DarozEzud
