#pragma once
// A package for hot-code tests: the built test modules' bytes, a signing key, and the assets of the
// package (module, signature and base-library metadata files, listed in the resource list).
#include <cstddef>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HotUpdateTestSupport.h"
#include "assets/ResFileConfig.h"
#include "assets/ResourceModule.h"
#include "hotupdate/CodeSignature.h"
#include "util/BinaryUtility.h"
#include "util/CRC32.h"

namespace DarozEzud {

using Bytes = std::vector<std::byte>;

inline Bytes ReadBinaryFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto* begin = reinterpret_cast<const std::byte*>(content.data());
  return Bytes(begin, begin + content.size());
}

inline Bytes BytesOf(const std::string& text) {
  const auto* begin = reinterpret_cast<const std::byte*>(text.data());
  return Bytes(begin, begin + text.size());
}

class HotCodeTest : public HotUpdateTest {
 protected:
  void SetUp() override {
    HotUpdateTest::SetUp();
    _list = ResFileConfig();
    GameConfigHelper::Product = "DemoGame";
    GameConfigHelper::DarozEzudHotFix = "DarozEzud.HotFix";
    GameConfigHelper::CodeSigningPublicKey = keys.publicKey;
  }
  void TearDown() override {
    GameConfigHelper::DarozEzudHotFix.clear();
    GameConfigHelper::CodeSigningPublicKey.clear();
    HotUpdateTest::TearDown();
  }

  // Writes an asset into the package and lists it under its load path (the asset path less its extension).
  void Package(const std::string& assetPath, const Bytes& bytes) {
    dir.Write("Data/Resources/" + assetPath,
              std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    auto item = std::make_shared<ResFileItem>();
    item->Crc = CRC32::GetCRC32(assetPath);
    item->FilePath = assetPath.substr(0, assetPath.rfind('.'));
    _list.FileList->push_back(item);
  }
  // A module asset with the signature made by `secretKey` beside it (none when empty).
  void PackageModule(const std::string& name, const Bytes& code, const std::string& secretKey) {
    Package("RawResources/Dll/" + name + ".dll.bytes", code);
    if (!secretKey.empty()) Package("RawResources/Dll/" + name + ".dll.bytes.sig", CodeSignature::Sign(code, secretKey));
  }
  // Both modules, signed with the configured key.
  void PackageSignedModules() {
    PackageModule("DemoGame", game, keys.secretKey);
    PackageModule("DarozEzud.HotFix", framework, keys.secretKey);
  }
  // Writes the resource list and lets the resource source read it.
  void Publish() {
    BinaryUtility::Write(Resources() + "/FileList.bytes", _list);
    ResourceModule::Inst().Init();
  }

  const CodeSignature::KeyPair keys = CodeSignature::GenerateKeyPair();
  const Bytes game = ReadBinaryFile(DZ_TEST_GAME_MODULE);
  const Bytes framework = ReadBinaryFile(DZ_TEST_FRAMEWORK_MODULE);

 private:
  ResFileConfig _list;
};

}  // namespace DarozEzud
