/*
 * Reads the JSON rule file of a bundle build and tells for an asset path which bundle it goes to
 * or whether it is a built-in resource. Parse checks the text and stops at the first fault, so a
 * BuildRules it returns has passed every check. Assign and IsResource both decide through Matches,
 * which compares a pattern without wildcards as a file or folder name and gives the others to the
 * recursive Glob.
 */
#include "BuildRules.h"

#include <nlohmann/json.hpp>

namespace DarozEzud {
namespace {

bool HasWildcard(std::string_view pattern) { return pattern.find_first_of("*?") != std::string_view::npos; }

// Glob match over whole strings; `*` and `?` stay inside one folder level, `**/` spans any number of them.
bool Glob(std::string_view pattern, std::string_view path) {
  // A used-up pattern matches only when the path is used up too.
  if (pattern.empty()) return path.empty();
  if (pattern.starts_with("**")) {
    std::string_view rest = pattern.substr(2);
    if (rest.starts_with('/')) {
      std::string_view after = rest.substr(1);
      // "**/" matches no folder at all, or any run of whole folders.
      if (Glob(after, path)) return true;
      for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
        if (Glob(after, path.substr(slash + 1))) return true;
      }
      return false;
    }
    for (size_t i = 0; i <= path.size(); ++i) {
      if (Glob(rest, path.substr(i))) return true;
    }
    return false;
  }
  if (pattern.front() == '*') {
    for (size_t i = 0; i <= path.size(); ++i) {
      if (Glob(pattern.substr(1), path.substr(i))) return true;
      if (i < path.size() && path[i] == '/') break;
    }
    return false;
  }
  if (path.empty()) return false;
  if (pattern.front() == '?') return path.front() != '/' && Glob(pattern.substr(1), path.substr(1));
  return pattern.front() == path.front() && Glob(pattern.substr(1), path.substr(1));
}

// Matches looks for a slash right behind a folder pattern, so "UI/" with its own slash would miss
// "UI/a.png".
std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

bool BuildRules::Matches(std::string_view pattern, std::string_view path) {
  if (HasWildcard(pattern)) return Glob(pattern, path);
  // "UI/Login" takes itself and "UI/Login/a.png" but not "UI/Login2/a.png". The size test keeps
  // the index inside the path.
  return path == pattern || (path.size() > pattern.size() && path.starts_with(pattern) && path[pattern.size()] == '/');
}

std::string BuildRules::BundleNameFault(std::string_view name) {
  if (name.empty()) return "the bundle name is empty";
  for (char c : name) {
    bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-' || c == '/';
    if (!allowed) return "the bundle name '" + std::string(name) + "' may hold only lower-case letters, digits and \"._-/\"";
  }
  size_t start = 0;
  // The "<=" gives a name that ends in a slash one more turn: for "ui/" the last segment is empty
  // and is refused.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view segment = name.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") {
      return "the bundle name '" + std::string(name) + "' has an empty, \".\" or \"..\" folder";
    }
    start = end + 1;
  }
  return {};
}

std::optional<BuildRules> BuildRules::Parse(std::string_view json, std::string* error) {
  auto fail = [&](const std::string& message) -> std::optional<BuildRules> {
    if (error) *error = "rule file: " + message;
    return std::nullopt;
  };
  // With exceptions turned off, a syntax error comes back as a discarded value.
  nlohmann::json document = nlohmann::json::parse(json, nullptr, false);
  if (document.is_discarded() || !document.is_object()) return fail("not a JSON object");
  BuildRules rules;
  // An unknown member is refused, so a misspelt one does not pass unnoticed.
  for (const auto& [key, value] : document.items()) {
    if (key == "resources") {
      if (!value.is_string() || Trimmed(value.get<std::string>()).empty()) return fail("\"resources\" must name a folder");
      rules._resources = Trimmed(value.get<std::string>());
    } else if (key != "bundles") {
      return fail("unknown member \"" + key + "\"");
    }
  }
  auto bundles = document.find("bundles");
  if (bundles == document.end() || !bundles->is_array()) return fail("\"bundles\" must be a list of rules");
  for (const auto& item : *bundles) {
    const std::string position = "rule " + std::to_string(rules._rules.size() + 1);
    if (!item.is_object()) return fail(position + " is not an object");
    Rule rule;
    for (const auto& [key, value] : item.items()) {
      if (key == "match" && value.is_string()) {
        rule.match = Trimmed(value.get<std::string>());
      } else if (key == "bundle" && value.is_string()) {
        rule.bundle = value.get<std::string>();
      } else if (key == "compress" && value.is_boolean()) {
        rule.compress = value.get<bool>();
      } else {
        return fail(position + ": \"" + key + "\" is unknown or of the wrong type");
      }
    }
    // Tested after trimming, so a pattern of slashes alone ends here too.
    if (rule.match.empty()) return fail(position + " has no \"match\"");
    if (rule.match.find('\\') != std::string::npos || rule.match.starts_with('/')) {
      return fail(position + ": \"match\" is a path below the project with forward slashes");
    }
    // This also catches a rule without a "bundle" member, whose name is still empty.
    if (std::string fault = BundleNameFault(rule.bundle); !fault.empty()) return fail(position + ": " + fault);
    rules._rules.push_back(std::move(rule));
  }
  return rules;
}

std::optional<BuildRules::Assignment> BuildRules::Assign(std::string_view assetPath) const {
  // File order decides, so a narrow rule must stand before a broad one that covers it.
  for (const Rule& rule : _rules) {
    if (Matches(rule.match, assetPath)) return Assignment{rule.bundle, rule.compress};
  }
  return std::nullopt;
}

bool BuildRules::IsResource(std::string_view assetPath, std::string* relative) const {
  // The folder's own path is not a resource; only what lies below it is.
  if (!Matches(_resources, assetPath) || assetPath.size() == _resources.size()) return false;
  if (relative) *relative = std::string(assetPath.substr(_resources.size() + 1));
  return true;
}

}  // namespace DarozEzud
