/*
 * Builds a patch release from a new build and what is already published, or signs a package build
 * in place. Both modes pass through one MakeRun: it lists and checks the build's files, signs the
 * code modules into copies in a staging folder, and then publishes or installs the result. The map
 * from listed name to file ties the steps together: it starts with the build's paths, signing
 * redirects rewritten bundles to staging, and the last step reads it. Problems travel as
 * exceptions up to Run, which turns them into the report's error and removes the staging folder.
 */
#include "PatchMaker.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <span>

#include "BuildRules.h"
#include "BundleBuilder.h"
#include "assets/Asset2AbConfig.h"
#include "host/assets/AssetBundleManifest.h"
#include "host/assets/BundleArchive.h"
#include "host/assets/BundleWriter.h"
#include "hotupdate/CodeSignature.h"
#include "hotupdate/DeltaIndex.h"
#include "hotupdate/ZstdDelta.h"
#include "hotupdate/FileVersionConf.h"
#include "hotupdate/VersionCodeOps.h"
#include "util/BinaryUtility.h"
#include "util/MD5Utility.h"
#include "util/NrbfBinder.h"
#include "util/NrbfWriter.h"
#include "util/StringFormat.h"

namespace DarozEzud {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kModulePrefix = "Assets/RawResources/Dll/";
constexpr std::string_view kModuleSuffix = ".dll.bytes";
constexpr char kAbConfigName[] = "asset2AbConfig";

// Thrown by Fail and caught in Run. It does not derive from std::exception, so a handler for that
// type alone would let it pass.
struct Failure {
  std::string message;
};

[[noreturn]] void Fail(std::string message) { throw Failure{std::move(message)}; }

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) Fail("cannot read " + file.string());
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// isspace needs an unsigned char value, since a negative char is undefined for it. Text of spaces
// alone is emptied by the first erase, and the second then has nothing to do.
std::string Trim(std::string text) {
  const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), space));
  text.erase(std::find_if_not(text.rbegin(), text.rend(), space).base(), text.end());
  return text;
}

// A version file must hold exactly one version: a published one that clients would misread is worse
// than a refusal here.
VersionCode ReadVersion(const fs::path& file) {
  const std::string text = Trim(ReadText(file));
  // The digit limits keep stoi within int: nine digits reach 999999999 at most, below 2147483647.
  // The trimmed text must match as a whole, so "1.2" and "1.2.3-beta" are refused while a trailing
  // newline is not.
  static const std::regex kVersion(R"((\d{1,9})\.(\d{1,3})\.(\d{1,3}))");
  std::smatch parts;
  if (!std::regex_match(text, parts, kVersion)) Fail(file.string() + " does not hold a version of the form 1.2.3: '" + text + "'");
  VersionCode version;
  version.MaxVer = std::stoi(parts[1]);
  version.MidVer = std::stoi(parts[2]);
  version.MinVer = std::stoi(parts[3]);
  return version;
}

std::shared_ptr<FileVersionConf> ReadList(const fs::path& file) {
  auto list = BinaryUtility::Read<FileVersionConf>(file.string());
  if (!list || !list->DataList) Fail("cannot read the file list " + file.string());
  return list;
}

std::vector<std::byte> ToBytes(const std::vector<std::uint8_t>& bytes) {
  const auto* begin = reinterpret_cast<const std::byte*>(bytes.data());
  return std::vector<std::byte>(begin, begin + bytes.size());
}

std::vector<std::byte> ToBytes(std::string_view text) {
  const auto* begin = reinterpret_cast<const std::byte*>(text.data());
  return std::vector<std::byte>(begin, begin + text.size());
}

// Reads with the same ReservedSize that WriteBundle writes with; the two must stay equal, as Sign
// can open a bundle it has itself rewritten.
std::unique_ptr<Host::BundleArchive> OpenBundle(const fs::path& file) {
  std::string error;
  auto archive = Host::BundleArchive::OpenFile(file.string(), Host::BundleWriter::ReservedSize, 0, &error);
  if (!archive) Fail(file.string() + ": " + error);
  return archive;
}

std::vector<std::byte> ReadEntry(const Host::BundleArchive& archive, const Host::BundleArchive::Entry& entry) {
  std::vector<std::byte> bytes;
  std::string error;
  if (!archive.Read(entry, bytes, &error)) Fail(archive.bundleName() + ": " + entry.name + ": " + error);
  return bytes;
}

// The strict length test demands at least one character between prefix and suffix:
// Assets/RawResources/Dll/Game.dll.bytes is a module, Assets/RawResources/Dll/.dll.bytes is not. A
// module's .sig entry fails the suffix test, so signatures are not signed in turn.
bool IsModule(std::string_view name) {
  return name.size() > kModulePrefix.size() + kModuleSuffix.size() && name.starts_with(kModulePrefix) &&
         name.ends_with(kModuleSuffix);
}

// Copies every entry of `archive` into a writer, except those `skip` names.
Host::BundleWriter CopyBundle(const Host::BundleArchive& archive, const std::set<std::string>& skip) {
  Host::BundleWriter writer(archive.bundleName());
  for (const auto& entry : archive.entries()) {
    // Names are compared by their Key form, so callers must put Key results into `skip`; a raw
    // name might not match.
    if (skip.contains(Host::BundleArchive::Key(entry.name))) continue;
    writer.Add(entry.name, entry.type, ReadEntry(archive, entry),
               entry.compression == Host::BundleArchive::Compression::Zstd);
  }
  return writer;
}

void WriteBundle(const Host::BundleWriter& writer, const fs::path& file) {
  std::error_code code;
  fs::create_directories(file.parent_path(), code);
  std::string error;
  if (!writer.WriteFile(file.string(), Host::BundleWriter::ReservedSize, &error)) Fail(file.string() + ": " + error);
}

// Writes `bytes` under a temporary name and renames it into place, so a reader sees the old file or the new one.
void WriteWhole(const fs::path& file, std::string_view bytes) {
  std::error_code code;
  fs::create_directories(file.parent_path(), code);
  const fs::path temporary = file.string() + ".writing";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the last buffered bytes, so the stream is tested only afterwards; an earlier
    // test could miss a full disk.
    out.close();
    if (!out) {
      fs::remove(temporary, code);
      Fail("cannot write " + file.string());
    }
  }
  fs::rename(temporary, file, code);
  if (code) Fail("cannot write " + file.string() + ": " + code.message());
}

std::vector<std::byte> ReadBytes(const fs::path& file) {
  const std::string text = ReadText(file);
  const auto* begin = reinterpret_cast<const std::byte*>(text.data());
  return std::vector<std::byte>(begin, begin + text.size());
}

// Holds the state of one run. Lists, deltas and counts pile up in its fields and are never reset,
// so an object serves for a single call of Run. It keeps references to the options and the
// progress callback, which must outlive it.
class MakeRun {
 public:
  MakeRun(const PatchOptions& options, const PatchMaker::Progress& progress) : _options(options), _progress(progress) {}

  PatchReport Run(bool signOnly) {
    PatchReport report;
    try {
      // The order is fixed: the first step fills _list, _files and _staging, Sign redirects
      // entries of _files, and the last step takes sizes and digests from the files as they then
      // are.
      if (signOnly) {
        PrepareSigning();
        Sign();
        Install(report);
      } else {
        Prepare();
        Sign();
        Publish(report);
      }
      report.ok = true;
    } catch (const Failure& failure) {
      report.error = failure.message;
    } catch (const std::exception& e) {
      report.error = e.what();
    }
    std::error_code code;
    // Runs after success and failure alike, and not before, since _files may point into the folder
    // until the last step is done. _staging is still empty when the run failed before ListFiles
    // set it.
    if (!_staging.empty()) fs::remove_all(_staging, code);
    return report;
  }

 private:
  void Say(const std::string& line) {
    if (_progress) _progress(line);
  }

  void OpenBuild() {
    const auto& platforms = BundleBuilder::Platforms();
    if (std::find(platforms.begin(), platforms.end(), _options.platform) == platforms.end()) {
      Fail("unknown platform '" + _options.platform + "'");
    }
    _build = _options.build;
    _bundles = _build / "StreamingAssets" / _options.platform;
    _version = ReadVersion(_build / "Resources" / "Version.txt");
  }

  void PrepareSigning() {
    OpenBuild();
    // Staging lies inside the build folder so that Install can rename files into place, which does
    // not work across file systems.
    ListFiles(_build / ".dz-patch-signing");
  }

  void Prepare() {
    OpenBuild();
    const fs::path previous(_options.previous);
    _server = _options.server;
    // The package is the starting point for the comparison. The server's live version takes over
    // below when its code is at least as high, so on a tie the server's list is used.
    const VersionCode packaged = ReadVersion(previous / "Resources" / "Version.txt");
    _published = packaged;
    fs::path baseList = previous / "Resources" / "VersionFile.bytes";
    std::string baseName = "the previous package build";
    if (fs::exists(_server / "Version.txt")) {
      const VersionCode live = ReadVersion(_server / "Version.txt");
      if (live.Code() >= packaged.Code()) {
        _published = live;
        baseList = _server / live.ToString() / "VersionFile.bytes";
        baseName = "the server";
      }
    }
    // An equal version is refused too: Publish deletes the folder of the new version before
    // filling it, which must not hit the one that is live.
    if (_version.Code() <= _published.Code()) {
      Fail(Format("the new build's version {0} is not higher than {1} published by {2}: raise the build's version and "
                  "build again",
                  _version.ToString(), _published.ToString(), baseName));
    }
    // Against package 1.2.0, version 1.2.4 passes silently, while 1.3.0 or 2.0.0 draws the
    // warning; the patch is made either way.
    if (_version.MaxVer != packaged.MaxVer || _version.MidVer != packaged.MidVer) {
      Say(Format("warning: {0} is not a hot update of the package {1}: clients of that package will be asked for a new one",
                 _version.ToString(), packaged.ToString()));
    }
    const auto published = ReadList(baseList);
    for (const auto& entry : *published->DataList) {
      // Entries without a version are left out, as Publish copies the base entry's version to an
      // unchanged file.
      if (entry && entry->Version) _base[entry->Name] = entry;
    }
    _previousBundles = previous / "StreamingAssets" / _options.platform;
    // The package's list is kept apart from _base because a client that never updated still holds
    // those copies; DeltaBases offers both. A null result is tolerated here, unlike for the base
    // list, and merely costs some delta bases.
    if (const auto package = BinaryUtility::Read<FileVersionConf>((previous / "Resources" / "VersionFile.bytes").string());
        package && package->DataList) {
      for (const auto& entry : *package->DataList) {
        if (entry) _package[entry->Name] = entry;
      }
    }
    if (_published.Code() != packaged.Code() || fs::exists(_server / _published.ToString() / "VersionFile.bytes")) {
      CollectPublished();
    }
    // The leading dot keeps this folder from matching the version pattern in CollectPublished.
    ListFiles(_server / (".dz-patch-" + _version.ToString()));
  }

  // The newest published versions below the new one that the tree keeps, up to --delta-bases, with
  // their lists; the live version's delta index is carried over for files this version leaves alone.
  void CollectPublished() {
    std::vector<VersionCode> versions;
    std::error_code code;
    static const std::regex kVersionFolder(R"(\d{1,9}\.\d{1,3}\.\d{1,3})");
    for (const auto& item : fs::directory_iterator(_server, code)) {
      const std::string name = item.path().filename().string();
      if (!item.is_directory() || !std::regex_match(name, kVersionFolder)) continue;
      if (!fs::is_regular_file(item.path() / "VersionFile.bytes")) continue;
      VersionCode version(name);
      // Strictly below the new version, so a folder left by an earlier attempt at this same
      // version gives no bases.
      if (version.Code() < _version.Code()) versions.push_back(version);
    }
    // Highest code first, so that the cut below drops the lowest: with a limit of 2 and rising
    // codes, versions 1.2.1, 1.2.2 and 1.2.3 leave 1.2.3 and 1.2.2. A negative limit counts as 0.
    std::sort(versions.begin(), versions.end(), [](const VersionCode& a, const VersionCode& b) { return a.Code() > b.Code(); });
    if (versions.size() > static_cast<std::size_t>(std::max(_options.deltaBases, 0))) versions.resize(static_cast<std::size_t>(std::max(_options.deltaBases, 0)));
    for (const auto& version : versions) {
      const auto list = BinaryUtility::Read<FileVersionConf>((_server / version.ToString() / "VersionFile.bytes").string());
      if (!list || !list->DataList) {
        Say("warning: the file list of " + version.ToString() + " cannot be read; it gives no delta bases");
        continue;
      }
      _keptLists.push_back(list);
    }
    const fs::path liveIndex = _server / _published.ToString() / DeltaIndex::FileName;
    if (fs::is_regular_file(liveIndex)) {
      std::string error;
      if (auto index = DeltaIndex::Parse(ReadText(liveIndex), &error)) {
        _liveIndex = std::move(*index);
      } else {
        Say("warning: the delta index of " + _published.ToString() + " cannot be read (" + error + "); its deltas are not carried over");
      }
    }
  }

  // The copies of `name` a client may hold, by MD5, other than `target`'s.
  std::map<std::string, fs::path> DeltaBases(const std::string& name, const std::string& targetMd5) {
    // Keyed by MD5, so identical copies listed by several versions give one base; the first one
    // accepted supplies the path.
    std::map<std::string, fs::path> bases;
    const auto offer = [&](const std::shared_ptr<FileVersionData>& entry) {
      if (!entry || !entry->Version || entry->MD5 == targetMd5 || bases.contains(entry->MD5)) return;
      // An entry whose MinVer is 0 is looked for in the previous package build; one with version
      // 1.2.3 is looked for under 1.2.3/Assets on the server.
      const fs::path file = entry->Version->MinVer == 0 ? _previousBundles / entry->Name
                                                        : _server / entry->Version->ToString() / "Assets" / entry->Name;
      std::error_code code;
      // The file is hashed again because a delta must be made from exactly the bytes its MD5
      // names; a base altered on disk would yield a delta that clients with the listed copy cannot
      // use. The cheaper tests come first.
      if (!fs::is_regular_file(file, code) || MD5Utility::GetFileMD5(file.string()) != entry->MD5) return;
      bases[entry->MD5] = file;
    };
    if (const auto package = _package.find(name); package != _package.end()) offer(package->second);
    if (const auto base = _base.find(name); base != _base.end()) offer(base->second);
    for (const auto& list : _keptLists) {
      for (const auto& entry : *list->DataList) {
        if (entry && entry->Name == name) offer(entry);
      }
    }
    return bases;
  }

  // Deltas for a changed file from every base a client may hold, each kept when under half the file.
  void WriteDeltas(const FileVersionData& entry, const fs::path& folder, PatchReport& report) {
    const auto bases = DeltaBases(entry.Name, entry.MD5);
    if (bases.empty()) return;
    // Taken through _files, so a signed bundle is compared in its rewritten form, the one Publish
    // has just copied.
    const auto target = ReadBytes(_files.at(entry.Name));
    for (const auto& [md5, file] : bases) {
      const auto base = ReadBytes(file);
      // A quick first try tells a rewritten file from an edited one, so that the slow levels are spent
      // only on deltas that can be kept.
      auto delta = ZstdDelta::Make(base, target, 1);
      // For a target of 1000 bytes a 500-byte delta is dropped and a 499-byte one kept. The slower
      // level is not tried for a dropped one.
      if (delta.size() * 2 >= target.size()) continue;
      if (_options.deltaLevel > 1) {
        auto better = ZstdDelta::Make(base, target, _options.deltaLevel);
        if (better.size() < delta.size()) delta = std::move(better);
      }
      // The delta's own MD5 stays empty until the file is written, then is taken from the bytes on
      // disk. The path is worked out before that, so it must not depend on that field.
      DeltaEntry item{entry.Name, md5, static_cast<std::int64_t>(delta.size()), "", entry.MD5};
      const fs::path path = folder / DeltaIndex::RelativePath(item);
      WriteWhole(path, std::string_view(reinterpret_cast<const char*>(delta.data()), delta.size()));
      item.deltaMd5 = MD5Utility::GetFileMD5(path.string());
      _deltas.push_back(std::move(item));
      ++report.deltas;
      report.deltaBytes += static_cast<long long>(delta.size());
      Say(Format("{0}: delta from {1}: {2} bytes", entry.Name, md5, delta.size()));
    }
  }

  // Reads the build's file list and checks that every file it names is there; rewritten bundles go to `staging`.
  void ListFiles(const fs::path& staging) {
    _list = ReadList(_build / "Resources" / "VersionFile.bytes");
    for (const auto& entry : *_list->DataList) {
      if (!entry) Fail("the new build's file list has an empty entry");
      // Checked before the name is joined to a path, here and later in staging and on the server.
      if (const std::string fault = BuildRules::BundleNameFault(entry->Name); !fault.empty()) {
        Fail("the new build's file list names '" + entry->Name + "': " + fault);
      }
      if (!fs::is_regular_file(_bundles / entry->Name)) Fail("the new build lacks the listed file " + (_bundles / entry->Name).string());
      _files[entry->Name] = _bundles / entry->Name;
    }
    _staging = staging;
    std::error_code code;
    fs::remove_all(_staging, code);
  }

  // Puts a signature beside every code module of the build and lists it in the asset-to-bundle table;
  // the manifest then gives the rewritten bundles' new hashes.
  void Sign() {
    std::map<std::string, std::string> signatures;  // signature asset path -> bundle
    std::string secretKey;
    // `file` is a reference into _files: assigning it below redirects the later steps to the
    // signed copy, while the build's own bundle is not touched here.
    for (auto& [name, file] : _files) {
      auto archive = OpenBundle(file);
      std::vector<const Host::BundleArchive::Entry*> modules;
      for (const auto& entry : archive->entries()) {
        if (IsModule(entry.name)) modules.push_back(&entry);
      }
      // A bundle without modules is not copied and needs no key; the key is read once, at the
      // first bundle that has modules.
      if (modules.empty()) continue;
      if (secretKey.empty()) secretKey = SecretKey();
      std::set<std::string> skip;
      // Earlier signatures are left out of the copy, so signing a build again replaces them
      // instead of adding second entries of the same name.
      for (const auto* module : modules) skip.insert(Host::BundleArchive::Key(module->name + ".sig"));
      Host::BundleWriter writer = CopyBundle(*archive, skip);
      for (const auto* module : modules) {
        const auto code = ReadEntry(*archive, *module);
        writer.Add(module->name + ".sig", "TextAsset", CodeSignature::Sign(code, secretKey), false);
        // The table names assets without the leading folder: the signature of
        // Assets/RawResources/Dll/Game.dll.bytes is listed as RawResources/Dll/Game.dll.bytes.sig.
        signatures[module->name.substr(std::string_view("Assets/").size()) + ".sig"] = name;
        Say("Signed " + module->name.substr(std::string_view("Assets/").size()) + " in " + name);
      }
      file = _staging / name;
      WriteBundle(writer, file);
      _signed += static_cast<int>(modules.size());
    }
    if (signatures.empty()) return;

    const std::string configName = BundleBuilder::ConfigBundleName();
    const auto config = _files.find(configName);
    if (config == _files.end()) Fail("the new build has no configuration bundle " + configName);
    // Opened through _files, so a configuration bundle that was itself rewritten above keeps its
    // new signatures.
    auto configArchive = OpenBundle(config->second);
    const auto* tableEntry = configArchive->Find(kAbConfigName);
    if (!tableEntry) Fail("the configuration bundle holds no " + std::string(kAbConfigName));
    auto table = BinaryUtility::Read<Asset2AbConfig>(ReadEntry(*configArchive, *tableEntry));
    if (!table || !table->Asset2AbList) Fail("the asset-to-bundle table cannot be read");
    // Rows left by an earlier signing go first, so each signature ends up with one row; null rows
    // are kept.
    std::erase_if(*table->Asset2AbList, [&](const auto& item) { return item && signatures.contains(item->AssetName); });
    for (const auto& [asset, bundle] : signatures) {
      auto item = std::make_shared<Asset2AbBase>();
      item->AssetName = asset;
      item->ABName = bundle;
      table->Asset2AbList->push_back(std::move(item));
    }
    Host::BundleWriter configWriter = CopyBundle(*configArchive, {Host::BundleArchive::Key(tableEntry->name)});
    configWriter.Add(tableEntry->name, tableEntry->type, ToBytes(NrbfWriter::Write(NrbfBinder::ToDocument(*table).Root())), false);
    config->second = _staging / configName;
    WriteBundle(configWriter, config->second);

    std::string manifestName = _options.platform;
    std::transform(manifestName.begin(), manifestName.end(), manifestName.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto manifestFile = _files.find(manifestName);
    if (manifestFile == _files.end()) Fail("the new build has no manifest bundle " + manifestName);
    auto manifestArchive = OpenBundle(manifestFile->second);
    const auto* manifestEntry = manifestArchive->Find(Host::AssetBundleManifest::AssetName);
    if (!manifestEntry) Fail("the manifest bundle holds no manifest");
    std::string error;
    auto manifest = Host::AssetBundleManifest::Parse(ReadEntry(*manifestArchive, *manifestEntry), manifestEntry->name, &error);
    if (!manifest) Fail("the manifest cannot be read: " + error);
    std::vector<Host::AssetBundleManifest::Bundle> bundles;
    for (const auto& bundle : manifest->GetAllAssetBundles()) {
      const auto file = _files.find(bundle);
      // A path under the staging folder marks a bundle as rewritten, and it gets the MD5 of the
      // new file; the others keep their old hash. This has to follow the rewriting of the
      // configuration bundle, or its new hash would be missed.
      const bool rewritten = file != _files.end() && file->second.string().starts_with(_staging.string());
      bundles.push_back({bundle, rewritten ? MD5Utility::GetFileMD5(file->second.string()) : manifest->GetAssetBundleHash(bundle),
                         manifest->GetDirectDependencies(bundle)});
    }
    const std::string json = Host::AssetBundleManifest(std::move(bundles)).ToJson();
    Host::BundleWriter manifestWriter = CopyBundle(*manifestArchive, {Host::BundleArchive::Key(manifestEntry->name)});
    manifestWriter.Add(manifestEntry->name, manifestEntry->type, ToBytes(json), false);
    manifestFile->second = _staging / manifestName;
    WriteBundle(manifestWriter, manifestFile->second);
  }

  std::string SecretKey() {
    if (_options.secretKeyFile.empty()) {
      Fail("the new build holds code modules: give the code-signing secret key with --key (made by dz-patch keygen), "
           "clients refuse unsigned code");
    }
    const std::string key = Trim(ReadText(_options.secretKeyFile));
    // 128 hexadecimal digits make 64 bytes. The message names the file but not its content, so the
    // key does not reach the output.
    if (key.size() != 128 || !std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isxdigit(c) != 0; })) {
      Fail(_options.secretKeyFile + " does not hold a code-signing secret key");
    }
    return key;
  }

  void Publish(PatchReport& report) {
    const std::string versionText = _version.ToString();
    const fs::path folder = _server / versionText;
    std::error_code code;
    // Empties the folder of an earlier attempt at this version, whose files would otherwise stay
    // beside the new ones.
    fs::remove_all(folder, code);
    auto version = std::make_shared<VersionCode>(_version);
    for (const auto& entry : *_list->DataList) {
      const fs::path& file = _files.at(entry->Name);
      const std::uintmax_t size = fs::file_size(file);
      // The list stores sizes as 32-bit signed numbers, so 2147483647 bytes is the limit.
      if (size > static_cast<std::uintmax_t>(INT32_MAX)) Fail(entry->Name + " is larger than a file list can describe");
      entry->Size = static_cast<std::int32_t>(size);
      entry->MD5 = MD5Utility::GetFileMD5(file.string());
      const auto base = _base.find(entry->Name);
      // Same digest and size mean unchanged: the entry keeps the version from the published list,
      // nothing is copied, and deltas of the live index that lead to these bytes are listed again.
      if (base != _base.end() && base->second->MD5 == entry->MD5 && base->second->Size == entry->Size) {
        entry->Version = base->second->Version;
        for (const auto& carried : _liveIndex.Entries()) {
          if (carried.name == entry->Name && carried.targetMd5 == entry->MD5) _deltas.push_back(carried);
        }
        continue;
      }
      entry->Version = version;
      const fs::path target = folder / "Assets" / entry->Name;
      fs::create_directories(target.parent_path());
      fs::copy_file(file, target, fs::copy_options::overwrite_existing);
      ++report.changed;
      report.bytes += entry->Size;
      Say(Format("{0}: {1} bytes", entry->Name, entry->Size));
      if (_options.deltaBases > 0) WriteDeltas(*entry, folder, report);
    }
    if (report.changed == 0 && !_options.allowEmpty) {
      fs::remove_all(folder, code);
      Fail(Format("the new build {0} changes no file against {1}: clients would have nothing to download; give "
                  "--allow-empty to publish it all the same",
                  versionText, _published.ToString()));
    }
    // Encoded after the loop, which has set sizes, digests and versions. The signature covers
    // these very bytes together with version and platform, so the list must not change between
    // writing and signing.
    const auto listBytes = NrbfWriter::Write(NrbfBinder::ToDocument(*_list).Root());
    const std::string_view listText(reinterpret_cast<const char*>(listBytes.data()), listBytes.size());
    WriteWhole(folder / "VersionFile.bytes", listText);
    if (!_options.secretKeyFile.empty()) {
      const auto message = CodeSignature::ReleaseListMessage(std::as_bytes(std::span(listBytes)), versionText, _options.platform);
      const auto signature = CodeSignature::Sign(message, SecretKey());
      WriteWhole(folder / "VersionFile.bytes.sig",
                 std::string_view(reinterpret_cast<const char*>(signature.data()), signature.size()));
      report.listSigned = true;
      Say("Signed the file list of " + versionText);
    } else {
      Say("warning: no --key given: the file list of " + versionText +
          " is published unsigned, and clients with CodeSigningPublicKey set refuse it");
    }
    if (!_deltas.empty()) {
      const std::string index = DeltaIndex(_deltas).ToText();
      WriteWhole(folder / DeltaIndex::FileName, index);
      if (!_options.secretKeyFile.empty()) {
        const auto message = DeltaIndex::SignedMessage(std::as_bytes(std::span(index.data(), index.size())), versionText,
                                                       _options.platform);
        const auto signature = CodeSignature::Sign(message, SecretKey());
        WriteWhole(folder / (std::string(DeltaIndex::FileName) + ".sig"),
                   std::string_view(reinterpret_cast<const char*>(signature.data()), signature.size()));
      }
    }
    // Clients read Version.txt first: it changes only once the version's files are all in place.
    WriteWhole(_server / "Version.txt", versionText);
    // Filled in last, so a run that fails earlier leaves both fields as they were.
    report.version = versionText;
    report.signedModules = _signed;
  }

  // Signing a package build in place: the rewritten bundles replace the build's, and its file list
  // gives their new sizes and digests (their versions stay).
  void Install(PatchReport& report) {
    for (const auto& entry : *_list->DataList) {
      const fs::path& file = _files.at(entry->Name);
      if (!file.string().starts_with(_staging.string())) continue;
      const fs::path target = _bundles / entry->Name;
      // Replaces the build's bundle; the path in _files is no longer valid afterwards, so size and
      // digest are taken from the target.
      fs::rename(file, target);
      entry->Size = static_cast<std::int32_t>(fs::file_size(target));
      entry->MD5 = MD5Utility::GetFileMD5(target.string());
      ++report.changed;
      report.bytes += entry->Size;
    }
    if (report.changed > 0) {
      const auto listBytes = NrbfWriter::Write(NrbfBinder::ToDocument(*_list).Root());
      WriteWhole(_build / "Resources" / "VersionFile.bytes",
                 std::string_view(reinterpret_cast<const char*>(listBytes.data()), listBytes.size()));
    }
    report.version = _version.ToString();
    report.signedModules = _signed;
  }

  const PatchOptions& _options;
  const PatchMaker::Progress& _progress;
  fs::path _build, _server, _bundles, _staging;
  VersionCode _version, _published;
  std::map<std::string, std::shared_ptr<FileVersionData>> _base;  // the published list, by name
  std::shared_ptr<FileVersionConf> _list;
  std::map<std::string, fs::path> _files;  // listed name -> the file to publish
  fs::path _previousBundles;
  std::map<std::string, std::shared_ptr<FileVersionData>> _package;  // the previous package build's list
  std::vector<std::shared_ptr<FileVersionConf>> _keptLists;          // lists of the versions giving bases
  DeltaIndex _liveIndex;
  std::vector<DeltaEntry> _deltas;
  int _signed = 0;
};

}  // namespace

PatchMaker::PatchMaker(PatchOptions options, Progress progress) : _options(std::move(options)), _progress(std::move(progress)) {}

// A fresh MakeRun for each call keeps the counts and deltas of one run out of the next.
PatchReport PatchMaker::Make() { return MakeRun(_options, _progress).Run(false); }

PatchReport PatchMaker::SignBuild() { return MakeRun(_options, _progress).Run(true); }

}  // namespace DarozEzud
