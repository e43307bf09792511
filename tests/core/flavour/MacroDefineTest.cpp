// Built once per flag set: the build flags and the server address follow the symbols of the code
// that includes them.
#include <gtest/gtest.h>

#include "core/GameConfigHelper.h"
#include "core/MacroDefine.h"

namespace {

using DarozEzud::GameConfigHelper;
using DarozEzud::MacroDefine;

TEST(MacroDefineTest, FlagsAndServerAddressFollowTheBuildSymbols) {
  GameConfigHelper::ServerUrl_Release = "https://release.example";
  GameConfigHelper::ServerUrl_Test = "https://test.example";
#if defined(DZ_EDITOR) && defined(FINAL_RELEASE)
  // An editor build talks to the test server even when it is also a release build.
  EXPECT_TRUE(MacroDefine::IsEditor());
  EXPECT_TRUE(MacroDefine::IsRelease());
  EXPECT_EQ(GameConfigHelper::ServerUrl(), "https://test.example");
  EXPECT_EQ(GameConfigHelper::AssetModel(), DarozEzud::AssetModel::Editor);
  GameConfigHelper::SetAssetModel(DarozEzud::AssetModel::AssetBundle);
  EXPECT_TRUE(GameConfigHelper::IsAbModel());
#elif defined(FINAL_RELEASE)
  // The Android release build: only IsAndroid and IsRelease.
  EXPECT_TRUE(MacroDefine::IsAndroid());
  EXPECT_TRUE(MacroDefine::IsRelease());
  EXPECT_FALSE(MacroDefine::IsEditor() || MacroDefine::IsEditorWin() || MacroDefine::IsEditorOSX() ||
               MacroDefine::IsStandalone() || MacroDefine::IsStandaloneWin() || MacroDefine::IsStandaloneOSX() ||
               MacroDefine::IsiOS() || MacroDefine::IsDebug());
  EXPECT_EQ(GameConfigHelper::ServerUrl(), "https://release.example");
  GameConfigHelper::SetAssetModel(DarozEzud::AssetModel::Editor);  // no effect on a device
  EXPECT_TRUE(GameConfigHelper::IsAbModel());
#else
  EXPECT_TRUE(MacroDefine::IsDebug());
  EXPECT_TRUE(MacroDefine::IsStandalone() && MacroDefine::IsStandaloneWin());
  EXPECT_EQ(GameConfigHelper::ServerUrl(), "https://test.example");
#endif
}

// The constants spell the symbols, and they compile in builds that define those symbols as macros,
// which still see them defined afterwards.
TEST(MacroDefineTest, TheSymbolConstantsSpellTheSymbols) {
  EXPECT_STREQ(MacroDefine::RELEASE, "FINAL_RELEASE");
  EXPECT_STREQ(MacroDefine::DEBUG, "DEBUG");
  EXPECT_STREQ(MacroDefine::PROFILER, "PROFILER");
  EXPECT_STREQ(MacroDefine::M_ASSERT, "M_ASSERT");
#if !defined(FINAL_RELEASE)
#if !defined(DEBUG) || !defined(PROFILER) || !defined(M_ASSERT)
#error "the debug suite is built with DEBUG, PROFILER and M_ASSERT defined"
#endif
  EXPECT_TRUE(MacroDefine::IsDebug());
#endif
}

}  // namespace
