/*
 * Produces a chain of game versions from one seed and remembers what each of them published.
 * BuildPackage must come first: it writes the data files, builds 1.0.0 and records its list. Each
 * PublishNext then changes files in the project folder, builds the whole project against the last
 * build's list, has the patch tool publish the difference from the installed package, and records
 * the list found in the served folder. The random generator is shared by all these steps, so one
 * more draw anywhere changes every later choice for the same seed.
 */
#include "PatchChain.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "BuildRules.h"
#include "BundleBuilder.h"
#include "ChildProcess.h"
#include "hotupdate/FileVersionConf.h"
#include "hotupdate/PatchFilePath.h"
#include "hotupdate/VersionCodeOps.h"
#include "util/BinaryUtility.h"

namespace DzTest {

namespace {

namespace fs = std::filesystem;
using namespace DarozEzud;

constexpr int kMostDataFiles = 16;

// An empty file gives an empty string; only a file that cannot be opened throws.
std::string ReadOrThrow(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Serves both as the path below the project folder and as the match in the build rules, so the two
// cannot drift apart.
std::string DataName(int index) { return "Levels/" + std::to_string(index) + ".bin"; }

}  // namespace

// The parameter has been moved from by the time the other members are set, so they read _options,
// which is declared before them.
PatchChain::PatchChain(PatchChainOptions options)
    : _options(std::move(options)), _random(_options.seed), _project(_options.work / "project"),
      _installed(_options.work / "builds" / "1.0.0") {}

fs::path PatchChain::InstalledStreaming() const { return _installed / "StreamingAssets"; }
fs::path PatchChain::InstalledResources() const { return _installed / "Resources"; }

// Compares the whole text: "1.0.1" does not find 1.0.10, and a text with a trailing line break
// finds nothing.
const PublishedVersion* PatchChain::Find(const std::string& text) const {
  for (const auto& version : _versions) {
    if (version.text == text) return &version;
  }
  return nullptr;
}

// Writes a file of fresh random bytes, new or in place of the old one. The size is a whole number
// of KiB plus up to 1023 bytes, so a limit of 256 allows at most 263167 bytes. The limit must be
// at least 4, the lower end of the range drawn from.
void PatchChain::WriteDataFile(int index) {
  const std::size_t kib = std::uniform_int_distribution<std::size_t>(4, static_cast<std::size_t>(_options.maxFileKiB))(_random);
  std::string bytes(kib * 1024 + std::uniform_int_distribution<std::size_t>(0, 1023)(_random), '\0');
  for (std::size_t i = 0; i < bytes.size(); i += 8) {
    const std::uint64_t value = _random();
    // The last step copies only what is left: a file of 4099 bytes gets 3 bytes at offset 4096.
    std::memcpy(bytes.data() + i, &value, std::min<std::size_t>(8, bytes.size() - i));
  }
  const fs::path file = _project / DataName(index);
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

void PatchChain::EditDataFile(int index) {
  const fs::path file = _project / DataName(index);
  std::string bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // WriteDataFile makes no file smaller than 4096 bytes, so an empty result means that the read
  // failed.
  if (bytes.empty()) throw std::runtime_error("cannot read " + file.string());
  // The piece is cut to the file's size, which keeps the range for its start valid: for a file of
  // 5000 bytes a draw of 8192 becomes 5000 and the start can only be 0. The file's size does not
  // change.
  const std::size_t length = std::min(bytes.size(), std::uniform_int_distribution<std::size_t>(64, 8192)(_random));
  const std::size_t at = std::uniform_int_distribution<std::size_t>(0, bytes.size() - length)(_random);
  for (std::size_t i = at; i < at + length; ++i) bytes[i] = static_cast<char>(_random());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// Builds all of the project as it stands now, with one bundle per data file, so that a change to
// one file leaves the other level bundles' content alone. The output folder is emptied first. An
// empty previousList is passed for the package, which has no earlier version.
void PatchChain::Build(const std::string& version, const fs::path& out, const std::string& previousList) {
  // Data files go uncompressed, so a bundle is about as large as its file and the sizes stay as chosen.
  std::string text = R"({"bundles": [{"match": "Data", "bundle": "data"})";
  for (int i = 0; i < _dataFiles; ++i) {
    text += R"(, {"match": ")" + DataName(i) + R"(", "bundle": "levels/)" + std::to_string(i) + R"(", "compress": false})";
  }
  std::string error;
  auto rules = BuildRules::Parse(text + "]}", &error);
  if (!rules) throw std::runtime_error("the soak's build rules are refused: " + error);
  std::error_code code;
  fs::remove_all(out, code);
  const BundleBuildReport report =
      BundleBuilder({_project.string(), *rules, PatchFilePath::GetRunTimePlatform(), out.string(), version, previousList}, nullptr)
          .Build();
  if (!report.ok) {
    throw std::runtime_error("building " + version + " failed: " + (report.errors.empty() ? "" : report.errors.front()));
  }
}

PublishedVersion PatchChain::ReadList(const std::string& text, const fs::path& listFile) const {
  PublishedVersion published;
  published.text = text;
  published.version = VersionCode(text);
  published.code = published.version.Code();
  published.listBytes = ReadOrThrow(listFile);
  const auto list = BinaryUtility::Read<FileVersionConf>(listFile.string());
  if (!list || !list->DataList) throw std::runtime_error("cannot read the file list " + listFile.string());
  for (const auto& entry : *list->DataList) {
    if (!entry || !entry->Version) throw std::runtime_error(listFile.string() + " has an entry without a version");
    // The package is 1.0.0 and PublishNext raises only MinVer, so a MinVer other than zero means
    // the file changed after the package.
    published.files[entry->Name] = {entry->Size, entry->MD5, entry->Version->Code(), entry->Version->MinVer != 0};
  }
  return published;
}

void PatchChain::BuildPackage() {
  fs::create_directories(_project / "Data");
  std::ofstream(_project / "Data" / "Note.txt") << "the part of the game that never changes";
  // The member itself is the loop counter, so it ends as the number of files written, which Build
  // needs for its rules.
  for (_dataFiles = 0; _dataFiles < _options.files; ++_dataFiles) WriteDataFile(_dataFiles);
  Build("1.0.0", _installed, "");
  _lastBuild = _installed;
  _versions.push_back(ReadList("1.0.0", InstalledResources() / "VersionFile.bytes"));
}

const PublishedVersion& PatchChain::PublishNext() {
  const int changes = std::uniform_int_distribution<int>(1, 3)(_random);
  for (int i = 0; i < changes; ++i) {
    // The same file may be drawn twice, so three changes can touch fewer than three files.
    const int index = std::uniform_int_distribution<int>(0, _dataFiles - 1)(_random);
    // Half the changes edit a piece of a file, so that deltas are published and taken; the others
    // rewrite it, which travels whole.
    if (std::uniform_int_distribution<int>(0, 1)(_random) == 0) {
      EditDataFile(index);
    } else {
      WriteDataFile(index);
    }
  }
  // One version in five adds a file until there are sixteen. The old count is the new file's
  // index, and the raised count makes Build add a rule for it.
  if (_dataFiles < kMostDataFiles && std::uniform_int_distribution<int>(0, 4)(_random) == 0) WriteDataFile(_dataFiles++);

  VersionCode next = Latest().version;
  ++next.MinVer;
  const std::string text = next.ToString();
  const fs::path out = _options.work / "builds" / text;
  // The build compares with the list of the last build, while the patch tool below is given the
  // installed package as its previous version.
  Build(text, out, (_lastBuild / "Resources" / "VersionFile.bytes").string());

  const fs::path log = _options.work / "logs" / ("make-" + text + ".log");
  fs::create_directories(log.parent_path());
  const int status = ChildProcess::Run(_options.patchTool,
                                       {"make", "--previous", _installed.string(), "--build", out.string(), "--platform",
                                        PatchFilePath::GetRunTimePlatform(), "--server", _options.platformFolder.string()},
                                       log);
  if (status != 0) throw std::runtime_error("dz-patch make " + text + " failed:\n" + ReadOrThrow(log));

  // The list is read from the served folder rather than from the build, so the record holds what a
  // client can download.
  PublishedVersion published = ReadList(text, _options.platformFolder / text / "VersionFile.bytes");
  for (const auto& [name, file] : published.files) {
    // An entry carries the version it last changed in, so only those with this version's code are
    // new. Their full sizes are added up, not those of deltas.
    if (file.versionCode != published.code) continue;
    ++published.changed;
    published.bytes += file.size;
  }
  // Only the last build is needed, as the earlier list of the next one.
  std::error_code code;
  // The package stays, since the client is started on its folders and every later publish compares
  // with it.
  if (_lastBuild != _installed) fs::remove_all(_lastBuild, code);
  _lastBuild = out;
  _versions.push_back(std::move(published));
  return _versions.back();
}

}  // namespace DzTest
