#pragma once
// The access point for localised strings. The game supplies the translator (text id to text in the
// chosen language); the module adds positional parameters: "{0}", "{1}", ... in a translated text are
// replaced by strings the caller gives.
#include <cstddef>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "core/Singleton.h"
#include "host/platform/SystemLanguage.h"

namespace DarozEzud {

// One placeholder found in a text: the whole match with its braces, what is between them, and where it
// starts.
struct I18NParamMatch {
  std::string Value;
  std::string Content;
  std::size_t Index = 0;
};

class I18NModule : public Singleton<I18NModule> {
  friend class Singleton<I18NModule>;

 public:
  using Translator = std::function<std::string(const std::string&)>;

  // Called by the game once it has chosen a language and loaded its tables.
  void Load(Host::SystemLanguage language, Translator translator);

  Host::SystemLanguage SystemLanguage() const { return _systemLanguage; }
  void SetSystemLanguage(Host::SystemLanguage language) { _systemLanguage = language; }

  // The translator's text for `key`; empty, with an error, before the game has loaded one.
  std::string GetText(const std::string& key) const;
  // GetText(key) with every placeholder "{n}" for 0 <= n < args.size() replaced by args[n]. Other
  // placeholders stay as they are, braces included; with no args the text comes back unchanged.
  std::string GetParamsText(const std::string& key, const std::vector<std::string>& args) const;
  // Every placeholder of the text of `tid`, left to right; nothing when that text is empty.
  std::optional<std::vector<I18NParamMatch>> GetParams(const std::string& tid) const;

  void Dispose() {}

 private:
  I18NModule();

  Host::SystemLanguage _systemLanguage = Host::SystemLanguage::ChineseSimplified;
  std::regex _reg;
  Translator _translator;
};

}  // namespace DarozEzud
