/*
 * Keeps registered objects in a vector of name and pointer pairs, searched from the front. Add
 * derives the name from the object's runtime class, so lookups must pass that same short form. The
 * container shares ownership until an entry is removed or cleared.
 */
#include "core/InstContainer.h"

#include <algorithm>
#include <typeinfo>

#include "diagnostics/Log.h"
#include "host/platform/StackTrace.h"

namespace DarozEzud {

std::vector<std::pair<std::string, std::shared_ptr<IInstance>>> InstContainer::_dic;

std::string InstContainer::ShortName(const IInstance& inst) {
  std::string name = Host::Demangle(typeid(inst).name());
  // Template arguments go first because they may contain "::" themselves: "A::Box<B::Item>"
  // becomes "A::Box" and then "Box", whereas cutting at the last "::" first would leave "Item>".
  if (const auto open = name.find('<'); open != std::string::npos) name.erase(open);
  if (const auto colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
  return name;
}

void InstContainer::Add(std::shared_ptr<IInstance> inst) {
  if (!inst) throw ArgumentNullException("inst");
  std::string key = ShortName(*inst);
  // Different namespaces or template arguments do not make names distinct: A::Box and B::Box
  // collide.
  if (std::any_of(_dic.begin(), _dic.end(), [&](const auto& e) { return e.first == key; })) {
    DZ_LOG_ERROR("Inst：" + key + "已经存在！请勿重新添加");
    return;
  }
  _dic.emplace_back(std::move(key), std::move(inst));
}

std::shared_ptr<IInstance> InstContainer::Find(std::string_view key) {
  for (const auto& [name, inst] : _dic) {
    if (name == key) return inst;
  }
  return nullptr;
}

void InstContainer::Remove(std::string_view key) {
  // A key that is not registered changes nothing.
  std::erase_if(_dic, [&](const auto& e) { return e.first == key; });
}

void InstContainer::Remove(const IInstance* inst) {
  const auto it = std::find_if(_dic.begin(), _dic.end(), [&](const auto& e) { return e.second.get() == inst; });
  if (it != _dic.end()) _dic.erase(it);
}

void InstContainer::Clear() { _dic.clear(); }

}  // namespace DarozEzud
