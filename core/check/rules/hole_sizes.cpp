/*
 * Names hole diameters by standard screw sizes and words the issue for those that fit none. One
 * table feeds a sorted list of labelled sizes, which serves both the search for candidates and the
 * search for the nearest sizes to suggest. A hole with a feature record skips the search and gets
 * its label from the record. Print processes see one extra entry and a looser match, because
 * printed holes may differ from their nominal size.
 */
#include "core/check/rules/hole_sizes.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/total_order.hpp"

namespace vantorel::core::check {
namespace {

// One screw size with its hole diameters in mm. Each row becomes five labelled entries in
// standard_hole_sizes.
struct TableRow {
  const char* size;
  double fine, medium, coarse, tap, counterbore;
};

constexpr std::array<TableRow, 9> kStandardHoleTable = {{
    {"M2", 2.2, 2.4, 2.6, 1.6, 4.4},
    {"M2.5", 2.7, 2.9, 3.1, 2.05, 5.5},
    {"M3", 3.2, 3.4, 3.6, 2.5, 6.5},
    {"M4", 4.3, 4.5, 4.8, 3.3, 8.0},
    {"M5", 5.3, 5.5, 5.8, 4.2, 9.5},
    {"M6", 6.4, 6.6, 7.0, 5.0, 11.0},
    {"M8", 8.4, 9.0, 10.0, 6.8, 14.0},
    {"M10", 10.5, 11.0, 12.0, 8.5, 17.5},
    {"M12", 13.0, 13.5, 14.5, 10.2, 20.0},
}};

// A measured diameter within this of a table entry names it (mm).
constexpr double kCandidateMatch = 0.02;
// Printed holes may come out up to this much over their size (mm).
constexpr double kPrintOversize = 0.3;
// Stepped holes: a step at least this close to the narrowest is the narrowest.
constexpr double kStepEpsilon = 1e-6;
// Diameters the rule looks at (mm).
constexpr double kRuleMinDiameter = 1.5;
// Just above the largest table entry, 20 mm.
constexpr double kRuleMaxDiameter = 20.5;

bool is_print(ProcessKind p) { return p == ProcessKind::kPrintFdm || p == ProcessKind::kPrintSla; }

bool ends_with(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// Sorted by diameter and then label, so that equal diameters, such as the two 5.5 mm entries, come
// in a fixed order and results are repeatable.
std::vector<StandardSize> standard_hole_sizes(bool print) {
  std::vector<StandardSize> list;
  for (const TableRow& row : kStandardHoleTable) {
    const std::string s = row.size;
    list.push_back({s + " clearance (fine)", row.fine});
    list.push_back({s + " clearance (medium)", row.medium});
    list.push_back({s + " clearance (coarse)", row.coarse});
    list.push_back({s + " tap drill", row.tap});
    list.push_back({s + " counterbore", row.counterbore});
  }
  if (print) list.push_back({"M3 heat-set insert", 4.0});
  std::sort(list.begin(), list.end(), [](const StandardSize& a, const StandardSize& b) {
    if (base::total_order_key(a.diameter) != base::total_order_key(b.diameter))
      return base::total_order_less(a.diameter, b.diameter);
    return a.label < b.label;
  });
  return list;
}

// The matched step decides before the kind of the record does: the counterbore of a tapped hole is
// labelled a counterbore, not a tap drill. Any kind other than tapped or simple is labelled as
// clearance.
std::string feature_size_label(const FeatureHole& record, HoleMatchKind match) {
  std::string size = record.size.value_or("");
  // Cuts a metric size at the pitch: "M5x0.8" becomes "M5". Without an x, find returns npos and
  // the whole text stays. Other sizes are kept as they are.
  if (!size.empty() && size[0] == 'M') size = size.substr(0, size.find('x'));
  if (match == HoleMatchKind::kCounterbore) return size + " counterbore";
  if (match == HoleMatchKind::kCounterdrill) return size + " counterdrill";
  if (record.kind == "tapped") return size + " tap drill";
  if (record.kind == "simple") return size + " nominal diameter";
  // Any fit other than close or loose, an absent one included, reads as medium.
  const std::string fit = record.fit == "close" ? "fine" : record.fit == "loose" ? "coarse" : "medium";
  return size + " clearance (" + fit + ")";
}

// Returns the labels that could explain diameter d, nearest first when there are several; n is the
// narrowest diameter on the same axis. An empty result is what lets the caller raise
// hole_standard_size.
std::vector<std::string> diameter_candidates(double d, double n, ProcessKind process) {
  const std::vector<StandardSize> sizes = standard_hole_sizes(is_print(process));
  std::vector<StandardSize> c;
  for (const StandardSize& s : sizes)
    if (std::abs(d - s.diameter) <= kCandidateMatch) c.push_back(s);
  // Only for prints, and only when nothing matched closely: takes the nearest size below d, up to
  // 0.3 mm under it. Ø3.5 gives M3 clearance (medium) at 3.4; the 3.6 entry is out because the
  // hole would be undersize.
  if (c.empty() && is_print(process)) {
    const StandardSize* best = nullptr;
    for (const StandardSize& s : sizes) {
      const double over = d - s.diameter;
      if (!(over >= 0 && over <= kPrintOversize)) continue;
      if (best == nullptr || over < d - best->diameter || (over == d - best->diameter && s.label < best->label))
        best = &s;
    }
    if (best != nullptr) c.push_back(*best);
  }
  if (c.size() >= 2) {
    std::stable_sort(c.begin(), c.end(), [d](const StandardSize& a, const StandardSize& b) {
      const double da = std::abs(d - a.diameter), db = std::abs(d - b.diameter);
      if (da != db) return da < db;
      return a.label < b.label;
    });
    std::vector<StandardSize> bores, others;
    for (const StandardSize& s : c) (ends_with(s.label, " counterbore") ? bores : others).push_back(s);
    // The narrowest hole of a stack is no counterbore, and a wider one most likely is. Ø5.5 alone
    // keeps M5 clearance (medium); over a Ø2.9 hole it keeps M2.5 counterbore. If the chosen group
    // is empty, all matches stay.
    const std::vector<StandardSize>& keep = n >= d - kStepEpsilon ? others : bores;
    if (!keep.empty()) c = keep;
  }
  std::vector<std::string> labels;
  for (const StandardSize& s : c) labels.push_back(s.label);
  return labels;
}

// Accepts diameters within 0.005 mm of a 0.1 mm step up to 13 mm, and of a 0.5 mm step above. So
// 4.203 passes, while 5.25 and 13.2 do not. The tiny excess over 13 keeps a 13 mm hole with
// rounding error on the finer step.
bool is_standard_drill_size(double d) {
  const double step = d <= 13.000000001 ? 0.1 : 0.5;
  const double r = std::round(d / step);
  return std::abs(d / step - r) * step <= 0.005;
}

// Returns the two closest sizes, nearest first. On a tie the smaller diameter leads: 7.5 gives
// 7.0, then 8.0. The stable sort leaves equal diameters in label order.
std::vector<StandardSize> nearest_standard_sizes(double d, ProcessKind process) {
  std::vector<StandardSize> sizes = standard_hole_sizes(is_print(process));
  std::stable_sort(sizes.begin(), sizes.end(), [d](const StandardSize& a, const StandardSize& b) {
    const double da = std::abs(d - a.diameter), db = std::abs(d - b.diameter);
    if (base::total_order_key(da) != base::total_order_key(db)) return base::total_order_less(da, db);
    return a.diameter < b.diameter;
  });
  sizes.resize(std::min<std::size_t>(2, sizes.size()));
  return sizes;
}

// Completes an issue in which the caller has already set place, faces and feature. Returns nothing
// if the rule is off or d lies outside its range; a NaN diameter fails the range test too. The
// limit reports the nearest standard diameter as a reference, not as a bound that was crossed.
std::optional<CheckIssue> hole_standard_size_issue(double d, ProcessKind process, const CheckLimits& params,
                                                   const std::string& hole_phrase, CheckIssue issue) {
  if (!params.standard_holes || !(d >= kRuleMinDiameter && d <= kRuleMaxDiameter)) return std::nullopt;
  // Drill sizes matter only for cnc: 7.5 mm gets no note there, 5.25 mm does.
  const std::string drill_note = process == ProcessKind::kCnc && !is_standard_drill_size(d)
                                     ? " and not a standard drill size (needs a reamer or a milled bore)"
                                     : "";
  const std::vector<StandardSize> nearest = nearest_standard_sizes(d, process);
  std::string sizes;
  for (std::size_t k = 0; k < nearest.size(); ++k) {
    if (k > 0) sizes += " or ";
    sizes += "Ø" + format_mm(nearest[k].diameter) + " (" + nearest[k].label + ")";
  }
  const std::string print_note =
      is_print(process) ? "; printed holes come out ~0.2 mm undersize, so add 0.2 mm" : "";
  issue.rule = "hole_standard_size";
  issue.severity = IssueSeverity::kInfo;
  issue.message = hole_phrase + " is not a standard clearance, tap-drill or counterbore size" + drill_note;
  issue.suggestion = "If it is for a screw, use " + sizes + print_note + ". Change the hole diameter (or its parameter).";
  issue.value = d;
  issue.limit = nearest.front().diameter;
  return issue;
}

}  // namespace vantorel::core::check
