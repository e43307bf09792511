#pragma once
// The name of one persisted value, as game code declares it:
//   inline const DarozEzud::PersistenceKey MusicOn{"MusicOn"};
#include <string>
#include <utility>

namespace DarozEzud {

class PersistenceKey {
 public:
  explicit PersistenceKey(std::string key) : _key(std::move(key)) {}

  const std::string& Key() const { return _key; }
  operator const std::string&() const { return _key; }

 private:
  std::string _key;
};

}  // namespace DarozEzud
