/*
 * Chooses the text table for a language, reads it from JSON into a map and gives the localisation
 * module a lookup function over that map. The module is touched only once the whole table has been
 * read, so a failed load leaves it as it was.
 */
#include "GameText.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "assets/AssetModule.h"
#include "diagnostics/Log.h"
#include "host/assets/TextAsset.h"
#include "ui/I18NModule.h"

namespace Demo {

namespace {

bool IsText(const Host::Object& asset) { return dynamic_cast<const Host::TextAsset*>(&asset) != nullptr; }

}  // namespace

std::string GameText::TablePath(Host::SystemLanguage language) {
  switch (language) {
    case Host::SystemLanguage::Chinese:
    case Host::SystemLanguage::ChineseSimplified:
      return "Game/Text/zh-Hans.json";
    default:
      return "Game/Text/en.json";
  }
}

bool GameText::Load(Host::SystemLanguage language) {
  auto& assets = DarozEzud::AssetModule::Inst();
  const std::string path = TablePath(language);
  const auto asset = assets.LoadSync(path, &IsText);
  if (!asset) {
    DZ_LOG_ERROR("[demo] the text table {0} is missing", path);
    return false;
  }
  auto table = std::make_shared<std::unordered_map<std::string, std::string>>();
  // Malformed JSON and a value that is not a string both throw here; the half-filled table is then
  // dropped.
  try {
    const auto document = nlohmann::json::parse(static_cast<const Host::TextAsset&>(*asset).text());
    for (const auto& [key, value] : document.items()) {
      table->emplace(key, value.get<std::string>());
    }
  } catch (const nlohmann::json::exception& e) {
    DZ_LOG_ERROR("[demo] the text table {0} cannot be read: {1}", path, e.what());
    assets.Unload(asset);
    return false;
  }
  // The map holds its own copies of the strings, so the asset can go; the lookup below shares
  // ownership of the map and keeps it alive after Load returns.
  assets.Unload(asset);
  // A text id the table lacks shows as itself, so a missing translation is visible on screen.
  DarozEzud::I18NModule::Inst().Load(language, [table](const std::string& key) {
    const auto it = table->find(key);
    return it == table->end() ? key : it->second;
  });
  return true;
}

}  // namespace Demo
