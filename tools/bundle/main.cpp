// dz-bundle: the bundle build of a game project.
//   dz-bundle build --project DIR --rules RULES.json --platform Android --out DIR [--version 1.0.0]
//                   [--previous VersionFile.bytes] [--quiet]
//       builds the assets of DIR (the project's asset folder) as the rule file assigns them; see
//       BundleBuilder.h for what is written where and BuildRules.h for the rule file
//   dz-bundle list FILE [--offset 96]
//       prints the bundle name and every asset of a bundle file with its type and size
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include <CLI/CLI.hpp>

#include "ToolCommandLine.h"

#include "BuildRules.h"
#include "BundleBuilder.h"
#include "host/assets/AssetBundleManifest.h"
#include "host/assets/BundleArchive.h"
#include "host/assets/BundleWriter.h"

namespace {

using namespace DarozEzud;

// Exit status tells a script what went wrong: 2 when the rule file cannot be read or parsed,
// before any build starts, 1 when the build itself reports failure, 0 on success. Warnings alone
// do not change it. The options come by value because the rules are filled in here and the whole
// is then handed on to the builder.
int RunBuild(BundleBuildOptions options, const std::string& rulesFile, bool quiet) {
  std::ifstream in(rulesFile, std::ios::binary);
  if (!in) {
    std::cerr << "dz-bundle: cannot read the rule file " << rulesFile << "\n";
    return 2;
  }
  // The extra parentheses around the first iterator keep this a variable definition; without them
  // it would declare a function named text.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  auto rules = BuildRules::Parse(text, &error);
  if (!rules) {
    std::cerr << "dz-bundle: " << rulesFile << ": " << error << "\n";
    return 2;
  }
  // The rules must be in place before the next statement moves the options into the builder.
  options.rules = std::move(*rules);
  // Quiet is tested for each line, so the builder needs no knowledge of it. std::endl flushes,
  // which lets progress appear at once even when the output goes to a pipe.
  BundleBuilder builder(std::move(options), [quiet](const std::string& line) {
    if (!quiet) std::cout << line << std::endl;
  });
  BundleBuildReport report = builder.Build();
  // Both loops ignore quiet and write to the error stream, so standard output carries only
  // progress and the closing summary.
  for (const auto& warning : report.warnings) std::cerr << "dz-bundle: warning: " << warning << "\n";
  for (const auto& failure : report.errors) std::cerr << "dz-bundle: error: " << failure << "\n";
  if (!report.ok) {
    std::cerr << "dz-bundle: the build failed\n";
    return 1;
  }
  if (!quiet) std::cout << "Bundles in " << report.bundleFolder << "\nResources in " << report.resourceFolder << std::endl;
  return 0;
}

// Returns 1 if the archive does not open or its manifest does not parse, otherwise 0. In the
// second case the asset list has already been printed.
int RunList(const std::string& file, std::uint64_t offset) {
  std::string error;
  auto archive = Host::BundleArchive::OpenFile(file, offset, 0, &error);
  if (!archive) {
    std::cerr << "dz-bundle: " << file << ": " << error << "\n";
    return 1;
  }
  const std::size_t count = archive->entries().size();
  std::cout << "bundle " << archive->bundleName() << ", " << count << (count == 1 ? " asset\n" : " assets\n");
  for (const auto& entry : archive->entries()) {
    std::cout << "  " << entry.name << "  " << entry.type << "  " << entry.size << " bytes"
              << (entry.compression == Host::BundleArchive::Compression::Zstd ? ", zstd" : "") << "\n";
  }
  // Name and type must both match; any other bundle ends after its asset list, with status 0.
  if (const auto* manifest = archive->Find(Host::AssetBundleManifest::AssetName);
      manifest && manifest->type == Host::AssetBundleManifest::TypeName) {
    std::vector<std::byte> bytes;
    // A failed read skips the parse and gives null too, so one check covers both steps and error
    // serves for either message.
    auto parsed = archive->Read(*manifest, bytes, &error) ? Host::AssetBundleManifest::Parse(bytes, manifest->name, &error) : nullptr;
    if (!parsed) {
      std::cerr << "dz-bundle: the manifest cannot be read: " << error << "\n";
      return 1;
    }
    for (const auto& bundle : parsed->GetAllAssetBundles()) {
      std::cout << "  bundle " << bundle;
      // The first dependency is introduced by " needs " and later ones by a comma: a bundle a
      // depending on b and c prints "bundle a needs b, c", and one without dependencies prints
      // just its name.
      const char* separator = " needs ";
      for (const auto& dependency : parsed->GetDirectDependencies(bundle)) {
        std::cout << separator << dependency;
        separator = ", ";
      }
      std::cout << "\n";
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Builds game assets into bundles and inspects bundle files"};
  // Exactly one subcommand is demanded, which is why anything that is not build can fall through
  // to the list call at the end.
  app.require_subcommand(1);

  BundleBuildOptions options;
  std::string rulesFile;
  bool quiet = false;
  auto* build = app.add_subcommand("build", "Build a project's bundles, manifest, tables and version files");
  build->add_option("--project", options.project, "The project's asset folder")->required();
  build->add_option("--rules", rulesFile, "The rule file that assigns assets to bundles")->required();
  build->add_option("--platform", options.platform, "The platform folder: Android, IOS, StandaloneWindows64, WindowEditor")
      ->required();
  build->add_option("--out", options.out, "The output folder, outside the project")->required();
  build->add_option("--version", options.version, "The resource version, for example 1.0.0")->capture_default_str();
  build->add_option("--previous", options.previous, "An earlier build's VersionFile.bytes: unchanged files keep their version");
  build->add_flag("--quiet", quiet, "Print nothing but warnings and errors");

  std::string file;
  // Set before the option is registered, since capture_default_str takes the value the variable
  // holds at that moment for the help text.
  std::uint64_t offset = Host::BundleWriter::ReservedSize;
  auto* list = app.add_subcommand("list", "List the assets of a bundle file");
  list->add_option("file", file, "The bundle file")->required();
  list->add_option("--offset", offset, "Where the bundle's data begins")->capture_default_str();

  // The bound variables hold the user's values only after this call. A returned status ends the
  // program with that code; an empty one means carry on.
  if (const auto status = DzTools::ToolCommandLine::Parse(app, "dz-bundle", argc, argv)) return *status;
  if (*build) {
    // Installed, the program finds the launcher's resources beside it: <prefix>/bin/../share/darozezud.
    std::error_code error;
    // The link gives the real location of the executable, whatever the working directory:
    // /opt/dz/bin/dz-bundle leads to /opt/dz/share/darozezud/Resources. With the error_code
    // overloads a failed lookup does not throw, and launcherResources simply stays empty.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    const auto shared = self.parent_path().parent_path() / "share/darozezud/Resources";
    if (!error && std::filesystem::is_directory(shared, error)) options.launcherResources = shared.string();
    return RunBuild(std::move(options), rulesFile, quiet);
  }
  return RunList(file, offset);
}
