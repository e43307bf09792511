/*
 * Turns JSON templates into scene objects and also copies objects already in the scene. Parse
 * checks the text and stores it as a Node tree without touching the scene. Both Instantiate
 * overloads work in two passes: first the whole hierarchy is created, then field values are bound
 * or copied, so a field can refer to any object in the copy whatever its position. After that the
 * root is renamed and parented, and SceneGraph::Finish gets the list of new objects. The asset
 * resolver is shared state behind its own lock.
 */
#include "host/scene/Prefab.h"

#include <mutex>
#include <span>
#include <stdexcept>
#include <unordered_map>

#include "host/assets/AssetImporters.h"
#include "host/scene/Behaviour.h"
#include "host/scene/ComponentRegistry.h"
#include "host/platform/Console.h"
#include "host/scene/RectTransform.h"
#include "host/scene/SceneGraph.h"

namespace Host {
namespace {

// Deep enough for any real hierarchy; bounds the recursion that reading and building use.
constexpr int kMaxDepth = 128;

struct ResolverSlot {
  std::mutex lock;  // guards resolver
  Prefab::AssetResolver resolver;
};

ResolverSlot& Resolver() {
  // Allocated once and never deleted, so the slot stays usable by code that runs during static
  // destruction.
  static auto* slot = new ResolverSlot;
  return *slot;
}

bool IsTransformName(std::string_view type) { return type == "Transform" || type == "RectTransform"; }

std::string ShownPath(const std::string& path) { return path.empty() ? "(root)" : path; }

// Builds paths in the form template references use, without the root's name: "" and "Panel" give
// "Panel", then "Panel" and "Bar" give "Panel/Bar".
std::string ChildPath(const std::string& parent, const std::string& name) {
  return parent.empty() ? name : parent + "/" + name;
}

// Reads and checks the tree; errors name the object by its path.
class TreeReader {
 public:
  explicit TreeReader(const std::string& assetName) : _assetName(assetName) {}

  // Reads one object and recurses into its children, stopping at the first error. On false, `node`
  // may be partly filled and must be dropped; error() then holds the message.
  bool ReadNode(const nlohmann::json& json, const std::string& path, int depth, Prefab::Node& node) {
    // The root is depth 0, so a node at depth 128 is still accepted and one at 129 fails.
    if (depth > kMaxDepth) return Fail(path, "objects are nested more than " + std::to_string(kMaxDepth) + " deep");
    if (!json.is_object()) return Fail(path, std::string("an object must be a JSON object, not ") + json.type_name());
    for (const auto& item : json.items()) {
      const std::string& key = item.key();
      // Unknown keys fail the whole template, so a misspelt "childern" cannot silently drop a
      // subtree. Names inside "fields" are not checked here; they surface when a copy is bound.
      if (key != "name" && key != "active" && key != "tag" && key != "components" && key != "children") {
        return Fail(path, "unknown key \"" + key + "\"");
      }
    }
    if (auto it = json.find("name"); it != json.end()) {
      if (!it->is_string()) return Fail(path, "\"name\" must be a string");
      node.name = it->get<std::string>();
    } else if (depth > 0) {
      return Fail(path, "a child object needs a \"name\"");
    } else {
      node.name = _assetName;
    }
    if (auto it = json.find("active"); it != json.end()) {
      if (!it->is_boolean()) return Fail(path, "\"active\" must be true or false");
      node.active = it->get<bool>();
    }
    if (auto it = json.find("tag"); it != json.end()) {
      if (!it->is_string()) return Fail(path, "\"tag\" must be a string");
      node.tag = it->get<std::string>();
    }
    if (auto it = json.find("components"); it != json.end()) {
      if (!it->is_array()) return Fail(path, "\"components\" must be an array");
      for (size_t index = 0; index < it->size(); ++index) {
        Prefab::ComponentNode component;
        if (!ReadComponent((*it)[index], path, index, component)) return false;
        node.components.push_back(std::move(component));
      }
    }
    if (auto it = json.find("children"); it != json.end()) {
      if (!it->is_array()) return Fail(path, "\"children\" must be an array");
      for (const auto& childJson : *it) {
        Prefab::Node child;
        // The name is looked at before the child is checked, so that errors inside the child can
        // give its path. A child without a usable name shows as "?", for example "Panel/?".
        const std::string name = childJson.is_object() && childJson.contains("name") && childJson["name"].is_string()
                                     ? childJson["name"].get<std::string>()
                                     : std::string("?");
        if (!ReadNode(childJson, ChildPath(path, name), depth + 1, child)) return false;
        node.children.push_back(std::move(child));
      }
    }
    return true;
  }

  const std::string& error() const { return _error; }

 private:
  bool ReadComponent(const nlohmann::json& json, const std::string& path, size_t index, Prefab::ComponentNode& out) {
    const std::string where = "component " + std::to_string(index);
    if (!json.is_object()) return Fail(path, where + " must be a JSON object");
    for (const auto& item : json.items()) {
      if (item.key() != "type" && item.key() != "enabled" && item.key() != "fields") {
        return Fail(path, where + ": unknown key \"" + item.key() + "\"");
      }
    }
    auto type = json.find("type");
    if (type == json.end() || !type->is_string()) return Fail(path, where + " needs a \"type\" string");
    out.type = type->get<std::string>();
    // The class must already be registered when the template is read. BuildFromTemplate looks it
    // up again, because the registry can change in between.
    if (!ComponentRegistry::Find(out.type)) return Fail(path, where + ": unknown component type \"" + out.type + "\"");
    // BuildFromTemplate looks only at the first entry to choose the kind of transform, so one
    // further down would come too late.
    if (IsTransformName(out.type) && index != 0) {
      return Fail(path, where + ": a " + out.type + " must be the first component of its object");
    }
    if (auto enabled = json.find("enabled"); enabled != json.end()) {
      if (!enabled->is_boolean()) return Fail(path, where + ": \"enabled\" must be true or false");
      // Three states: an absent key leaves -1, which later keeps the class's own default, while
      // false and true become 0 and 1.
      out.enabled = enabled->get<bool>() ? 1 : 0;
    }
    if (auto fields = json.find("fields"); fields != json.end()) {
      if (!fields->is_object()) return Fail(path, where + ": \"fields\" must be a JSON object");
      out.fields = *fields;
    }
    return true;
  }

  bool Fail(const std::string& path, const std::string& message) {
    _error = "Template '" + _assetName + "': object " + ShownPath(path) + ": " + message;
    return false;
  }

  // A reference to the caller's string, so the reader must not outlive the name it was given.
  const std::string& _assetName;
  std::string _error;
};

// 1-based line and column of a byte offset.
std::pair<size_t, size_t> LineColumn(std::string_view text, size_t offset) {
  size_t line = 1, column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return {line, column};
}

// Resolves the paths of one component's fields inside the copy being built.
class TemplateBinding final : public FieldBinding {
 public:
  // Keeps references to the asset name and the copy's root, so it must not outlive either. The
  // Resolve methods report failure by throwing std::invalid_argument rather than by returning an
  // empty reference.
  TemplateBinding(const std::string& assetName, GameObject& root, std::string objectPath, std::string component,
                  bool reportUnknown)
      : _assetName(assetName), _root(root), _objectPath(std::move(objectPath)), _component(std::move(component)),
        _reportUnknown(reportUnknown) {}

  Ref<GameObject> ResolveObject(std::string_view path) override {
    if (path.find('#') != std::string_view::npos) {
      throw std::invalid_argument("\"" + std::string(path) + "\" names a component, but the field holds an object");
    }
    return Ref<GameObject>(ObjectAt(path));
  }

  Ref<Component> ResolveComponent(std::string_view path, bool (*accepts)(const Component&),
                                  const std::string& wantedType) override {
    // "Panel/Bar#Image" splits at offset 9 into object path "Panel/Bar" and class "Image";
    // "#Camera" splits at 0 and leaves an empty object path. Without a '#', find gives npos and
    // substr takes the whole text as the object path.
    const size_t hash = path.find('#');
    GameObject* object = ObjectAt(path.substr(0, hash));
    if (hash == std::string_view::npos) {
      for (const auto& component : object->GetAllComponents()) {
        if (accepts(*component)) return component;
      }
      throw std::invalid_argument("object \"" + std::string(path) + "\" has no " + wantedType);
    }
    const std::string className(path.substr(hash + 1));
    const ComponentType* type = ComponentRegistry::Find(className);
    if (!type) throw std::invalid_argument("\"" + std::string(path) + "\" names an unknown component class");
    for (const auto& component : object->GetAllComponents()) {
      if (!type->isInstance(*component)) continue;
      // The first component of the named class decides. If the field cannot hold it, that is an
      // error, and later components of the same class are not tried.
      if (!accepts(*component)) {
        throw std::invalid_argument("\"" + std::string(path) + "\" is a " + className + ", not a " + wantedType);
      }
      return component;
    }
    throw std::invalid_argument("object \"" + std::string(path.substr(0, hash)) + "\" has no " + className);
  }

  std::shared_ptr<Object> ResolveAsset(std::string_view path) override {
    Prefab::AssetResolver resolver;
    {
      std::lock_guard guard(Resolver().lock);
      // Copied under the lock and called after it is released, so a resolver that loads another
      // template or installs a new resolver does not deadlock.
      resolver = Resolver().resolver;
    }
    if (!resolver) throw std::invalid_argument("no asset loader is installed to find \"" + std::string(path) + "\"");
    auto asset = resolver(std::string(path));
    if (!asset) throw std::invalid_argument("asset \"" + std::string(path) + "\" was not found");
    return asset;
  }

  void FieldError(std::string_view field, std::string_view message) override {
    Console::LogError(Where() + ", field '" + std::string(field) + "': " + std::string(message));
  }

  void UnknownField(std::string_view field) override {
    if (_reportUnknown) {
      Console::LogWarning(Where() + ": '" + std::string(field) + "' is not a field of " + _component + "; ignored");
    }
  }

 private:
  GameObject* ObjectAt(std::string_view path) const {
    // Paths start at the copy's root, not at the object that owns the field. This needs the
    // finished hierarchy, which is why binding waits until every child has been adopted.
    Ref<Transform> found = _root.transform()->Find(path);
    if (!found) throw std::invalid_argument("no object at \"" + std::string(path) + "\" in the template");
    return found->gameObject();
  }

  std::string Where() const {
    return "Template '" + _assetName + "': object " + ShownPath(_objectPath) + ", component " + _component;
  }

  const std::string& _assetName;
  GameObject& _root;
  std::string _objectPath;
  std::string _component;
  bool _reportUnknown;
};

// A component whose fields are still to be bound. `node` points into the prefab's own tree and
// `component` into the copy being built, so an entry is good only within one Instantiate call.
struct PendingBinding {
  Component* component;
  const Prefab::ComponentNode* node;
  std::string objectPath;
};

// Creates the objects depth first and queues their fields in `bindings` without applying them.
// `built` therefore lists a parent before its descendants: a root with children A (holding B) and
// C gives root, A, B, C.
GameObject* BuildFromTemplate(const Prefab& prefab, const Prefab::Node& node, const std::string& path,
                              std::vector<GameObject*>& built, std::vector<PendingBinding>& bindings) {
  const bool rect = !node.components.empty() && node.components.front().type == "RectTransform";
  GameObject* object = SceneGraph::NewObject(node.name, rect, true);
  SceneGraph::SetQuietly(*object, node.active, node.tag);
  built.push_back(object);
  for (size_t index = 0; index < node.components.size(); ++index) {
    const Prefab::ComponentNode& entry = node.components[index];
    if (index == 0 && IsTransformName(entry.type)) {
      // NewObject has already made the transform, of the kind chosen by `rect`, so this entry only
      // queues its fields. Attaching it as well would ask for a second transform.
      bindings.push_back({object->transform(), &entry, path});
      continue;
    }
    const ComponentType* type = ComponentRegistry::Find(entry.type);
    if (!type) {
      // The class was registered when the file was read; its module has been unloaded since.
      Console::LogError("Template '" + prefab.name() + "': object " + ShownPath(path) + ": component class \"" +
                        entry.type + "\" is no longer registered; the component is left out");
      continue;
    }
    Component* component = SceneGraph::Attach(*object, *type);
    // A negative `enabled` means the template did not say, so the state that Attach left is kept.
    // For components that are not behaviours the value has no effect.
    if (auto* behaviour = dynamic_cast<Behaviour*>(component); behaviour && entry.enabled >= 0) {
      SceneGraph::SetEnabledQuietly(*behaviour, entry.enabled == 1);
    }
    bindings.push_back({component, &entry, path});
  }
  for (const Prefab::Node& child : node.children) {
    GameObject* childObject = BuildFromTemplate(prefab, child, ChildPath(path, child.name), built, bindings);
    // The child's subtree is complete before it is adopted, and children are adopted in file
    // order.
    SceneGraph::AdoptChild(*childObject, *object);
  }
  return object;
}

struct CopyRemap final : ObjectRemap {
  // Filled by CopyHierarchy with objects and components alike, each original keyed by its Object
  // address.
  std::unordered_map<const Object*, Object*> copies;
  Object* Map(const Object* original) const override {
    auto it = copies.find(original);
    // Null tells the caller that the original lies outside the copied hierarchy and so has no
    // counterpart.
    return it == copies.end() ? nullptr : it->second;
  }
};

// Mirrors the source's objects and components depth first, but leaves their described fields
// alone. Each original and its copy go into `remap` for translating references and, for
// components, into `pairs` for the later copyFields pass.
GameObject* CopyHierarchy(const GameObject& source, std::vector<GameObject*>& built, CopyRemap& remap,
                          std::vector<std::pair<const Component*, Component*>>& pairs) {
  const bool rect = dynamic_cast<const RectTransform*>(source.transform()) != nullptr;
  GameObject* copy = SceneGraph::NewObject(source.name(), rect, true);
  SceneGraph::SetQuietly(*copy, source.activeSelf(), source.tag());
  built.push_back(copy);
  remap.copies[&source] = copy;
  for (const auto& component : source.GetAllComponents()) {
    // The source's transform is matched with the one NewObject made for the copy; other components
    // are attached afresh from their type.
    Component* target = component.get() == source.transform() ? copy->transform()
                                                                : SceneGraph::Attach(*copy, component->componentType());
    if (auto* behaviour = dynamic_cast<Behaviour*>(target)) {
      // The static_cast holds because `target` was made from this component's own type, so if the
      // copy is a Behaviour the original is one too.
      SceneGraph::SetEnabledQuietly(*behaviour, static_cast<const Behaviour&>(*component).enabled());
    }
    remap.copies[component.get()] = target;
    pairs.emplace_back(component.get(), target);
  }
  for (int index = 0; index < source.transform()->childCount(); ++index) {
    const GameObject* child = source.transform()->GetChild(index)->gameObject();
    SceneGraph::AdoptChild(*CopyHierarchy(*child, built, remap, pairs), *copy);
  }
  return copy;
}

// Imports ".prefab" files as templates.
struct PrefabImporterRegistration {
  // Runs during static initialisation through the constant declared with the struct, so no other
  // code has to call it.
  PrefabImporterRegistration() {
    AssetImporters::Register(".prefab", [](std::span<const std::byte> bytes, const std::string& name,
                                           std::string* error) -> std::shared_ptr<Object> {
      // The view only borrows the importer's bytes. Parse builds its own JSON document and tree
      // from them, so the prefab does not depend on the buffer afterwards.
      return Prefab::Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), name, error);
    });
  }
} const kPrefabImporter;

}  // namespace

Prefab::Prefab(std::string name, Node root) : Object(std::move(name)), _root(std::move(root)) {}

Prefab::~Prefab() = default;

std::shared_ptr<Prefab> Prefab::Parse(std::string_view json, const std::string& name, std::string* error) {
  std::string message;
  try {
    const nlohmann::json document = nlohmann::json::parse(json);
    Node root;
    TreeReader reader(name);
    // The tree moves into a Prefab only after the whole of it has been read without error; a
    // failed read leaves nothing behind but the message.
    if (reader.ReadNode(document, {}, 0, root)) return std::make_shared<Prefab>(name, std::move(root));
    message = reader.error();
  } catch (const nlohmann::json::parse_error& failure) {
    // `byte` counts from 1 and points at the character that could not be read.
    const size_t offset = failure.byte > 0 ? failure.byte - 1 : 0;
    const auto [line, column] = LineColumn(json, offset);
    std::string detail = failure.what();
    if (auto colon = detail.find(": ", detail.find("parse error")); colon != std::string::npos) detail = detail.substr(colon + 2);
    message = "Template '" + name + "': malformed JSON at line " + std::to_string(line) + ", column " +
              std::to_string(column) + " (byte " + std::to_string(offset) + "): " + detail;
  } catch (const std::exception& failure) {
    message = "Template '" + name + "': " + failure.what();
  }
  // Written on failure only; a successful Parse leaves the caller's string as it was.
  if (error) *error = message;
  return nullptr;
}

void Prefab::SetAssetResolver(AssetResolver resolver) {
  // Takes effect from the next asset lookup; a lookup already under way goes on with the copy it
  // took.
  std::lock_guard guard(Resolver().lock);
  Resolver().resolver = std::move(resolver);
}

Ref<GameObject> Instantiate(const Prefab& prefab, Ref<Transform> parent, bool worldPositionStays) {
  SceneGraph::Scope scope("Instantiate");
  std::vector<GameObject*> built;
  std::vector<PendingBinding> bindings;
  GameObject* root = BuildFromTemplate(prefab, prefab._root, {}, built, bindings);
  // Read once before the loop, with the flag set after it, so the first copy reports the unknown
  // fields of every component and later copies report none.
  const bool reportUnknown = !prefab._unknownFieldsReported;
  // Runs once the whole tree exists, so a field on the first child can name an object under the
  // last one.
  for (const PendingBinding& pending : bindings) {
    const ComponentType& type = pending.component->componentType();
    TemplateBinding binding(prefab.name(), *root, pending.objectPath, type.DisplayName(), reportUnknown);
    type.bindJson(*pending.component, pending.node->fields, binding);
  }
  prefab._unknownFieldsReported = true;
  root->set_name(root->name() + "(Clone)");
  // Must follow the binding, which sets the root's placement from the template; SetParent then
  // treats those values as world or local placement according to the flag.
  root->transform()->SetParent(parent, worldPositionStays);
  // Comes last, so whatever it starts finds the fields bound, the final name set and the parent in
  // place.
  SceneGraph::Finish(*root, built);
  return Ref<GameObject>(root);
}

Ref<GameObject> Instantiate(Ref<GameObject> original, Ref<Transform> parent, bool worldPositionStays) {
  SceneGraph::Scope scope("Instantiate");
  const GameObject* source = original.get();
  if (!source) {
    Console::LogError("Instantiate: the object to copy is missing or has been destroyed");
    return {};
  }
  std::vector<GameObject*> built;
  CopyRemap remap;
  std::vector<std::pair<const Component*, Component*>> pairs;
  GameObject* root = CopyHierarchy(*source, built, remap, pairs);
  // Waits until `remap` is complete, because a component may refer to an object that was copied
  // after it.
  for (const auto& [from, to] : pairs) to->componentType().copyFields(*from, *to, remap);
  // The suffix is added without looking for an earlier one, so copying "Panel(Clone)" gives
  // "Panel(Clone)(Clone)".
  root->set_name(source->name() + "(Clone)");
  Transform* placed = root->transform();
  // With a parent and worldPositionStays false this block is skipped, and the copy keeps its local
  // values under the new parent. Otherwise it takes the source's world placement: a source at
  // local x 1, under an unrotated, unscaled parent at x 10, gives a parentless copy at x 11.
  if (!parent || worldPositionStays) {
    // The detached copy has no parent, so its local placement is its world placement.
    const Transform* sourceTransform = source->transform();
    placed->set_localRotation(sourceTransform->rotation());
    placed->set_localScale(sourceTransform->lossyScale());
    placed->set_localPosition(sourceTransform->position());
  }
  // Parenting follows the placement above, because the world values can be written as local ones
  // only while the copy is detached.
  placed->SetParent(parent, worldPositionStays);
  SceneGraph::Finish(*root, built);
  return Ref<GameObject>(root);
}

}  // namespace Host
