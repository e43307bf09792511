/*
 * Checks the signing functions on short byte strings, without packaging or loading anything. Sign
 * makes a signature kept apart from the code, and Verify answers yes or no for bytes, signature
 * and key. Accept adds the policy on top: it decides by key and build type whether a module may
 * run and logs the reason when something is wrong.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "HotCodeTestSupport.h"
#include "hotupdate/CodeSignature.h"

namespace DarozEzud {
namespace {

class HotCodeSignatureTest : public HotUpdateTest {
 protected:
  // GoogleTest builds a new fixture for each test, so every test has its own key pair.
  const CodeSignature::KeyPair keys = CodeSignature::GenerateKeyPair();
  const Bytes code = BytesOf("code of a module");
};

TEST_F(HotCodeSignatureTest, AKeyLetsOnlyTheSignedBytesThrough) {
  const Bytes signature = CodeSignature::Sign(code, keys.secretKey);
  ASSERT_EQ(signature.size(), CodeSignature::kSignatureBytes);
  // With a key configured, the build type makes no difference. It matters when the key is absent.
  for (bool release : {true, false}) {
    EXPECT_TRUE(CodeSignature::Accept("Game", code, signature, keys.publicKey, release));
  }
  EXPECT_TRUE(console.Texts().empty());
  // One thing is off in each check: an extra byte of code, a signature one byte short, another
  // pair's key, and a key starting with letters that are no hexadecimal digits. Verify returns
  // false for all of them, while Sign throws when the key has the wrong form.
  EXPECT_FALSE(CodeSignature::Verify(BytesOf("code of a module!"), signature, keys.publicKey));
  EXPECT_FALSE(CodeSignature::Verify(code, Bytes(signature.begin(), signature.end() - 1), keys.publicKey));
  EXPECT_FALSE(CodeSignature::Verify(code, signature, CodeSignature::GenerateKeyPair().publicKey));
  EXPECT_FALSE(CodeSignature::Verify(code, signature, "zz" + keys.publicKey.substr(2)));
  EXPECT_THROW(CodeSignature::Sign(code, keys.publicKey), ArgumentException);
}

TEST_F(HotCodeSignatureTest, WithoutAKeyReleaseBuildsRefuseAndOtherBuildsWarn) {
  EXPECT_FALSE(CodeSignature::Accept("Game", code, std::nullopt, "", true));
  EXPECT_TRUE(console.Contains("[Fatal] [Framework]code module Game is refused: no code signing key is configured"));
  console.Clear();
  // Even a correct signature cannot be checked without a key, so the module is reported as
  // unsigned and runs because this is not a release build.
  EXPECT_TRUE(CodeSignature::Accept("Game", code, CodeSignature::Sign(code, keys.secretKey), "", false));
  // Comparing the whole console shows that the warning is the one line logged.
  EXPECT_EQ(console.Texts(), std::vector<std::string>{
                                 "[Error] [Framework]code module Game is unsigned: no code signing key is configured, so it runs unchecked"});
}

TEST_F(HotCodeSignatureTest, AKeyThatIsNoPublicKeyRefusesEverything) {
  const Bytes signature = CodeSignature::Sign(code, keys.secretKey);
  // A key one character short, a secret key in the public one's place, and 64 letters outside the
  // hexadecimal digits. An unusable key is not treated as a missing one: the module is refused
  // even outside release builds.
  for (const std::string& key : {keys.publicKey.substr(1), keys.secretKey, std::string(64, 'g')}) {
    console.Clear();
    EXPECT_FALSE(CodeSignature::Accept("Game", code, signature, key, false));
    EXPECT_TRUE(console.Contains("[Fatal] [Framework]the code signing key is not an Ed25519 public key"));
  }
  EXPECT_TRUE(CodeSignature::IsPublicKey(keys.publicKey));
}

}  // namespace
}  // namespace DarozEzud
