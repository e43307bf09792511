/*
 * Collects assets in memory and turns them into one bundle: a reserved prefix followed by a ZIP
 * archive. The choice between raw bytes and a zstd frame is made when an asset is added, so a
 * build only serialises what is already held. It puts a JSON index first, then the assets in the
 * order they were added, into an in-memory libzip buffer that is copied out behind the prefix.
 * Writing to disk runs that build first and touches the disk only once the whole image exists.
 */
#include "host/assets/BundleWriter.h"

#include <zip.h>
#include <zstd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

#include "host/assets/BundleArchive.h"

namespace Host {
namespace {

// Every entry carries this modification time (1980-01-02, inside the ZIP date range in any zone), so
// builds of the same assets are identical.
constexpr time_t kEntryTime = 315619200;
// The level shapes the compressed bytes, so changing it changes bundles whose assets stayed the
// same.
constexpr int kZstdLevel = 12;
constexpr char kSignature[] = "DzBundle";

bool Fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

std::string ArchiveError(zip_t* archive) { return zip_error_strerror(zip_get_error(archive)); }

}  // namespace

BundleWriter::BundleWriter(std::string bundleName) : _name(std::move(bundleName)) {}

bool BundleWriter::Add(std::string name, std::string type, std::vector<std::byte> bytes, bool compress) {
  if (name.empty() || BundleArchive::Key(name) == BundleArchive::Key(BundleArchive::IndexName)) return false;
  const std::string key = BundleArchive::Key(name);
  if (std::any_of(_assets.begin(), _assets.end(), [&](const Asset& asset) { return BundleArchive::Key(asset.name) == key; })) {
    return false;
  }
  Asset asset{std::move(name), std::move(type), {}, bytes.size(), false};
  if (compress && !bytes.empty()) {
    std::vector<std::byte> frame(ZSTD_compressBound(bytes.size()));
    size_t packed = ZSTD_compress(frame.data(), frame.size(), bytes.data(), bytes.size(), kZstdLevel);
    // A frame that is not strictly smaller is dropped: 100 bytes that pack to 100 stay raw, as do
    // bytes zstd reports an error for.
    if (!ZSTD_isError(packed) && packed < bytes.size()) {
      frame.resize(packed);
      asset.stored = std::move(frame);
      asset.zstd = true;
    }
  }
  if (!asset.zstd) asset.stored = std::move(bytes);
  _assets.push_back(std::move(asset));
  return true;
}

std::vector<std::uint8_t> BundleWriter::Build(std::size_t reserved, std::string* error) const {
  nlohmann::json list = nlohmann::json::array();
  for (const Asset& asset : _assets) {
    list.push_back({{"name", asset.name}, {"type", asset.type}, {"size", asset.size},
                    {"compression", asset.zstd ? "zstd" : "none"}});
  }
  // The JSON library keeps object keys sorted, so the same assets added in the same order
  // serialise to the same text.
  const std::string index =
      nlohmann::json{{"format", BundleArchive::FormatVersion}, {"name", _name}, {"assets", std::move(list)}}.dump();

  zip_error_t zipError;
  zip_error_init(&zipError);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &zipError);
  if (!target) {
    Fail(error, zip_error_strerror(&zipError));
    zip_error_fini(&zipError);
    return {};
  }
  zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &zipError);
  if (!archive) {
    Fail(error, zip_error_strerror(&zipError));
    zip_error_fini(&zipError);
    zip_source_free(target);
    return {};
  }
  zip_error_fini(&zipError);
  // The buffer source must outlive the archive: its bytes are read back after the archive is written.
  zip_source_keep(target);
  auto add = [&](const std::string& name, const void* data, size_t size) {
    // The final 0 leaves ownership here without a copy: libzip may read these bytes as late as
    // zip_close, so `index` and the stored assets must stay put until then.
    zip_source_t* source = zip_source_buffer(archive, data, size, 0);
    if (!source) return Fail(error, ArchiveError(archive));
    zip_int64_t at = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    // A successful add hands the source to the archive; after a failed one it is still ours to
    // free.
    if (at < 0) {
      zip_source_free(source);
      return Fail(error, "cannot add '" + name + "': " + ArchiveError(archive));
    }
    auto entry = static_cast<zip_uint64_t>(at);
    // Stored without ZIP compression because the bytes are already in their final form. Without a
    // set time libzip would stamp the current one.
    if (zip_set_file_compression(archive, entry, ZIP_CM_STORE, 0) != 0 ||
        zip_file_set_mtime(archive, entry, kEntryTime, 0) != 0) {
      return Fail(error, ArchiveError(archive));
    }
    return true;
  };
  bool ok = add(std::string(BundleArchive::IndexName), index.data(), index.size());
  for (size_t i = 0; ok && i < _assets.size(); ++i) ok = add(_assets[i].name, _assets[i].stored.data(), _assets[i].stored.size());
  if (!ok) {
    zip_discard(archive);
    zip_source_free(target);
    return {};
  }
  // Closing is what writes the archive into `target`. A failed close leaves the archive open, so
  // it must still be discarded.
  if (zip_close(archive) != 0) {
    Fail(error, "cannot write the archive: " + ArchiveError(archive));
    zip_discard(archive);
    zip_source_free(target);
    return {};
  }

  std::vector<std::uint8_t> file(reserved, 0);
  // With 96 reserved bytes the signature fills 0 to 7, the format version is byte 8 and the name
  // starts at 16, cut off after 80 bytes. The lengths are clamped so that a smaller prefix is not
  // overrun.
  std::memcpy(file.data(), kSignature, std::min(reserved, sizeof kSignature - 1));
  if (reserved >= 12) file[8] = static_cast<std::uint8_t>(BundleArchive::FormatVersion);
  if (reserved > 16) std::memcpy(file.data() + 16, _name.data(), std::min(_name.size(), reserved - 16));
  zip_stat_t stat;
  bool read = zip_source_stat(target, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) && zip_source_open(target) == 0;
  if (read) {
    file.resize(reserved + stat.size);
    read = zip_source_read(target, file.data() + reserved, stat.size) == static_cast<zip_int64_t>(stat.size);
    zip_source_close(target);
  }
  zip_source_free(target);
  if (!read) {
    Fail(error, "cannot read back the written archive");
    return {};
  }
  return file;
}

bool BundleWriter::WriteFile(const std::string& path, std::size_t reserved, std::string* error) const {
  std::vector<std::uint8_t> bytes = Build(reserved, error);
  if (bytes.empty()) return false;
  namespace fs = std::filesystem;
  const fs::path target(path);
  std::error_code code;
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), code);
  const fs::path temporary = target.string() + ".writing";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closed before the check so that a failed final flush counts too.
    out.close();
    if (!out) {
      fs::remove(temporary, code);
      return Fail(error, "cannot write '" + temporary.string() + "'");
    }
  }
  // The rename replaces an existing bundle and resets `code`, so an error left by
  // create_directories does not count here.
  fs::rename(temporary, target, code);
  if (code) {
    fs::remove(temporary, code);
    return Fail(error, "cannot move the bundle into place at '" + path + "'");
  }
  return true;
}

}  // namespace Host
