#pragma once
// The example game's localised strings: one JSON table of text id → text per language, shipped in a
// bundle as "Game/Text/<language>.json" and handed to the framework's localisation module.
#include <string>

#include "host/platform/SystemLanguage.h"

namespace Demo {

class GameText {
 public:
  // Loads the table for `language` (English when the game has none for it) into the localisation
  // module. False, with an error line, when the table cannot be read.
  static bool Load(Host::SystemLanguage language);
  // The asset path of the table for `language`.
  static std::string TablePath(Host::SystemLanguage language);
};

}  // namespace Demo
