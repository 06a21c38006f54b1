/*
 * Turns thread size texts into ThreadSpecs through the metric and inch size tables, and works back
 * from a measured diameter to a standard thread. parse_thread_designation hands the text to
 * parse_metric or parse_inch; both normalise the spelling, find a table row and fill the spec from
 * row values rather than from the typed digits. tap_drill relies on this, since it finds its drill
 * by the spec's size name. nearest_standard_thread sends the generated designations back through
 * the parser, so the list functions must write spellings that the parser accepts.
 */
#include "core/regen/holes/thread_designation.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/number_text.hpp"
#include "core/part/material/white_space.hpp"
#include "core/regen/holes/size_tables.hpp"

namespace vantorel::core::regen {

namespace {

constexpr double kMillimetresPerInch = 25.4;
// Pitches and threads per inch in documents are short decimals; this
// separates them from every neighbouring table value.
constexpr double kSeriesMatch = 1e-9;
// A standard thread fits a measured diameter within 8 %.
constexpr double kNearestThreadDeviation = 0.08;
constexpr std::string_view kTimesSign = "\xC3\x97";  // ×

// Gives the size names in table order for the messages that refuse an unknown size, so that the
// reader sees what can be written instead.
std::string join_names(bool unified) {
  std::string out;
  for (const std::string& name : standard_thread_sizes(unified)) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

// A decimal number filling the whole text (a leading '+' allowed).
std::optional<double> parse_decimal(std::string_view text) {
  // std::from_chars accepts a leading '-' but no '+', so one plus is removed by hand; a second one
  // is refused on the next line.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both tests are needed: for "6abc" from_chars succeeds on the 6, and the end pointer alone
  // shows that text is left over.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Drops what follows a dash, such as a tolerance class: "m8-6h" gives "m8". Without a dash, find
// returns npos and substr keeps the whole text.
std::string_view cut_at_dash(std::string_view text) { return text.substr(0, text.find('-')); }

// Matching works on a folded copy, so "M8 X 1" and "m8x1" take the same path, while the messages
// quote the trimmed original. size_part and pitch_part are views into folded, so it must not
// change once they are set.
base::Result<ThreadSpec, std::string> parse_metric(std::string_view input) {
  const std::string quoted(part::trim_white_space(input));
  std::string folded;
  for (char c : quoted) {
    if (c == ' ') continue;
    // Only ASCII capitals change. The bytes of the UTF-8 times sign lie outside that range and
    // pass through, so the search below still finds it.
    folded.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  const std::size_t x = folded.find('x');
  const std::size_t times = folded.find(kTimesSign);
  std::string_view size_part = folded;
  std::optional<std::string_view> pitch_part;
  if (x != std::string::npos || times != std::string::npos) {
    // With both separators present, the earlier one ends the size and the other stays in the pitch
    // text, where parse_decimal refuses it.
    const bool at_x = x != std::string::npos && (times == std::string::npos || x < times);
    const std::size_t at = at_x ? x : times;
    // The times sign takes two bytes in UTF-8; skipping one would leave a stray byte in front of
    // the pitch.
    const std::size_t after = at + (at_x ? 1 : kTimesSign.size());
    size_part = std::string_view(folded).substr(0, at);
    pitch_part = std::string_view(folded).substr(after);
  }
  // The class can follow the size directly, as in "M8-6H". In "M8x1-6g" it follows the pitch
  // instead and is cut off where the pitch is parsed.
  size_part = cut_at_dash(size_part);
  if (size_part.empty() || size_part.front() != 'm')
    return base::Err("'" + quoted + "' is not an ISO metric size; write e.g. \"M6\" or \"M8x1\"");
  const MetricSize* row = find_metric_size(size_part);
  if (row == nullptr) return base::Err("no ISO metric size '" + quoted + "'; sizes: " + join_names(false));

  double pitch = row->coarse_pitch;
  ThreadSeries series = ThreadSeries::kCoarse;
  if (pitch_part) {
    // "M8x" leaves an empty pitch text, which parse_decimal refuses; it does not count as a
    // missing pitch and so does not mean the coarse one.
    const auto p = parse_decimal(cut_at_dash(*pitch_part));
    if (!p) return base::Err("bad pitch in '" + quoted + "' (write e.g. \"M8x1\")");
    if (std::abs(*p - row->coarse_pitch) < kSeriesMatch) {
      // The table value is stored, not the typed one, so that a pitch within the tolerance still
      // gives a spec equal to that of the plain size.
      pitch = row->coarse_pitch;
    } else {
      bool found = false;
      for (double fine : row->fine_pitches)
        if (std::abs(*p - fine) < kSeriesMatch) {
          pitch = fine;
          series = ThreadSeries::kFine;
          found = true;
          break;
        }
      if (!found) {
        std::string list = format_pitch(row->coarse_pitch);
        for (double fine : row->fine_pitches) list += ", " + format_pitch(fine);
        return base::Err(std::string(row->name) + " has no " + base::plain_number(*p) +
                         " mm pitch in ISO 261; pitches: " + list);
      }
    }
  }
  ThreadSpec spec;
  spec.unified = false;
  spec.size = std::string(row->name);
  spec.designation = spec.size + "x" + format_pitch(pitch);
  spec.major_diameter = row->major;
  spec.pitch = pitch;
  spec.series = series;
  return spec;
}

std::string_view trim_trailing(std::string_view text, char c) {
  while (!text.empty() && text.back() == c) text.remove_suffix(1);
  return text;
}

// Strips the text from both ends: first the series suffix, then dashes left at the end, then the
// inch mark on the size. What remains is split at its first dash into size and threads per inch.
base::Result<ThreadSpec, std::string> parse_inch(std::string_view input) {
  const std::string quoted(part::trim_white_space(input));
  std::string upper = quoted;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  std::string_view text = upper;
  bool fine_wanted = false;
  if (text.size() >= 3 && text.ends_with("UNC")) {
    text = part::trim_white_space(text.substr(0, text.size() - 3));
  } else if (text.size() >= 3 && text.ends_with("UNF")) {
    text = part::trim_white_space(text.substr(0, text.size() - 3));
    fine_wanted = true;
  }
  // Removing the suffix can leave a dash: "1/4-20-UNC" becomes "1/4-20-" and "1/4-UNF" becomes
  // "1/4-". Without this trim the first would fail as a bad number, because "20-" does not parse.
  text = trim_trailing(text, '-');
  std::string_view size_part = text;
  std::optional<std::string_view> tpi_part;
  if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    size_part = part::trim_white_space(text.substr(0, dash));
    tpi_part = part::trim_white_space(text.substr(dash + 1));
  } else {
    size_part = part::trim_white_space(size_part);
  }
  size_part = trim_trailing(size_part, '"');
  std::string size(size_part);
  const bool digits = std::all_of(size.begin(), size.end(), [](char c) { return c >= '0' && c <= '9'; });
  // One or two bare digits are a numbered size, so "10" becomes "#10", but "1" stays the one inch
  // size and the numbered one must be written "#1". An empty size also passes the digit test and
  // becomes "#", which the test for "UNC" expects to be refused as unknown.
  if (digits && size.size() <= 2 && size != "1") size = "#" + size;
  const InchSize* row = find_inch_size(size);
  if (row == nullptr) return base::Err("no Unified inch size '" + quoted + "'; sizes: " + join_names(true));

  ThreadSeries series;
  double tpi;
  // Without a count the suffix chooses the series, and a count of zero in the row marks a series
  // the size lacks. "1/4" gives UNC, "1/4 UNF" gives UNF, and "#0" gives UNF because it has no
  // coarse thread.
  if (!tpi_part || tpi_part->empty()) {
    if (fine_wanted && row->unf_tpi > 0)
      series = ThreadSeries::kUnf;
    else if (row->unc_tpi > 0)
      series = ThreadSeries::kUnc;
    else
      series = ThreadSeries::kUnf;
    tpi = series == ThreadSeries::kUnc ? row->unc_tpi : row->unf_tpi;
  } else {
    const auto n = parse_decimal(*tpi_part);
    if (!n) return base::Err("bad threads per inch in '" + quoted + "' (write e.g. \"1/4-20 UNC\")");
    // A written count decides the series by itself and the suffix is not consulted: "1/4-28 UNC"
    // becomes "1/4-28 UNF".
    if (row->unc_tpi > 0 && std::abs(row->unc_tpi - *n) < kSeriesMatch) {
      series = ThreadSeries::kUnc;
      tpi = row->unc_tpi;
    } else if (row->unf_tpi > 0 && std::abs(row->unf_tpi - *n) < kSeriesMatch) {
      series = ThreadSeries::kUnf;
      tpi = row->unf_tpi;
    } else {
      std::string list;
      if (row->unc_tpi > 0) list = base::plain_number(row->unc_tpi) + " UNC";
      if (row->unf_tpi > 0) list += (list.empty() ? "" : ", ") + base::plain_number(row->unf_tpi) + " UNF";
      return base::Err(std::string(row->name) + " has no " + base::plain_number(*n) +
                       " TPI in the UNC/UNF series (" + list + ")");
    }
  }
  ThreadSpec spec;
  spec.unified = true;
  spec.size = std::string(row->name);
  spec.threads_per_inch = tpi;
  spec.designation = spec.size + "-" + base::plain_number(tpi) + (series == ThreadSeries::kUnc ? " UNC" : " UNF");
  spec.major_diameter = row->major * kMillimetresPerInch;
  // The inch table is converted here, so the spec is in millimetres: 1/4-20 gets a diameter of
  // 0.25 * 25.4 = 6.35 and a pitch of 25.4 / 20 = 1.27.
  spec.pitch = kMillimetresPerInch / tpi;
  spec.series = series;
  return spec;
}

// Drill diameters in millimetres for coarse metric threads. The names are compared with
// ThreadSpec::size exactly, so they must be spelled as in the metric size table.
struct MetricTapDrill {
  std::string_view name;
  double drill;
};
constexpr MetricTapDrill kMetricTapDrills[] = {
    {"M1", 0.75},  {"M1.2", 0.95}, {"M1.4", 1.1},  {"M1.6", 1.25}, {"M2", 1.6},   {"M2.5", 2.05},
    {"M3", 2.5},   {"M3.5", 2.9},  {"M4", 3.3},    {"M5", 4.2},    {"M6", 5.0},   {"M8", 6.8},
    {"M10", 8.5},  {"M12", 10.2},  {"M14", 12.0},  {"M16", 14.0},  {"M18", 15.5}, {"M20", 17.5},
    {"M22", 19.5}, {"M24", 21.0},  {"M27", 24.0},  {"M30", 26.5},  {"M33", 29.5}, {"M36", 32.0},
    {"M42", 37.5}, {"M48", 43.0},  {"M56", 50.5},  {"M64", 58.0},
};

// Fine-pitch tap drills of sizes from 3 mm round up to 0.1 mm; smaller ones
// go to the nearest 0.05 mm.
constexpr double kFineDrillRoundUpFrom = 3.0;

}  // namespace

base::Result<ThreadSpec, std::string> parse_thread_designation(std::string_view text, bool unified) {
  return unified ? parse_inch(text) : parse_metric(text);
}

bool is_unified_designation(std::string_view text) {
  const std::string_view trimmed = part::trim_white_space(text);
  if (trimmed.empty()) return true;
  return !(trimmed.front() == 'M' || trimmed.front() == 'm');
}

// Expects a spec made by the parser. Inch sizes read the drill from their table row, coarse metric
// sizes from the table above, and the rest take major diameter minus pitch, rounded.
double tap_drill(const ThreadSpec& spec) {
  if (spec.unified) {
    const InchSize* row = find_inch_size(spec.size);
    // The size came from an inch row when the spec was parsed, so a failed lookup is a broken
    // precondition and not bad user input.
    if (row == nullptr) base::panic("tap_drill: no inch row for a parsed size " + spec.size);
    return (spec.series == ThreadSeries::kUnc ? row->unc_tap_drill : row->unf_tap_drill) * kMillimetresPerInch;
  }
  if (spec.series == ThreadSeries::kCoarse)
    for (const MetricTapDrill& row : kMetricTapDrills)
      if (row.name == spec.size) return row.drill;
  const double t = spec.major_diameter - spec.pitch;
  // M10x1.25 gives 8.75, then ceil(87.5) / 10 = 8.8. The small subtraction keeps a value that is
  // whole in tenths from moving up a step through floating-point noise: M8x1 stays at 7.0.
  if (spec.major_diameter >= kFineDrillRoundUpFrom) return std::ceil(10 * t - 1e-6) / 10;
  return round_to_step(t, 0.05);
}

std::optional<ThreadSpec> nearest_standard_thread(double diameter, bool internal, bool unified) {
  std::optional<ThreadSpec> choice;
  double choice_deviation = 0.0;
  const auto candidates = unified ? unified_thread_designations() : metric_thread_designations();
  for (const std::string& text : candidates) {
    auto parsed = parse_thread_designation(text, unified);
    if (!parsed) continue;
    // Fine threads are passed over, so a size with no UNC thread, such as #0, cannot be chosen.
    if (parsed->series != ThreadSeries::kCoarse && parsed->series != ThreadSeries::kUnc) continue;
    double u = parsed->major_diameter;
    if (internal) {
      // A threaded hole must be narrower than the thread's major diameter; one of exactly 8 mm is
      // no candidate for M8.
      if (!(diameter < parsed->major_diameter)) continue;
      u = tap_drill(*parsed);
    }
    const double e = std::abs(diameter - u) / u;
    // The strict comparison keeps the earlier table entry on a tie, and a NaN diameter fails it,
    // so the result is then empty.
    if (e < kNearestThreadDeviation && (!choice || e < choice_deviation)) {
      choice = std::move(parsed).value();
      choice_deviation = e;
    }
  }
  return choice;
}

std::vector<std::string> standard_thread_sizes(bool unified) {
  std::vector<std::string> names;
  if (unified) {
    for (const InchSize& row : inch_sizes()) names.emplace_back(row.name);
  } else {
    for (const MetricSize& row : metric_sizes()) names.emplace_back(row.name);
  }
  return names;
}

std::vector<std::string> unified_thread_designations() {
  std::vector<std::string> out;
  for (const InchSize& row : inch_sizes()) {
    // Must match the spelling parse_inch puts into a designation; a series with a count of zero
    // has no entry.
    if (row.unc_tpi > 0) out.push_back(std::string(row.name) + "-" + base::plain_number(row.unc_tpi) + " UNC");
    if (row.unf_tpi > 0) out.push_back(std::string(row.name) + "-" + base::plain_number(row.unf_tpi) + " UNF");
  }
  return out;
}

std::vector<std::string> metric_thread_designations() {
  std::vector<std::string> out;
  for (const MetricSize& row : metric_sizes()) {
    // The bare name stands for the coarse thread, and the fine pitches follow it in the row's
    // order.
    out.emplace_back(row.name);
    for (double fine : row.fine_pitches) out.push_back(std::string(row.name) + "x" + format_pitch(fine));
  }
  return out;
}

std::string format_pitch(double p) {
  std::string text = base::plain_number(p);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

}  // namespace vantorel::core::regen
