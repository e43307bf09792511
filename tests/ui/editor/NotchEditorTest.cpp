#include <gtest/gtest.h>

#include "host/platform/AndroidBridge.h"
#include "ui/AndroidNotchUtility.h"

namespace {

// Built in the editor flavour: the editor has no Android layer to ask.
TEST(NotchInTheEditor, TheNotchQueryIsNeverMade) {
  int queries = 0;
  Host::AndroidBridge::RegisterStatic(DarozEzud::AndroidNotchUtility::NotchClass, "hasNotch", [&queries] {
    ++queries;
    return std::any(true);
  });
  DarozEzud::AndroidNotchUtility::InitNotch();
  EXPECT_EQ(queries, 0);
  EXPECT_FALSE(DarozEzud::AndroidNotchUtility::hasNotch);
  Host::AndroidBridge::Reset();
}

}  // namespace
