// Every program follows one set of command-line conventions: -h and --help print a usage that names the
// program (not the path it was started by) and exit 0; a usage error prints one line naming the problem
// and exits 2; a word where a subcommand belongs that names none is reported as an unknown subcommand.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using DzTest::ChildProcess;
using DzTest::ReadAll;

// Pairs the name that must appear in a program's usage with the path it is started from. The tests
// look programs up by name and start them by path, so the help test can require the one in the
// output and forbid the folders of the other.
struct Program {
  const char* name;
  std::string path;
};

// The executables lie in the build tree as tools/FOLDER/NAME, so Tool("log", "dz-log") gives
// DZ_BINARY_DIR/tools/log/dz-log. The two scripts in kPrograms start from the source tree and do
// not go through here.
std::string Tool(const char* folder, const char* name) { return std::string(DZ_BINARY_DIR) + "/tools/" + folder + "/" + name; }

// The scripts are programs too: the entry point and the example's run script.
const std::vector<Program> kPrograms = {
    {"dz-player", Tool("player", "dz-player")}, {"dz-serve", Tool("serve", "dz-serve")},
    {"dz-bundle", Tool("bundle", "dz-bundle")}, {"dz-patch", Tool("patch", "dz-patch")},
    {"dz-log", Tool("log", "dz-log")},          {"dz-nrbf", Tool("nrbf", "dz-nrbf")},
    {"./dz", std::string(DZ_SOURCE_DIR) + "/dz"}, {"run", std::string(DZ_SOURCE_DIR) + "/examples/demo/run"},
};

std::string PathOf(const Program& program) { return program.path; }

struct Outcome {
  int status;
  std::string output;
};

// Runs one program to its end with its output going to out.txt in the scratch folder. The text is
// copied into the Outcome before returning, so a later run can use the same file without touching
// an earlier result.
Outcome RunProgram(const std::string& path, const std::vector<std::string>& args, const DzTest::TempDir& scratch) {
  const fs::path log = scratch.path() / "out.txt";
  const int status = ChildProcess::Run(path, args, log);
  return {status, ReadAll(log)};
}

// Counts an unterminated last line as a line too: "a\n" gives 1, "a\nb" gives 1 + 1 = 2 and ""
// gives 0. The empty check comes first because back() on an empty string is undefined.
int Lines(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines + (!text.empty() && text.back() != '\n');
}

TEST(CommandLineConventionsTest, HelpExitsZeroAndNamesTheProgramNotItsPath) {
  DzTest::TempDir scratch;
  for (const Program& program : kPrograms) {
    for (const char* flag : {"-h", "--help"}) {
      SCOPED_TRACE(std::string(program.name) + " " + flag);
      const Outcome outcome = RunProgram(PathOf(program), {flag}, scratch);
      EXPECT_EQ(outcome.status, 0) << outcome.output;
      EXPECT_NE(outcome.output.find(program.name), std::string::npos) << outcome.output;
      // A usage built from the path the program was started by would contain one of these two
      // folders, since each path in kPrograms begins with one of them.
      EXPECT_EQ(outcome.output.find(DZ_BINARY_DIR), std::string::npos) << "the usage names the program\n" << outcome.output;
      EXPECT_EQ(outcome.output.find(DZ_SOURCE_DIR), std::string::npos) << "the usage names the program\n" << outcome.output;
    }
  }
}

TEST(CommandLineConventionsTest, UsageErrorsExitTwoWithOneLineNamingTheProblem) {
  DzTest::TempDir scratch;
  // A folder that exists, for the cases where the folder argument itself is not the mistake.
  const std::string folder = scratch.str();
  struct Case {
    const char* program;
    std::vector<std::string> args;
    // The start of the expected line, not the whole of it, so a case can leave out wording it does
    // not fix. "dz-serve: " for the unknown option pins down no more than the program's name.
    std::string problem;
  };
  // The program column must repeat a name from kPrograms exactly, "./dz" included, while the
  // message of that script begins with plain "dz: ".
  const std::vector<Case> cases = {
      {"dz-player", {"--frobnicate"}, "dz-player: --frobnicate: unknown option"},
      {"dz-player", {"--resources"}, "dz-player: --resources: needs a value"},
      {"dz-player", {"--seconds"}, "dz-player: --seconds: needs a value"},
      {"dz-player", {}, "dz-player: --resources: the package's built-in resource folder is required"},
      {"dz-serve", {"--frobnicate", folder}, "dz-serve: "},
      {"dz-serve", {"--port"}, "dz-serve: --port: needs a value"},
      {"dz-serve", {folder, "--port", "70000"}, "dz-serve: --port: Value 70000 not in range"},
      {"dz-bundle", {"bild"}, "dz-bundle: unknown subcommand 'bild'; the subcommands are build or list"},
      {"dz-bundle", {}, "dz-bundle: a subcommand is required: build or list"},
      {"dz-bundle", {"build", "--project"}, "dz-bundle: --project: needs a value"},
      {"dz-patch", {"mkae"}, "dz-patch: unknown subcommand 'mkae'"},
      {"dz-patch", {"make", "--previous", folder}, "dz-patch: --build is required"},
      {"dz-log", {"car", folder}, "dz-log: unknown subcommand 'car'"},
      {"dz-log", {"cat", folder, "--stream", "video"}, "dz-log: --stream"},
      {"dz-nrbf", {"dupm", "x"}, "dz-nrbf: unknown subcommand 'dupm'"},
      {"dz-nrbf", {"dump"}, "dz-nrbf: FILE is required"},
      {"./dz", {"bogus"}, "dz: unknown command 'bogus'"},
      {"./dz", {"build", "fast"}, "dz: unknown preset 'fast'"},
      {"run", {"--work"}, "run: --work needs a value"},
      {"run", {"--build", folder, "--package"}, "run: --package needs a value"},
  };
  for (const Case& test : cases) {
    // Stays empty if a case names a program that kPrograms lacks, and the run below would then be
    // given an empty path.
    std::string path;
    for (const Program& program : kPrograms) {
      // Turning one side into a std::string makes this compare characters; two const char pointers
      // would compare addresses.
      if (test.program == std::string(program.name)) path = PathOf(program);
    }
    SCOPED_TRACE(test.problem);
    const Outcome outcome = RunProgram(path, test.args, scratch);
    EXPECT_EQ(outcome.status, 2) << outcome.output;
    EXPECT_EQ(Lines(outcome.output), 1) << outcome.output;
    // rfind with position 0 can match only at the very start, so this is a starts-with check. A
    // message that has the problem further along the line gives npos and fails.
    EXPECT_EQ(outcome.output.rfind(test.problem, 0), 0u) << outcome.output;
  }
}

// Folders the launcher program cannot use are refused before anything boots, with one line naming the
// folder and the reason, and the bad-package status.
TEST(CommandLineConventionsTest, ThePlayerRefusesBadFoldersBeforeBooting) {
  DzTest::TempDir scratch;
  // Going up two levels from Resources/Configs/GameLogicConfig.asset leaves the Resources folder.
  // The later cases pass it as a usable --resources, so that the refusal they see comes from
  // --streaming or --persistent.
  const fs::path resources = fs::path(scratch.Write("Resources/Configs/GameLogicConfig.asset", "{}")).parent_path().parent_path();
  // A plain file where a folder is expected. Used as it is, it is not a folder; with "below"
  // added, it is a parent in which nothing can be created.
  const fs::path file = scratch.Write("file", "x");
  const std::string player = std::string(DZ_BINARY_DIR) + "/tools/player/dz-player";
  struct Case {
    std::vector<std::string> args;
    std::string reason;
  };
  // The scratch folder exists but holds Resources one level down instead of Configs directly,
  // which makes it the case of a real folder that is not a resource folder.
  const std::vector<Case> cases = {
      {{"--resources", "nope"}, "dz-player: --resources nope: no such folder"},
      {{"--resources", scratch.str()}, "dz-player: --resources " + scratch.str() + ": not a package's resource folder"},
      {{"--resources", resources.string(), "--streaming", "nope"}, "dz-player: --streaming nope: no such folder"},
      {{"--resources", resources.string(), "--persistent", file.string()},
       "dz-player: --persistent " + file.string() + ": not a folder"},
      {{"--resources", resources.string(), "--persistent", (file / "below").string()},
       "dz-player: --persistent " + (file / "below").string() + ": cannot be created"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.reason);
    const Outcome outcome = RunProgram(player, test.args, scratch);
    // Status 6 keeps a folder that cannot be used apart from a mistake in the options, which exits
    // with 2 in the test above.
    EXPECT_EQ(outcome.status, 6) << outcome.output;
    EXPECT_EQ(Lines(outcome.output), 1) << outcome.output;
    EXPECT_EQ(outcome.output.rfind(test.reason, 0), 0u) << outcome.output;
  }
}

}  // namespace
