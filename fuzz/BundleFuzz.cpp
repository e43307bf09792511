// Fuzz target for the bundle container and the asset parsers behind it. The first byte picks what the
// rest is: 0 a bundle (opened, every entry read and imported), 1 a PNG image, 2 a WAVE file, 3 an Ogg
// file, 4 a material, 5 a bundle manifest, 6 sprite settings. Whatever the input, each either fails with
// a message or gives a sound object; nothing crashes, reads out of bounds or allocates without bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "host/assets/AssetBundleManifest.h"
#include "host/assets/AssetImporters.h"
#include "host/assets/AudioClip.h"
#include "host/assets/BundleArchive.h"
#include "host/assets/Material.h"
#include "host/assets/Sprite.h"
#include "host/assets/Texture2D.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// A failure always says why.
template <class T>
void Check(const std::shared_ptr<T>& result, const std::string& error) {
  Require(result || !error.empty());
}

void Bundle(std::span<const std::uint8_t> data) {
  std::string error;
  auto archive = Host::BundleArchive::OpenMemory(std::vector<std::uint8_t>(data.begin(), data.end()), 0, 0, &error);
  if (!archive) {
    Require(!error.empty());
    return;
  }
  for (const auto& entry : archive->entries()) {
    Require(archive->Find(entry.name) != nullptr);
    std::vector<std::byte> bytes;
    std::string reason;
    if (!archive->Read(entry, bytes, &reason)) {
      Require(!reason.empty());
      continue;
    }
    Require(bytes.size() == entry.size);
    std::string importError;
    if (entry.type == Host::AssetBundleManifest::TypeName) {
      Check(Host::AssetBundleManifest::Parse(bytes, entry.name, &importError), importError);
    } else {
      size_t dot = entry.name.find_last_of('.');
      std::string extension = dot == std::string::npos ? std::string() : entry.name.substr(dot);
      Check(Host::AssetImporters::Import(extension, bytes, entry.name, &importError), importError);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::span<const std::uint8_t> rest(data + 1, size - 1);
  std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(rest.data()), rest.size());
  std::string error;
  switch (data[0] % 7) {
    case 0:
      Bundle(rest);
      break;
    case 1:
      if (auto texture = Host::Texture2D::DecodePng(bytes, "t", &error)) {
        Require(texture->GetPixels32().size() == static_cast<size_t>(texture->width()) * texture->height());
      } else {
        Require(!error.empty());
      }
      Check(Host::Sprite::ImportPng(bytes, "s", &error), error);
      break;
    case 2:
      if (auto clip = Host::AudioClip::ParseWav(bytes, "w", &error)) {
        std::vector<float> samples(64);
        clip->GetData(samples, clip->samples() / 2);
      } else {
        Require(!error.empty());
      }
      break;
    case 3:
      Check(Host::AudioClip::ParseOgg(bytes, "o", &error), error);
      break;
    case 4:
      Check(Host::Material::Parse(bytes, "m", &error), error);
      break;
    case 5:
      if (auto manifest = Host::AssetBundleManifest::Parse(bytes, "m", &error)) {
        for (const auto& name : manifest->GetAllAssetBundles()) manifest->GetAllDependencies(name);
      } else {
        Require(!error.empty());
      }
      break;
    default: {
      auto settings = Host::Sprite::ParseSettings(
          std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()), &error);
      if (settings) {
        auto texture = std::make_shared<Host::Texture2D>("t", 64, 32);
        Check(Host::Sprite::Create("s", texture, *settings, &error), error);
      }
      break;
    }
  }
  return 0;
}
