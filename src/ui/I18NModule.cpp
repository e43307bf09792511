/*
 * Looks texts up through the loaded translator and finds or fills the brace placeholders in them.
 * GetParamsText and GetParams both start from GetText and scan with the same expression, so they
 * agree on what a placeholder is; only GetParamsText reads its content as a number. Load has to
 * come first, since without a translator the text is empty.
 */
#include "ui/I18NModule.h"

#include <charconv>
#include <climits>

#include "diagnostics/Log.h"

namespace DarozEzud {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A placeholder's content read as a decimal integer: surrounding white space and one sign allowed.
// Content that is no such integer (a word, an empty pair of braces, a number beyond 32 bits) gives
// nothing, so that its placeholder stays in the text instead of failing the whole substitution.
std::optional<long long> ParseIndex(const std::string& content) {
  size_t begin = 0, end = content.size();
  while (begin < end && IsSpace(content[begin])) ++begin;
  while (end > begin && IsSpace(content[end - 1])) --end;
  bool negative = false;
  // from_chars accepts no leading plus, so the sign is taken off here and applied after the digits
  // are read.
  if (begin < end && (content[begin] == '+' || content[begin] == '-')) {
    negative = content[begin] == '-';
    ++begin;
  }
  if (begin == end) return std::nullopt;
  long long value = 0;
  const char* first = content.data() + begin;
  const char* last = content.data() + end;
  auto [stop, error] = std::from_chars(first, last, value);
  // from_chars stops at the first character it cannot use, so the end check is what rejects "1a"
  // instead of reading it as 1.
  if (error != std::errc() || stop != last) return std::nullopt;
  if (negative) value = -value;
  if (value < INT_MIN || value > INT_MAX) return std::nullopt;
  return value;
}

}  // namespace

// The lazy match ends at the first closing brace, so "{0}{1}" is two placeholders and not one; the
// group captures the content without braces.
I18NModule::I18NModule() : _reg("\\{(.*?)\\}") {}

void I18NModule::Load(Host::SystemLanguage language, Translator translator) {
  _systemLanguage = language;
  _translator = std::move(translator);
}

std::string I18NModule::GetText(const std::string& key) const {
  if (!_translator) {
    DZ_LOG_ERROR("I18NModule: no translator is loaded, so text {0} cannot be translated", key);
    return {};
  }
  return _translator(key);
}

std::string I18NModule::GetParamsText(const std::string& key, const std::vector<std::string>& args) const {
  std::string text = GetText(key);
  if (args.empty()) return text;
  std::string result;
  result.reserve(text.size());
  auto last = text.cbegin();
  // The result is built in one pass from the text between matches. "Hi {0}, {5}" with the single
  // argument "you" becomes "Hi you, {5}". Inserted arguments are not scanned again, so braces
  // inside them stay literal.
  for (std::sregex_iterator it(text.cbegin(), text.cend(), _reg), end; it != end; ++it) {
    const auto& match = *it;
    result.append(last, match[0].first);
    auto index = ParseIndex(match[1].str());
    if (index && *index >= 0 && *index < static_cast<long long>(args.size())) {
      result += args[static_cast<size_t>(*index)];
    } else {
      result.append(match[0].first, match[0].second);
    }
    last = match[0].second;
  }
  result.append(last, text.cend());
  return result;
}

std::optional<std::vector<I18NParamMatch>> I18NModule::GetParams(const std::string& tid) const {
  std::string text = GetText(tid);
  // A text without placeholders gives an empty list instead, so callers can tell the two cases
  // apart.
  if (text.empty()) return std::nullopt;
  std::vector<I18NParamMatch> matches;
  for (std::sregex_iterator it(text.cbegin(), text.cend(), _reg), end; it != end; ++it) {
    // The strings are copied because the match points into the local text. The position counts
    // bytes, which in UTF-8 text can be more than the characters before it.
    matches.push_back({(*it)[0].str(), (*it)[1].str(), static_cast<size_t>(it->position(0))});
  }
  return matches;
}

}  // namespace DarozEzud
