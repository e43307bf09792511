/*
 * Keeps a process-wide table of UI methods and runs an event's calls through it. A
 * UIMethodRegistration adds an entry for its own lifetime; Invoke walks the two parallel lists,
 * looks each method up by the live target's class and calls it. One mutex guards the table.
 */
#include "host/scene/PersistentCalls.h"

#include <mutex>
#include <typeindex>

#include "host/platform/Console.h"
#include "host/scene/Lifecycle.h"

namespace Host {
namespace {

struct Entry {
  // Held by pointer, so the ComponentType must outlive its entry.
  const ComponentType* type;
  std::string name;
  UIMethods::Method method;
};

// Registrations happen at static initialisation and when game modules load or unload, possibly off the
// main thread; the lock guards the table.
std::mutex& TableLock() {
  // Function-local statics are built on first use, so registrations made during static
  // initialisation in other source files find the table ready.
  static std::mutex lock;
  return lock;
}
std::vector<Entry>& Table() {
  static std::vector<Entry> table;
  return table;
}

}  // namespace

void UIMethods::Register(const ComponentType& type, std::string name, Method method) {
  std::lock_guard guard(TableLock());
  for (auto& entry : Table()) {
    if (entry.type->type == type.type && entry.name == name) {
      entry.method = method;
      return;
    }
  }
  Table().push_back({&type, std::move(name), method});
}

void UIMethods::Unregister(const ComponentType& type, std::string_view name) {
  std::lock_guard guard(TableLock());
  std::erase_if(Table(), [&](const Entry& entry) { return entry.type->type == type.type && entry.name == name; });
}

UIMethods::Method UIMethods::Find(const Component& target, std::string_view name) {
  std::lock_guard guard(TableLock());
  const Entry* best = nullptr;
  for (const auto& entry : Table()) {
    if (entry.name != name || !entry.type->isInstance(target)) continue;
    // The exact class wins over a base class that registered the same name.
    if (!best || entry.type->type == std::type_index(typeid(target))) best = &entry;
  }
  // The plain function pointer is copied out and the lock released before Invoke makes the call,
  // so a called method may itself register methods without deadlocking on this non-recursive
  // mutex.
  return best ? best->method : nullptr;
}

void PersistentCalls::Invoke(std::string_view owner) const {
  if (targets.size() != methods.size()) {
    Console::LogError(std::string(owner) + ": the event lists " + std::to_string(targets.size()) + " targets but " +
                      std::to_string(methods.size()) + " methods; none is called");
    return;
  }
  for (size_t i = 0; i < targets.size(); ++i) {
    Component* target = targets[i].get();
    // Checked just before its own call, because an earlier call in the list may have destroyed
    // this target.
    if (!target) {
      Console::LogError(std::string(owner) + ": the target of call " + std::to_string(i) + " (" + methods[i] +
                        ") is missing or destroyed");
      continue;
    }
    UIMethods::Method method = UIMethods::Find(*target, methods[i]);
    if (!method) {
      Console::LogError(std::string(owner) + ": " + target->componentType().DisplayName() + " has no UI method \"" +
                        methods[i] + "\"");
      continue;
    }
    try {
      method(*target);
    } catch (const std::exception& e) {
      ReportException(e, methods[i].c_str());
    }
  }
}

UIMethodRegistration::UIMethodRegistration(const ComponentType& type, std::string name, UIMethods::Method method)
    : _type(type), _name(std::move(name)) {
  UIMethods::Register(_type, _name, method);
}

UIMethodRegistration::~UIMethodRegistration() { UIMethods::Unregister(_type, _name); }

}  // namespace Host
