#pragma once
// A named scene object of an editor-filled list, kept for editor tools; the framework does not read it.
#include <string>

#include "host/scene/GameObject.h"
#include "host/scene/Ref.h"

namespace DarozEzud {

struct ObjectCollectorItem {
  std::string name;
  Host::Ref<Host::GameObject> component;

  template <class V>
  void Fields(V& v) {
    v("name", name);
    v("component", component);
  }
};

}  // namespace DarozEzud
