// Tables of ISO 286-1 in whole micrometres, indexed by size range r
// (0: up to 3 mm, 1: 3..6, …, 12: 400..500; upper bounds in kRangeBounds).
// IT[g] is the standard tolerance of grade g; es of the shafts d e f g and
// ei of k m n p are the fundamental deviations of the main ranges (their
// intermediate sub-ranges carry the same values for these letters). Holes
// are derived from the shafts: EI = −es for D..G, and K..P by the rule
// ES = −ei + Δ with Δ = IT(g) − IT(g − 1).
#include "core/drawing/dimensions/iso286.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "base/number_text.hpp"
#include "core/drawing/dimensions/dimension_number.hpp"
#include "core/part/material/white_space.hpp"

namespace vantorel::core::drawing {

namespace {

// Every table row and the bounds share this length, so one range index r fits all of them.
constexpr std::size_t kRanges = 13;
using Row = std::array<std::int32_t, kRanges>;

// Ascending and inclusive: a size of exactly 6 belongs to range 1. The lookup takes the first
// bound that reaches the size, so the order matters.
constexpr std::array<double, kRanges> kRangeBounds = {3, 6, 10, 18, 30, 50, 80, 120, 180, 250, 315, 400, 500};

// The IT4 row is also needed for Δ of grade 5 holes, which subtracts IT4 from IT5.
constexpr std::uint32_t kMinGrade = 4;
constexpr std::uint32_t kMaxGrade = 11;
// K, M, N and P holes are tabulated up to this grade.
constexpr std::uint32_t kMaxKmnpGrade = 8;

// IT4 .. IT11.
constexpr std::array<Row, kMaxGrade - kMinGrade + 1> kIt = {{
    {3, 4, 4, 5, 6, 7, 8, 10, 12, 14, 16, 18, 20},
    {4, 5, 6, 8, 9, 11, 13, 15, 18, 20, 23, 25, 27},
    {6, 8, 9, 11, 13, 16, 19, 22, 25, 29, 32, 36, 40},
    {10, 12, 15, 18, 21, 25, 30, 35, 40, 46, 52, 57, 63},
    {14, 18, 22, 27, 33, 39, 46, 54, 63, 72, 81, 89, 97},
    {25, 30, 36, 43, 52, 62, 74, 87, 100, 115, 130, 140, 155},
    {40, 48, 58, 70, 84, 100, 120, 140, 160, 185, 210, 230, 250},
    {60, 75, 90, 110, 130, 160, 190, 220, 250, 290, 320, 360, 400},
}};

// The es values are stored with their negative shaft sign. Holes D to G negate them, so they must
// not be entered as magnitudes.
constexpr Row kEsD = {-20, -30, -40, -50, -65, -80, -100, -120, -145, -170, -190, -210, -230};
constexpr Row kEsE = {-14, -20, -25, -32, -40, -50, -60, -72, -85, -100, -110, -125, -135};
constexpr Row kEsF = {-6, -10, -13, -16, -20, -25, -30, -36, -43, -50, -56, -62, -68};
constexpr Row kEsG = {-2, -4, -5, -6, -7, -9, -10, -12, -14, -15, -17, -18, -20};
// ei of k for grades 4 to 7; above that ei is 0.
constexpr Row kEiK = {0, 1, 1, 1, 2, 2, 2, 3, 3, 4, 4, 4, 5};
// The ei values are positive for shafts. The matching holes subtract them from Δ.
constexpr Row kEiM = {2, 4, 6, 7, 8, 9, 11, 13, 15, 17, 20, 21, 23};
constexpr Row kEiN = {4, 8, 10, 12, 15, 17, 20, 23, 27, 31, 34, 37, 40};
constexpr Row kEiP = {6, 12, 15, 18, 22, 26, 32, 37, 43, 50, 56, 62, 68};

// Whole micrometres keep the sums exact. The conversion to mm is the last step of iso286_limits.
struct Micrometres {
  std::int32_t upper;
  std::int32_t lower;
};

std::string not_a_class(std::string_view trimmed) {
  return "'" + std::string(trimmed) + "' is not a tolerance class like H7 or g6";
}

// Matches the complete letter text, so "ABC" or "H " finds nothing. A null result sends
// deviations() on to the lower-deviation letters and, if those fail too, to the unsupported-class
// error.
const Row* shaft_upper_row(std::string_view letters) {
  if (letters == "d" || letters == "D") return &kEsD;
  if (letters == "e" || letters == "E") return &kEsE;
  if (letters == "f" || letters == "F") return &kEsF;
  if (letters == "g" || letters == "G") return &kEsG;
  return nullptr;
}

const Row* shaft_lower_row(std::string_view letters) {
  if (letters == "k" || letters == "K") return &kEiK;
  if (letters == "m" || letters == "M") return &kEiM;
  if (letters == "n" || letters == "N") return &kEiN;
  if (letters == "p" || letters == "P") return &kEiP;
  return nullptr;
}

bool is_upper_case_letter(std::string_view letters) {
  return letters.size() == 1 && letters[0] >= 'A' && letters[0] <= 'Z';
}

// Expects `it` to be the IT value of this same grade and range, and `range` to be below kRanges,
// because the rows are indexed without a check. `as_received` is used only in messages.
base::Result<Micrometres, std::string> deviations(std::string_view letters, std::uint32_t grade, std::size_t range,
                                                  std::int32_t it, std::string_view as_received) {
  if (letters == "H") return Micrometres{it, 0};
  if (letters == "h") return Micrometres{0, -it};
  if (letters == "JS" || letters == "js") {
    // An odd tolerance loses its half micrometre on both sides: JS7 at size 8 has IT7 = 15 and
    // gives +7/-7.
    const std::int32_t half = it / 2;  // toward zero
    return Micrometres{half, -half};
  }
  const bool hole = is_upper_case_letter(letters);
  if (const Row* es = shaft_upper_row(letters)) {
    if (hole) {
      // D10 at size 1: es is -20, so the lower deviation is 20 and the upper is 20 + 40 = 60.
      const std::int32_t lower = -(*es)[range];
      return Micrometres{lower + it, lower};
    }
    const std::int32_t upper = (*es)[range];
    // g6 at size 25: the upper deviation is -7 and the lower is -7 - 13 = -20.
    return Micrometres{upper, upper - it};
  }
  if (const Row* ei = shaft_lower_row(letters)) {
    if (!hole) {
      // Only k depends on the grade: at size 25, k6 starts at 2 and gives 15/2, while k8 starts at
      // 0 and gives 33/0.
      const std::int32_t lower = letters == "k" ? (grade <= 7 ? (*ei)[range] : 0) : (*ei)[range];
      return Micrometres{lower + it, lower};
    }
    // Comes after the shaft branch, so p9 is still accepted while P9 is refused.
    if (grade > kMaxKmnpGrade) {
      return base::Err("tolerance class '" + std::string(as_received) +
                       "' is not supported (K, M, N, P holes up to IT8)");
    }
    std::int32_t delta = 0;
    // Δ stays 0 for grade 4, for sizes up to 3 mm and for P8. K7 at size 25: Δ = 21 - 13 = 8,
    // upper = 8 - 2 = 6, lower = 6 - 21 = -15. P8 at size 25 has no Δ and gives -22/-55.
    if (grade >= 5 && range > 0 && !(letters == "P" && grade == 8)) {
      auto previous = it_tolerance(grade - 1, range);
      if (!previous) return base::Err(previous.error());
      delta = it - previous.value();
    }
    const std::int32_t upper = delta - (*ei)[range];
    return Micrometres{upper, upper - it};
  }
  return base::Err("tolerance class '" + std::string(as_received) +
                   "' is not supported (holes D E F G H JS K M N P, shafts d e f g h js k m n p)");
}

}  // namespace

std::optional<std::size_t> iso286_size_range(double size) {
  for (std::size_t r = 0; r < kRanges; ++r) {
    // The size must already be known to be positive, since zero or a negative size would match
    // range 0.
    if (kRangeBounds[r] + kIso286RangeSlack >= size) return r;
  }
  return std::nullopt;
}

base::Result<std::int32_t, std::string> it_tolerance(std::uint32_t grade, std::size_t range) {
  // Must come before the table access: grade is unsigned, so grade 3 minus kMinGrade would wrap to
  // a huge index.
  if (grade < kMinGrade || grade > kMaxGrade) {
    return base::Err("tolerance grade IT" + std::to_string(grade) + " is not supported (use IT5 to IT11)");
  }
  if (range >= kRanges) return base::Err(std::string("size range out of the tabulated ranges"));
  return kIt[grade - kMinGrade][range];
}

// The order of the checks decides which sentence the caller sees: form, missing letter, size,
// grade, then letters. Z99 at 600 therefore reports the size, and at 25 the grade.
base::Result<FitLimits, std::string> iso286_limits(std::string_view tolerance_class, double size) {
  const std::string_view trimmed = core::part::trim_white_space(tolerance_class);
  // Everything before the first digit counts as letters, inner spaces included. "H 7" passes the
  // form check with the letters "H " and is refused later as unsupported.
  const std::size_t digit = trimmed.find_first_of("0123456789");
  if (digit == std::string_view::npos) return base::Err(not_a_class(trimmed));
  const std::string_view letters = trimmed.substr(0, digit);
  const std::string_view digits = trimmed.substr(digit);
  std::uint32_t grade = 0;
  const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), grade);
  // Both conditions are needed: the error code catches a grade too large for 32 bits, and the end
  // pointer catches trailing text as in "H7x".
  if (parsed.ec != std::errc() || parsed.ptr != digits.data() + digits.size()) {
    return base::Err(not_a_class(trimmed));
  }
  if (letters.empty()) {
    return base::Err("'" + std::string(trimmed) + "' needs a deviation letter (e.g. H7, g6)");
  }
  if (!std::isfinite(size) || !(size > 0.0)) return base::Err(std::string("fits need a positive nominal size"));
  const auto range = iso286_size_range(size);
  if (!range) {
    return base::Err("ISO 286 fits are tabulated up to 500 mm (size " + base::plain_number(size) + ")");
  }
  auto it = it_tolerance(grade, *range);
  if (!it) return base::Err(it.error());
  auto um = deviations(letters, grade, *range, it.value(), tolerance_class);
  if (!um) return base::Err(um.error());
  return FitLimits{um.value().upper / 1000.0, um.value().lower / 1000.0};
}

std::string format_deviation(double deviation, std::uint8_t decimals) {
  std::string text = format_dimension_value(deviation, decimals);
  // The sign is decided on the rounded text: 0.0004 with three decimals reads "0" and gets no
  // plus. Negative values bring their own minus.
  if (deviation > 0.0 && text != "0") text.insert(text.begin(), '+');
  return text;
}

}  // namespace vantorel::core::drawing
