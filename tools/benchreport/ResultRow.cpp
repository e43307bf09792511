/*
 * Turns the raw output of a benchmark program into rows of the report. RowsOfRun cuts the output
 * into lines, passes those that carry the result prefix to ParseResultLine, and adds a row for the
 * program itself when the run failed or gave no result line. ParseResultLine checks the fields in
 * turn and works out the status again from the ratio and the goal. A line that fails a check still
 * yields a row, built by Malformed, which quotes it.
 */
#include "ResultRow.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace DarozEzud {

namespace {

constexpr std::string_view kPrefix = "result\t";
// The prefix word counts as a field: "result" is field 0, so the values lie at 1 to 11.
constexpr std::size_t kFields = 12;
constexpr std::size_t kQuoted = 120;

// A line may start with the terminal colour codes of the benchmark library's console reporter,
// which does not end its last line before the program prints its own.
std::string_view WithoutLeadingEscapes(std::string_view line) {
  // Each turn drops one sequence, so a line that starts with a reset and then a colour loses both.
  while (line.size() >= 2 && line[0] == '\x1b' && line[1] == '[') {
    std::size_t end = 2;
    while (end < line.size() && !(line[end] >= '@' && line[end] <= '~')) ++end;
    // A sequence without its final byte stays in place, and the prefix test then fails on the
    // line.
    if (end == line.size()) return line;
    line.remove_prefix(end + 1);
  }
  return line;
}

// The views point into `line`, whose text must outlive them. Empty fields are kept because meaning
// goes by position: "a\t\tb" gives three fields, and an empty line gives one.
std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// The whole text must be a number: "1.5x", an empty text and a leading blank all fail. from_chars
// also reads "inf" and "nan", which isfinite then turns away.
std::optional<double> ParseNumber(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

bool KnownOp(std::string_view op) { return op.empty() || op == "<" || op == "<=" || op == ">" || op == ">="; }

// Anything but the first three comparisons counts as ">=", so `op` must have passed KnownOp and
// must not be empty.
bool Compare(double ratio, std::string_view op, double goal) {
  if (op == "<") return ratio < goal;
  if (op == "<=") return ratio <= goal;
  if (op == ">") return ratio > goal;
  return ratio >= goal;
}

// Goes through StatusText so that the spelling is kept in one place; the match is exact, including
// the capitals of "NOT met".
std::optional<ResultStatus> ParseStatus(std::string_view text) {
  for (const ResultStatus status : {ResultStatus::Met, ResultStatus::NotMet, ResultStatus::NoGoal, ResultStatus::NoResult}) {
    if (text == StatusText(status)) return status;
  }
  return std::nullopt;
}

// The row starts fresh, so no number read from the faulty line reaches the report. The quote is
// cut after kQuoted bytes.
ResultRow Malformed(std::string_view program, std::string_view figure, std::string_view line, std::string_view why) {
  ResultRow row;
  row.program = program;
  row.figure = figure.empty() ? "(unreadable result line)" : std::string(figure);
  row.status = ResultStatus::NoResult;
  std::string quoted(line.substr(0, kQuoted));
  for (char& c : quoted) {
    if (c == '\t') c = ' ';
  }
  row.note = std::string(why) + ": \"" + quoted + (line.size() > kQuoted ? "...\"" : "\"");
  return row;
}

ResultRow ProgramRow(std::string_view program, std::string note) {
  ResultRow row;
  row.program = program;
  row.figure = "dz-bench-" + std::string(program) + " as a whole";
  row.status = ResultStatus::NoResult;
  row.note = std::move(note);
  return row;
}

// The start error comes first because a ProgramExit left at its defaults would otherwise read as
// "exited with status 0". The timeout comes before the signal, so a run with both is reported as
// timed out.
std::string ExitNote(const ProgramExit& exit) {
  if (!exit.startError.empty()) return "could not be started: " + exit.startError;
  if (exit.timedOut) return "did not finish in time and was stopped";
  if (!exit.exited) {
    const char* name = ::strsignal(exit.code);
    return "killed by signal " + std::to_string(exit.code) + (name ? std::string(" (") + name + ")" : std::string());
  }
  return "exited with status " + std::to_string(exit.code);
}

}  // namespace

std::string_view StatusText(ResultStatus status) {
  switch (status) {
    case ResultStatus::Met: return "met";
    case ResultStatus::NotMet: return "NOT met";
    case ResultStatus::NoGoal: return "no goal";
    case ResultStatus::NoResult: return "no result";
  }
  return "no result";
}

ResultRow ParseResultLine(std::string_view program, std::string_view line) {
  // RowsOfRun passes the line with its escapes still on, so they are taken off here again.
  line = WithoutLeadingEscapes(line);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!line.starts_with(kPrefix)) return Malformed(program, {}, line, "not a result line");
  const std::vector<std::string_view> fields = SplitTabs(line);
  const std::string_view figure = fields.size() > 1 ? fields[1] : std::string_view();
  // A tab inside a note also changes the count and so rejects the line.
  if (fields.size() != kFields) {
    return Malformed(program, figure, line,
                     "a result line has " + std::to_string(kFields) + " fields, this one " + std::to_string(fields.size()));
  }
  if (figure.empty()) return Malformed(program, figure, line, "the figure is not named");

  ResultRow row;
  row.program = program;
  row.figure = figure;
  row.unit = fields[3];
  row.anchorName = fields[5];
  row.goalOp = fields[7];
  row.goal = fields[9];
  row.note = fields[11];
  const std::optional<ResultStatus> status = ParseStatus(fields[10]);
  if (!status) return Malformed(program, figure, line, "unknown status '" + std::string(fields[10]) + "'");
  if (!KnownOp(row.goalOp)) return Malformed(program, figure, line, "unknown goal comparison '" + row.goalOp + "'");
  // After this block a row with a comparison is certain to have a goal ratio, which the check of
  // the status below dereferences.
  if (!row.goalOp.empty()) {
    row.goalRatio = ParseNumber(fields[8]);
    if (!row.goalRatio) return Malformed(program, figure, line, "the goal ratio is not a number");
  }
  row.status = *status;
  // The three measurements are not looked at for such a row, so their fields may hold any text;
  // the goal and the note are kept.
  if (row.status == ResultStatus::NoResult) return row;

  row.ours = ParseNumber(fields[2]);
  row.anchor = ParseNumber(fields[4]);
  row.ratio = ParseNumber(fields[6]);
  if (!row.ours || !row.anchor || !row.ratio) {
    return Malformed(program, figure, line, "ours, anchor and ratio must be numbers");
  }
  // The status must follow from the numbers; a line that says otherwise was not made by the shared
  // printer and cannot be trusted either way. A ratio printed as the goal itself may have been
  // rounded onto it from either side, so there both statuses stand.
  const ResultStatus expected = row.goalOp.empty()                             ? ResultStatus::NoGoal
                                : Compare(*row.ratio, row.goalOp, *row.goalRatio) ? ResultStatus::Met
                                                                                   : ResultStatus::NotMet;
  // The tolerance is relative: with a goal of 2 it is 0.00002, so a ratio of 2.00001 may be
  // reported as met or not met.
  const bool onTheGoal = row.goalRatio && std::fabs(*row.ratio - *row.goalRatio) <= 1e-5 * std::fabs(*row.goalRatio);
  const bool eitherWay = onTheGoal && row.status != ResultStatus::NoGoal;
  if (expected != row.status && !eitherWay) {
    return Malformed(program, figure, line,
                     "the status '" + std::string(StatusText(row.status)) + "' does not follow from the ratio");
  }
  return row;
}

std::vector<ResultRow> RowsOfRun(std::string_view program, std::string_view output, const ProgramExit& exit) {
  std::vector<ResultRow> rows;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string_view::npos) end = output.size();
    const std::string_view line = output.substr(start, end - start);
    // Lines without the prefix are ordinary program output and are passed over.
    if (WithoutLeadingEscapes(line).starts_with(kPrefix)) rows.push_back(ParseResultLine(program, line));
    start = end + 1;
  }
  const bool failed = !exit.startError.empty() || exit.timedOut || !exit.exited || exit.code != 0;
  if (failed) {
    // Added after the parsed rows, so figures printed before a crash stay in the report.
    rows.push_back(ProgramRow(program, ExitNote(exit)));
  } else if (rows.empty()) {
    rows.push_back(ProgramRow(program, "printed no result line"));
  }
  return rows;
}

}  // namespace DarozEzud
