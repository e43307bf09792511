#pragma once
// The persistence backend over the engine's stored-settings store: every value is kept as its compact
// JSON text, so what earlier installations wrote reads back.
#include "storage/IPersistence.h"

namespace DarozEzud {

class SettingsStorePersistence final : public IPersistence {
 public:
  constexpr SettingsStorePersistence() = default;

  void Delete(const std::string& key) override;
  // Empties the whole store, keys written by other code included.
  void Clear() override;

 protected:
  bool WriteValue(const std::string& key, const nlohmann::json& value) override;
  std::optional<nlohmann::json> ReadValue(const std::string& key) override;
};

}  // namespace DarozEzud
