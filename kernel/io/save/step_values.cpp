/*
 * Spells the values an exported STEP file is made of: reals, logicals, SI prefixes, strings and
 * lists, and the HEADER section with its time stamp. Reals have two forms, one that always carries
 * an exponent and one for lists that chooses by magnitude. Text is read as UTF-8 and leaves as
 * printable ASCII with escapes. Encoders that can refuse a value check it before they append, so a
 * refusal leaves the string as it was. A header is first made by new_step_header, which takes the
 * time from the clock passed in, and then printed by write_step_header.
 */
#include "kernel/io/save/step_values.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "base/number_text.hpp"

namespace vantorel::kernel::io::save {
namespace {

// Indexed by the numeric value of SiPrefix, so the order here must follow the enumerators. The "$"
// in the middle is the STEP mark for an attribute left out, used when there is no prefix.
constexpr std::array<std::string_view, 17> kPrefixLiterals{
    ".EXA.",  ".PETA.",  ".TERA.",  ".GIGA.",  ".MEGA.", ".KILO.", ".HECTO.", ".DECA.", "$",
    ".DECI.", ".CENTI.", ".MILLI.", ".MICRO.", ".NANO.", ".PICO.", ".FEMTO.", ".ATTO.",
};

// The lower limit is exclusive and the upper one inclusive: 0.01 is still written plainly, 1e16
// already with an exponent.
constexpr double kSmallBelow = 0.01;
constexpr double kExponentFrom = 1e16;

// Both the builder and the recogniser of the refusal use this text, so changing it here keeps them
// in step.
constexpr std::string_view kNonFinitePrefix = "A non-finite number (";

// Shortest mantissa with upper-case E, ".0" after a one-digit mantissa.
std::string measure_text(double x) {
  // Expects a finite x, which both callers have checked, because the result must contain an 'e' to
  // replace.
  std::string text = base::exponential_text(base::shortest_digits(x, base::DigitTies::kUpInMagnitude));
  const std::size_t e = text.find('e');
  text[e] = 'E';
  // STEP reals need a decimal point: "1E16" becomes "1.0E16", while "1.5E20" already has one.
  if (text.find('.') == std::string::npos) text.insert(e, ".0");
  return text;
}

// d.ddddddddddE<exponent>.
std::string ten_digit_text(double x) {
  std::string text = base::scientific_number(x, 10);
  text[text.find('e')] = 'E';
  return text;
}

// The next code point of UTF-8 text at i (advanced past it); U+FFFD for a
// byte that starts no valid sequence (overlong forms, surrogates and values
// past U+10FFFF included), which then takes one byte.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  std::size_t length = 0;
  char32_t cp = 0;
  // The smallest code point that needs this many bytes. The bytes C0 AF would decode to 0x2F,
  // below 0x80, and are rejected as overlong.
  char32_t least = 0;
  if (b0 < 0x80) {
    ++i;
    return b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    length = 2, cp = b0 & 0x1F, least = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, cp = b0 & 0x0F, least = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, cp = b0 & 0x07, least = 0x10000;
  }
  // A length of 0 means a stray continuation byte or a lead byte beyond the four-byte forms; the
  // second test catches a sequence cut off by the end of the text.
  if (length == 0 || i + length > s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    // Each continuation byte adds six bits: C3 A9 gives 3 shifted left by 6, plus 0x29, which is
    // 0xE9.
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += length;
  return cp;
}

void append_hex(std::uint32_t value, int digits, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int d = digits - 1; d >= 0; --d) out += kHex[(value >> (4 * d)) & 0xF];
}

// Days since 1970-01-01 to the civil date (proleptic Gregorian).
struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};
// Counts from 1 March of year 0, so that a leap day falls at the end of its year, and works in
// eras of 400 years or 146097 days. Day 0 becomes 719468: era 4, day 135080 of the era, year 369
// of the era, day 306 of the year, month index 10, which is 1 January.
CivilDate civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  // January and February close the year that began in March, so they belong to the next calendar
  // year: 1600 + 369 + 1 = 1970.
  return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

std::string two_digits(std::int64_t v) {
  char buffer[4];
  std::snprintf(buffer, sizeof buffer, "%02d", static_cast<int>(v));
  return buffer;
}

std::string year_text(std::int64_t year) {
  if (year >= 0 && year <= 9999) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%04d", static_cast<int>(year));
    return buffer;
  }
  // Years outside four digits carry a sign: 10000 is written "+10000" and −5 "-0005".
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%+05lld", static_cast<long long>(year));
  return buffer;
}

void encode_string_list_of(std::span<const std::string> texts, std::string& out) {
  out += '(';
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ", ";
    encode_step_string(texts[i], out);
  }
  out += ')';
}

// The header writes an empty list as a list of one empty text.
void encode_header_list(const std::vector<std::string>& texts, std::string& out) {
  static const std::string kEmpty[1] = {std::string()};
  encode_string_list_of(texts.empty() ? std::span<const std::string>(kEmpty) : texts, out);
}

}  // namespace

std::string non_finite_refusal(double x) {
  return std::string(kNonFinitePrefix) + base::debug_number(x) +
         ") cannot be written to a STEP file.";
}

bool is_non_finite_refusal(std::string_view message) { return message.starts_with(kNonFinitePrefix); }

void encode_step_logical(bool value, std::string& out) { out += value ? ".T." : ".F."; }

void encode_si_prefix(SiPrefix prefix, std::string& out) {
  // at() throws for a value outside the table, where plain indexing would read past its end.
  out += kPrefixLiterals.at(static_cast<std::size_t>(prefix));
}

StepWriteResult encode_step_real(double x, std::string& out) {
  if (!std::isfinite(x)) return base::Err(non_finite_refusal(x));
  out += measure_text(x);
  return {};
}

// Does not refuse NaN or infinity but returns their debug spelling, so code that writes a file has
// to check first.
std::string step_list_real_text(double x) {
  if (!std::isfinite(x)) return base::debug_number(x);
  const double magnitude = std::fabs(x);
  // Zero is kept out of this branch and is written as "0.0", or "-0.0" with its sign. The ten
  // fractional digits round the value, so small reals need not read back exactly.
  if (x != 0.0 && magnitude < kSmallBelow) return ten_digit_text(x);
  if (magnitude >= kExponentFrom) return measure_text(x);
  std::string text = base::positional_text(base::shortest_digits(x, base::DigitTies::kUpInMagnitude));
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

StepWriteResult encode_step_real_list(std::span<const double> reals, std::string& out) {
  for (double x : reals) {
    if (!std::isfinite(x)) return base::Err(non_finite_refusal(x));
  }
  out += '(';
  for (std::size_t i = 0; i < reals.size(); ++i) {
    if (i > 0) out += ", ";
    out += step_list_real_text(reals[i]);
  }
  out += ')';
  return {};
}

void encode_step_string(std::string_view text, std::string& out) {
  out += '\'';
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c <= 0x7E) {
      // Quote and backslash are special inside a STEP string and are doubled, so it's becomes
      // 'it''s'.
      if (c == '\'' || c == '\\') out += static_cast<char>(c);
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // A run of characters outside printable ASCII, split where it passes
    // between the BMP and the planes beyond.
    while (i < text.size()) {
      const unsigned char lead = static_cast<unsigned char>(text[i]);
      if (lead >= 0x20 && lead <= 0x7E) break;
      std::size_t probe = i;
      // Only peeks at the character; the loop below decodes it again. As that first character
      // always matches its own width, each escape consumes at least one character and the outer
      // loop advances.
      const bool wide = next_code_point(text, probe) > 0xFFFF;
      out += wide ? "\\X4\\" : "\\X2\\";
      while (i < text.size()) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b >= 0x20 && b <= 0x7E) break;
        std::size_t next = i;
        const char32_t cp = next_code_point(text, next);
        if ((cp > 0xFFFF) != wide) break;
        append_hex(static_cast<std::uint32_t>(cp), wide ? 8 : 4, out);
        i = next;
      }
      out += "\\X0\\";
    }
  }
  out += '\'';
}

void encode_step_string_list(std::span<const std::string> texts, std::string& out) {
  encode_string_list_of(texts, out);
}

StepClockReading system_clock_reading() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return {static_cast<std::int64_t>(now.tv_sec), static_cast<std::int64_t>(now.tv_nsec)};
}

// Writes UTC as date, space and time, without a zone mark. Times before 1970 are refused, so the
// division and remainder below work on non-negative numbers.
base::Result<std::string, std::string> format_step_time_stamp(StepClockReading reading) {
  if (reading.seconds < 0) {
    return base::Err(std::string("The system clock reads a time before 1970-01-01."));
  }
  if (reading.nanoseconds < 0 || reading.nanoseconds > 999'999'999) {
    return base::Err(std::string("The system clock gave a fraction of a second outside 0 to 1."));
  }
  const std::int64_t days = reading.seconds / 86400;
  const std::int64_t second_of_day = reading.seconds % 86400;
  const CivilDate date = civil_from_days(days);
  std::string text = year_text(date.year) + '-' + two_digits(date.month) + '-' +
                     two_digits(date.day) + ' ' + two_digits(second_of_day / 3600) + ':' +
                     two_digits(second_of_day / 60 % 60) + ':' + two_digits(second_of_day % 60);
  // The clock's resolution is 100 ns; finer digits are not kept.
  const std::int64_t nanos = reading.nanoseconds / 100 * 100;
  // The fraction takes 3, 6 or 9 digits, the fewest that hold it: 120000000 ns gives ".120",
  // 1500000 ns gives ".001500" and 123456789 ns, cut to 123456700, gives ".123456700". Below 100
  // ns nothing is written.
  if (nanos != 0) {
    char buffer[16];
    if (nanos % 1'000'000 == 0) {
      std::snprintf(buffer, sizeof buffer, ".%03lld", static_cast<long long>(nanos / 1'000'000));
    } else if (nanos % 1'000 == 0) {
      std::snprintf(buffer, sizeof buffer, ".%06lld", static_cast<long long>(nanos / 1'000));
    } else {
      std::snprintf(buffer, sizeof buffer, ".%09lld", static_cast<long long>(nanos));
    }
    text += buffer;
  }
  return text;
}

// Sets only the time stamp; the other fields keep the defaults of StepHeader for the caller to
// fill in. A refused clock reading yields no header at all.
base::Result<StepHeader, std::string> new_step_header(const StepClock& clock) {
  auto stamp = format_step_time_stamp(clock());
  if (!stamp) return base::Err(stamp.error());
  StepHeader header;
  header.time_stamp = std::move(stamp).value();
  return header;
}

// FILE_NAME is read by position, so the order of these fields is fixed: name, time stamp, authors,
// organizations, preprocessor, originating system, authorization.
void write_step_header(const StepHeader& header, std::string& out) {
  out += "HEADER;\nFILE_DESCRIPTION(('Shape Data from Vantorel'), '2;1');\nFILE_NAME(";
  encode_step_string(header.name, out);
  out += ", ";
  encode_step_string(header.time_stamp, out);
  out += ", ";
  encode_header_list(header.author, out);
  out += ", ";
  encode_header_list(header.organization, out);
  out += ", 'Vantorel', ";
  encode_step_string(header.originating_system, out);
  out += ", ";
  encode_step_string(header.authorization, out);
  out += ");\nFILE_SCHEMA((";
  encode_step_string(header.schema, out);
  out += "));\nENDSEC;\n";
}

}  // namespace vantorel::kernel::io::save
