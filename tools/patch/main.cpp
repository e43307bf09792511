// dz-patch: the publishing side of hot updates.
//   dz-patch keygen [--out DIR] [--force]
//       writes a code-signing key pair: DIR/code-signing.key (the secret key, readable by its owner
//       only) and DIR/code-signing.pub (the public key that goes into the game configuration as
//       CodeSigningPublicKey). Existing key files are kept unless --force is given.
//   dz-patch make --previous DIR --build DIR --platform Android --server DIR [--key code-signing.key]
//                 [--allow-empty] [--delta-bases N] [--delta-level L]
//       publishes the new build as a hot update of the previous package build; see PatchMaker.h for
//       the server tree it writes. --server is the folder served for that platform. With --key the
//       file list is signed too. A build that changes no file is refused unless --allow-empty is given.
//       Changed files get deltas from the package's copy and from the N newest published versions
//       (default 3), at zstd level L (default 19).
//   dz-patch sign --build DIR --platform Android --key code-signing.key
//       signs the code modules of a build in place, for the package that ships it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <CLI/CLI.hpp>

#include "ToolCommandLine.h"

#include "PatchMaker.h"
#include "hotupdate/CodeSignature.h"
#include "hotupdate/PatchFilePath.h"

namespace {

namespace fs = std::filesystem;
using DarozEzud::CodeSignature;

constexpr const char* kSecretFile = "code-signing.key";
constexpr const char* kPublicFile = "code-signing.pub";

int Fail(const std::string& message) {
  std::cerr << "dz-patch: " << message << "\n";
  return 1;
}

// Writes the file whole under a temporary name with the given permissions, then moves it into place,
// so an interrupted run never leaves half a key behind.
bool WriteKeyFile(const fs::path& path, const std::string& content, mode_t mode, std::string* error) {
  const fs::path temp = path.string() + ".tmp";
  ::unlink(temp.c_str());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    *error = temp.string() + ": " + std::strerror(errno);
    return false;
  }
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = temp.string() + ": " + std::strerror(errno);
      ::close(fd);
      ::unlink(temp.c_str());
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
    *error = path.string() + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

int KeyGen(const std::string& out, bool force) {
  std::error_code error;
  fs::create_directories(out, error);
  if (error) return Fail(out + ": " + error.message());
  const fs::path secretPath = fs::path(out) / kSecretFile;
  const fs::path publicPath = fs::path(out) / kPublicFile;
  if (!force) {
    for (const fs::path& path : {secretPath, publicPath}) {
      if (fs::exists(path)) return Fail(path.string() + " exists already; give --force to replace the key pair");
    }
  }
  const CodeSignature::KeyPair pair = CodeSignature::GenerateKeyPair();
  std::string message;
  if (!WriteKeyFile(secretPath, pair.secretKey + "\n", S_IRUSR | S_IWUSR, &message) ||
      !WriteKeyFile(publicPath, pair.publicKey + "\n", S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH, &message)) {
    return Fail(message);
  }
  std::cout << "dz-patch: secret key written to " << secretPath.string() << " (keep it out of the package)\n"
            << "dz-patch: public key written to " << publicPath.string() << "\n"
            << "dz-patch: set CodeSigningPublicKey in GameLogicConfig to " << pair.publicKey << "\n";
  return 0;
}

// The build's own platform folders, for a message that names what is there.
std::string PlatformsOf(const fs::path& build) {
  std::string names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(build / "StreamingAssets", error)) {
    if (entry.is_directory(error)) names += (names.empty() ? "" : ", ") + entry.path().filename().string();
  }
  return names.empty() ? "none" : names;
}

// Why the build cannot be published or signed for its --platform, or nothing when it has that platform.
std::optional<std::string> MissingPlatform(const DarozEzud::PatchOptions& options) {
  const fs::path build(options.build);
  std::error_code error;
  if (!fs::is_directory(build / "StreamingAssets", error)) return std::nullopt;  // the maker names a build that is none
  if (fs::is_directory(build / "StreamingAssets" / options.platform, error)) return std::nullopt;
  return "the build " + build.string() + " has no platform '" + options.platform + "' (it has: " + PlatformsOf(build) + ")";
}

// The folder below the served root that clients of this build ask for: product, environment, channel
// and platform, as the launcher composes its addresses.
std::optional<std::vector<std::string>> ClientFolder(const DarozEzud::PatchOptions& options) {
  std::ifstream in(fs::path(options.build) / "Resources/Configs/GameLogicConfig.asset", std::ios::binary);
  if (!in) return std::nullopt;
  nlohmann::json config = nlohmann::json::parse(in, nullptr, false);
  if (!config.is_object()) return std::nullopt;
  auto text = [&config](const char* key) {
    const auto found = config.find(key);
    return found != config.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  return std::vector<std::string>{text("Product"), "Resources", DarozEzud::PatchFilePath::EnvironmentFolder(),
                                  text("Channel"), options.platform};
}

// A patch published where clients never look is a patch no one gets: warn, but publish, since the
// folder may be mounted or synced elsewhere under the right name.
void WarnAboutServerFolder(const DarozEzud::PatchOptions& options) {
  const auto expected = ClientFolder(options);
  if (!expected) return;
  std::vector<std::string> tail;
  for (const auto& part : fs::absolute(options.server).lexically_normal()) {
    if (!part.empty()) tail.push_back(part.string());
  }
  std::string wanted;
  for (const auto& part : *expected) wanted += part + "/";
  const bool matches = tail.size() >= expected->size() &&
                       std::equal(expected->begin(), expected->end(), tail.end() - static_cast<std::ptrdiff_t>(expected->size()));
  if (matches) return;
  std::cerr << "dz-patch: warning: clients of this build ask for <server root>/" << wanted << "; --server "
            << options.server << " does not end with that folder\n";
}

int Make(const DarozEzud::PatchOptions& options) {
  if (const auto missing = MissingPlatform(options)) return Fail(*missing);
  WarnAboutServerFolder(options);
  DarozEzud::PatchMaker maker(options, [](const std::string& line) { std::cout << line << std::endl; });
  const DarozEzud::PatchReport report = maker.Make();
  if (!report.ok) return Fail(report.error);
  std::cout << "dz-patch: published " << report.version << ": " << report.changed << " changed files, " << report.bytes
            << " bytes, " << report.signedModules << " code modules signed, file list "
            << (report.listSigned ? "signed" : "unsigned") << "\n";
  if (report.deltas > 0) {
    std::cout << "dz-patch: " << report.deltas << (report.deltas == 1 ? " delta, " : " deltas, ") << report.deltaBytes
              << " bytes, for clients holding an earlier copy\n";
  }
  return 0;
}

int Sign(const DarozEzud::PatchOptions& options) {
  if (const auto missing = MissingPlatform(options)) return Fail(*missing);
  DarozEzud::PatchMaker maker(options, [](const std::string& line) { std::cout << line << std::endl; });
  const DarozEzud::PatchReport report = maker.SignBuild();
  if (!report.ok) return Fail(report.error);
  std::cout << "dz-patch: " << report.signedModules << " code modules of " << report.version << " signed, "
            << report.changed << " files rewritten\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"dz-patch: publishes hot updates"};
  app.require_subcommand(1);
  std::string out = ".";
  bool force = false;
  CLI::App* keygen = app.add_subcommand("keygen", "write a code-signing key pair");
  keygen->add_option("--out", out, "folder for code-signing.key and code-signing.pub");
  keygen->add_flag("--force", force, "replace an existing key pair");
  DarozEzud::PatchOptions patch;
  CLI::App* make = app.add_subcommand("make", "publish a new build as a hot update");
  make->add_option("--previous", patch.previous, "the previous package build's output folder")->required();
  make->add_option("--build", patch.build, "the new build's output folder")->required();
  make->add_option("--platform", patch.platform, "the platform folder: Android, IOS, StandaloneWindows64, WindowEditor")
      ->required();
  make->add_option("--server", patch.server, "the server folder of that platform")->required();
  make->add_option("--key", patch.secretKeyFile, "the code-signing secret key (code-signing.key); signs code and the file list");
  make->add_flag("--allow-empty", patch.allowEmpty, "publish a version that changes no file");
  make->add_option("--delta-bases", patch.deltaBases,
                   "earlier published versions whose copies get deltas to the changed files (0: none)")
      ->check(CLI::NonNegativeNumber);
  make->add_option("--delta-level", patch.deltaLevel, "the zstd level deltas are made at (1-22, default 19)")
      ->check(CLI::Range(1, 22));
  DarozEzud::PatchOptions signing;
  CLI::App* sign = app.add_subcommand("sign", "sign the code modules of a package build in place");
  sign->add_option("--build", signing.build, "the build's output folder")->required();
  sign->add_option("--platform", signing.platform, "the platform folder of the build")->required();
  sign->add_option("--key", signing.secretKeyFile, "the code-signing secret key (code-signing.key)")->required();
  if (const auto status = DzTools::ToolCommandLine::Parse(app, "dz-patch", argc, argv)) return *status;
  try {
    if (*sign) return Sign(signing);
    if (*keygen) return KeyGen(out, force);
    if (*make) return Make(patch);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  return 2;
}
