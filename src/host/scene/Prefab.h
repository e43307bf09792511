#pragma once
// A template asset ("prefab"): a tree of objects with their components and field values, read from JSON,
// from which Instantiate builds fresh copies in the scene.
//
// The file is one object node:
//   {
//     "name": "Panel",                 optional; the asset's name when absent
//     "active": true,                  optional, default true
//     "tag": "Untagged",               optional
//     "components": [                  optional, in order
//       { "type": "RectTransform", "fields": { "sizeDelta": { "x": 200, "y": 50 } } },
//       { "type": "MyGame.Foo", "enabled": false, "fields": { "target": "Bar#Image", "speed": 2 } }
//     ],
//     "children": [ <object node>, ... ]   optional, in sibling order
//   }
// "type" is a registered component class name. An object gets a Transform unless its list starts with a
// "Transform" or "RectTransform" entry, whose fields then set it; a transform entry anywhere else is an
// error. "enabled" applies to behaviours. "fields" names the class's described fields; a field the class
// does not describe is reported as a warning and skipped.
//
// References to objects and components of the same template are paths from the template's root: child
// names joined by '/', each the first child of that name ("" is the root itself), then optionally
// "#ClassName" to pick a component ("Panel/Bar#Image", "#Camera"). A path without "#" given to a
// component field picks the object's first component of the field's class. null is an empty reference.
// Asset fields hold asset paths, resolved through the asset resolver.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/scene/GameObject.h"
#include "host/scene/Object.h"
#include "host/scene/Ref.h"
#include "host/scene/Transform.h"

namespace Host {

class Prefab final : public Object {
 public:
  struct ComponentNode {
    std::string type;  // registered class name
    int enabled = -1;  // -1: the class's default; 0 / 1 for behaviours
    nlohmann::json fields = nlohmann::json::object();
  };
  struct Node {
    std::string name;
    bool active = true;
    std::string tag = "Untagged";
    std::vector<ComponentNode> components;  // the transform entry first, when there is one
    std::vector<Node> children;
  };
  // Finds the asset a template's asset field names (a path as written in the file), or null.
  using AssetResolver = std::function<std::shared_ptr<Object>(const std::string& path)>;

  // Never throws: on failure returns null and, when `error` is given, an explanation naming `name` and,
  // for malformed JSON, the line and column.
  static std::shared_ptr<Prefab> Parse(std::string_view json, const std::string& name, std::string* error);

  Prefab(std::string name, Node root);
  ~Prefab() override;

  const Node& root() const { return _root; }

  // The resolver for asset fields; the asset loader installs it. Without one, asset fields stay empty
  // with an error.
  static void SetAssetResolver(AssetResolver resolver);

 private:
  friend Ref<GameObject> Instantiate(const Prefab& prefab, Ref<Transform> parent, bool worldPositionStays);

  Node _root;
  mutable bool _unknownFieldsReported = false;  // warn about a file's unknown fields once, not per copy
};

// A fresh copy of the template in the scene, its root named "<root name>(Clone)", under `parent` (null:
// the active scene's root). With `worldPositionStays` the template's root placement is taken as world
// placement, otherwise as local placement under the parent. Awake / OnEnable run for its active parts
// before this returns; problems binding fields are console errors, and the copy is still made.
Ref<GameObject> Instantiate(const Prefab& prefab, Ref<Transform> parent = nullptr, bool worldPositionStays = false);

}  // namespace Host
