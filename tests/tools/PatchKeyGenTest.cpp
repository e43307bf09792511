// dz-patch keygen as a child process: a usable key pair, the secret readable by its owner only, and
// no key pair replaced unless asked.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "PatchTool.h"
#include "TestSupport.h"
#include "hotupdate/CodeSignature.h"

namespace DarozEzud {
namespace {

using PatchTool::Patch;
using PatchTool::ToolRun;

// getline drops the line end, which lets the key be compared and searched for as it is. A file
// that cannot be opened gives an empty string.
std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

TEST(PatchKeyGenTest, WritesAPairThatSignsAndVerifiesAndKeepsItUnlessForced) {
  DzTest::TempDir dir;
  const std::string keys = dir.str() + "/keys";
  const ToolRun first = Patch("keygen --out '" + keys + "'");
  ASSERT_EQ(first.status, 0) << first.output;
  const std::string secret = FirstLine(keys + "/code-signing.key");
  const std::string publicKey = FirstLine(keys + "/code-signing.pub");
  EXPECT_TRUE(CodeSignature::IsPublicKey(publicKey));
  EXPECT_NE(first.output.find(publicKey), std::string::npos) << "the key for the configuration is shown";
  // Searching for an empty string finds it at 0, so a secret key file that is missing or has an
  // empty first line fails here too.
  EXPECT_EQ(first.output.find(secret), std::string::npos) << "the secret key is never shown";
  const std::string code = "module bytes";
  const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(code.data()), code.size());
  EXPECT_TRUE(CodeSignature::Verify(bytes, CodeSignature::Sign(bytes, secret), publicKey));
  // The word struct is needed because stat is also the name of the function called below.
  struct stat info {};
  ASSERT_EQ(::stat((keys + "/code-signing.key").c_str(), &info), 0);
  // The mask removes the file type bits from st_mode and leaves the permissions; 0600 is read and
  // write for the owner and nothing for group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  const ToolRun again = Patch("keygen --out '" + keys + "'");
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.output.find("exists already"), std::string::npos) << again.output;
  // The refusal must also leave the file alone, so the secret read after the first run is still
  // the one on disk.
  EXPECT_EQ(FirstLine(keys + "/code-signing.key"), secret);

  ASSERT_EQ(Patch("keygen --force --out '" + keys + "'").status, 0);
  EXPECT_NE(FirstLine(keys + "/code-signing.key"), secret);
}

}  // namespace
}  // namespace DarozEzud
