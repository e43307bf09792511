#pragma once
// Parses a program's command line under the conventions every program here shares: -h and --help
// print the usage and exit 0; a usage error prints one line, "<program>: <problem>", and exits 2; a
// word where a subcommand belongs that names none is reported as an unknown subcommand; the usage
// names the program, not the path it was started by.
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

namespace DzTools {

class ToolCommandLine {
 public:
  static constexpr int UsageError = 2;

  // Parses `argv` with `app` named `program`. Returns the status to exit with at once (0 after the
  // usage was printed, UsageError after a usage error was reported), or nothing when the program goes on.
  static std::optional<int> Parse(CLI::App& app, const std::string& program, int argc, char** argv);
  // Reports a usage error the program found itself, in the same form; returns UsageError.
  static int Usage(const std::string& program, const std::string& problem);
};

}  // namespace DzTools
