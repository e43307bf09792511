// The installed package as a game team uses it: install the build into a prefix, build a game module
// outside the tree with find_package, make a signed package of it with the installed tools and run it
// through the installed launcher.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TestSupport.h"
#include "assets/AssetFilePath.h"
#include "core/MacroDefine.h"

namespace {

namespace fs = std::filesystem;
using DarozEzud::MacroDefine;

struct ChildRun {
  int status = -1;
  std::string output;  // standard output and standard error together
};

std::string Quote(const std::string& argument) {
  std::string quoted = "'";
  for (char c : argument) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

ChildRun Execute(const std::vector<std::string>& command) {
  std::string line;
  for (const auto& argument : command) line += Quote(argument) + " ";
  ChildRun run;
  FILE* pipe = ::popen((line + "2>&1").c_str(), "r");
  if (!pipe) return run;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

using DzTest::ReadFile;

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

bool Within(const fs::path& path, const fs::path& folder) {
  const fs::path relative = fs::weakly_canonical(path).lexically_relative(fs::weakly_canonical(folder));
  return !relative.empty() && *relative.begin() != "..";
}

TEST(InstalledPackageTest, GameModuleBuiltAgainstThePackageRunsInTheInstalledLauncher) {
  DzTest::TempDir dir;
  const fs::path prefix = dir.path() / "prefix";

  const ChildRun install = Execute({DZ_CMAKE_COMMAND, "--install", DZ_BINARY_DIR, "--prefix", prefix.string()});
  ASSERT_EQ(install.status, 0) << install.output;
  // The package describes itself relative to its prefix: nothing in it names the tree it was built in.
  const fs::path packageDir = prefix / "lib/cmake/DarozEzud";
  ASSERT_TRUE(fs::exists(packageDir / "DarozEzudConfig.cmake")) << install.output;
  for (const auto& entry : fs::directory_iterator(packageDir)) {
    const std::string text = ReadFile(entry.path());
    EXPECT_EQ(text.find(DZ_SOURCE_DIR), std::string::npos) << entry.path();
    EXPECT_EQ(text.find(DZ_BINARY_DIR), std::string::npos) << entry.path();
  }

  // The library names its ABI version; the launcher's built-in resources are installed with it.
  const ChildRun soname = Execute({"readelf", "-d", (prefix / "lib/libdarozezud.so").string()});
  EXPECT_NE(soname.output.find("Library soname: [libdarozezud.so.0.1]"), std::string::npos) << soname.output;
  // The window's system libraries come with the window library beside it, so a process that opens no
  // window never maps them.
  EXPECT_EQ(soname.output.find("libSDL2"), std::string::npos) << soname.output;
  const ChildRun window = Execute({"readelf", "-d", (prefix / "lib/libdarozezud-window.so").string()});
  EXPECT_NE(window.output.find("Library soname: [libdarozezud-window.so.0.1]"), std::string::npos) << window.output;
  for (const char* resource : {"App.prefab", "Prefab/UI/HotFixCtrl.prefab", "Prefab/UI/UINoNetworkTip.prefab"}) {
    EXPECT_TRUE(fs::exists(prefix / "share/darozezud/Resources" / resource)) << resource;
  }

  const fs::path moduleBuild = dir.path() / "module-build";
  const ChildRun configured = Execute({DZ_CMAKE_COMMAND,
                                       "-S",
                                       std::string(DZ_SOURCE_DIR) + "/tests/install/module",
                                       "-B",
                                       moduleBuild.string(),
                                       "-G",
                                       DZ_CMAKE_GENERATOR,
                                       "-DCMAKE_MAKE_PROGRAM=" DZ_CMAKE_MAKE_PROGRAM,
                                       "-DCMAKE_CXX_COMPILER=" DZ_CXX_COMPILER,
                                       "-DCMAKE_BUILD_TYPE=" DZ_BUILD_TYPE,
                                       "-DCMAKE_CXX_FLAGS=" DZ_CXX_FLAGS,
                                       "-DCMAKE_SHARED_LINKER_FLAGS=" DZ_SHARED_LINKER_FLAGS,
                                       "-DCMAKE_PREFIX_PATH=" + prefix.string(),
                                       "-DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF"});
  ASSERT_EQ(configured.status, 0) << configured.output;
  const ChildRun built = Execute({DZ_CMAKE_COMMAND, "--build", moduleBuild.string()});
  ASSERT_EQ(built.status, 0) << built.output;

  const auto package = nlohmann::json::parse(ReadFile(moduleBuild / "package.json"));
  // The module travels in a package: its run path names no folder of this machine.
  const ChildRun dynamic = Execute({"readelf", "-d", package["module"].get<std::string>()});
  EXPECT_NE(dynamic.output.find("Library runpath: [$ORIGIN]"), std::string::npos) << dynamic.output;
  EXPECT_EQ(dynamic.output.find(prefix.string()), std::string::npos) << dynamic.output;
  const std::string bundleTool = package["bundle"], patchTool = package["patch"], playerTool = package["player"];
  for (const std::string& found : {package["packageDir"].get<std::string>(), bundleTool, patchTool, playerTool}) {
    EXPECT_TRUE(Within(found, prefix)) << found;
  }

  // The editor flavour loads code from the project rather than from bundles, and only the mobile and
  // desktop player platforms open bundles, so only those run a package.
  const std::string platform = DarozEzud::AssetFilePath::GetRunTimePlatform();
  if (platform.empty() || MacroDefine::IsEditor()) GTEST_SKIP() << "this flavour and platform run no package";

  const fs::path keys = dir.path() / "keys";
  const ChildRun keygen = Execute({patchTool, "keygen", "--out", keys.string()});
  ASSERT_EQ(keygen.status, 0) << keygen.output;

  // The project: the configuration naming the module and its public key, and the module itself as the
  // code asset. The launcher's own resources come from the installed package, not from a source tree.
  const fs::path project = dir.path() / "project";
  fs::create_directories(project);
  const nlohmann::json config = {{"Product", "InstalledGame"},
                                 {"DarozEzudHotFix", ""},
                                 {"EntryClass", "InstallTest.GameEntry"},
                                 {"IsNetMode", false},
                                 {"IsHotFixMode", false},
                                 {"Channel", "local"},
                                 {"ScreenResolution", {{"x", 1080}, {"y", 1920}}},
                                 {"CodeSigningPublicKey", Trimmed(ReadFile(keys / "code-signing.pub"))}};
  dir.Write("project/Resources/Configs/GameLogicConfig.asset", config.dump(2));
  fs::create_directories(project / "RawResources/Dll");
  fs::copy_file(package["module"].get<std::string>(), project / "RawResources/Dll/InstalledGame.dll.bytes");
  dir.Write("rules.json", R"({ "bundles": [ { "match": "RawResources/Dll", "bundle": "dll", "compress": false } ] })");

  const fs::path out = dir.path() / "package";
  const ChildRun bundled = Execute({bundleTool, "build", "--project", project.string(), "--rules",
                                    (dir.path() / "rules.json").string(), "--platform", platform, "--out", out.string(),
                                    "--version", "1.0.0", "--quiet"});
  ASSERT_EQ(bundled.status, 0) << bundled.output;
  EXPECT_TRUE(fs::exists(out / "Resources/Prefab/UI/HotFixCtrl.prefab")) << bundled.output;
  const ChildRun signedBuild = Execute({patchTool, "sign", "--build", out.string(), "--platform", platform, "--key",
                                        (keys / "code-signing.key").string()});
  ASSERT_EQ(signedBuild.status, 0) << signedBuild.output;

  const ChildRun played = Execute({playerTool, "--resources", (out / "Resources").string(), "--streaming",
                                   (out / "StreamingAssets").string(), "--persistent",
                                   (dir.path() / "persistent").string(), "--answer", "ok", "--seconds", "2"});
  EXPECT_EQ(played.status, 0) << played.output;
  // The module reports the build flags it was compiled with; they are the framework's.
  const nlohmann::json flags = {{"editor", MacroDefine::IsEditor()},   {"release", MacroDefine::IsRelease()},
                                {"debug", MacroDefine::IsDebug()},     {"android", MacroDefine::IsAndroid()},
                                {"ios", MacroDefine::IsiOS()},         {"standalone", MacroDefine::IsStandalone()}};
  EXPECT_NE(played.output.find("[Info] InstalledGame started " + flags.dump()), std::string::npos) << played.output;

  // Asked for a window, the installed launcher loads the window library from beside its framework
  // library and draws in it: SDL's dummy drivers need no display or sound card, and the screenshot of a
  // frame shows the window drew.
  const auto launch = [&](const std::string& persistent, std::vector<std::string> extra) {
    std::vector<std::string> command = {"env", "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", playerTool,
                                        "--resources", (out / "Resources").string(), "--streaming",
                                        (out / "StreamingAssets").string(), "--persistent",
                                        (dir.path() / persistent).string(), "--answer", "ok", "--seconds", "1"};
    command.insert(command.end(), extra.begin(), extra.end());
    return Execute(command);
  };
  const fs::path shot = dir.path() / "frame.png";
  const ChildRun windowed = launch("persistent-window", {"--renderer", "window", "--screenshot-at", "2:" + shot.string()});
  EXPECT_EQ(windowed.status, 0) << windowed.output;
  std::error_code error;
  EXPECT_GT(fs::file_size(shot, error), 0u) << windowed.output;

  // Without the window library no window opens: asked for one, the launcher fails naming where it
  // looked; left to choose, it draws nothing instead and the game still runs.
  for (const auto& entry : fs::directory_iterator(prefix / "lib")) {
    if (entry.path().filename().string().starts_with("libdarozezud-window.so")) fs::remove(entry.path());
  }
  const std::string library = (prefix / "lib/libdarozezud-window.so.0.1").lexically_normal().string();
  const ChildRun missing = launch("persistent-missing", {"--renderer", "window"});
  EXPECT_EQ(missing.status, 1) << missing.output;
  EXPECT_NE(missing.output.find("the window library " + library + " cannot be loaded"), std::string::npos) << missing.output;
  const ChildRun fallback = launch("persistent-fallback", {});
  EXPECT_EQ(fallback.status, 0) << fallback.output;
  EXPECT_NE(fallback.output.find("No window: the window library " + library), std::string::npos) << fallback.output;
  EXPECT_NE(fallback.output.find("[Info] InstalledGame started"), std::string::npos) << fallback.output;
}

}  // namespace
