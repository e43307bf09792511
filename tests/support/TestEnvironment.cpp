// Compiled into every test program: the user data folder of the process (the root of the default
// persistent-data folder) points into a scratch directory, so logs, settings and patch files written
// by tests never reach the user's own folders, also after a test resets the folder to its default.
// The programs tests start see no desktop display, so they never open windows on the developer's
// screen; a test of the window names a display of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "TestSupport.h"
#include "host/platform/Application.h"

namespace {

class ScratchPersistentData : public ::testing::Environment {
 public:
  void SetUp() override {
    _dir = std::make_unique<DzTest::TempDir>();
    ::setenv("XDG_DATA_HOME", _dir->str().c_str(), 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    Host::Application::set_persistentDataPath("");
  }
  void TearDown() override { _dir.reset(); }

 private:
  std::unique_ptr<DzTest::TempDir> _dir;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ScratchPersistentData);

}  // namespace
