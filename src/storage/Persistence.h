#pragma once
// The game's typed settings and progress flags, kept in the engine's stored-settings store under
// "Velk" followed directly by the key's text:
//
//   inline const DarozEzud::PersistenceKey MusicOn{"MusicOn"};
//   DarozEzud::Persistence::Write(MusicOn, false);          // stored as "VelkMusicOn" = "false"
//   bool on = DarozEzud::Persistence::Read(MusicOn, true);
//
// Main thread only, like the store itself.
#include <string>
#include <string_view>

#include "storage/IPersistence.h"
#include "storage/PersistenceKey.h"

namespace DarozEzud {

class Persistence {
 public:
  Persistence() = delete;

  static constexpr std::string_view Prefix = "Velk";

  template <class T>
  static bool Write(const PersistenceKey& key, const T& val) {
    return _persistence.Write(StoredKey(key), val);
  }
  template <class T>
  static T Read(const PersistenceKey& key, T defaultValue) {
    return _persistence.Read(StoredKey(key), std::move(defaultValue));
  }
  static std::string Read(const PersistenceKey& key, const char* defaultValue) {
    return _persistence.Read(StoredKey(key), defaultValue);
  }
  static void Delete(const PersistenceKey& key) { _persistence.Delete(StoredKey(key)); }
  // Empties the whole store, keys written by other code included.
  static void Clear() { _persistence.Clear(); }

  // The key under which the store keeps `key`'s value.
  static std::string StoredKey(const PersistenceKey& key) { return std::string(Prefix) + key.Key(); }

 private:
  // A SettingsStorePersistence for the life of the process.
  static IPersistence& _persistence;
};

}  // namespace DarozEzud
