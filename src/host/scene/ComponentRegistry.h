#pragma once
// Component classes by name: creating a component from a template's class name ("Image", "MyGame.Foo"),
// binding its described fields (Fields.h) from template JSON, and copying them into a live copy.
//
// A component class describes its serialised members with `template <class V> void Fields(V& v)`; a
// subclass that adds fields calls its base's Fields first. Members that are Ref<GameObject> or
// Ref<SomeComponent> (or vectors of them) are written in templates as paths inside the template
// ("Panel/Bar", "Panel/Bar#Image", "" for the root); std::shared_ptr<SomeAsset> members as asset paths.
//
// Register a class at static-initialisation time, from its .cpp file:
//   DZ_REGISTER_COMPONENT(MyGame::Foo, "MyGame.Foo");
// The registration is withdrawn when the module that made it is unloaded.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/scene/Fields.h"
#include "host/scene/Object.h"
#include "host/scene/Ref.h"
#include "host/platform/StackTrace.h"

namespace Host {

class Component;
class GameObject;

// What binding a template's fields needs from the template being instantiated. The Resolve functions
// throw (std::invalid_argument, with the reason) when a path or asset cannot be resolved; the binder
// then reports the field through FieldError and leaves it as it was.
class FieldBinding {
 public:
  virtual ~FieldBinding() = default;
  // The object a template path names.
  virtual Ref<GameObject> ResolveObject(std::string_view path) = 0;
  // The component a path names: "#ClassName" picks the registered class, otherwise the object's first
  // component accepted by `accepts`.
  virtual Ref<Component> ResolveComponent(std::string_view path, bool (*accepts)(const Component&),
                                          const std::string& wantedType) = 0;
  // An asset named by its path.
  virtual std::shared_ptr<Object> ResolveAsset(std::string_view path) = 0;
  virtual void FieldError(std::string_view field, std::string_view message) = 0;
  virtual void UnknownField(std::string_view field) = 0;
};

// Maps objects of a copied hierarchy to their copies (nullptr for objects outside it).
class ObjectRemap {
 public:
  virtual ~ObjectRemap() = default;
  virtual Object* Map(const Object* original) const = 0;
};

// Everything the engine knows about one component class.
struct ComponentType {
  std::type_index type;
  std::string typeName;   // the C++ class name, for messages
  std::string className;  // the registered name; empty for classes only ever added from code
  std::shared_ptr<Component> (*create)();
  bool (*isInstance)(const Component&);
  void (*bindJson)(Component& component, const nlohmann::json& fields, FieldBinding& binding);
  void (*copyFields)(const Component& from, Component& to, const ObjectRemap& remap);

  // The registered name when there is one, else the C++ name.
  const std::string& DisplayName() const { return className.empty() ? typeName : className; }
};

namespace detail {

template <class M>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
  using Target = T;
};
template <class M>
struct IsRefVector : std::false_type {};
template <class T>
struct IsRefVector<std::vector<Ref<T>>> : std::true_type {
  using Target = T;
};
template <class M>
struct IsAssetPointer : std::false_type {};
template <class T>
  requires std::is_base_of_v<Object, T>
struct IsAssetPointer<std::shared_ptr<T>> : std::true_type {
  using Target = T;
};

template <class T>
bool IsInstanceOf(const Component& component) {
  return dynamic_cast<const T*>(&component) != nullptr;
}

template <class T>
Ref<T> ResolveRef(const nlohmann::json& value, FieldBinding& binding) {
  if (value.is_null()) return {};
  if (!value.is_string()) throw std::invalid_argument("a reference must be a path string or null, not " + std::string(value.type_name()));
  const auto& path = value.get_ref<const std::string&>();
  if constexpr (std::is_same_v<T, GameObject>) {
    return binding.ResolveObject(path);
  } else {
    static const std::string wanted = Demangle(typeid(T).name());
    return RefCast<T>(binding.ResolveComponent(path, &IsInstanceOf<T>, wanted));
  }
}

// Reads template JSON into described members; references and assets go through the binding.
struct JsonBindVisitor {
  const nlohmann::json& fields;
  FieldBinding& binding;
  size_t matched = 0;

  template <class M>
  void operator()(const char* name, M& member) {
    auto it = fields.find(name);
    if (it == fields.end()) return;
    ++matched;
    try {
      Read(*it, member);
    } catch (const std::exception& error) {
      binding.FieldError(name, error.what());
    }
  }

  template <class M>
  void Read(const nlohmann::json& value, M& member) {
    if constexpr (IsRef<M>::value) {
      member = ResolveRef<typename IsRef<M>::Target>(value, binding);
    } else if constexpr (IsRefVector<M>::value) {
      if (!value.is_array()) throw std::invalid_argument("a reference list must be an array of paths");
      M list;
      for (const auto& item : value) list.push_back(ResolveRef<typename IsRefVector<M>::Target>(item, binding));
      member = std::move(list);
    } else if constexpr (IsAssetPointer<M>::value) {
      using Asset = typename IsAssetPointer<M>::Target;
      if (value.is_null()) {
        member = nullptr;
        return;
      }
      if (!value.is_string()) throw std::invalid_argument("an asset must be a path string or null");
      auto asset = binding.ResolveAsset(value.get_ref<const std::string&>());
      auto typed = std::dynamic_pointer_cast<Asset>(asset);
      if (asset && !typed) throw std::invalid_argument("asset \"" + value.get<std::string>() + "\" is not a " + Demangle(typeid(Asset).name()));
      member = std::move(typed);
    } else {
      value.get_to(member);
    }
  }
};

// Collects the names a description lists, to find the template's unknown fields.
struct FieldNameVisitor {
  std::vector<std::string_view> names;
  template <class M>
  void operator()(const char* name, M&) {
    names.emplace_back(name);
  }
};

// Copies described members pairwise: the first walk records the source members' addresses, the second
// assigns them in the same order (one class, one description, so the types line up).
struct FieldAddressVisitor {
  std::vector<const void*> addresses;
  template <class M>
  void operator()(const char*, M& member) {
    addresses.push_back(&member);
  }
};

template <class T>
Ref<T> RemapRef(const Ref<T>& original, const ObjectRemap& remap) {
  T* target = original.get();
  if (!target) return {};
  Object* copy = remap.Map(target);
  if (!copy) return original;
  return Ref<T>(dynamic_cast<T*>(copy));
}

struct FieldCopyVisitor {
  const std::vector<const void*>& addresses;
  const ObjectRemap& remap;
  size_t index = 0;

  template <class M>
  void operator()(const char*, M& member) {
    const M& source = *static_cast<const M*>(addresses[index++]);
    if constexpr (IsRef<M>::value) {
      member = RemapRef(source, remap);
    } else if constexpr (IsRefVector<M>::value) {
      M list;
      list.reserve(source.size());
      for (const auto& item : source) list.push_back(RemapRef(item, remap));
      member = std::move(list);
    } else {
      member = source;
    }
  }
};

template <class T>
void BindJson(Component& component, const nlohmann::json& fields, FieldBinding& binding) {
  if constexpr (Described<T>) {
    T& record = static_cast<T&>(component);
    JsonBindVisitor reader{fields, binding};
    record.Fields(reader);
    if (reader.matched == fields.size()) return;
    FieldNameVisitor known;
    record.Fields(known);
    for (const auto& item : fields.items()) {
      bool found = false;
      for (auto name : known.names) found = found || name == item.key();
      if (!found) binding.UnknownField(item.key());
    }
  } else {
    for (const auto& item : fields.items()) binding.UnknownField(item.key());
  }
}

template <class T>
void CopyFields(const Component& from, Component& to, const ObjectRemap& remap) {
  if constexpr (Described<T>) {
    FieldAddressVisitor source;
    const_cast<T&>(static_cast<const T&>(from)).Fields(source);
    FieldCopyVisitor copier{source.addresses, remap};
    static_cast<T&>(to).Fields(copier);
  }
}

template <class T>
std::shared_ptr<Component> CreateComponent() {
  return std::make_shared<T>();
}

}  // namespace detail

// The description of component class T (one per class, made on first use).
template <class T>
ComponentType& ComponentTypeOf() {
  static_assert(std::is_base_of_v<Component, T>, "a component class derives from Host::Component");
  static ComponentType type{std::type_index(typeid(T)), Demangle(typeid(T).name()), {},
                            &detail::CreateComponent<T>, &detail::IsInstanceOf<T>,
                            &detail::BindJson<T>, &detail::CopyFields<T>};
  return type;
}

class ComponentRegistry {
 public:
  // False (with a console error) when the name is taken by another class; the first class keeps it.
  static bool Register(std::string className, ComponentType& type);
  template <class T>
  static bool Register(std::string className) {
    return Register(std::move(className), ComponentTypeOf<T>());
  }
  static void Unregister(std::string_view className, const ComponentType& type);
  // The class registered under `className`, or nullptr. Callable from any thread.
  static const ComponentType* Find(std::string_view className);
  static std::vector<std::string> ClassNames();
};

// Registers a class for as long as it lives; made by DZ_REGISTER_COMPONENT as a static object.
class ComponentRegistration {
 public:
  ComponentRegistration(ComponentType& type, std::string className);
  ~ComponentRegistration();
  ComponentRegistration(const ComponentRegistration&) = delete;
  ComponentRegistration& operator=(const ComponentRegistration&) = delete;

 private:
  ComponentType& _type;
  std::string _className;
  bool _registered;
};

}  // namespace Host

#define DZ_COMPONENT_REGISTRATION_NAME2(line) dzComponentRegistration_##line
#define DZ_COMPONENT_REGISTRATION_NAME(line) DZ_COMPONENT_REGISTRATION_NAME2(line)
#define DZ_REGISTER_COMPONENT(Type, ClassName)                                                \
  static const ::Host::ComponentRegistration DZ_COMPONENT_REGISTRATION_NAME(__LINE__)( \
      ::Host::ComponentTypeOf<Type>(), ClassName)
