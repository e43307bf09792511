#pragma once
// The rule file of a bundle build: which assets of the project go into which bundle. JSON:
//   { "resources": "Resources",                       the built-in resource folder (this default)
//     "bundles": [
//       { "match": "UI/Login", "bundle": "ui/login" },            a folder (or one file): all below it
//       { "match": "UI/Common/**/*.png", "bundle": "ui/common" }, a glob: * and ? within one folder
//       { "match": "RawResources/Dll", "bundle": "dll", "compress": false }   level, ** across folders
//     ] }
// The first rule that matches an asset path decides its bundle. Assets of the resource folder that no
// rule takes stay built-in resources; other assets that no rule takes are not shipped.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace DarozEzud {

class BuildRules {
 public:
  struct Rule {
    std::string match;
    std::string bundle;
    bool compress = true;
  };
  struct Assignment {
    std::string bundle;
    bool compress = true;
  };

  // Null with `error` set when the text is not a rule file or a rule is unsound (an empty or unsafe
  // bundle name, a reserved one, an empty pattern).
  static std::optional<BuildRules> Parse(std::string_view json, std::string* error);

  const std::string& resourceFolder() const { return _resources; }
  const std::vector<Rule>& rules() const { return _rules; }
  // The bundle the first matching rule gives `assetPath`, or none.
  std::optional<Assignment> Assign(std::string_view assetPath) const;
  // Whether `assetPath` lies in the built-in resource folder; `relative` then gets its path inside it.
  bool IsResource(std::string_view assetPath, std::string* relative = nullptr) const;

  // Whether `path` matches `pattern` (a folder, a file or a glob as described above).
  static bool Matches(std::string_view pattern, std::string_view path);
  // Why `name` cannot name a bundle file, or empty when it can: lower-case letters, digits and "._-",
  // folders split by "/", no empty, "." or ".." segment.
  static std::string BundleNameFault(std::string_view name);

 private:
  std::string _resources = "Resources";
  std::vector<Rule> _rules;
};

}  // namespace DarozEzud
