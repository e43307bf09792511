#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "HotCodeTestSupport.h"
#include "assets/AssetModule.h"
#include "core/IEntry.h"
#include "core/MacroDefine.h"
#include "hotupdate/HotCodeModule.h"

namespace DarozEzud {
namespace {

class HotCodeModuleTest : public HotCodeTest {
 protected:
  // Searching backwards from position 0 can match at the very start alone, so this is a prefix
  // test. A level name quoted later in a line does not count.
  bool HasLevel(const std::string& level) const {
    for (const auto& text : console.Texts()) {
      if (text.rfind("[" + level + "]", 0) == 0) return true;
    }
    return false;
  }
};

TEST_F(HotCodeModuleTest, SignedModulesLoadAndTheEntryRunsAgainstTheProgramsOwnModules) {
  PackageSignedModules();
  for (const char* name : {"mscorlib.dll", "System.dll", "System.Core.dll"}) {
    // Plain text will do as metadata here, since the runtime takes any bytes that are not empty.
    Package(std::string("RawResources/Dll/System/") + name + ".bytes", BytesOf(std::string("metadata of ") + name));
  }
  Publish();
  // The loaded entry logs this value back. If the module had its own copy of the configuration,
  // the log line below would show another channel.
  GameConfigHelper::Channel = "from-the-program";
  HotCodeModule& module = HotCodeModule::Inst();
  module.Init();

  module.Load();
  ASSERT_TRUE(module.Asm());
  ASSERT_TRUE(module.DarozEzudAsm());
  // The count runs on for the whole process, so the difference is what this call added: one for
  // each of the three libraries, or none in an editor build.
  const auto before = Host::HotCodeRuntime::MetadataImageCount();
  module.LoadMetadataForAOTAssemblies();
  EXPECT_EQ(Host::HotCodeRuntime::MetadataImageCount() - before, MacroDefine::IsEditor() ? 0u : 3u);

  // The cast works only if the loaded library and the program agree on the type information of
  // IEntry.
  const auto entry = std::dynamic_pointer_cast<IEntry>(module.Instantiate("Demo.GameEntry"));
  ASSERT_TRUE(entry);
  entry->Init();
  entry->Start();
  // The entry prints the address of the asset module it sees. A second copy of the singleton
  // inside the loaded library would have a different address.
  EXPECT_TRUE(console.Contains("[Info] GameEntry.Init channel=from-the-program assets=" +
                               std::to_string(reinterpret_cast<std::uintptr_t>(&AssetModule::Inst()))))
      << "the module must reach the configuration and the asset module the program uses";
  EXPECT_TRUE(console.Contains("[Info] GameEntry.Start"));
  EXPECT_FALSE(HasLevel("Error") || HasLevel("Fatal"));
  for (const char* path : {"RawResources/Dll/DemoGame.dll.bytes", "RawResources/Dll/DemoGame.dll.bytes.sig",
                           "RawResources/Dll/System/mscorlib.dll.bytes"}) {
    const auto record = AssetModule::Inst().Find(path);
    ASSERT_TRUE(record) << path;
    EXPECT_EQ(record->RefCount, 0) << path << ": every asset read is given back";
  }
}

// The ways in which code and signature can fail to match: no signature asset at all, a signature
// over the right bytes by a different key, and a correct signature over bytes that changed
// afterwards.
enum class SignatureFault { Missing, OtherKey, ChangedAfterSigning };

class HotCodeSignatureFaultTest : public HotCodeModuleTest, public testing::WithParamInterface<SignatureFault> {};

// The framework's module stays signed correctly, so a refused game module must not stop it.
TEST_P(HotCodeSignatureFaultTest, AGameModuleItsSignatureDoesNotAllowIsTreatedAsMissing) {
  // `shipped` is what goes into the package, while the signature is made over `game`. They differ
  // in the ChangedAfterSigning case alone.
  Bytes shipped = game;
  std::string signingKey = keys.secretKey;
  std::string fatal = "[Fatal] [Framework]code module DemoGame does not match its signature; it is refused";
  switch (GetParam()) {
    case SignatureFault::Missing:
      // An empty key stands for "write no signature asset", which gives its own message instead of
      // the one about a mismatch.
      signingKey.clear();
      fatal = "[Fatal] [Framework]code module DemoGame has no signature; it is refused";
      break;
    case SignatureFault::OtherKey:
      signingKey = CodeSignature::GenerateKeyPair().secretKey;
      break;
    case SignatureFault::ChangedAfterSigning:
      // Flipping one bit in the middle keeps the length, so nothing but the signature check can
      // notice it.
      shipped[shipped.size() / 2] ^= std::byte{1};
      break;
  }
  PackageModule("DarozEzud.HotFix", framework, keys.secretKey);
  // PackageModule would sign the very bytes it packages, so the game module's two assets are
  // written separately here.
  Package("RawResources/Dll/DemoGame.dll.bytes", shipped);
  if (!signingKey.empty()) Package("RawResources/Dll/DemoGame.dll.bytes.sig", CodeSignature::Sign(game, signingKey));
  Publish();
  HotCodeModule::Inst().Load();
  EXPECT_FALSE(HotCodeModule::Inst().Asm());
  EXPECT_TRUE(HotCodeModule::Inst().DarozEzudAsm());
  EXPECT_TRUE(console.Contains(fatal)) << testing::PrintToString(console.Texts());
  // Without a game assembly, Instantiate logs its own line and returns nothing instead of using a
  // null handle.
  EXPECT_FALSE(HotCodeModule::Inst().Instantiate("Demo.GameEntry"));
  EXPECT_TRUE(console.Contains("[Fatal] assm is null"));
}

INSTANTIATE_TEST_SUITE_P(Faults, HotCodeSignatureFaultTest,
                         testing::Values(SignatureFault::Missing, SignatureFault::OtherKey,
                                         SignatureFault::ChangedAfterSigning));

TEST_F(HotCodeModuleTest, AMalformedKeyRefusesEveryModule) {
  PackageSignedModules();
  Publish();
  // Both modules carry valid signatures, so the shortened key alone causes the refusal. Setting it
  // after Publish is early enough, because the key is read during Load.
  GameConfigHelper::CodeSigningPublicKey = keys.publicKey.substr(2);
  HotCodeModule::Inst().Load();
  EXPECT_FALSE(HotCodeModule::Inst().Asm());
  EXPECT_FALSE(HotCodeModule::Inst().DarozEzudAsm());
  EXPECT_TRUE(console.Contains("[Fatal] [Framework]the code signing key is not an Ed25519 public key"));
}

TEST_F(HotCodeModuleTest, WithoutAKeyOnlyNonReleaseBuildsRunUnsignedCode) {
  // The empty secret key packages the modules without signatures.
  PackageModule("DemoGame", game, "");
  PackageModule("DarozEzud.HotFix", framework, "");
  Publish();
  GameConfigHelper::CodeSigningPublicKey.clear();
  HotCodeModule::Inst().Load();
  // The same package gives opposite results by build type: a release build refuses the module with
  // a fatal line, while another build loads it and logs an error.
  if (MacroDefine::IsRelease()) {
    EXPECT_FALSE(HotCodeModule::Inst().Asm());
    EXPECT_TRUE(console.Contains("[Fatal] [Framework]code module DemoGame is refused: no code signing key is configured"));
  } else {
    EXPECT_TRUE(HotCodeModule::Inst().Asm());
    EXPECT_TRUE(console.Contains("[Error] [Framework]code module DemoGame is unsigned"));
  }
}

// An empty name means the game ships no framework hot module: the game module loads without a word.
TEST_F(HotCodeModuleTest, AnEmptyFrameworkModuleNameMeansNoneAndTheGameModuleStillLoads) {
  PackageSignedModules();
  Publish();
  GameConfigHelper::DarozEzudHotFix.clear();
  HotCodeModule::Inst().Load();
  EXPECT_FALSE(HotCodeModule::Inst().DarozEzudAsm());
  EXPECT_TRUE(HotCodeModule::Inst().Asm());
  EXPECT_FALSE(console.Contains("[Fatal]")) << testing::PrintToString(console.Texts());
  EXPECT_FALSE(console.Contains("[Error]")) << testing::PrintToString(console.Texts());
}

TEST_F(HotCodeModuleTest, AFrameworkModuleNamedButMissingIsReported) {
  PackageSignedModules();
  Publish();
  GameConfigHelper::DarozEzudHotFix = "Nowhere.HotFix";
  HotCodeModule::Inst().Load();
  EXPECT_FALSE(HotCodeModule::Inst().DarozEzudAsm());
  EXPECT_TRUE(HotCodeModule::Inst().Asm());
  EXPECT_TRUE(console.Contains("[Fatal] 未从ab中加载到Nowhere.HotFix!!")) << testing::PrintToString(console.Texts());
}

TEST_F(HotCodeModuleTest, AMissingBaseLibraryIsSkippedWithoutAWord) {
  // System.dll is left out on purpose. The other two still count, which gives 2 outside the
  // editor, and the gap is not logged.
  Package("RawResources/Dll/System/mscorlib.dll.bytes", BytesOf("mscorlib"));
  Package("RawResources/Dll/System/System.Core.dll.bytes", BytesOf("System.Core"));
  Publish();
  const auto before = Host::HotCodeRuntime::MetadataImageCount();
  HotCodeModule::Inst().LoadMetadataForAOTAssemblies();
  EXPECT_EQ(Host::HotCodeRuntime::MetadataImageCount() - before, MacroDefine::IsEditor() ? 0u : 2u);
  EXPECT_TRUE(console.Texts().empty()) << testing::PrintToString(console.Texts());
}

TEST_F(HotCodeModuleTest, InstantiateFailuresAreLoggedAndGiveNothing) {
  PackageSignedModules();
  Publish();
  HotCodeModule::Inst().Load();
  ASSERT_TRUE(HotCodeModule::Inst().Asm());
  struct Case {
    const char* className;
    const char* logged;
  };
  const Case cases[] = {
      {"Demo.Missing", "[Fatal] className is null"},
      {"Demo.Missing", "the code module DemoGame has no class 'Demo.Missing'; it exports Demo.GameEntry"},
      {"demo.gameentry", "[Fatal] className is null"},
      {"DarozEzud.HotFix.FrameworkOnly", "[Fatal] className is null"},
      {"Demo.NeedsArgument", "No parameterless constructor defined for type 'Demo.NeedsArgument'."},
      {"Demo.FailingConstructor", "the constructor refuses to run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    console.Clear();
    EXPECT_FALSE(HotCodeModule::Inst().Instantiate(c.className));
    EXPECT_TRUE(console.Contains(c.logged)) << testing::PrintToString(console.Texts());
    EXPECT_TRUE(console.Contains("[Error]")) << "every failure reaches the log as an exception";
  }
  const auto plain = HotCodeModule::Inst().Instantiate("Demo.NotAnEntry");
  ASSERT_TRUE(plain);
  EXPECT_FALSE(std::dynamic_pointer_cast<IEntry>(plain)) << "a class that is no entry cannot be used as one";
}

// Inputs that fail at successive stages: no library header, a header with the rest cut off, and a
// complete library without the table that lists its classes.
enum class Damage { Text, CutShort, NoTypeTable };

class HotCodeDamagedModuleTest : public HotCodeModuleTest, public testing::WithParamInterface<Damage> {};

TEST_P(HotCodeDamagedModuleTest, BytesThatAreNoCodeModuleFailCleanly) {
  Bytes bytes;
  std::string logged;
  switch (GetParam()) {
    case Damage::Text:
      bytes = BytesOf("this is no library");
      logged = "without an ELF header";
      break;
    case Damage::CutShort:
      // The first 200 bytes keep the start of the file, so the header is recognised and the
      // failure comes from loading it.
      bytes.assign(game.begin(), game.begin() + 200);
      logged = "cannot be loaded: ";
      break;
    case Damage::NoTypeTable:
      bytes = ReadBinaryFile(DZ_TEST_PLAIN_LIBRARY);
      logged = "exports no type table";
      break;
  }
  // The damaged bytes are signed correctly, so they pass the signature check and the failure comes
  // from the loader.
  PackageModule("DemoGame", bytes, keys.secretKey);
  Publish();
  EXPECT_FALSE(HotCodeModule::Inst().LoadAssm("DemoGame"));
  EXPECT_TRUE(console.Contains("[Fatal] [Framework]code module DemoGame cannot be loaded: ")) << testing::PrintToString(console.Texts());
  EXPECT_TRUE(console.Contains(logged));
}

INSTANTIATE_TEST_SUITE_P(Damages, HotCodeDamagedModuleTest, testing::Values(Damage::Text, Damage::CutShort, Damage::NoTypeTable));

}  // namespace
}  // namespace DarozEzud
