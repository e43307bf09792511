#include "storage/SettingsStorePersistence.h"

#include "host/platform/SettingsStore.h"

namespace DarozEzud {

bool SettingsStorePersistence::WriteValue(const std::string& key, const nlohmann::json& value) {
  JsonValue::CheckRenderable(value);
  // Rendering comes first: a text that is not valid UTF-8 raises here and nothing is stored.
  const std::string text = value.dump();
  Host::SettingsStore::SetString(key, text);
  return true;
}

std::optional<nlohmann::json> SettingsStorePersistence::ReadValue(const std::string& key) {
  const std::string text = Host::SettingsStore::GetString(key, "");
  if (text.empty()) return std::nullopt;
  return nlohmann::json::parse(text);
}

void SettingsStorePersistence::Delete(const std::string& key) { Host::SettingsStore::DeleteKey(key); }

void SettingsStorePersistence::Clear() { Host::SettingsStore::DeleteAll(); }

}  // namespace DarozEzud
