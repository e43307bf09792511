#pragma once
// An immutable pair of a key text and an asset path; its text form is the key alone.
#include <string>
#include <utility>

namespace DarozEzud {

class NodeKey {
 public:
  NodeKey(std::string key, std::string assetPath) : _key(std::move(key)), _assetPath(std::move(assetPath)) {}

  const std::string& AssetPath() const { return _assetPath; }
  const std::string& ToString() const { return _key; }

 private:
  std::string _key;
  std::string _assetPath;
};

}  // namespace DarozEzud
