#include "host/scene/ComponentRegistry.h"

#include <map>
#include <mutex>

#include "host/platform/Console.h"

namespace Host {
namespace {

struct Registry {
  std::mutex lock;  // guards byName; templates are parsed on worker threads
  std::map<std::string, ComponentType*, std::less<>> byName;
};

Registry& Shared() {
  // Never destroyed: registrations of unloading modules withdraw themselves during process exit.
  static auto* registry = new Registry;
  return *registry;
}

}  // namespace

bool ComponentRegistry::Register(std::string className, ComponentType& type) {
  if (className.empty()) {
    Console::LogError("A component class cannot be registered under an empty name (" + type.typeName + ")");
    return false;
  }
  Registry& registry = Shared();
  std::lock_guard guard(registry.lock);
  auto [it, added] = registry.byName.emplace(className, &type);
  if (!added) {
    if (it->second == &type) return true;
    Console::LogError("Component class name '" + className + "' is already registered for " +
                      it->second->typeName + "; " + type.typeName + " was not registered");
    return false;
  }
  if (type.className.empty()) type.className = std::move(className);
  return true;
}

void ComponentRegistry::Unregister(std::string_view className, const ComponentType& type) {
  Registry& registry = Shared();
  std::lock_guard guard(registry.lock);
  auto it = registry.byName.find(className);
  if (it != registry.byName.end() && it->second == &type) registry.byName.erase(it);
}

const ComponentType* ComponentRegistry::Find(std::string_view className) {
  Registry& registry = Shared();
  std::lock_guard guard(registry.lock);
  auto it = registry.byName.find(className);
  return it == registry.byName.end() ? nullptr : it->second;
}

std::vector<std::string> ComponentRegistry::ClassNames() {
  Registry& registry = Shared();
  std::lock_guard guard(registry.lock);
  std::vector<std::string> names;
  for (const auto& [name, type] : registry.byName) names.push_back(name);
  return names;
}

ComponentRegistration::ComponentRegistration(ComponentType& type, std::string className)
    : _type(type), _className(std::move(className)), _registered(ComponentRegistry::Register(_className, type)) {}

ComponentRegistration::~ComponentRegistration() {
  if (_registered) ComponentRegistry::Unregister(_className, _type);
}

}  // namespace Host
