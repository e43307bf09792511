/*
 * Turns a project folder into bundle files, a manifest, an asset-to-bundle table and built-in
 * resources with their file lists. One run object carries a build through fixed steps that share a
 * sorted asset list: scanning fills it, the rules sort its entries into bundles or resources,
 * importing loads and checks the bundled bytes, and the writers consume them. References found
 * while importing become dependencies between bundles, which must be free of cycles before a
 * bundle is written. The manifest and the version list are made from the files as they stand on
 * disk, so they come after the bundles they describe. Faults are gathered in the report, and a
 * step that fails ends the run.
 */
#include "BundleBuilder.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

#include "assets/Asset2AbConfig.h"
#include "assets/ResFileConfig.h"
#include "host/assets/AssetBundleManifest.h"
#include "host/assets/AssetImporters.h"
#include "host/assets/AudioClip.h"
#include "host/assets/BundleWriter.h"
#include "host/assets/Material.h"
#include "host/assets/PngImage.h"
#include "host/assets/Sprite.h"
#include "host/assets/TextAsset.h"
#include "host/assets/Texture2D.h"
#include "hotupdate/FileVersionConf.h"
#include "util/BinaryUtility.h"
#include "util/CRC32.h"
#include "util/MD5Utility.h"
#include "util/NrbfBinder.h"
#include "util/NrbfWriter.h"
#include "util/StringFormat.h"

namespace DarozEzud {
namespace {

namespace fs = std::filesystem;

// The name under which the configuration bundle holds the asset-to-bundle table.
constexpr char kAbConfigName[] = "asset2AbConfig";
// Bundles from this size on report their packing as it goes.
constexpr std::uintmax_t kLargeBundle = 16u << 20;

// Runs `work` on a thread of its own and calls `beat` with the time taken so far at every `interval`
// until it is done: compressing one large asset or writing a large archive takes seconds, and a build
// that goes quiet that long looks hung.
template <class Work>
auto WithHeartbeat(Work work, std::chrono::milliseconds interval, const std::function<void(std::chrono::milliseconds)>& beat) {
  // Only the work moves to another thread; `beat` runs on the caller's thread, so a progress
  // callback needs no locking of its own.
  auto done = std::async(std::launch::async, std::move(work));
  // The time counts whole intervals rather than reading a clock: with a 1000 ms interval the beats
  // say 1000, 2000, 3000. Work that ends within the first interval causes no beat.
  for (auto taken = interval; done.wait_for(interval) == std::future_status::timeout; taken += interval) beat(taken);
  // Hands back the result of the work, or throws again here what the work threw on its thread.
  return done.get();
}

// Divides by 1000.0 so that the fraction survives: 1500 ms gives 1.5.
std::string Seconds(std::chrono::milliseconds taken) { return Format("{0:F1} s", taken.count() / 1000.0); }

// "1 asset", "3 assets", "1 entry", "2 entries".
std::string Count(std::size_t count, const std::string& one, const std::string& many = "") {
  // Zero takes the plural too, as in "0 assets". `many` is needed only where adding an "s" would
  // be wrong.
  return std::to_string(count) + " " + (count == 1 ? one : many.empty() ? one + "s" : many);
}

// What becomes of an asset: packed into a bundle, copied to the resource folder, or left out of
// the package.
enum class Kind { Bundled, Resource, Unshipped };

// One file on its way through the build. Scan sets the path and file, Assign the kind and target,
// and Import the bytes, type and references of bundled assets; before its step has run, a field
// holds only its default.
struct Asset {
  std::string path;  // asset path: below the project folder, forward slashes
  fs::path file;
  Kind kind = Kind::Unshipped;
  std::string bundle;
  bool compress = true;
  std::string resourcePath;  // below the resource folder, with extension
  std::string type;
  // Filled by Import and given up again as WriteBundles packs the asset, so it is empty once the
  // bundle is made. Resources are read into a copy instead and leave this field empty.
  std::vector<std::byte> bytes;  // what the bundle stores
  // Holds any text that might be a path at first; Import then reduces it to a sorted list without
  // repeats of other assets in this build.
  std::vector<std::string> references;  // asset paths it names
};

// The parameter is an unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for non-ASCII bytes.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Gives the last extension in lower case with its dot: "UI/Logo.PNG" gives ".png". A dot before
// the last slash belongs to a folder, so "ui.v2/readme" gives an empty text.
std::string Extension(std::string_view path) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return Lower(std::string(path.substr(dot)));
}

// Only the length of the lower-cased extension is used, so the rest of the path keeps its case:
// "Icons/Logo.PNG" becomes "Icons/Logo".
std::string WithoutExtension(const std::string& path) {
  const std::string extension = Extension(path);
  return path.substr(0, path.size() - extension.size());
}

// Whole bytes below 1024, then one decimal: 1536 gives "1.5 KiB" and 20971520 gives "20.0 MiB".
// MiB is the largest unit, so 3 GiB reads "3072.0 MiB".
std::string Size(std::uintmax_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  double value = static_cast<double>(bytes) / 1024.0;
  const char* unit = "KiB";
  if (value >= 1024) {
    value /= 1024;
    unit = "MiB";
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, unit);
  return text;
}

// `out` changes only on success. An empty file is a success with no bytes, not a failure.
bool ReadFile(const fs::path& file, std::vector<std::byte>& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  out.resize(bytes.size());
  std::memcpy(out.data(), bytes.data(), bytes.size());
  return true;
}

// Replaces `file` in one step: the bytes go to a temporary file that is renamed over it.
bool WriteFile(const fs::path& file, std::span<const std::uint8_t> bytes, std::string& error) {
  // The result is not checked here: without the folder the temporary file cannot be opened, and
  // the stream test below reports that.
  std::error_code code;
  fs::create_directories(file.parent_path(), code);
  // The temporary file sits beside its target, so the rename stays within one folder and need not
  // copy between file systems.
  const fs::path temporary = file.string() + ".writing";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the last buffered bytes, so the stream is tested only afterwards; a full
    // disk may show no sooner than here.
    out.close();
    if (!out) {
      fs::remove(temporary, code);
      error = "cannot write " + file.string();
      return false;
    }
  }
  fs::rename(temporary, file, code);
  if (code) {
    fs::remove(temporary, code);
    error = "cannot write " + file.string() + ": " + code.message();
    return false;
  }
  return true;
}

bool WriteText(const fs::path& file, std::string_view text, std::string& error) {
  return WriteFile(file, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, error);
}

// Turns a configuration record into its binary form: the binder builds an object graph from the
// record and the writer serializes it from the root. The asset-to-bundle table and both resource
// lists are made this way.
template <class R>
std::vector<std::uint8_t> Document(const R& record) {
  return NrbfWriter::Write(NrbfBinder::ToDocument(record).Root());
}

// Whether `inner` is `outer` or lies below it.
bool Inside(const fs::path& inner, const fs::path& outer) {
  // Compares whole path components, not characters, so "/work/game2" does not count as lying
  // inside "/work/game". Both paths must already be absolute and resolved, as links and ".." are
  // compared as plain names.
  auto [outerEnd, innerIt] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
  return outerEnd == outer.end();
}

// The strings of a template's field values, however deeply nested.
void CollectStrings(const nlohmann::json& value, std::vector<std::string>& out) {
  // For an object this visits the values and not the member names; numbers, booleans and nulls are
  // passed over.
  if (value.is_string()) {
    out.push_back(value.get<std::string>());
  } else if (value.is_array() || value.is_object()) {
    for (const auto& item : value) CollectStrings(item, out);
  }
}

// Walks one template node and then its children, taking texts only from the "fields" of its
// components. Parts of another shape are skipped without an error. The result is a list of
// candidates, as an ordinary label is collected just like an asset path.
void CollectTemplateFields(const nlohmann::json& node, std::vector<std::string>& out) {
  if (!node.is_object()) return;
  if (auto components = node.find("components"); components != node.end() && components->is_array()) {
    for (const auto& component : *components) {
      if (!component.is_object()) continue;
      if (auto fields = component.find("fields"); fields != component.end()) CollectStrings(*fields, out);
    }
  }
  if (auto children = node.find("children"); children != node.end() && children->is_array()) {
    for (const auto& child : *children) CollectTemplateFields(child, out);
  }
}

// The result is stored in the bundle as the asset's type. The first cast that succeeds decides, so
// a class derived from another in this list would have to be tested before it.
std::string TypeName(const Host::Object& asset) {
  if (dynamic_cast<const Host::Sprite*>(&asset)) return "Sprite";
  if (dynamic_cast<const Host::Texture2D*>(&asset)) return "Texture2D";
  if (dynamic_cast<const Host::Material*>(&asset)) return "Material";
  if (dynamic_cast<const Host::AudioClip*>(&asset)) return "AudioClip";
  if (dynamic_cast<const Host::TextAsset*>(&asset)) return "TextAsset";
  return "Object";
}

// The state of a single build. It holds the options and the callback by reference, so both must
// outlive it, and it serves for one Run only, since that moves the report out.
class BuildRun {
 public:
  BuildRun(const BundleBuildOptions& options, const BundleBuilder::Progress& progress)
      : _options(options), _progress(progress) {}

  // The chain stops at the first step that returns false, so each step may rely on what the
  // earlier ones stored. Files already written by then stay on disk, and `ok` keeps its initial
  // value.
  BundleBuildReport Run() {
    if (Prepare() && Scan() && Assign() && Import() && Dependencies() && WriteBundles() && WriteResources()) {
      _report.ok = _report.errors.empty();
    }
    if (_report.ok) {
      Say(Format("Built {0} with {1} and {2} for {3}, version {4}", Count(static_cast<std::size_t>(_report.bundles), "bundle"),
                 Count(static_cast<std::size_t>(_report.assets), "asset"), Count(static_cast<std::size_t>(_report.resources), "resource"), _options.platform, _options.version));
    }
    return std::move(_report);
  }

 private:
  void Say(const std::string& line) {
    if (_progress) _progress(line);
  }
  // Returns false so that a step can record a fault and fail in one statement. Loops ignore the
  // result and go on, which lets one build list several faulty assets at once.
  bool Error(const std::string& message) {
    _report.errors.push_back(message);
    return false;
  }
  void Warn(const std::string& message) { _report.warnings.push_back(message); }

  // Checks the options and settles the folders and reserved names that the later steps use. It
  // writes nothing to disk.
  bool Prepare() {
    const auto& platforms = BundleBuilder::Platforms();
    if (std::find(platforms.begin(), platforms.end(), _options.platform) == platforms.end()) {
      std::string known;
      for (const auto& name : platforms) known += (known.empty() ? "" : ", ") + name;
      return Error("unknown platform '" + _options.platform + "' (known: " + known + ")");
    }
    // Nine digits at most keep each part within an int, since 999999999 is below 2147483647, so
    // std::stoi cannot overflow. The whole text must match: "1.2" and "1.2.3b" are both refused.
    static const std::regex kVersion(R"((\d{1,9})\.(\d{1,9})\.(\d{1,9}))");
    std::smatch parts;
    if (!std::regex_match(_options.version, parts, kVersion)) {
      return Error("the version '" + _options.version + "' is not of the form 1.2.3");
    }
    _version = std::make_shared<VersionCode>();
    _version->MaxVer = std::stoi(parts[1]);
    _version->MidVer = std::stoi(parts[2]);
    _version->MinVer = std::stoi(parts[3]);
    if (_version->MinVer != 0 && _options.previous.empty()) {
      Warn("the version " + _options.version + " is not a package version (third number 0) and no earlier file list "
           "was given, so every bundle file is listed as changed in " + _options.version);
    }
    std::error_code code;
    // Resolves links and "..", which the comparison with the output folder below depends on. It
    // also fails when the folder does not exist.
    _project = fs::canonical(_options.project, code);
    if (code || !fs::is_directory(_project)) return Error("the project folder '" + _options.project + "' does not exist");
    // Inputs that would only fail at the end are read now, before anything is built.
    if (!_options.previous.empty()) {
      std::shared_ptr<FileVersionConf> earlier;
      try {
        earlier = BinaryUtility::Read<FileVersionConf>(_options.previous);
      } catch (const std::exception& e) {
        return Error("cannot read the earlier file list " + _options.previous + ": " + e.what());
      }
      if (!earlier || !earlier->DataList) return Error("cannot read the earlier file list " + _options.previous);
      for (const auto& entry : *earlier->DataList) {
        // An entry without a version is of no use, because the version is what an unchanged bundle
        // takes over from it.
        if (entry && entry->Version) _previous[entry->Name] = entry;
      }
    }
    if (!CheckConfiguration()) return false;
    // The output folder may not exist yet, which fs::canonical would refuse; the weak form
    // resolves the part that exists and keeps the rest.
    _out = fs::weakly_canonical(fs::absolute(_options.out), code);
    if (code) return Error("the output folder '" + _options.out + "' cannot be used: " + code.message());
    // Writing into the project would build its own output next time; writing above it would mix the two.
    if (Inside(_out, _project) || Inside(_project, _out)) {
      return Error("the output folder must lie outside the project folder, and the project outside it");
    }
    // The manifest bundle is named after the platform in lower case, "android" for "Android",
    // while the folder keeps the platform's own spelling. Assign compares rule targets with this
    // name, so it must be set before that step.
    _manifestName = Lower(_options.platform);
    _bundleFolder = _out / "StreamingAssets" / _options.platform;
    _resourceFolder = _out / "Resources";
    _report.bundleFolder = _bundleFolder.string();
    _report.resourceFolder = _resourceFolder.string();
    return true;
  }

  // The game configuration the package boots with: without one the package does not start, and one that
  // is no JSON object, or has a field of the wrong kind, would stop it at its first start.
  bool CheckConfiguration() {
    const std::string relative = _options.rules.resourceFolder() + "/Configs/GameLogicConfig.asset";
    const fs::path file = _project / relative;
    std::error_code code;
    if (!fs::exists(file, code)) {
      Warn("the project has no " + relative + ": a package built from it does not start");
      return true;
    }
    std::vector<std::byte> bytes;
    if (!ReadFile(file, bytes)) return Error("cannot read " + relative);
    const auto* text = reinterpret_cast<const char*>(bytes.data());
    // The last argument turns exceptions off: malformed text gives a discarded value, which the
    // next line tests.
    const nlohmann::json config = nlohmann::json::parse(text, text + bytes.size(), nullptr, false);
    if (config.is_discarded() || !config.is_object()) return Error(relative + " is not a JSON object");
    // A field that is absent passes this loop; only one that is present with another kind of value
    // is refused.
    for (const char* key : {"Product", "DarozEzudHotFix", "EntryClass", "Channel", "ResServerUrl", "CodeSigningPublicKey"}) {
      const auto found = config.find(key);
      if (found != config.end() && !found->is_string()) return Error(relative + ": " + key + " must be a text");
    }
    // These two must be present and not empty. Reading them as strings cannot throw, because the
    // loop above has already refused other kinds.
    for (const char* key : {"Product", "EntryClass"}) {
      const auto found = config.find(key);
      if (found == config.end() || found->get<std::string>().empty()) {
        return Error(relative + ": " + key + " is empty; the launcher needs it to start the game");
      }
    }
    return true;
  }

  // Lists the project's files as assets with their paths, without reading their contents.
  bool Scan() {
    std::error_code code;
    fs::recursive_directory_iterator it(_project, fs::directory_options::none, code), end;
    for (; !code && it != end; it.increment(code)) {
      const fs::path relative = fs::relative(it->path(), _project);
      const std::string name = it->path().filename().string();
      // Hidden files and folders are the tools' (version control, editors), not assets.
      if (name.starts_with('.')) {
        // Keeps the walk out of a hidden folder such as ".git"; without it the folder itself would
        // be skipped but its contents listed.
        if (it->is_directory()) it.disable_recursion_pending();
        continue;
      }
      std::error_code statusError;
      if (!it->is_regular_file(statusError)) continue;
      const std::string extension = Extension(name);
      // Import settings and C# sources are not assets themselves. A ".meta" file is still read
      // later, beside the PNG it belongs to.
      if (extension == ".meta" || extension == ".cs" || extension == ".asmdef") continue;
      Asset asset;
      asset.path = relative.generic_string();
      asset.file = it->path();
      _assets.push_back(std::move(asset));
    }
    if (code) return Error("cannot list the project folder: " + code.message());
    if (!_options.launcherResources.empty() && !AddLauncherResources()) return false;
    // Directory listings come in no fixed order. Sorting makes the order within bundles and
    // tables, and the reference named for a dependency, the same on each machine.
    std::sort(_assets.begin(), _assets.end(), [](const Asset& a, const Asset& b) { return a.path < b.path; });
    // The indices hold only while the list keeps its order and size, so this comes after the
    // launcher's files are added and the list is sorted.
    for (size_t i = 0; i < _assets.size(); ++i) _byPath.emplace(_assets[i].path, i);
    return true;
  }

  // The launcher's resources the project does not carry itself, as built-in resources of the package.
  bool AddLauncherResources() {
    // A path the project already has wins over the launcher's file of the same path, compared with
    // regard to case.
    std::set<std::string> present;
    for (const Asset& asset : _assets) present.insert(asset.path);
    const fs::path root(_options.launcherResources);
    std::error_code code;
    int added = 0;
    for (fs::recursive_directory_iterator it(root, code), end; !code && it != end; it.increment(code)) {
      std::error_code statusError;
      if (!it->is_regular_file(statusError)) continue;
      Asset asset;
      // The file is placed under the project's resource folder: with the default folder,
      // "Configs/A.bytes" below the root becomes "Resources/Configs/A.bytes". From here on it is
      // an asset like the others, so a rule that matches this path puts it into a bundle.
      asset.path = _options.rules.resourceFolder() + "/" + fs::relative(it->path(), root).generic_string();
      if (present.contains(asset.path)) continue;
      asset.file = it->path();
      _assets.push_back(std::move(asset));
      ++added;
    }
    if (code) return Error("cannot list the launcher's resources in " + root.string() + ": " + code.message());
    if (added > 0) Say(Format("Added {0} from {1}", Count(static_cast<std::size_t>(added), "launcher resource"), root.string()));
    return true;
  }

  // Decides the fate of each asset: a matching rule comes first, then the resource folder, and
  // what is left is counted as unshipped.
  bool Assign() {
    const std::string configName = BundleBuilder::ConfigBundleName();
    std::set<std::string> unshipped;
    for (Asset& asset : _assets) {
      if (auto assignment = _options.rules.Assign(asset.path)) {
        // The build writes bundles of its own under these two names, so a rule that used one would
        // have its file overwritten.
        if (assignment->bundle == _manifestName || assignment->bundle == configName) {
          Error("the bundle name '" + assignment->bundle + "' is reserved for the " +
                (assignment->bundle == configName ? "configuration" : "manifest") + " bundle");
          continue;
        }
        asset.kind = Kind::Bundled;
        asset.bundle = assignment->bundle;
        asset.compress = assignment->compress;
        // Stores a pointer into _assets, so nothing may be added to, removed from or sorted in
        // that list from here on.
        _bundles[asset.bundle].push_back(&asset);
        ++_report.assets;
      } else if (_options.rules.IsResource(asset.path, &asset.resourcePath)) {
        asset.kind = Kind::Resource;
        ++_report.resources;
      } else {
        ++_report.unshipped;
      }
    }
    // Bundles find assets without regard to case, so two names that differ only in case cannot share one.
    for (const auto& [name, assets] : _bundles) {
      std::map<std::string, const Asset*> byKey;
      for (const Asset* asset : assets) {
        // With "UI/Logo.png" and "ui/logo.png" in one bundle the second insertion fails, and the
        // error names both. The same pair in two different bundles is allowed.
        auto [it, fresh] = byKey.emplace(Lower(asset->path), asset);
        if (!fresh) Error(name + ": " + asset->path + " clashes with " + it->second->path + " (bundles ignore case)");
      }
    }
    // Tested after both loops, so reserved names and clashes are reported together.
    if (!_report.errors.empty()) return false;
    _report.bundles = static_cast<int>(_bundles.size());
    Say(Format("Found {0}: {1} in {2}, {3}, {4} in neither", Count(_assets.size(), "asset"), _report.assets,
               Count(static_cast<std::size_t>(_report.bundles), "bundle"),
               Count(static_cast<std::size_t>(_report.resources), "built-in resource"), _report.unshipped));
    if (_bundles.empty()) Warn("no rule matches any asset: the build has no bundles");
    return true;
  }

  // Reads every bundled asset, applies its import settings and imports it once, which both checks it and
  // gives its type; collects the asset paths it names.
  bool Import() {
    for (Asset& asset : _assets) {
      if (asset.kind != Kind::Bundled) continue;
      if (!ReadFile(asset.file, asset.bytes)) {
        Error("cannot read " + asset.path);
        continue;
      }
      const std::string extension = Extension(asset.path);
      if (extension == ".png" && !ApplySpriteSettings(asset)) continue;
      // The view is taken only after the sprite settings are applied, because that step replaces
      // the byte vector and would leave an earlier view dangling.
      std::span<const std::byte> bytes(asset.bytes);
      if (extension == ".prefab") {
        // Templates name the game's component classes, which are not known here: only their shape is checked.
        nlohmann::json document = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
        if (document.is_discarded() || !document.is_object()) {
          Error(asset.path + ": a template must be a JSON object");
          continue;
        }
        asset.type = "GameObject";
        // A template is scanned for paths in its component fields; of the imported types, only
        // materials add references.
        CollectTemplateFields(document, asset.references);
      } else {
        std::string error;
        auto imported = Host::AssetImporters::Import(extension, bytes, std::string(fs::path(asset.path).stem()), &error);
        if (!imported) {
          Error(asset.path + ": " + error);
          continue;
        }
        asset.type = TypeName(*imported);
        if (auto material = std::dynamic_pointer_cast<Host::Material>(imported)) {
          for (const auto& [property, path] : material->texturePaths()) {
            if (!path.empty()) asset.references.push_back(path);
          }
        }
      }
      // Only names of assets in the project are references; other texts are ordinary values.
      std::erase_if(asset.references, [&](const std::string& path) { return !_byPath.contains(path) || path == asset.path; });
      // std::unique removes only neighbouring repeats, so the list must be sorted first.
      std::sort(asset.references.begin(), asset.references.end());
      asset.references.erase(std::unique(asset.references.begin(), asset.references.end()), asset.references.end());
    }
    // A faulty asset is skipped rather than ending the loop, so the report names each one found
    // before the step fails.
    return _report.errors.empty();
  }

  // A PNG with a "sprite" member in its ".meta" file carries those settings into the bundle.
  bool ApplySpriteSettings(Asset& asset) {
    // Shared by bundled and built-in images. It returns true and leaves the bytes alone when there
    // is no ".meta" file or no "sprite" member, and false once an error is recorded.
    fs::path meta = asset.file;
    // Appends to the full file name, giving "logo.png.meta"; replacing the extension would look
    // for "logo.meta".
    meta += ".meta";
    std::error_code code;
    if (!fs::is_regular_file(meta, code)) return true;
    std::vector<std::byte> text;
    if (!ReadFile(meta, text)) return Error("cannot read " + asset.path + ".meta");
    nlohmann::json document = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) return Error(asset.path + ".meta is not a JSON object");
    auto sprite = document.find("sprite");
    if (sprite == document.end()) return true;
    std::string error;
    // The settings are parsed and written out again, so the PNG receives checked values and not
    // the raw text of the ".meta" file.
    auto settings = Host::Sprite::ParseSettings(sprite->dump(), &error);
    if (!settings) return Error(asset.path + ".meta: " + error);
    auto tagged = Host::PngImage::WithChunk(asset.bytes, Host::PngImage::SpriteChunk, Host::Sprite::SettingsJson(*settings), &error);
    if (!tagged) return Error(asset.path + ": " + error);
    asset.bytes = std::move(*tagged);
    return true;
  }

  // Derives which bundle needs which from the assets' references, then walks that graph depth
  // first to refuse cycles.
  bool Dependencies() {
    // bundle -> bundle it needs -> the first reference that makes it so
    for (const Asset& asset : _assets) {
      if (asset.kind != Kind::Bundled) continue;
      for (const std::string& path : asset.references) {
        // The lookup cannot fail, because Import dropped the references that name no asset of the
        // build.
        const Asset& target = _assets[_byPath.at(path)];
        if (target.kind == Kind::Unshipped) {
          Warn(asset.path + " names " + path + ", which is in no bundle and not a built-in resource");
        } else if (target.kind == Kind::Bundled && target.bundle != asset.bundle) {
          // Keeps the first reference that causes a dependency and ignores later ones, so a cycle
          // is explained by one example per step. Targets in the same bundle or among the built-in
          // resources need no dependency.
          _dependencies[asset.bundle].try_emplace(target.bundle, asset.path + " names " + path);
        }
      }
    }
    std::map<std::string, int> state;  // 1 on the current path, 2 done
    std::vector<std::string> path;
    std::function<bool(const std::string&)> visit = [&](const std::string& bundle) {
      state[bundle] = 1;
      path.push_back(bundle);
      // The lookup adds an empty entry for a bundle without dependencies. That is harmless during
      // the recursion, since inserting into a std::map leaves other entries and references valid.
      for (const auto& [next, reason] : _dependencies[bundle]) {
        // A bundle still on the current path has been reached again, which closes a cycle.
        if (state[next] == 1) {
          auto start = std::find(path.begin(), path.end(), next);
          std::string cycle;
          for (auto it = start; it != path.end(); ++it) {
            // The last bundle on the path leads back to the first of the cycle. With the path a,
            // b, c and c needing b, the walk starts at b and gives "b -> c" and "c -> b", leaving
            // out a.
            const std::string& to = std::next(it) == path.end() ? next : *std::next(it);
            cycle += *it + " -> " + to + " (" + _dependencies[*it].at(to) + "); ";
          }
          // Cuts the "; " left after the last step.
          cycle.resize(cycle.size() - 2);
          return Error("dependency cycle: " + cycle);
        }
        // Bundles already done are not walked again, so shared dependencies cost one visit each.
        if (state[next] == 0 && !visit(next)) return false;
      }
      path.pop_back();
      state[bundle] = 2;
      return true;
    };
    for (const auto& [bundle, assets] : _bundles) {
      if (state[bundle] == 0 && !visit(bundle)) return false;
    }
    return true;
  }

  // Writes one finished bundle and records it in _written, which the manifest, the stale-file
  // removal and the version list all read.
  bool WriteOne(Host::BundleWriter& writer, const std::string& name) {
    std::string error;
    const fs::path file = _bundleFolder / name;
    std::error_code code;
    // A bundle name may contain folders, as "ui/login" does, so the parent is created for each
    // file.
    fs::create_directories(file.parent_path(), code);
    if (!writer.WriteFile(file.string(), Host::BundleWriter::ReservedSize, &error)) return Error(name + ": " + error);
    _written[name] = file;
    return true;
  }

  // Writes the asset bundles, then the table, then the manifest. This order matters because the
  // manifest holds the MD5 of the files before it.
  bool WriteBundles() {
    size_t index = 0;
    // The two extra steps are the table and the manifest: five asset bundles are counted up to 7.
    const size_t totalSteps = _bundles.size() + 2;
    for (const auto& bundle : _bundles) {
      // Named, not bound: the progress lambdas below capture them.
      const std::string& name = bundle.first;
      const auto& assets = bundle.second;
      Host::BundleWriter writer(name);
      std::uintmax_t total = 0;
      // Summed before packing starts, because packing empties the byte vectors.
      for (const Asset* asset : assets) total += asset->bytes.size();
      // A large bundle takes seconds to compress: it says so as it starts, and how far it is every second.
      const bool large = total >= kLargeBundle;
      if (large) Say(Format("[{0}/{1}] {2}: packing {3}, {4}", index + 1, totalSteps, name, Count(assets.size(), "asset"), Size(total)));
      const auto interval = _options.progressInterval;
      auto reported = std::chrono::steady_clock::now();
      std::uintmax_t bytes = 0;
      for (Asset* asset : assets) {
        // Read now, as the vector has been moved from by the time the size is added to the
        // progress.
        const std::uintmax_t size = asset->bytes.size();
        // Moving the bytes avoids holding a second copy of the asset. Inside the bundle its name
        // starts with "Assets/", whereas the table and the references use the path without it.
        const auto add = [&] { writer.Add("Assets/" + asset->path, asset->type, std::move(asset->bytes), asset->compress); };
        // Only an asset that reaches the limit by itself is packed on another thread with a
        // heartbeat. A large bundle of small assets reports between assets instead.
        if (large && size >= kLargeBundle) {
          WithHeartbeat(add, interval, [&](std::chrono::milliseconds taken) {
            Say(Format("      {0}: {1} of {2} packed, compressing {3} ({4})", name, Size(bytes), Size(total), asset->path,
                       Seconds(taken)));
          });
          // Starts the interval afresh, so the heartbeat's last line is not followed at once by
          // another one.
          reported = std::chrono::steady_clock::now();
        } else {
          add();
        }
        bytes += size;
        asset->bytes.clear();
        const auto now = std::chrono::steady_clock::now();
        // Says nothing after the last asset, because the line for the finished bundle follows.
        if (large && now - reported >= interval && bytes < total) {
          Say(Format("      {0}: {1} of {2} packed", name, Size(bytes), Size(total)));
          reported = now;
        }
      }
      // This may run on the heartbeat's thread and changes _report and _written there. Meanwhile
      // the caller's thread only prints the name and the time, and it waits for the end before
      // touching either.
      const auto write = [&] { return WriteOne(writer, name); };
      const bool written = large ? WithHeartbeat(write, interval,
                                                 [&](std::chrono::milliseconds taken) {
                                                   Say(Format("      {0}: writing the bundle file ({1})", name, Seconds(taken)));
                                                 })
                                 : write();
      if (!written) return false;
      Say(Format("[{0}/{1}] {2}: {3}, {4}", ++index, totalSteps, name, Count(assets.size(), "asset"), Size(bytes)));
    }

    // Lists each bundled asset with its bundle, in path order. Resources and unshipped assets do
    // not appear.
    Asset2AbConfig table;
    for (const Asset& asset : _assets) {
      if (asset.kind != Kind::Bundled) continue;
      auto entry = std::make_shared<Asset2AbBase>();
      entry->AssetName = asset.path;
      entry->ABName = asset.bundle;
      table.Asset2AbList->push_back(std::move(entry));
    }
    const std::string configName = BundleBuilder::ConfigBundleName();
    Host::BundleWriter config(configName);
    std::vector<std::uint8_t> document = Document(table);
    config.Add(kAbConfigName, "TextAsset", std::vector<std::byte>(reinterpret_cast<const std::byte*>(document.data()),
                                                                  reinterpret_cast<const std::byte*>(document.data() + document.size())));
    if (!WriteOne(config, configName)) return false;
    Say(Format("[{0}/{1}] {2}: the asset-to-bundle table, {3}", ++index, totalSteps, configName,
               Count(table.Asset2AbList->size(), "entry", "entries")));

    std::vector<Host::AssetBundleManifest::Bundle> listed;
    // At this point _written holds the asset bundles and the table but not the manifest, which
    // could not contain its own hash.
    for (const auto& [name, file] : _written) {
      Host::AssetBundleManifest::Bundle bundle{name, MD5Utility::GetFileMD5(file.string()), {}};
      // Only direct dependencies are listed; the reason kept with each served the error messages.
      for (const auto& [dependency, reason] : _dependencies[name]) bundle.dependencies.push_back(dependency);
      listed.push_back(std::move(bundle));
    }
    Host::AssetBundleManifest manifest(std::move(listed));
    Host::BundleWriter manifestWriter(_manifestName);
    const std::string json = manifest.ToJson();
    manifestWriter.Add(std::string(Host::AssetBundleManifest::AssetName), std::string(Host::AssetBundleManifest::TypeName),
                       std::vector<std::byte>(reinterpret_cast<const std::byte*>(json.data()),
                                              reinterpret_cast<const std::byte*>(json.data() + json.size())));
    // This also enters the manifest in _written, which keeps it from being removed as stale and
    // gives it a line in VersionFile.bytes.
    if (!WriteOne(manifestWriter, _manifestName)) return false;
    Say(Format("[{0}/{1}] {2}: the manifest of {3}", ++index, totalSteps, _manifestName,
               Count(manifest.GetAllAssetBundles().size(), "bundle")));
    // Comes after the last write, so a build that fails earlier leaves the older bundles in place.
    RemoveStaleBundles();
    return true;
  }

  // Bundle files of earlier builds that this build no longer makes would still ship; files that are not
  // bundles are left alone.
  void RemoveStaleBundles() {
    std::set<fs::path> kept;
    for (const auto& [name, file] : _written) kept.insert(file);
    std::error_code code;
    // Collected first and removed afterwards, so the folder does not change while it is being
    // walked.
    std::vector<fs::path> stale;
    for (fs::recursive_directory_iterator it(_bundleFolder, code), end; !code && it != end; it.increment(code)) {
      std::error_code statusError;
      if (!it->is_regular_file(statusError) || kept.contains(it->path())) continue;
      std::ifstream in(it->path(), std::ios::binary);
      char signature[8] = {};
      // A file counts as a bundle only when its first eight bytes are this signature. One shorter
      // than that fails the read and is kept.
      if (in.read(signature, sizeof signature) && std::string_view(signature, 8) == "DzBundle") stale.push_back(it->path());
    }
    for (const fs::path& file : stale) {
      fs::remove(file, code);
      Say("Removed the stale bundle " + fs::relative(file, _bundleFolder).generic_string());
    }
  }

  // Copies the built-in resources, then writes the list of them, the version list of the bundles
  // and the version text.
  bool WriteResources() {
    ResFileConfig list;
    std::unordered_map<std::uint32_t, std::string> byCrc;
    auto add = [&](const std::string& assetPath) {
      const std::uint32_t crc = CRC32::GetCRC32(assetPath);
      auto [it, fresh] = byCrc.emplace(crc, assetPath);
      // Two paths with one checksum could not be told apart by it, so the build fails instead of
      // listing both.
      if (!fresh) return Error("the resources " + it->second + " and " + assetPath + " share the CRC-32 " + std::to_string(crc));
      auto item = std::make_shared<ResFileItem>();
      item->Crc = crc;
      // The checksum covers the path with its extension while the listed path drops it:
      // "Icons/a.png" is listed as "Icons/a".
      item->FilePath = WithoutExtension(assetPath);
      list.FileList->push_back(std::move(item));
      return true;
    };
    // Compared with the path below the resource folder, so only files directly in it match;
    // "Old/Version.txt" is copied as usual.
    const std::set<std::string> generated = {"FileList.bytes", "Version.txt", "VersionFile.bytes"};
    std::string error;
    for (const Asset& asset : _assets) {
      if (asset.kind != Kind::Resource) continue;
      // A project keeps these so that the launcher can run from it; the package gets fresh ones.
      if (generated.contains(asset.resourcePath)) {
        Say(asset.path + ": the project's own copy, replaced by the one the build writes");
        continue;
      }
      // Works on a copy, so the bytes are released after each file instead of piling up in
      // _assets.
      Asset copy = asset;
      if (!ReadFile(copy.file, copy.bytes)) {
        Error("cannot read " + asset.path);
        continue;
      }
      // Built-in sprites carry their settings like bundled ones.
      if (Extension(copy.path) == ".png" && !ApplySpriteSettings(copy)) continue;
      if (!WriteFile(_resourceFolder / asset.resourcePath,
                     {reinterpret_cast<const std::uint8_t*>(copy.bytes.data()), copy.bytes.size()}, error)) {
        Error(error);
        continue;
      }
      add(asset.resourcePath);
    }
    // These two are listed although they are written further down, because FileList.bytes must
    // already name them. FileList.bytes does not list itself.
    add("Version.txt");
    add("VersionFile.bytes");
    // Stops before the lists are written, so they do not describe resources that failed to copy.
    if (!_report.errors.empty()) return false;

    FileVersionConf files;
    const auto& previous = _previous;
    for (const auto& [name, file] : _written) {
      auto entry = std::make_shared<FileVersionData>();
      entry->Name = name;
      std::error_code code;
      const std::uintmax_t size = fs::file_size(file, code);
      // The size field is a signed 32-bit number, so a file may have at most 2147483647 bytes.
      if (code || size > static_cast<std::uintmax_t>(INT32_MAX)) return Error(name + " is larger than a file list can describe");
      entry->Size = static_cast<std::int32_t>(size);
      entry->MD5 = MD5Utility::GetFileMD5(file.string());
      auto earlier = previous.find(name);
      bool unchanged = earlier != previous.end() && earlier->second->MD5 == entry->MD5 && earlier->second->Size == entry->Size;
      // A bundle with the same MD5 and size keeps the version it last changed in. If the earlier
      // list gives it 1.2.0 and this build is 1.2.3, it stays at 1.2.0; a changed or new one gets
      // 1.2.3.
      entry->Version = unchanged ? earlier->second->Version : _version;
      files.DataList->push_back(std::move(entry));
    }
    const auto listBytes = Document(list);
    const auto fileBytes = Document(files);
    if (!WriteFile(_resourceFolder / "FileList.bytes", listBytes, error) ||
        !WriteFile(_resourceFolder / "VersionFile.bytes", fileBytes, error) ||
        !WriteText(_resourceFolder / "Version.txt", _options.version, error)) {
      return Error(error);
    }
    Say(Format("Resources: {0} listed in FileList, VersionFile.bytes lists {1}", Count(list.FileList->size(), "file"),
               Count(files.DataList->size(), "bundle file")));
    return true;
  }

  const BundleBuildOptions& _options;
  const BundleBuilder::Progress& _progress;
  BundleBuildReport _report;
  // Shared by the entries of all new or changed bundles, so it must not be altered after Prepare.
  std::shared_ptr<VersionCode> _version;
  // The earlier build's entries by name, when --previous was given.
  std::map<std::string, std::shared_ptr<FileVersionData>> _previous;
  fs::path _project, _out, _bundleFolder, _resourceFolder;
  std::string _manifestName;
  // Fixed in order and size once Scan is done, since _byPath holds indices into it and _bundles
  // holds pointers.
  std::vector<Asset> _assets;
  std::unordered_map<std::string, size_t> _byPath;
  std::map<std::string, std::vector<Asset*>> _bundles;  // by name, so bundles are written in name order
  // Bundle, then the bundle it needs, then the text saying which asset names which.
  std::map<std::string, std::map<std::string, std::string>> _dependencies;
  std::map<std::string, fs::path> _written;  // every bundle file of this build, by bundle name
};

}  // namespace

// The names are matched with regard to case, and the chosen one is also the name of the output
// folder below StreamingAssets.
const std::vector<std::string>& BundleBuilder::Platforms() {
  static const std::vector<std::string> platforms = {"Android", "IOS", "StandaloneWindows64", "WindowEditor"};
  return platforms;
}

// The name is the checksum of the table's name as decimal digits. It is worked out in this one
// place so that the reserved-name check and the writer agree.
std::string BundleBuilder::ConfigBundleName() { return std::to_string(CRC32::GetCRC32(kAbConfigName)); }

BundleBuilder::BundleBuilder(BundleBuildOptions options, Progress progress)
    : _options(std::move(options)), _progress(std::move(progress)) {}

// Each call starts with a new run, so nothing carries over from one build to the next except the
// files on disk.
BundleBuildReport BundleBuilder::Build() { return BuildRun(_options, _progress).Run(); }

}  // namespace DarozEzud
