// dz-nrbf as its users run it: dump prints the fixture JSON, write makes the fixture documents, and
// bad input gives a message and a failing exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "TestSupport.h"

namespace {

const std::string kTool = std::string(DZ_BINARY_DIR) + "/tools/nrbf/dz-nrbf";

struct ToolRun {
  int status;
  std::string output;
};

// Runs the tool with arguments that need no quoting; stdout and stderr together.
ToolRun Tool(const std::string& arguments) {
  // A status of -1 means the run gave no exit code, either because popen failed or because the
  // child did not exit normally.
  ToolRun run{-1, {}};
  FILE* pipe = ::popen((kTool + " " + arguments + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  // Reading goes on to the end of the pipe before pclose, so a long dump cannot fill the pipe and
  // block the tool. Appending by count keeps zero bytes in the output.
  for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, read);
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

using DzTest::ReadFile;

class NrbfTool : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(std::filesystem::exists(kTool)) << kTool << " is not built"; }
  DzTest::TempDir dir;
};

TEST_F(NrbfTool, DumpAndWriteMatchTheFixtures) {
  for (const char* name : {"filelist_small", "filelist_nulllist", "resfilelist", "asset2abconfig", "crc2abconf"}) {
    SCOPED_TRACE(name);
    const std::string fixture = DzTest::FixturePath(std::string("nrbf/") + name);
    const ToolRun dump = Tool("dump " + fixture + ".bytes");
    EXPECT_EQ(dump.status, 0);
    EXPECT_EQ(dump.output, ReadFile(fixture + ".json"));

    // The dump must open with {"$type":" which is ten characters, so the class name runs from
    // index 10 to the next quote. That name is what the write command needs to pick the record
    // type.
    const std::string type = dump.output.substr(10, dump.output.find('"', 10) - 10);
    const std::string out = dir.str() + "/" + name + ".bytes";
    const ToolRun write = Tool("write " + type + " " + fixture + ".json " + out);
    EXPECT_EQ(write.status, 0) << write.output;
    // The comparison is byte for byte, so a document with equal content but another layout fails.
    EXPECT_EQ(ReadFile(out), ReadFile(fixture + ".bytes"));
  }
}

TEST_F(NrbfTool, BadInputFailsWithAMessage) {
  // Valid JSON whose only fault is a Crc of -1; the expected message names the exact element,
  // Crc2ABList[0].
  const std::string json = dir.Write("bad.json", R"({"$type":"DarozEzud.Crc2ABConf","Crc2ABList":[{"Crc":-1,"ABName":"a"}]})");
  const std::string fixture = DzTest::FixturePath("nrbf/crc2abconf");
  const struct {
    std::string arguments;
    std::string message;
  } cases[] = {
      {"dump " + dir.str() + "/missing.bytes", "no such file"},
      {"dump " + fixture + ".json", "does not start with the stream header"},
      {"write DarozEzud.Nothing " + fixture + ".json " + dir.str() + "/x", "unknown type 'DarozEzud.Nothing'"},
      {"write DarozEzud.Crc2ABConf " + json + " " + dir.str() + "/x", "Crc2ABConf.Crc2ABList[0].Crc is out of range"},
      {"write DarozEzud.FileVersionConf " + fixture + ".json " + dir.str() + "/x", "where \"DarozEzud.FileVersionConf\" is expected"},
      {"write DarozEzud.Crc2ABConf " + fixture + ".json " + dir.str() + "/no/dir/x", "Could not find a part of the path"},
      {"", "a subcommand is required: dump or write"},
  };
  // Both checks are needed: a tool that never started also gives a nonzero status, -1, but not the
  // expected message.
  for (const auto& bad : cases) {
    const ToolRun run = Tool(bad.arguments);
    EXPECT_NE(run.status, 0) << bad.arguments;
    EXPECT_NE(run.output.find(bad.message), std::string::npos) << bad.arguments << "\n" << run.output;
  }
}

}  // namespace
