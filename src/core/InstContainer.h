#pragma once
// A registry of game objects keyed by the short name of their class: one object per class name.
// Main thread only.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/Exceptions.h"

namespace DarozEzud {

// Marks objects that may be registered in InstContainer.
class IInstance {
 public:
  virtual ~IInstance() = default;
};

class InstContainer {
 public:
  // Registers under the class's short name; a name already taken keeps its first object and logs an error.
  static void Add(std::shared_ptr<IInstance> inst);
  // The object under `key` as a T; null when the key is missing; InvalidCastException for another type.
  template <class T>
  static std::shared_ptr<T> Resolve(std::string_view key) {
    std::shared_ptr<IInstance> found = Find(key);
    if (!found) return nullptr;
    auto typed = std::dynamic_pointer_cast<T>(found);
    if (!typed) throw InvalidCastException("InstContainer: the object under '" + std::string(key) + "' is not of the requested type");
    return typed;
  }
  static void Remove(std::string_view key);
  // Removes the first entry, in registration order, that holds `inst`.
  static void Remove(const IInstance* inst);
  static void Clear();
  // The class name without namespace or template arguments.
  static std::string ShortName(const IInstance& inst);

 private:
  static std::shared_ptr<IInstance> Find(std::string_view key);
  static std::vector<std::pair<std::string, std::shared_ptr<IInstance>>> _dic;
};

}  // namespace DarozEzud
