#pragma once
// A list of named objects filled in the editor: keys and the objects at the same places, looked up by
// key. A later equal key hides an earlier one.
#include <map>
#include <string>
#include <vector>

#include "host/scene/Component.h"
#include "host/scene/GameObject.h"
#include "host/scene/Ref.h"

namespace DarozEzud {

class ObjectCollector {
 public:
  std::vector<std::string> keys;
  std::vector<Host::Ref<Host::Component>> values;

  // The object stored under `key`, which may be nothing for a key whose place holds no object; nothing,
  // with an error on the engine's console, for a key not in the list.
  Host::Ref<Host::Component> operator[](const std::string& key);
  const std::vector<std::string>& Keys() const { return keys; }
  const std::vector<Host::Ref<Host::Component>>& Objects() const { return values; }

  template <class V>
  void Fields(V& v) {
    v("keys", keys);
    v("values", values);
  }

 private:
  std::map<std::string, Host::Ref<Host::Component>, std::less<>> componentsDict;
  bool dictCached = false;
};

}  // namespace DarozEzud
