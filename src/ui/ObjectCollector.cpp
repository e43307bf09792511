#include "ui/ObjectCollector.h"

#include "host/platform/Console.h"

namespace DarozEzud {

Host::Ref<Host::Component> ObjectCollector::operator[](const std::string& key) {
  if (!dictCached) {
    // The lists are parallel; a key without an object at its place maps to nothing.
    for (size_t i = 0; i < keys.size(); ++i) componentsDict[keys[i]] = i < values.size() ? values[i] : nullptr;
    dictCached = true;
  }
  if (auto it = componentsDict.find(key); it != componentsDict.end()) return it->second;
  Host::Console::LogError("Can't find the key: " + key + ", Please Check it");
  return {};
}

}  // namespace DarozEzud
