// Persistence over the engine's stored-settings store: prefixed keys, the JSON text of each kind of
// value, defaults, deletion and clearing, reads of the wrong type and values without a JSON form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TestSupport.h"
#include "host/platform/Application.h"
#include "host/platform/SettingsStore.h"
#include "storage/Persistence.h"
#include "storage/SettingsStorePersistence.h"
#include "util/Exceptions.h"

namespace GameSide {

// A record described for every format through its field list.
struct Progress {
  std::string Chapter;
  int Stars = 0;
  std::vector<int> Unlocked;
  // This one field list serves both writing and reading, and the names passed to v become the JSON
  // keys, so renaming one here breaks the text that the round-trip test expects.
  template <class V>
  void Fields(V& v) {
    v("Chapter", Chapter);
    v("Stars", Stars);
    v("Unlocked", Unlocked);
  }
  bool operator==(const Progress&) const = default;
};

// A record with the JSON library's own conversion functions.
struct Volume {
  float Music = 1.0f;
  float Effects = 1.0f;
  bool operator==(const Volume&) const = default;
};
// The JSON library finds this pair through the namespace of Volume, so both functions must stay in
// GameSide. Its objects keep their keys sorted, which is why the stored text has "e" before "m"
// although "m" is listed first.
void to_json(nlohmann::json& out, const Volume& v) { out = {{"m", v.Music}, {"e", v.Effects}}; }
// at() throws when a key is absent, so a text lacking "m" or "e" is an error and not a half-filled
// Volume.
void from_json(const nlohmann::json& in, Volume& v) {
  in.at("m").get_to(v.Music);
  in.at("e").get_to(v.Effects);
}

}  // namespace GameSide

namespace {

using namespace DarozEzud;
using Host::SettingsStore;

// Gives each test a temporary folder as the persistent data path, so that no test reads values
// another one stored.
class PersistenceTest : public ::testing::Test {
 protected:
  void SetUp() override { Host::Application::set_persistentDataPath(folder.str()); }
  void TearDown() override {
    // The store is static, so what it holds must be dropped here or it would carry over into the
    // next test.
    SettingsStore::Reset();
    Host::Application::set_persistentDataPath("");
  }
  DzTest::TempDir folder;
};

// Writes `value` under `key`, checks the stored text, reads it back with `other` as default.
template <class T>
void ExpectRoundTrip(const std::string& key, const T& value, const T& other, const std::string& storedText) {
  // Names the key in a failure message, since many calls share these checks.
  SCOPED_TRACE(key);
  const PersistenceKey persistenceKey(key);
  EXPECT_TRUE(Persistence::Write(persistenceKey, value));
  // Reading the store directly pins the text itself; a round trip alone would also pass if writer
  // and reader shared the same mistake.
  EXPECT_EQ(SettingsStore::GetString("Velk" + key), storedText);
  // `other` has to differ from `value`, otherwise a read that merely fell back to the default
  // would pass.
  EXPECT_EQ(Persistence::Read(persistenceKey, other), value);
}

TEST_F(PersistenceTest, EveryKindOfValueIsStoredAsItsJsonTextUnderThePrefixedKey) {
  ExpectRoundTrip<bool>("music", true, false, "true");
  ExpectRoundTrip<int>("level", -12, 0, "-12");
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so this fails if integers ever pass
  // through floating point.
  ExpectRoundTrip<std::int64_t>("coins", 9007199254740993, 0, "9007199254740993");
  // The largest unsigned value does not fit a signed 64-bit integer, so the sign of the type must
  // be respected both ways.
  ExpectRoundTrip<std::uint64_t>("seed", std::numeric_limits<std::uint64_t>::max(), 0, "18446744073709551615");
  // A float on its own is stored in its short form, "0.1", while the same float inside a list, as
  // in "curve" below, is widened to double and stored as 0.10000000149011612.
  ExpectRoundTrip<float>("volume", 0.1f, 1.0f, "0.1");
  ExpectRoundTrip<float>("gamma", 2.2f, 1.0f, "2.2");
  ExpectRoundTrip<std::vector<float>>("curve", {0.1f}, {}, "[0.10000000149011612]");
  ExpectRoundTrip<double>("ratio", 1.0, 0.5, "1.0");
  ExpectRoundTrip<std::string>("name", "\xE7\x8E\xA9\xE5\xAE\xB6 \"one\"\n", "", "\"\xE7\x8E\xA9\xE5\xAE\xB6 \\\"one\\\"\\n\"");
  // An empty string is stored as two quote characters, so it stays distinct from an empty stored
  // text, which reads as the default.
  ExpectRoundTrip<std::string>("motto", "", "unset", "\"\"");
  ExpectRoundTrip<std::vector<int>>("slots", {3, 1, 2}, {}, "[3,1,2]");
  ExpectRoundTrip<std::map<std::string, int>>("best", {{"b", 2}, {"a", 1}}, {}, "{\"a\":1,\"b\":2}");
  ExpectRoundTrip<GameSide::Progress>("progress", {"1-3", 2, {1, 2}}, {}, "{\"Chapter\":\"1-3\",\"Stars\":2,\"Unlocked\":[1,2]}");
  ExpectRoundTrip<GameSide::Volume>("mix", {0.5f, 0.25f}, {}, "{\"e\":0.25,\"m\":0.5}");

  EXPECT_EQ(Persistence::Read(PersistenceKey("name"), "fallback"), "\xE7\x8E\xA9\xE5\xAE\xB6 \"one\"\n");
  EXPECT_EQ(Persistence::StoredKey(PersistenceKey("music")), "Velkmusic");
}

TEST_F(PersistenceTest, AbsentDeletedAndEmptyValuesReadAsTheDefault) {
  const PersistenceKey key("guide");
  EXPECT_EQ(Persistence::Read(key, 7), 7) << "never written";
  Persistence::Write(key, 3);
  EXPECT_EQ(Persistence::Read(key, 7), 3);
  Persistence::Delete(key);
  EXPECT_FALSE(SettingsStore::HasKey("Velkguide"));
  EXPECT_EQ(Persistence::Read(key, 7), 7) << "deleted";
  EXPECT_NO_THROW(Persistence::Delete(key)) << "deleting an absent key is no error";

  // No value has an empty JSON text, so this state can only be made by writing to the store
  // directly.
  SettingsStore::SetString("Velkguide", "");
  EXPECT_EQ(Persistence::Read(key, 7), 7) << "an empty stored text";
  SettingsStore::SetInt("Velkguide", 5);
  EXPECT_EQ(Persistence::Read(key, 7), 7) << "a value the store keeps as a number is not a text";
}

// Mute_BGM is set without the prefix and must go too: Clear empties the whole store, not just the
// keys written through Persistence.
TEST_F(PersistenceTest, ClearRemovesEveryKeyOfTheStore) {
  Persistence::Write(PersistenceKey("a"), 1);
  Persistence::Write(PersistenceKey("b"), std::string("two"));
  SettingsStore::SetInt("Mute_BGM", 1);
  Persistence::Clear();
  EXPECT_FALSE(SettingsStore::HasKey("Velka"));
  EXPECT_FALSE(SettingsStore::HasKey("Velkb"));
  EXPECT_FALSE(SettingsStore::HasKey("Mute_BGM"));
  EXPECT_EQ(Persistence::Read(PersistenceKey("a"), 0), 0);
}

TEST_F(PersistenceTest, ValuesSurviveReopeningTheStore) {
  Persistence::Write(PersistenceKey("progress"), GameSide::Progress{"2-1", 3, {4}});
  // Drops what the store holds in memory, so the read below has to load the value again from the
  // data folder.
  SettingsStore::Reset();
  EXPECT_EQ(Persistence::Read(PersistenceKey("progress"), GameSide::Progress{}), (GameSide::Progress{"2-1", 3, {4}}));
}

// The ids are the JSON library's own: 302 for a wrong type, 406 for a number out of range, 101 for
// text that does not parse.
TEST_F(PersistenceTest, AStoredTextThatIsNotATRaisesTheReadersErrorInsteadOfGivingTheDefault) {
  struct Case {
    const char* name;
    std::string storedText;
    std::function<void()> read;
    int errorId;
  };
  const auto key = PersistenceKey("slot");
  // Two rows name their type explicitly because the default alone would give int: 300 is beyond
  // the 255 of an 8-bit unsigned, and -1 is below the range of an unsigned.
  const std::vector<Case> cases = {
      {"a text read as a number", "\"abc\"", [&] { Persistence::Read(key, 0); }, 302},
      {"a number read as a text", "12", [&] { Persistence::Read(key, "d"); }, 302},
      {"a number read as a boolean", "1", [&] { Persistence::Read(key, false); }, 302},
      {"a fraction read as an integer", "1.5", [&] { Persistence::Read(key, 0); }, 302},
      {"an integer beyond the type", "300", [&] { Persistence::Read<std::uint8_t>(key, 0); }, 406},
      {"a negative number read as unsigned", "-1", [&] { Persistence::Read<unsigned>(key, 0); }, 406},
      {"a number read as a record", "5", [&] { Persistence::Read(key, GameSide::Progress{}); }, 302},
      {"a record with a field of the wrong type", "{\"Stars\":\"many\"}",
       [&] { Persistence::Read(key, GameSide::Progress{}); }, 302},
      {"a list of texts read as numbers", "[\"a\"]", [&] { Persistence::Read(key, std::vector<int>{}); }, 302},
      {"a damaged text", "{\"Chapter\":", [&] { Persistence::Read(key, GameSide::Progress{}); }, 101},
      {"a value followed by more text", "true false", [&] { Persistence::Read(key, false); }, 101},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsStore::SetString("Velkslot", c.storedText);
    try {
      c.read();
      // Reached only when no exception came, so a silent fallback to the default counts as a
      // failure.
      ADD_FAILURE() << "Read returned";
    } catch (const nlohmann::json::exception& e) {
      EXPECT_EQ(e.id, c.errorId) << e.what();
    }
  }
  // The counterparts to the failing rows: -1 is refused only for unsigned types, and a whole
  // number is accepted where a fraction is expected, though not the other way round.
  SettingsStore::SetString("Velkslot", "-1");
  EXPECT_EQ(Persistence::Read(key, 0), -1) << "an integer in range reads as itself";
  SettingsStore::SetString("Velkslot", "2");
  EXPECT_EQ(Persistence::Read(key, 0.5f), 2.0f) << "a whole number reads into a float";
}

TEST_F(PersistenceTest, AValueWithoutAJsonFormRaisesTheWritersErrorAndStoresNothing) {
  const auto key = PersistenceKey("bad");
  // A good value is stored first, so that the last check can show a failed write leaves the
  // earlier text untouched.
  Persistence::Write(key, std::string("kept"));
  EXPECT_THROW(Persistence::Write(key, std::string("\xFF\xFE")), nlohmann::json::type_error)
      << "a text that is not UTF-8: the JSON writer's own error";
  // The JSON library would write NaN as null without complaint, so the refusal has to come before
  // its writer runs.
  EXPECT_THROW(Persistence::Write(key, std::nanf("")), ArgumentException) << "JSON has no NaN";
  EXPECT_THROW(Persistence::Write(key, std::vector<double>{1.0, std::numeric_limits<double>::infinity()}),
               ArgumentException)
      << "nor infinities, however deep";
  EXPECT_EQ(SettingsStore::GetString("Velkbad"), "\"kept\"");
}

// The prefix is added by Persistence and not by the backend, so "plain" is found in the store
// under exactly that name.
TEST_F(PersistenceTest, TheBackendTakesFullKeysAsGiven) {
  SettingsStorePersistence backend;
  EXPECT_TRUE(backend.Write("plain", 4));
  EXPECT_EQ(SettingsStore::GetString("plain"), "4");
  EXPECT_EQ(backend.Read("plain", 0), 4);
  backend.Delete("plain");
  EXPECT_FALSE(SettingsStore::HasKey("plain"));
}

}  // namespace
