#pragma once
// The engine's stored-settings store: integers, floats and texts under text keys, kept in an SQLite
// database "settings.db" in the persistent-data folder. Writes are visible to reads at once and become
// durable on Save, when the application is paused and at shut-down; a crash after Save loses nothing.
// Reading a key with the getter of another type returns the default, as if the key were absent.
// Follows Application::persistentDataPath: when that changes, the store commits and reopens there.
#include <string>

namespace Host {

class SettingsStore {
 public:
  static void SetInt(const std::string& key, int value);
  static int GetInt(const std::string& key, int defaultValue = 0);
  static void SetFloat(const std::string& key, float value);
  static float GetFloat(const std::string& key, float defaultValue = 0.0f);
  static void SetString(const std::string& key, const std::string& value);
  static std::string GetString(const std::string& key, const std::string& defaultValue = "");
  static bool HasKey(const std::string& key);
  static void DeleteKey(const std::string& key);
  static void DeleteAll();
  // Makes every write so far durable.
  static void Save();
  // Saves and closes the database; the next call opens it again under the current persistent-data folder.
  static void Reset();
  // The database file in use (empty before first use, or ":memory:" when no file could be opened).
  static std::string FilePath();
};

}  // namespace Host
