/*
 * Interns property names under one mutex: an id is the index of its name in a vector, and a map
 * leads from the name back to the id. Both are extended together, so ids run 0, 1, 2 in order of
 * first lookup.
 */
#include "host/assets/Shader.h"

#include <map>
#include <mutex>
#include <vector>

namespace Host {

namespace {
struct PropertyTable {
  std::mutex lock;
  std::map<std::string, int, std::less<>> ids;
  std::vector<std::string> names;
};
PropertyTable& Table() {
  static PropertyTable table;
  return table;
}
}  // namespace

int Shader::PropertyToID(std::string_view name) {
  auto& table = Table();
  std::lock_guard guard(table.lock);
  if (auto it = table.ids.find(name); it != table.ids.end()) return it->second;
  int id = static_cast<int>(table.names.size());
  table.names.emplace_back(name);
  table.ids.emplace(std::string(name), id);
  return id;
}

std::string Shader::PropertyName(int id) {
  auto& table = Table();
  std::lock_guard guard(table.lock);
  if (id < 0 || id >= static_cast<int>(table.names.size())) return {};
  return table.names[static_cast<size_t>(id)];
}

}  // namespace Host
