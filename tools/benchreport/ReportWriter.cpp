/*
 * Turns the result rows of one or more benchmark passes into a plain text table, a Markdown report
 * and an SVG chart. All three first merge the rows with Figures, which lines up the rows of
 * different passes that measure the same thing, and then format one figure after another. The
 * figures keep pointers into the caller's passes, so those must stay alive and unchanged until the
 * text is built. Table and Markdown share headings, cells and notes, which have to agree on three
 * leading columns and four for each pass. The chart instead places its bars on one logarithmic
 * axis shared by all passes.
 */
#include "ReportWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace DarozEzud {

namespace {

// The format must take exactly one double. Text beyond 63 characters is cut off by snprintf, never
// written past the buffer.
std::string Printf(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// One figure across the passes: the row each pass gave for it, null where a pass gave none.
struct Figure {
  std::string program;
  std::string figure;
  // One slot for each pass, in pass order. The pointers refer to rows owned by the passes and are
  // not to be freed.
  std::vector<const ResultRow*> byPass;

  // Gives the row of the earliest pass that has one, for facts such as the goal. The static empty
  // row keeps the returned reference valid even when all slots are null.
  const ResultRow& Any() const {
    for (const ResultRow* row : byPass) {
      if (row) return *row;
    }
    static const ResultRow none;
    return none;
  }
};

// The figures in the order the passes first name them.
std::vector<Figure> Figures(const std::vector<ReportPass>& passes) {
  std::vector<Figure> figures;
  for (std::size_t p = 0; p < passes.size(); ++p) {
    for (const ResultRow& row : passes[p].rows) {
      // A slot already filled for this pass does not match, so a pass that names the same figure
      // twice gets two entries. The next pass then fills them in order: its first such row goes to
      // the first entry, its second to the second.
      auto it = std::find_if(figures.begin(), figures.end(), [&](const Figure& figure) {
        return figure.program == row.program && figure.figure == row.figure && !figure.byPass[p];
      });
      if (it == figures.end()) {
        figures.push_back({row.program, row.figure, std::vector<const ResultRow*>(passes.size(), nullptr)});
        it = figures.end() - 1;
      }
      // Stores the address of the row inside passes, which is why the loop above takes it by
      // reference and not as a copy.
      it->byPass[p] = &row;
    }
  }
  return figures;
}

// A goal given as text wins over one built from operator and ratio: "<=" with 0.5 gives "ratio <=
// 0.5". Without a goal, "-" marks a row that has no result and "none" one that was measured
// without a goal.
std::string GoalText(const ResultRow& row) {
  if (!row.goal.empty()) return row.goal;
  if (row.goalOp.empty() || !row.goalRatio) return row.status == ResultStatus::NoResult ? "-" : "none";
  return "ratio " + row.goalOp + " " + ReportWriter::Number(*row.goalRatio);
}

// The cells of one pass's measurement: ours, anchor, ratio, met.
std::vector<std::string> PassCells(const ResultRow* row) {
  // A pass without the figure still fills four cells, so later passes stay under their own
  // headings. "not run" differs from "no result", which is shown for a row that lacks a value of
  // ours.
  if (!row) return {"not run", "-", "-", "no result"};
  const std::string unit = row->unit.empty() ? std::string() : " " + row->unit;
  std::string anchor;
  if (row->anchor) {
    // With unit "ms" and an anchor of 12.34 named "base" the cell reads "12.3 ms (base)".
    anchor = ReportWriter::Number(*row->anchor) + unit + (row->anchorName.empty() ? "" : " (" + row->anchorName + ")");
  } else {
    anchor = row->anchorName.empty() ? "-" : row->anchorName;
  }
  return {row->ours ? ReportWriter::Number(*row->ours) + unit : "no result", anchor,
          row->ratio ? ReportWriter::Number(*row->ratio) : "-", std::string(StatusText(row->status))};
}

// A missing row counts as no result, so Markdown puts its last cell in bold just as it does for a
// benchmark that failed to measure.
ResultStatus PassStatus(const ResultRow* row) { return row ? row->status : ResultStatus::NoResult; }

// Builds three fixed columns and four for each pass. The pass name is added only when there are
// several passes to tell apart. The order must match CellsOf and PassCells.
std::vector<std::string> Headings(const std::vector<ReportPass>& passes) {
  std::vector<std::string> headings{"Benchmark", "Figure", "Goal"};
  for (const ReportPass& pass : passes) {
    const std::string suffix = passes.size() > 1 ? " (" + pass.name + ")" : std::string();
    for (const char* heading : {"Ours", "Anchor", "Ratio", "Met"}) headings.push_back(heading + suffix);
  }
  return headings;
}

// The goal is taken once, from the first pass that has the figure, since the table has a single
// goal column.
std::vector<std::string> CellsOf(const Figure& figure) {
  std::vector<std::string> cells{figure.program, figure.figure, GoalText(figure.Any())};
  for (const ResultRow* row : figure.byPass) {
    for (std::string& cell : PassCells(row)) cells.push_back(std::move(cell));
  }
  return cells;
}

// Each note once, with the passes it came from when they differ.
std::vector<std::string> Notes(const std::vector<ReportPass>& passes, const std::vector<Figure>& figures) {
  std::vector<std::string> notes;
  for (const Figure& figure : figures) {
    std::vector<std::string> seen;
    for (std::size_t p = 0; p < passes.size(); ++p) {
      const ResultRow* row = figure.byPass[p];
      // Repeats are dropped within one figure only; two figures with the same note each keep their
      // own line.
      if (!row || row->note.empty() || std::find(seen.begin(), seen.end(), row->note) != seen.end()) continue;
      seen.push_back(row->note);
    }
    for (const std::string& note : seen) {
      std::string where;
      if (passes.size() > 1) {
        std::vector<std::string> names;
        for (std::size_t p = 0; p < passes.size(); ++p) {
          if (figure.byPass[p] && figure.byPass[p]->note == note) names.push_back(passes[p].name);
        }
        // Pass names appear only when some pass lacks the note. With passes A, B and C and the
        // note in A and C the line gets " [A, C]"; with the note in all three it gets nothing.
        if (names.size() < passes.size()) {
          for (const std::string& name : names) where += (where.empty() ? " [" : ", ") + name;
          where += "]";
        }
      }
      notes.push_back(figure.program + ", " + figure.figure + where + ": " + note);
    }
  }
  return notes;
}

// Columns line up by characters, not bytes: figures and notes may hold UTF-8 text.
std::size_t Width(const std::string& text) {
  // Counts each byte except UTF-8 continuation bytes, those of the form 10xxxxxx. An accented
  // letter of two bytes therefore counts as one.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Puts a backslash before characters that Markdown gives a meaning. An unescaped bar would end the
// table cell early and shift the rest of the row.
std::string MarkdownCell(const std::string& text) {
  std::string cell;
  for (const char c : text) {
    if (std::string_view("\\|*_`<>[]").find(c) != std::string_view::npos) cell += '\\';
    cell += c;
  }
  return cell;
}

// The length of the well-formed UTF-8 sequence at `i`, or 0 when the bytes there are not one.
std::size_t Utf8Length(const std::string& text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  // The high bits of the first byte give the length: 0xC3 shifted right by 5 is 6, so two bytes. A
  // continuation byte in this place matches no case and gives 0.
  const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  // The length check must come before the loop, which would otherwise read past the end of a text
  // cut inside a character.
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
    // Only one byte is replaced before the scan resumes, so good text after a broken byte
    // survives: 0xE8 followed by "ab" becomes "?ab".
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
        // Characters of several bytes are copied whole. Single bytes below 0x20 are dropped, tabs
        // and line breaks included.
        if (length > 1 || static_cast<unsigned char>(c) >= 0x20) escaped.append(text, i, length);
    }
    i += length;
  }
  return escaped;
}

// Shortens long labels at a character boundary so they stay within the chart.
std::string Clip(const std::string& text, std::size_t characters) {
  // The limit counts characters and includes the three dots: at 120 the first 117 are kept. It
  // must be at least 3, because the subtraction below is unsigned.
  if (Width(text) <= characters) return text;
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The count goes up only on bytes that start a character, so the cut falls just before a
    // character and never inside one.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == characters - 3) return text.substr(0, i) + "...";
  }
  return text;
}

// An unknown processor is named as such, while an unknown load is left out. The text is not
// escaped here; Markdown and Svg each do that in their own way.
std::string Heading(const MachineInfo& machine) {
  return "Measured " + machine.date + " on " + std::to_string(machine.cores) + " cores (" +
         (machine.cpu.empty() ? std::string("processor unknown") : machine.cpu) + ")" +
         (machine.load.empty() ? std::string() : ", load average " + machine.load + " at the start") + ".";
}

// The logarithmic ratio axis of the chart; its ends and grid lines fall on 1, 2 and 5 of a decade.
struct Axis {
  // The default range of 0.1 to 10 stays in use when no pass has a positive ratio or goal.
  double lo = 0.1;
  double hi = 10;
  double x0 = 0;
  double x1 = 0;

  // Ratios outside the range stick to the nearer end, which also keeps zero and negative values
  // away from the logarithm. Svg relies on this when it passes 0 for a missing goal. On an axis
  // from 0.1 to 10, a ratio of 1 falls exactly in the middle.
  double X(double ratio) const {
    if (ratio <= lo) return x0;
    if (ratio >= hi) return x1;
    return x0 + (std::log10(ratio) - std::log10(lo)) / (std::log10(hi) - std::log10(lo)) * (x1 - x0);
  }

  // The grid values from lo to hi; only the decades when the axis spans many of them.
  std::vector<double> Grid() const {
    // Up to four decades get the lines at 2 and 5 as well. The small factors here and below absorb
    // rounding, so a line lying exactly on an end is not lost.
    const bool fine = hi / lo <= 1e4 * 1.0001;
    std::vector<double> values;
    // Starts at the decade at or below lo; with lo at 0.2 that is 0.1, which the range test then
    // leaves out. The 1e-9 keeps a logarithm that rounds just under a whole number from dropping a
    // decade too far.
    for (double decade = std::pow(10.0, std::floor(std::log10(lo) + 1e-9)); decade <= hi * 1.0001; decade *= 10) {
      for (const double step : {1.0, 2.0, 5.0}) {
        const double value = decade * step;
        if ((fine || step == 1.0) && value >= lo * 0.9999 && value <= hi * 1.0001) values.push_back(value);
      }
    }
    return values;
  }
};

// The value must be positive. For 0.4 the decade is 0.1; 0.5 is too large, so the result is 0.2.
double NiceBelow(double value) {
  const double decade = std::pow(10.0, std::floor(std::log10(value)));
  for (const double step : {5.0, 2.0}) {
    if (decade * step <= value) return decade * step;
  }
  return decade;
}

// The counterpart for the upper end, also for positive values only: 12.5 gives 20, and 60 passes
// 50 and gives 100.
double NiceAbove(double value) {
  const double decade = std::pow(10.0, std::floor(std::log10(value)));
  for (const double step : {1.0, 2.0, 5.0}) {
    if (decade * step >= value) return decade * step;
  }
  return decade * 10;
}

Axis AxisFor(const std::vector<ReportPass>& passes, double x0, double x1) {
  double least = 0;
  double most = 0;
  std::vector<ResultRow> rows;
  for (const ReportPass& pass : passes) rows.insert(rows.end(), pass.rows.begin(), pass.rows.end());
  for (const ResultRow& row : rows) {
    // Goals count as well as ratios, so their marks fall inside the axis. Values of zero or below
    // have no logarithm and are skipped, which lets 0 stand for "none yet" in least.
    for (const std::optional<double>& value : {row.ratio, row.goalRatio}) {
      if (!value || *value <= 0) continue;
      least = least == 0 ? *value : std::min(least, *value);
      most = std::max(most, *value);
    }
  }
  Axis axis;
  axis.x0 = x0;
  axis.x1 = x1;
  // With a least value of 0.5 and a greatest of 2 the margins give 0.4 and 2.5, rounded outward to
  // 0.2 and 5. The margins also keep lo below hi when all values are equal, so Axis::X never
  // divides by zero.
  if (most > 0) {
    // Some room on both sides, so no bar ends on the frame and every goal mark is visible.
    axis.lo = NiceBelow(least / 1.25);
    axis.hi = NiceAbove(most * 1.25);
  }
  return axis;
}

// The legend in Svg repeats these colours as text, so a change here has to be made there too.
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

std::string ReportWriter::Number(double value) {
  const double size = std::fabs(value);
  if (size >= 100) return Printf("%.0f", value);
  if (size >= 10) return Printf("%.1f", value);
  if (size >= 1 || size == 0) return Printf("%.2f", value);
  return Printf("%.2g", value);
}

std::string ReportWriter::Table(const std::vector<ReportPass>& passes) {
  const std::vector<Figure> figures = Figures(passes);
  std::vector<std::vector<std::string>> lines{Headings(passes)};
  for (const Figure& figure : figures) lines.push_back(CellsOf(figure));
  // Widths need all the lines first, so nothing is printed until the cells are collected. The
  // headings set the number of columns, and no line may have more cells than that.
  std::vector<std::size_t> widths(lines.front().size(), 0);
  for (const auto& line : lines) {
    for (std::size_t i = 0; i < line.size(); ++i) widths[i] = std::max(widths[i], Width(line[i]));
  }
  std::ostringstream out;
  auto print = [&](const std::vector<std::string>& line) {
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
      text += line[i];
      // Columns are two spaces apart, and the last one is not padded, so lines carry no spaces at
      // the end.
      if (i + 1 < line.size()) text += std::string(widths[i] - Width(line[i]) + 2, ' ');
    }
    out << text << "\n";
  };
  print(lines.front());
  std::vector<std::string> rule;
  for (const std::size_t width : widths) rule.emplace_back(width, '-');
  print(rule);
  for (std::size_t i = 1; i < lines.size(); ++i) print(lines[i]);
  const std::vector<std::string> notes = Notes(passes, figures);
  if (!notes.empty()) {
    out << "\nNotes:\n";
    for (const std::string& note : notes) out << "  " << note << "\n";
  }
  return out.str();
}

std::string ReportWriter::Markdown(const std::vector<ReportPass>& passes, const MachineInfo& machine) {
  const std::vector<Figure> figures = Figures(passes);
  std::ostringstream out;
  out << "# Performance report\n\n" << MarkdownCell(Heading(machine)) << "\n\n";
  out << "Ratio = ours / anchor. Where a goal is an absolute value the anchor is that value. "
         "Each benchmark measures its anchor in the same run.";
  if (passes.size() > 1) out << " Every figure is measured in each pass and its goal judged in each.";
  out << "\n\n|";
  for (const std::string& heading : Headings(passes)) out << " " << MarkdownCell(heading) << " |";
  // Must agree with Headings: three columns with default alignment, then for each pass three
  // aligned right for the numbers and one for the status.
  out << "\n|---|---|---|";
  for (std::size_t p = 0; p < passes.size(); ++p) out << "---:|---:|---:|---|";
  out << "\n";
  for (const Figure& figure : figures) {
    const std::vector<std::string> cells = CellsOf(figure);
    out << "|";
    for (std::size_t i = 0; i < cells.size(); ++i) {
      // A goal missed or a figure without result stands out in its pass's last column.
      const bool status = i >= 3 && (i - 3) % 4 == 3;
      // The status is the fourth cell of each pass: with two passes, columns 6 and 10 lead to
      // slots 0 and 1. The other columns take Met here, which simply means they are not made bold.
      const ResultStatus value = status ? PassStatus(figure.byPass[(i - 3) / 4]) : ResultStatus::Met;
      const bool missed = value == ResultStatus::NotMet || value == ResultStatus::NoResult;
      // Escaping comes before the bold marks are added; the other way round their asterisks would
      // be escaped too.
      const std::string cell = MarkdownCell(cells[i]);
      out << " " << (missed ? "**" + cell + "**" : cell) << " |";
    }
    out << "\n";
  }
  const std::vector<std::string> notes = Notes(passes, figures);
  if (!notes.empty()) {
    out << "\nNotes:\n\n";
    for (const std::string& note : notes) out << "- " << MarkdownCell(note) << "\n";
  }
  return out.str();
}

std::string ReportWriter::Svg(const std::vector<ReportPass>& passes, const MachineInfo& machine) {
  constexpr double kWidth = 960;
  constexpr double kTop = 96;
  constexpr double kBar = 26;
  const std::vector<Figure> figures = Figures(passes);
  // The axis runs from 24 to 750, leaving 210 on the right for the labels that follow the bars.
  const Axis axis = AxisFor(passes, 24, kWidth - 210);
  // Each figure takes 20 for its title and 26 for each pass, so two passes need 72. All positions
  // below, and the height of the image, follow from this.
  const double rowHeight = 20 + kBar * static_cast<double>(passes.size());
  const double bottom = kTop + rowHeight * static_cast<double>(figures.size());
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
    // The grid values come from repeated multiplication, so the line at 1 is found with a
    // tolerance and not by equality.
    const bool parity = std::fabs(value - 1) < 1e-9;
    out << R"(<line x1=")" << x << R"(" y1="78" x2=")" << x << R"(" y2=")" << bottom << R"(" stroke=")"
        << (parity ? "#888888" : "#dddddd") << R"(" stroke-width="1"/>)" << "\n";
    out << R"(<text x=")" << x << R"(" y="72" text-anchor="middle" fill="#666666">)" << Printf("%g", value)
        << "</text>\n";
  }

  double y = kTop;
  for (const Figure& figure : figures) {
    // The text is clipped before it is escaped, so the cut cannot fall inside an entity such as
    // "&amp;" and the limit counts visible characters.
    out << R"(<text x="24" y=")" << y + 12 << R"(">)" << XmlText(Clip(figure.program + ": " + figure.figure, 120))
        << "</text>\n";
    for (std::size_t p = 0; p < passes.size(); ++p) {
      const double top = y + kBar * static_cast<double>(p);
      const ResultRow* row = figure.byPass[p];
      const std::string pass = passes.size() > 1 ? passes[p].name + ": " : std::string();
      // Without a ratio there is no bar, and a line of red text takes its place with the note, if
      // there is one. The slot keeps its height, so other passes do not move.
      if (!row || !row->ratio) {
        const std::string note = row && !row->note.empty() ? ": " + row->note : std::string();
        out << R"(<text x="24" y=")" << top + 32 << R"(" fill="#c62828" font-style="italic">)"
            << XmlText(Clip(pass + "no result" + note, 120)) << "</text>\n";
        continue;
      }
      const double end = axis.X(*row->ratio);
      // A ratio at the left end of the axis would give a bar of no width; the minimum of 1 keeps
      // it visible.
      out << R"(<rect x=")" << axis.x0 << R"(" y=")" << top + 19 << R"(" width=")" << std::max(1.0, end - axis.x0)
          << R"(" height="16" fill=")" << BarColour(row->status) << R"("/>)" << "\n";
      if (row->goalRatio) {
        const double goal = axis.X(*row->goalRatio);
        out << R"(<line x1=")" << goal << R"(" y1=")" << top + 15 << R"(" x2=")" << goal << R"(" y2=")" << top + 39
            << R"(" stroke="#000000" stroke-width="2"/>)" << "\n";
      }
      // The label starts to the right of whichever reaches further, the bar or the goal mark, so
      // neither runs through it. A missing goal becomes 0, which the axis places at its left end,
      // and so has no effect.
      out << R"(<text x=")" << std::max(end, axis.X(row->goalRatio.value_or(0))) + 6 << R"(" y=")" << top + 31
          << R"(">)" << XmlText(pass + Number(*row->ratio) + "  " + std::string(StatusText(row->status)))
          << "</text>\n";
    }
    y += rowHeight;
  }

  const double legend = bottom + 30;
  struct Key {
    const char* colour;
    const char* text;
  };
  double x = 24;
  // Each entry moves x on by 130, so after three of them the goal mark's sample is drawn at 414,
  // in the same row.
  for (const Key& key : {Key{"#2e7d32", "goal met"}, Key{"#c62828", "goal NOT met"}, Key{"#8d8d8d", "no goal"}}) {
    out << R"(<rect x=")" << x << R"(" y=")" << legend - 10 << R"(" width="14" height="12" fill=")" << key.colour
        << R"("/>)" << "\n";
    out << R"(<text x=")" << x + 20 << R"(" y=")" << legend << R"(">)" << key.text << "</text>\n";
    x += 130;
  }
  out << R"(<line x1=")" << x + 7 << R"(" y1=")" << legend - 13 << R"(" x2=")" << x + 7 << R"(" y2=")" << legend + 3
      << R"(" stroke="#000000" stroke-width="2"/>)" << "\n";
  out << R"(<text x=")" << x + 20 << R"(" y=")" << legend << R"(">the goal ratio</text>)" << "\n";
  out << "</svg>\n";
  return out.str();
}

}  // namespace DarozEzud
