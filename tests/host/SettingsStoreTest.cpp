/*
 * Checks a key-value store kept in an SQLite file inside the persistent-data folder. Each test
 * writes through the static store and reads back, often after Reset(), which closes the store so
 * that the next access has to open the file again. As the store and the folder path are
 * process-wide, the fixture gives every test its own folder and undoes both afterwards.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "TestSupport.h"
#include "host/platform/Application.h"
#include "host/platform/SettingsStore.h"

namespace {

using Host::SettingsStore;

// Points the store at a fresh persistent-data folder for the test's length.
class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { Host::Application::set_persistentDataPath(folder.str()); }
  // The store is reset while its folder is still set, and before the fixture's members, the folder
  // among them, are destroyed.
  void TearDown() override {
    SettingsStore::Reset();
    Host::Application::set_persistentDataPath("");
  }
  DzTest::TempDir folder;
};

TEST_F(SettingsStoreTest, RoundTripsEveryKind) {
  SettingsStore::SetInt("Mute_BGM", 0);
  SettingsStore::SetFloat("volume", 0.75f);
  // Two three-byte UTF-8 characters, a space, a, a zero byte and b make 10 bytes. The length is
  // given because a plain literal would end at the zero byte.
  SettingsStore::SetString("name", std::string("\xE7\x8E\xA9\xE5\xAE\xB6 a\0b", 10));
  // Text that looks like SQL has to come back unchanged, as data.
  SettingsStore::SetString("quote", "it's \"fine\"; DROP TABLE settings;");
  EXPECT_EQ(SettingsStore::GetInt("Mute_BGM", 1), 0);
  EXPECT_FLOAT_EQ(SettingsStore::GetFloat("volume"), 0.75f);
  EXPECT_EQ(SettingsStore::GetString("name"), std::string("\xE7\x8E\xA9\xE5\xAE\xB6 a\0b", 10));
  EXPECT_EQ(SettingsStore::GetString("quote"), "it's \"fine\"; DROP TABLE settings;");
  EXPECT_EQ(SettingsStore::GetInt("absent", 7), 7);
  EXPECT_EQ(SettingsStore::GetString("absent", "d"), "d");
  SettingsStore::SetInt("Mute_BGM", 1);
  EXPECT_EQ(SettingsStore::GetInt("Mute_BGM"), 1) << "a write replaces the value";
  EXPECT_EQ(SettingsStore::FilePath(), (folder.path() / "settings.db").string());
}

TEST_F(SettingsStoreTest, TypeMismatchReadsAsTheDefault) {
  SettingsStore::SetString("key", "text");
  SettingsStore::SetInt("count", 3);
  EXPECT_EQ(SettingsStore::GetInt("key", -1), -1);
  EXPECT_FLOAT_EQ(SettingsStore::GetFloat("key", 2.5f), 2.5f);
  // Even an integer is not converted: 3 read as a float gives the default, not 3.0.
  EXPECT_FLOAT_EQ(SettingsStore::GetFloat("count", 2.5f), 2.5f);
  EXPECT_EQ(SettingsStore::GetString("count", "d"), "d");
  EXPECT_TRUE(SettingsStore::HasKey("key"));
  SettingsStore::SetFloat("key", 1.5f);
  EXPECT_FLOAT_EQ(SettingsStore::GetFloat("key"), 1.5f) << "a write may change the kind";
}

TEST_F(SettingsStoreTest, SavedValuesSurviveReopeningAndAnotherConnectionSeesThem) {
  SettingsStore::SetInt("level", 12);
  SettingsStore::SetString("token", "abc");
  SettingsStore::Save();
  // Another connection, as after a crash: what was saved is in the file.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2((folder.path() / "settings.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM settings", -1, &stmt, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  // One row for each key saved so far.
  EXPECT_EQ(sqlite3_column_int(stmt, 0), 2);
  sqlite3_finalize(stmt);
  sqlite3_close(db);

  SettingsStore::SetInt("unsaved", 1);
  SettingsStore::Reset();  // a normal shut-down commits what was not saved yet
  EXPECT_EQ(SettingsStore::GetInt("level"), 12);
  EXPECT_EQ(SettingsStore::GetString("token"), "abc");
  EXPECT_EQ(SettingsStore::GetInt("unsaved"), 1);
}

TEST_F(SettingsStoreTest, FollowsThePersistentDataFolder) {
  SettingsStore::SetInt("where", 1);
  DzTest::TempDir other;
  // The next access goes to a store in the new folder. Returning to the first folder later finds
  // its own value, 1, so the two don't mix.
  Host::Application::set_persistentDataPath(other.str());
  EXPECT_FALSE(SettingsStore::HasKey("where"));
  SettingsStore::SetInt("where", 2);
  Host::Application::set_persistentDataPath(folder.str());
  EXPECT_EQ(SettingsStore::GetInt("where"), 1);
  SettingsStore::Reset();
}

TEST_F(SettingsStoreTest, DeleteKeyAndDeleteAll) {
  SettingsStore::SetInt("a", 1);
  SettingsStore::SetInt("b", 2);
  SettingsStore::SetString("c", "3");
  SettingsStore::DeleteKey("a");
  // Deleting a key that doesn't exist is allowed and does nothing.
  SettingsStore::DeleteKey("never-there");
  EXPECT_FALSE(SettingsStore::HasKey("a"));
  EXPECT_TRUE(SettingsStore::HasKey("b"));
  SettingsStore::DeleteAll();
  SettingsStore::Save();
  // Makes the checks below read from the file, so they prove the deletion was stored.
  SettingsStore::Reset();
  EXPECT_FALSE(SettingsStore::HasKey("b"));
  EXPECT_FALSE(SettingsStore::HasKey("c"));
}

TEST_F(SettingsStoreTest, ADamagedFileIsSetAsideNotLost) {
  // The bytes are no SQLite file. The temporary stream closes at the end of this statement, so
  // they are on disk before the store opens it.
  std::ofstream(folder.path() / "settings.db", std::ios::binary) << std::string(4096, 'x');
  DzTest::ConsoleCapture console;
  SettingsStore::SetInt("fresh", 5);
  EXPECT_EQ(SettingsStore::GetInt("fresh"), 5);
  EXPECT_TRUE(console.Contains("damaged"));
  int asideFiles = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    // rfind with position 0 tests for a prefix; the result adds 0 or 1.
    asideFiles += entry.path().filename().string().rfind("settings.db.damaged-", 0) == 0;
  }
  EXPECT_EQ(asideFiles, 1);
}

}  // namespace
