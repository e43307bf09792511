/*
 * Turns the outcome of a CLI11 parse into either an exit status or a go-ahead. Parse first checks
 * the word in subcommand position itself, then lets the app parse, and maps what CLI11 throws:
 * help requests go to the app's own exit, other parse errors go through Usage, which prints one
 * line to stderr. The app's subcommands and options must be registered before Parse is called.
 */
#include "ToolCommandLine.h"

#include <iostream>
#include <regex>
#include <vector>

namespace DzTools {

namespace {

// Trailing newlines and spaces go first, so the inner newlines turned into spaces leave no blank
// tail.
std::string OneLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

std::vector<std::string> SubcommandNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) names.push_back(sub->get_name());
  return names;
}

std::string Choices(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Three names a, b, c read "a, b or c"; a single name gets no separator.
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

// The subcommand the error arose in, for the hint that follows the problem.
std::string HelpCommand(const CLI::App& app, const std::string& program) {
  // Without a filter CLI11 returns the subcommands that were parsed, so the first one is taken and
  // the program's own help is the fallback.
  for (const CLI::App* sub : app.get_subcommands()) return program + " " + sub->get_name() + " --help";
  return program + " --help";
}

}  // namespace

int ToolCommandLine::Usage(const std::string& program, const std::string& problem) {
  std::cerr << program << ": " << OneLine(problem) << "\n";
  return UsageError;
}

std::optional<int> ToolCommandLine::Parse(CLI::App& app, const std::string& program, int argc, char** argv) {
  app.name(program);
  const std::vector<std::string> names = SubcommandNames(app);
  if (!names.empty()) {
    if (argc < 2) return Usage(program, "a subcommand is required: " + Choices(names) + " (see " + program + " --help)");
    const std::string first = argv[1];
    bool known = false;
    for (const auto& name : names) known = known || name == first;
    // A first word starting with a dash is left to CLI11, or --help before a subcommand would be
    // reported as an unknown one.
    if (!known && !first.starts_with("-")) {
      return Usage(program, "unknown subcommand '" + first + "'; the subcommands are " + Choices(names));
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ArgumentMismatch& e) {
    // "--project: 1 required TEXT missing" is an option given without its value.
    static const std::regex missing(R"(^(\S+): \d+ required .* missing$)");
    std::smatch match;
    const std::string text = e.what();
    const std::string problem = std::regex_match(text, match, missing) ? match[1].str() + ": needs a value" : text;
    return Usage(program, problem + " (see " + HelpCommand(app, program) + ")");
  } catch (const CLI::ParseError& e) {
    return Usage(program, std::string(e.what()) + " (see " + HelpCommand(app, program) + ")");
  }
  return std::nullopt;
}

}  // namespace DzTools
