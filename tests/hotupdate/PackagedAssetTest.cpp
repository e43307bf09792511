#include <memory>
#include <string>

#include "HotUpdateTestSupport.h"
#include "assets/AssetModule.h"
#include "assets/ResFileConfig.h"
#include "assets/ResourceModule.h"
#include "hotupdate/PackagedAsset.h"
#include "hotupdate/VersionCodeOps.h"
#include "util/BinaryUtility.h"
#include "util/CRC32.h"

namespace DarozEzud {
namespace {

class PackagedAssetTest : public HotUpdateTest {
 protected:
  void SetUp() override {
    HotUpdateTest::SetUp();
    // Three bytes of UTF-8 mark, five of version and two of line ending give the 10 bytes expected
    // from ReadBytes.
    dir.Write("Data/Resources/Version.txt", "\xEF\xBB\xBF" "1.0.3\r\n");
    ResFileConfig config;
    auto item = std::make_shared<ResFileItem>();
    // The checksum covers the name with its extension, while the path leaves the extension out.
    item->Crc = CRC32::GetCRC32("Version.txt");
    item->FilePath = "Version";
    config.FileList->push_back(item);
    BinaryUtility::Write(Resources() + "/FileList.bytes", config);
    ResourceModule::Inst().Init();
  }
};

TEST_F(PackagedAssetTest, ReadsThePackagedVersionAndReleasesIt) {
  const auto text = PackagedAsset::ReadText("Version.txt");
  ASSERT_TRUE(text);
  EXPECT_EQ(VersionCode(*text).ToString(), "1.0.3");
  const auto bytes = PackagedAsset::ReadBytes("Version.txt");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), 10u) << "the bytes exactly as packaged, mark included";
  const auto record = AssetModule::Inst().Find("Version.txt");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->RefCount, 0) << "each read gives its reference back to the asset module";
  EXPECT_TRUE(console.Texts().empty());
}

TEST_F(PackagedAssetTest, AnAssetThePackageDoesNotListIsNone) {
  EXPECT_FALSE(PackagedAsset::ReadText("VersionFile.bytes"));
  EXPECT_FALSE(PackagedAsset::ReadBytes("VersionFile.bytes"));
  EXPECT_TRUE(console.Contains("[Error] VersionFile.bytes is no exist"));
}

}  // namespace
}  // namespace DarozEzud
