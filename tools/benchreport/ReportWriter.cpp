/*
 * Turns benchmark result rows into a plain text table, a Markdown page and an SVG bar chart. The
 * table and the page share one path that turns a row into seven text cells, so their wording
 * agrees; the chart reads the ratios directly and places them on a logarithmic axis fitted to the
 * rows. Text is escaped for its target format just as it is written, after shortening where that
 * applies. No state is kept between calls, and the result is returned as a string.
 */
#include "ReportWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace DarozEzud {

namespace {

// The cells of one row, in column order.
struct Cells {
  std::string program, figure, ours, anchor, ratio, goal, status;
};

// The order has to match AsList, and the counts must agree too: the table sizes its column widths
// from this list and indexes them by cell.
constexpr const char* kHeadings[] = {"Benchmark", "Figure", "Ours", "Anchor", "Ratio", "Goal", "Met"};

// The format must hold exactly one conversion for a double. Text beyond 63 characters is cut off.
std::string Printf(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// A goal given in words wins over one built from numbers. Operator ">=" with 1.5 becomes "ratio >=
// 1.50". Without either, "-" marks a row that has no result and "none" a measured row without a
// goal.
std::string GoalText(const ResultRow& row) {
  if (!row.goal.empty()) return row.goal;
  if (row.goalOp.empty() || !row.goalRatio) return row.status == ResultStatus::NoResult ? "-" : "none";
  return "ratio " + row.goalOp + " " + ReportWriter::Number(*row.goalRatio);
}

Cells CellsOf(const ResultRow& row) {
  Cells cells;
  cells.program = row.program;
  cells.figure = row.figure;
  // The blank belongs to the unit, so a figure without a unit gets no trailing space.
  const std::string unit = row.unit.empty() ? std::string() : " " + row.unit;
  cells.ours = row.ours ? ReportWriter::Number(*row.ours) + unit : "no result";
  if (row.anchor) {
    // A value of 12.5 with unit "ns" and anchor name "base" reads "12.5 ns (base)".
    cells.anchor = ReportWriter::Number(*row.anchor) + unit + (row.anchorName.empty() ? "" : " (" + row.anchorName + ")");
  } else {
    cells.anchor = row.anchorName.empty() ? "-" : row.anchorName;
  }
  cells.ratio = row.ratio ? ReportWriter::Number(*row.ratio) : "-";
  cells.goal = GoalText(row);
  cells.status = std::string(StatusText(row.status));
  return cells;
}

std::vector<std::string> AsList(const Cells& cells) {
  return {cells.program, cells.figure, cells.ours, cells.anchor, cells.ratio, cells.goal, cells.status};
}

// Columns line up by characters, not bytes: figures and notes may hold UTF-8 text.
std::size_t Width(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte character
    // counts once.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string MarkdownCell(const std::string& text) {
  std::string cell;
  for (const char c : text) {
    // An unescaped pipe would end the table cell early. The listed characters are ASCII and cannot
    // occur inside a multi-byte UTF-8 sequence, so going byte by byte is enough.
    if (std::string_view("\\|*_`<>[]").find(c) != std::string_view::npos) cell += '\\';
    cell += c;
  }
  return cell;
}

// The length of the well-formed UTF-8 sequence at `i`, or 0 when the bytes there are not one.
std::size_t Utf8Length(const std::string& text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  // The high bits of the lead byte give the length: 0xC3 shifted right by 5 is 6, hence two bytes.
  // A stray continuation byte such as 0x80 matches no pattern and gives 0.
  const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  // Has to come before the loop, which would otherwise read past the end when the text stops in
  // mid-character.
  if (length == 0 || i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// Text for an XML document: markup characters escaped, control characters dropped and bytes that
// are not UTF-8 replaced, so the chart always parses whatever a benchmark printed.
std::string XmlText(const std::string& text) {
  std::string escaped;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = Utf8Length(text, i);
    // Moves on by a single byte, so a valid character right after the broken one is still
    // recognised.
    if (length == 0) {
      escaped += '?';
      ++i;
      continue;
    }
    const char c = text[i];
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&apos;"; break;
      default:
        // For a longer sequence `c` is just its lead byte, which matches none of the cases above,
        // and the sequence is copied whole. Tabs and line breaks are below 0x20 and are dropped as
        // well.
        if (length > 1 || static_cast<unsigned char>(c) >= 0x20) escaped.append(text, i, length);
    }
    i += length;
  }
  return escaped;
}

// Shortens long labels at a character boundary so they stay within the chart.
std::string Clip(const std::string& text, std::size_t characters) {
  if (Width(text) <= characters) return text;
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Cuts where the first character that no longer fits begins. With a limit of 120, 117
    // characters are kept and the three dots fill the rest. The limit must be at least 3, because
    // the subtraction is unsigned.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == characters - 3) return text.substr(0, i) + "...";
  }
  return text;
}

// Used by both the Markdown page and the chart. An empty processor name is spelled out as unknown,
// while an empty load drops its whole clause.
std::string Heading(const MachineInfo& machine) {
  return "Measured " + machine.date + " on " + std::to_string(machine.cores) + " cores (" +
         (machine.cpu.empty() ? std::string("processor unknown") : machine.cpu) + ")" +
         (machine.load.empty() ? std::string() : ", load average " + machine.load + " at the start") + ".";
}

bool HasNotes(const std::vector<ResultRow>& rows) {
  return std::any_of(rows.begin(), rows.end(), [](const ResultRow& row) { return !row.note.empty(); });
}

// The logarithmic ratio axis of the chart; its ends and grid lines fall on 1, 2 and 5 of a decade.
struct Axis {
  // These ends stay in place when no row has a positive ratio; they put 1 in the middle of the
  // axis.
  double lo = 0.1;
  double hi = 10;
  double x0 = 0;
  double x1 = 0;

  // Ratios outside the range land on the nearer end, which also keeps zero away from the
  // logarithm. On an axis from 0.1 to 10 drawn from 24 to 750, ratio 1 is half way, at 387.
  double X(double ratio) const {
    if (ratio <= lo) return x0;
    if (ratio >= hi) return x1;
    return x0 + (std::log10(ratio) - std::log10(lo)) / (std::log10(hi) - std::log10(lo)) * (x1 - x0);
  }

  // The grid values from lo to hi; only the decades when the axis spans many of them.
  std::vector<double> Grid() const {
    // Up to four decades get the lines at 2 and 5 too. The small factor absorbs rounding in the
    // division.
    const bool fine = hi / lo <= 1e4 * 1.0001;
    std::vector<double> values;
    // Starts at the decade that holds lo. The tiny addition keeps a logarithm that came out just
    // below a whole number from falling one decade too low.
    for (double decade = std::pow(10.0, std::floor(std::log10(lo) + 1e-9)); decade <= hi * 1.0001; decade *= 10) {
      for (const double step : {1.0, 2.0, 5.0}) {
        const double value = decade * step;
        // The tolerances keep the end values on the grid although repeated multiplication by 10
        // may leave them slightly off.
        if ((fine || step == 1.0) && value >= lo * 0.9999 && value <= hi * 1.0001) values.push_back(value);
      }
    }
    return values;
  }
};

// Expects a positive value. For 0.64 the decade is 0.1, and 0.5 is the largest step that fits.
double NiceBelow(double value) {
  const double decade = std::pow(10.0, std::floor(std::log10(value)));
  for (const double step : {5.0, 2.0}) {
    if (decade * step <= value) return decade * step;
  }
  return decade;
}

// Expects a positive value. For 7 the steps 1, 2 and 5 are too small, so the result is 10.
double NiceAbove(double value) {
  const double decade = std::pow(10.0, std::floor(std::log10(value)));
  for (const double step : {1.0, 2.0, 5.0}) {
    if (decade * step >= value) return decade * step;
  }
  return decade * 10;
}

Axis AxisFor(const std::vector<ResultRow>& rows, double x0, double x1) {
  double least = 0;
  double most = 0;
  for (const ResultRow& row : rows) {
    // Goals count as well as results, so a goal far from the measured ratio still falls inside the
    // axis.
    for (const std::optional<double>& value : {row.ratio, row.goalRatio}) {
      if (!value || *value <= 0) continue;
      // Zero means that no value has been seen yet, which works because values of zero or below
      // were skipped above.
      least = least == 0 ? *value : std::min(least, *value);
      most = std::max(most, *value);
    }
  }
  Axis axis;
  axis.x0 = x0;
  axis.x1 = x1;
  if (most > 0) {
    // Some room on both sides, so no bar ends on the frame and every goal mark is visible.
    axis.lo = NiceBelow(least / 1.25);
    // Values from 0.8 to 3 give an axis from 0.5 (0.8 / 1.25 is 0.64) to 5 (3 * 1.25 is 3.75).
    axis.hi = NiceAbove(most * 1.25);
  }
  return axis;
}

// The chart's legend repeats these colours as literals, so a change here must be made there too.
const char* BarColour(ResultStatus status) {
  switch (status) {
    case ResultStatus::Met: return "#2e7d32";
    case ResultStatus::NotMet: return "#c62828";
    case ResultStatus::NoGoal: return "#8d8d8d";
    case ResultStatus::NoResult: break;
  }
  return "#c62828";
}

}  // namespace

// Keeps two or three significant digits below 1000: 123.4 gives 123, 12.34 gives 12.3, 1.234 gives
// 1.23 and 0.01234 gives 0.012. Zero is handled with the values from 1 upwards so that it reads
// 0.00.
std::string ReportWriter::Number(double value) {
  const double size = std::fabs(value);
  if (size >= 100) return Printf("%.0f", value);
  if (size >= 10) return Printf("%.1f", value);
  if (size >= 1 || size == 0) return Printf("%.2f", value);
  return Printf("%.2g", value);
}

std::string ReportWriter::Table(const std::vector<ResultRow>& rows) {
  std::vector<std::vector<std::string>> lines;
  lines.emplace_back(std::begin(kHeadings), std::end(kHeadings));
  for (const ResultRow& row : rows) lines.push_back(AsList(CellsOf(row)));
  // The widths need a full pass over the headings and rows before the first line can be printed.
  std::vector<std::size_t> widths(lines.front().size(), 0);
  for (const auto& line : lines) {
    for (std::size_t i = 0; i < line.size(); ++i) widths[i] = std::max(widths[i], Width(line[i]));
  }
  std::ostringstream out;
  auto print = [&](const std::vector<std::string>& line) {
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
      text += line[i];
      // Padding is added by hand because stream widths count bytes. The last cell gets none, so
      // lines do not end in blanks.
      if (i + 1 < line.size()) text += std::string(widths[i] - Width(line[i]) + 2, ' ');
    }
    out << text << "\n";
  };
  print(lines.front());
  std::vector<std::string> rule;
  for (const std::size_t width : widths) rule.emplace_back(width, '-');
  print(rule);
  for (std::size_t i = 1; i < lines.size(); ++i) print(lines[i]);
  if (HasNotes(rows)) {
    out << "\nNotes:\n";
    for (const ResultRow& row : rows) {
      if (!row.note.empty()) out << "  " << row.program << ", " << row.figure << ": " << row.note << "\n";
    }
  }
  return out.str();
}

std::string ReportWriter::Markdown(const std::vector<ResultRow>& rows, const MachineInfo& machine) {
  std::ostringstream out;
  // The machine's description is escaped like the cells, since a processor name may hold
  // characters that Markdown would interpret.
  out << "# Performance report\n\n" << MarkdownCell(Heading(machine)) << "\n\n";
  out << "Ratio = ours / anchor. Where a goal is an absolute value the anchor is that value. "
         "Each benchmark measures its anchor in the same run.\n\n";
  out << "|";
  for (const char* heading : kHeadings) out << " " << heading << " |";
  // The colons right-align the three number columns. This row needs as many columns as there are
  // headings.
  out << "\n|---|---|---:|---:|---:|---|---|\n";
  for (const ResultRow& row : rows) {
    const std::vector<std::string> cells = AsList(CellsOf(row));
    // A goal missed or a figure without result stands out in the last column.
    const bool missed = row.status == ResultStatus::NotMet || row.status == ResultStatus::NoResult;
    out << "|";
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const std::string cell = MarkdownCell(cells[i]);
      // The asterisks are added after escaping; the other way round they would be escaped
      // themselves and show up as text.
      out << " " << (missed && i + 1 == cells.size() ? "**" + cell + "**" : cell) << " |";
    }
    out << "\n";
  }
  if (HasNotes(rows)) {
    out << "\nNotes:\n\n";
    for (const ResultRow& row : rows) {
      if (!row.note.empty()) {
        out << "- " << MarkdownCell(row.program) << ", " << MarkdownCell(row.figure) << ": " << MarkdownCell(row.note)
            << "\n";
      }
    }
  }
  return out.str();
}

std::string ReportWriter::Svg(const std::vector<ResultRow>& rows, const MachineInfo& machine) {
  constexpr double kWidth = 960;
  constexpr double kTop = 96;
  constexpr double kRow = 46;
  // The 210 units left free on the right hold the text printed behind the bars.
  const Axis axis = AxisFor(rows, 24, kWidth - 210);
  // The height follows the number of rows: three rows end at 96 + 3 * 46 = 234, and 56 more for
  // the legend make 290.
  const double bottom = kTop + kRow * static_cast<double>(rows.size());
  const double height = bottom + 56;

  std::ostringstream out;
  out << R"(<?xml version="1.0" encoding="UTF-8"?>)" << "\n";
  out << R"(<svg xmlns="http://www.w3.org/2000/svg" width=")" << kWidth << R"(" height=")" << height
      << R"(" viewBox="0 0 )" << kWidth << " " << height << R"(" font-family="sans-serif" font-size="12">)" << "\n";
  out << R"(<rect width="100%" height="100%" fill="#ffffff"/>)" << "\n";
  out << R"(<text x="24" y="28" font-size="16" font-weight="bold">Benchmark ratios (ours / anchor)</text>)" << "\n";
  out << R"(<text x="24" y="48" fill="#444444">)" << XmlText(Heading(machine)) << "</text>\n";

  // SVG paints in document order, so the grid is written first and the bars cover it.
  for (const double value : axis.Grid()) {
    const double x = axis.X(value);
    // Compared with a tolerance because the grid values are computed by multiplication. The line
    // at ratio 1, where ours equals the anchor, is drawn darker.
    const bool parity = std::fabs(value - 1) < 1e-9;
    out << R"(<line x1=")" << x << R"(" y1="78" x2=")" << x << R"(" y2=")" << bottom << R"(" stroke=")"
        << (parity ? "#888888" : "#dddddd") << R"(" stroke-width="1"/>)" << "\n";
    out << R"(<text x=")" << x << R"(" y="72" text-anchor="middle" fill="#666666">)" << Printf("%g", value)
        << "</text>\n";
  }

  double y = kTop;
  for (const ResultRow& row : rows) {
    // Clipping comes before escaping. The reverse could cut an entity such as "&amp;" in half and
    // break the document.
    out << R"(<text x="24" y=")" << y + 12 << R"(">)" << XmlText(Clip(row.program + ": " + row.figure, 120))
        << "</text>\n";
    // Without a ratio there is no bar, but the row keeps its full height, so `y` has to advance
    // before the loop continues.
    if (!row.ratio) {
      out << R"(<text x="24" y=")" << y + 32 << R"(" fill="#c62828" font-style="italic">)"
          << XmlText(Clip("no result" + (row.note.empty() ? std::string() : ": " + row.note), 120)) << "</text>\n";
      y += kRow;
      continue;
    }
    const double end = axis.X(*row.ratio);
    // The minimum width of 1 keeps a bar visible even when its ratio is zero and lands on the left
    // end.
    out << R"(<rect x=")" << axis.x0 << R"(" y=")" << y + 19 << R"(" width=")" << std::max(1.0, end - axis.x0)
        << R"(" height="16" fill=")" << BarColour(row.status) << R"("/>)" << "\n";
    // Written after the bar so that the mark stays visible on top of it, and taller than the bar
    // on both sides.
    if (row.goalRatio) {
      const double goal = axis.X(*row.goalRatio);
      out << R"(<line x1=")" << goal << R"(" y1=")" << y + 15 << R"(" x2=")" << goal << R"(" y2=")" << y + 39
          << R"(" stroke="#000000" stroke-width="2"/>)" << "\n";
    }
    // Placed to the right of the bar or the goal mark, whichever reaches further. A missing goal
    // becomes 0, which the axis maps to its left end, so the bar then decides.
    out << R"(<text x=")" << std::max(end, axis.X(row.goalRatio.value_or(0))) + 6 << R"(" y=")" << y + 31 << R"(">)"
        << XmlText(Number(*row.ratio) + "  " + std::string(StatusText(row.status)))
        << "</text>\n";
    y += kRow;
  }

  const double legend = bottom + 30;
  struct Key {
    const char* colour;
    const char* text;
  };
  double x = 24;
  for (const Key& key : {Key{"#2e7d32", "goal met"}, Key{"#c62828", "goal NOT met"}, Key{"#8d8d8d", "no goal"}}) {
    out << R"(<rect x=")" << x << R"(" y=")" << legend - 10 << R"(" width="14" height="12" fill=")" << key.colour
        << R"("/>)" << "\n";
    out << R"(<text x=")" << x + 20 << R"(" y=")" << legend << R"(">)" << key.text << "</text>\n";
    // A fixed step for each key. After three keys `x` is 414, where the sample of the goal mark
    // follows.
    x += 130;
  }
  out << R"(<line x1=")" << x + 7 << R"(" y1=")" << legend - 13 << R"(" x2=")" << x + 7 << R"(" y2=")" << legend + 3
      << R"(" stroke="#000000" stroke-width="2"/>)" << "\n";
  out << R"(<text x=")" << x + 20 << R"(" y=")" << legend << R"(">the goal ratio</text>)" << "\n";
  out << "</svg>\n";
  return out.str();
}

}  // namespace DarozEzud
