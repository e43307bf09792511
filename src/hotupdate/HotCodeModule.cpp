#include "hotupdate/HotCodeModule.h"

#include <string>

#include "assets/AssetModule.h"
#include "core/GameConfigHelper.h"
#include "core/MacroDefine.h"
#include "diagnostics/Log.h"
#include "host/assets/TextAsset.h"
#include "hotupdate/CodeSignature.h"
#include "hotupdate/LoadDll.h"
#include "util/DirectoryUtil.h"
#include "util/Exceptions.h"
#include "util/FileUtil.h"

namespace DarozEzud {

namespace {

constexpr const char* kDllFolder = "RawResources/Dll/";
constexpr const char* kMetadataFolder = "RawResources/Dll/System/";

// Accepts an asset of any type, so that ReadAsset can tell one of the wrong type from one that is
// missing.
bool AnyAsset(const Host::Object&) { return true; }

}  // namespace

void HotCodeModule::Init() { _assetModule = &AssetModule::Inst(); }

IAssetModule& HotCodeModule::Assets() {
  if (!_assetModule) Init();
  return *_assetModule;
}

void HotCodeModule::Load() {
  // An empty name says the game ships no framework hot module: nothing to look for, nothing to report.
  // A name that is given and missing is reported as ever.
  SetDarozEzudAsm(GameConfigHelper::DarozEzudHotFix.empty() ? nullptr : LoadAssm(GameConfigHelper::DarozEzudHotFix));
  SetAsm(LoadAssm(GameConfigHelper::Product));
}

std::optional<std::vector<std::byte>> HotCodeModule::ReadAsset(const std::string& assetPath, bool* isBinary) {
  IAssetModule& assets = Assets();
  const auto asset = assets.LoadSync(assetPath, &AnyAsset);
  *isBinary = false;
  if (!asset) return std::nullopt;
  // Stays empty for an asset that is not a TextAsset; isBinary tells that apart from a binary
  // asset with no content.
  std::vector<std::byte> bytes;
  if (const auto* text = dynamic_cast<const Host::TextAsset*>(asset.get())) {
    *isBinary = true;
    bytes.assign(text->bytes().begin(), text->bytes().end());
  }
  // The reference is given back only after the bytes have been copied out, so the result does not
  // depend on the asset.
  assets.Unload(asset);
  return bytes;
}

std::optional<std::vector<std::byte>> HotCodeModule::ReadModule(const std::string& dll) {
  if constexpr (MacroDefine::IsEditor()) {
    // The editor runs what the project has just compiled; nothing downloaded reaches this path.
    const auto built = FileUtil::ReadAllBytes(DirectoryUtil::ProjectDirectory() + "/Library/ScriptAssemblies/" + dll + ".dll");
    if (!built) {
      DZ_LOG_FATAL("未从ab中加载到{0}!!", dll);
      return std::nullopt;
    }
    return std::vector<std::byte>(reinterpret_cast<const std::byte*>(built->data()),
                                  reinterpret_cast<const std::byte*>(built->data()) + built->size());
  }
  // For dll "Game" this gives RawResources/Dll/Game.dll.bytes, and its signature is looked for
  // under the same path with .sig added.
  const std::string path = kDllFolder + dll + ".dll.bytes";
  bool isBinary = false;
  auto bytes = ReadAsset(path, &isBinary);
  if (!bytes) {
    DZ_LOG_FATAL("未从ab中加载到{0}!!", dll);
    return std::nullopt;
  }
  if (!isBinary) {
    DZ_LOG_FATAL("[Framework]未加载到程序集{0}!!", dll);
    return std::nullopt;
  }
  const std::string& key = GameConfigHelper::CodeSigningPublicKey;
  std::optional<std::vector<std::byte>> signature;
  const std::string signaturePath = path + ".sig";
  // The signature is looked for only when there is a key to check it against, and only where it
  // exists, so that a missing one is reported once, as a refusal.
  if (!key.empty() && Assets().IsFileExist(signaturePath)) {
    bool signatureIsBinary = false;
    signature = ReadAsset(signaturePath, &signatureIsBinary);
    // A signature asset of another type counts as none, and Accept then refuses the module.
    if (!signatureIsBinary) signature.reset();
  }
  // Accept judges the same buffer that is returned, so the asset is not read again between check
  // and load.
  if (!CodeSignature::Accept(dll, *bytes, signature, key, MacroDefine::IsRelease())) return std::nullopt;
  return bytes;
}

std::shared_ptr<Host::Assembly> HotCodeModule::LoadAssm(const std::string& dll) {
  const auto bytes = ReadModule(dll);
  if (!bytes) return nullptr;
  // A standard exception from the runtime ends here as a null assembly, so Load goes on to the
  // next module.
  try {
    return Host::HotCodeRuntime::LoadAssembly(*bytes);
  } catch (const std::exception& e) {
    DZ_LOG_FATAL("[Framework]code module {0} cannot be loaded: {1}", dll, e.what());
    return nullptr;
  }
}

void HotCodeModule::LoadMetadataForAOTAssemblies() {
  if constexpr (MacroDefine::IsEditor()) return;
  IAssetModule& assets = Assets();
  for (const std::string& name : LoadDll::AOTMetaAssemblyNames()) {
    // Only .bytes is added here, so a name must bring any .dll of its own.
    const std::string path = kMetadataFolder + name + ".bytes";
    // A base library the package does not hold is skipped without a word.
    if (!assets.IsFileExist(path)) continue;
    bool isBinary = false;
    const auto bytes = ReadAsset(path, &isBinary);
    if (!bytes || !isBinary) continue;
    // The runtime's answer is not acted on: without the metadata only the generic code that needs it fails, later.
    Host::HotCodeRuntime::LoadMetadataForAOTAssembly(*bytes, Host::MetadataMode::SuperSet);
  }
}

const Host::Type* HotCodeModule::GetType(const std::string& className) {
  if (!_asm) {
    DZ_LOG_FATAL("assm is null");
    return nullptr;
  }
  const Host::Type* type = _asm->GetType(className);
  if (!type) {
    DZ_LOG_FATAL("className is null");
    // The line a team can act on: what was looked for, and what the module offers instead.
    std::string exported;
    for (const Host::Type& candidate : _asm->GetTypes()) exported += (exported.empty() ? "" : ", ") + candidate.FullName();
    DZ_LOG_ERROR("HotCodeModule: the code module {0} has no class '{1}'; it exports {2}", GameConfigHelper::Product, className,
                 exported.empty() ? std::string("no classes") : exported);
  }
  return type;
}

std::shared_ptr<Host::HotObject> HotCodeModule::Instantiate(const std::string& className) {
  try {
    const Host::Type* type = GetType(className);
    // GetType has already logged the miss; throwing sends it through the catch below, which logs
    // it as an exception and returns null.
    if (!type) throw ArgumentNullException("Value cannot be null. (Parameter 'type')");
    return type->CreateInstance();
  } catch (const std::exception& e) {
    DZ_LOG_EXCEPTION(e);
    return nullptr;
  }
}

}  // namespace DarozEzud
