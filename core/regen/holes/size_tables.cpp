/*
 * Holds the standard size tables and answers questions about them by size name. The clearance and
 * recess functions take a parsed ThreadSpec, branch on whether it is unified, and look up its size
 * name in the metric or inch rows. Inch rows are stored in inches and converted to millimetres on
 * the way out, so these functions return millimetres in both cases. A recess that a size lacks
 * comes back as nullopt, whereas a metric size without a clearance row is a panic. The tables are
 * constants with static storage, so returned pointers and spans stay valid for the whole run.
 */
#include "core/regen/holes/size_tables.hpp"

#include <cmath>

#include "base/panic.hpp"

namespace vantorel::core::regen {

namespace {

// Fine pitches per metric size, in the order the sizes list them.
constexpr double kFineM1[] = {0.2};
// The size rows hold spans into these arrays, not copies. The arrays therefore need static storage
// and have to be declared ahead of the table.
constexpr double kFineM2[] = {0.25};
constexpr double kFineM2_5[] = {0.35};
constexpr double kFineM4[] = {0.5};
constexpr double kFineM6[] = {0.75};
constexpr double kFineM8[] = {1, 0.75};
constexpr double kFineM10[] = {1.25, 1, 0.75};
constexpr double kFineM12[] = {1.5, 1.25, 1};
constexpr double kFineM16[] = {1.5, 1};
// An array carries the name of the first size that uses it and may serve several: this one covers
// M18 to M27, so an edit changes all five sizes.
constexpr double kFineM18[] = {2, 1.5, 1};
constexpr double kFineM30[] = {3, 2, 1.5, 1};
constexpr double kFineM33[] = {3, 2, 1.5};
constexpr double kFineM42[] = {4, 3, 2, 1.5};

// Columns are name, major diameter, coarse pitch, fine pitches, then clearances as close, normal
// and loose. The clearance order must match fit_column.
constexpr MetricSize kMetricSizes[] = {
    {"M1", 1, 0.25, kFineM1, {1.1, 1.2, 1.3}},
    {"M1.2", 1.2, 0.25, kFineM1, {1.3, 1.4, 1.5}},
    {"M1.4", 1.4, 0.3, kFineM1, {1.5, 1.6, 1.8}},
    {"M1.6", 1.6, 0.35, kFineM1, {1.7, 1.8, 2.0}},
    {"M2", 2, 0.4, kFineM2, {2.2, 2.4, 2.6}},
    {"M2.5", 2.5, 0.45, kFineM2_5, {2.7, 2.9, 3.1}},
    {"M3", 3, 0.5, kFineM2_5, {3.2, 3.4, 3.6}},
    {"M3.5", 3.5, 0.6, kFineM2_5, {3.7, 3.9, 4.2}},
    {"M4", 4, 0.7, kFineM4, {4.3, 4.5, 4.8}},
    {"M5", 5, 0.8, kFineM4, {5.3, 5.5, 5.8}},
    {"M6", 6, 1, kFineM6, {6.4, 6.6, 7.0}},
    {"M8", 8, 1.25, kFineM8, {8.4, 9.0, 10.0}},
    {"M10", 10, 1.5, kFineM10, {10.5, 11.0, 12.0}},
    {"M12", 12, 1.75, kFineM12, {13.0, 13.5, 14.5}},
    {"M14", 14, 2, kFineM12, {15.0, 15.5, 16.5}},
    {"M16", 16, 2, kFineM16, {17.0, 17.5, 18.5}},
    {"M18", 18, 2.5, kFineM18, {19.0, 20.0, 21.0}},
    {"M20", 20, 2.5, kFineM18, {21.0, 22.0, 24.0}},
    {"M22", 22, 2.5, kFineM18, {23.0, 24.0, 26.0}},
    {"M24", 24, 3, kFineM18, {25.0, 26.0, 28.0}},
    {"M27", 27, 3, kFineM18, {28.0, 30.0, 32.0}},
    {"M30", 30, 3.5, kFineM30, {31.0, 33.0, 35.0}},
    {"M33", 33, 3.5, kFineM33, {34.0, 36.0, 38.0}},
    {"M36", 36, 4, kFineM33, {37.0, 39.0, 42.0}},
    {"M42", 42, 4.5, kFineM42, {43.0, 45.0, 48.0}},
    {"M48", 48, 5, kFineM42, {50.0, 52.0, 56.0}},
    {"M56", 56, 5.5, kFineM42, {58.0, 62.0, 66.0}},
    {"M64", 64, 6, kFineM42, {66.0, 70.0, 74.0}},
};

// The values are positional and all doubles, so two swapped columns would still compile. A 0 means
// the size lacks that entry: #0 has no UNC thread, #12 and 9/16 no counterbore, 7/8 and 1 no
// countersink.
constexpr InchSize kInchSizes[] = {
    {"#0", 0.06, 0, 80, 0, 0.0469, 0.125, 0.06, 0.119},
    {"#1", 0.073, 64, 72, 0.0595, 0.0595, 0.156, 0.073, 0.146},
    {"#2", 0.086, 56, 64, 0.07, 0.07, 0.188, 0.086, 0.172},
    {"#3", 0.099, 48, 56, 0.0785, 0.082, 0.219, 0.099, 0.199},
    {"#4", 0.112, 40, 48, 0.089, 0.0935, 0.219, 0.112, 0.225},
    {"#5", 0.125, 40, 44, 0.1015, 0.104, 0.25, 0.125, 0.252},
    {"#6", 0.138, 32, 40, 0.1065, 0.113, 0.281, 0.138, 0.279},
    {"#8", 0.164, 32, 36, 0.136, 0.136, 0.312, 0.164, 0.332},
    {"#10", 0.19, 24, 32, 0.1495, 0.159, 0.375, 0.19, 0.385},
    {"#12", 0.216, 24, 28, 0.177, 0.182, 0, 0, 0.438},
    {"1/4", 0.25, 20, 28, 0.201, 0.213, 0.438, 0.25, 0.507},
    {"5/16", 0.3125, 18, 24, 0.257, 0.272, 0.531, 0.3125, 0.635},
    {"3/8", 0.375, 16, 24, 0.3125, 0.332, 0.625, 0.375, 0.762},
    {"7/16", 0.4375, 14, 20, 0.368, 0.3906, 0.719, 0.4375, 0.812},
    {"1/2", 0.5, 13, 20, 0.4219, 0.4531, 0.812, 0.5, 0.875},
    {"9/16", 0.5625, 12, 18, 0.4844, 0.5156, 0, 0, 1.0},
    {"5/8", 0.625, 11, 18, 0.5312, 0.5781, 1.0, 0.625, 1.125},
    {"3/4", 0.75, 10, 16, 0.6562, 0.6875, 1.188, 0.75, 1.375},
    {"7/8", 0.875, 9, 14, 0.7656, 0.8125, 1.375, 0.875, 0},
    {"1", 1.0, 8, 12, 0.875, 0.9219, 1.625, 1.0, 0},
};

struct MetricCounterbore {
  std::string_view name;
  double diameter;
  double depth;
};
// Covers 16 of the 28 metric sizes, and the others yield nullopt. Names are compared exactly here,
// so they must be spelled as in kMetricSizes.
constexpr MetricCounterbore kMetricCounterbores[] = {
    {"M1.6", 3.3, 1.8},   {"M2", 4.4, 2.3},     {"M2.5", 5.5, 2.8},   {"M3", 6.5, 3.3},
    {"M4", 8.0, 4.4},     {"M5", 9.5, 5.4},     {"M6", 11.0, 6.5},    {"M8", 14.0, 8.6},
    {"M10", 17.5, 10.8},  {"M12", 20.0, 13.0},  {"M14", 23.0, 15.2},  {"M16", 26.0, 17.5},
    {"M20", 32.0, 21.5},  {"M24", 39.0, 25.5},  {"M30", 48.0, 32.0},  {"M36", 57.0, 38.0},
};

struct MetricCountersink {
  std::string_view name;
  double diameter;
};
// Stores no angle, because the metric rows share kMetricCountersinkAngle.
constexpr MetricCountersink kMetricCountersinks[] = {
    {"M2", 4.4},   {"M2.5", 5.5}, {"M3", 6.72},  {"M4", 8.96},   {"M5", 11.2},   {"M6", 13.44},
    {"M8", 17.92}, {"M10", 22.4}, {"M12", 26.88}, {"M14", 30.8}, {"M16", 33.6}, {"M20", 40.32},
};

constexpr double kMillimetresPerInch = 25.4;
constexpr double kMetricCountersinkAngle = 90.0;
constexpr double kInchCountersinkAngle = 82.0;
// 7/16 in, with room for the rounding of a diameter converted from mm.
constexpr double kSmallInchLimit = 0.437500001;

// Changes A to Z alone and does not depend on the locale. The cast is needed because char
// arithmetic yields int.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // Equal length comes first: it keeps b[i] in range and stops M8 from matching the start of M8x1.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// Gives the index shared by the metric clearance column and both inch allowance arrays, so all
// three must keep the order close, normal, loose.
std::size_t fit_column(part::HoleFit fit) {
  switch (fit) {
    case part::HoleFit::kClose: return 0;
    case part::HoleFit::kNormal: return 1;
    case part::HoleFit::kLoose: return 2;
  }
  // Reached just for a value outside the enumerators, which is treated as normal fit.
  return 1;
}

}  // namespace

std::span<const MetricSize> metric_sizes() { return kMetricSizes; }
std::span<const InchSize> inch_sizes() { return kInchSizes; }

// Returns a pointer into the static table, or null when no row has that name. Callers must not
// free it.
const MetricSize* find_metric_size(std::string_view name) {
  for (const MetricSize& row : kMetricSizes)
    if (equal_ignoring_ascii_case(row.name, name)) return &row;
  return nullptr;
}

const InchSize* find_inch_size(std::string_view name) {
  for (const InchSize& row : kInchSizes)
    if (row.name == name) return &row;
  return nullptr;
}

double round_to_step(double v, double step) {
  // The product can carry binary noise: 3 × 0.1 gives 0.30000000000000004, which the second
  // rounding brings back to 0.3. The step must not be 0, and one finer than a millionth would be
  // lost.
  const double stepped = std::round(v / step) * step;
  return std::round(stepped * 1e6) / 1e6;
}

// Metric clearances are read from the table, inch ones are computed. For 7/16 with a loose fit,
// 0.4375 + 0.046875 = 0.484375 rounds to 0.484 in, which is 12.2936 mm.
double clearance_diameter(const ThreadSpec& size, part::HoleFit fit) {
  if (!size.unified) {
    const MetricSize* row = find_metric_size(size.size);
    // A parsed metric size is expected to have a row, so a missing one is a programming error and
    // not bad input. The next line dereferences the row.
    if (row == nullptr) base::panic("clearance_diameter: no metric row for a parsed size " + size.size);
    return row->clearance[fit_column(fit)];
  }
  // The major diameter arrives in millimetres, while the limit and the allowances are in inches.
  const double d = size.major_diameter / kMillimetresPerInch;
  // 1/64, 1/32 and 3/64 in. The large set below is twice these.
  static constexpr double kSmall[] = {0.015625, 0.03125, 0.046875};
  static constexpr double kLarge[] = {0.03125, 0.0625, 0.09375};
  const double allowance = d <= kSmallInchLimit ? kSmall[fit_column(fit)] : kLarge[fit_column(fit)];
  // Rounds to a thousandth while still in inches. Rounding after the conversion would give other
  // diameters.
  return round_to_step(d + allowance, 0.001) * kMillimetresPerInch;
}

// Matches on the size name and not on the pitch, so M8x1 gets the M8 recess of 14.0 by 8.6.
std::optional<StandardCounterbore> standard_counterbore(const ThreadSpec& size) {
  if (!size.unified) {
    for (const MetricCounterbore& row : kMetricCounterbores)
      if (row.name == size.size) return StandardCounterbore{row.diameter, row.depth};
    return std::nullopt;
  }
  const InchSize* row = find_inch_size(size.size);
  // Two ways to have no counterbore: the name is not in the table, or the row holds 0, as for #12.
  if (row == nullptr || !(row->counterbore_diameter > 0)) return std::nullopt;
  return StandardCounterbore{row->counterbore_diameter * kMillimetresPerInch,
                             row->counterbore_depth * kMillimetresPerInch};
}

std::optional<StandardCountersink> standard_countersink(const ThreadSpec& size) {
  if (!size.unified) {
    for (const MetricCountersink& row : kMetricCountersinks)
      if (row.name == size.size) return StandardCountersink{row.diameter, kMetricCountersinkAngle};
    return std::nullopt;
  }
  const InchSize* row = find_inch_size(size.size);
  // The 0 in the rows for 7/8 and 1 must end as nullopt here, or a countersink of zero width would
  // be returned.
  if (row == nullptr || !(row->countersink_diameter > 0)) return std::nullopt;
  return StandardCountersink{row->countersink_diameter * kMillimetresPerInch, kInchCountersinkAngle};
}

}  // namespace vantorel::core::regen
