#pragma once
// How an exported STEP file (ISO 10303-21 clear text) spells its values and
// its HEADER section. Every writer of the export appends through these, so
// that one number or text is always spelled one way.
//
//   measure real   shortest round-trip mantissa, upper-case E, ".0" added to a
//                  one-digit mantissa: 1500 → 1.5E3, 1 → 1.0E0, 1e-6 → 1.0E-6,
//                  -0 → -0.0E0
//   list real      0 < |x| < 0.01: ten fractional digits, 1.2300000000E-3;
//                  from 1e16 on the measure form, 1.0E16; else the shortest
//                  round-trip decimal with a fraction: 1.0, -2.5, -0.0
//   string         between apostrophes; ' and \ doubled; every character
//                  outside 0x20–0x7E as \X2\hhhh…\X0\ (UTF-16 units of the
//                  BMP) or \X4\hhhhhhhh…\X0\ beyond it; bytes that are not
//                  UTF-8 stand for U+FFFD
//
// A file has no spelling for NaN or infinity: the real encoders refuse them
// with a sentence and leave `out` untouched.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "kernel/io/save/step_text.hpp"

namespace vantorel::kernel::io::save {

enum class SiPrefix : std::uint8_t {
  Exa, Peta, Tera, Giga, Mega, Kilo, Hecto, Deca, None, Deci, Centi, Milli, Micro, Nano, Pico,
  Femto, Atto,
};

// ".T." / ".F.".
void encode_step_logical(bool value, std::string& out);
// ".MILLI.", "$" for None.
void encode_si_prefix(SiPrefix prefix, std::string& out);

// The measure form.
StepWriteResult encode_step_real(double x, std::string& out);
// "(" list reals joined by ", " ")"; "()" when empty.
StepWriteResult encode_step_real_list(std::span<const double> reals, std::string& out);
// The refusal of a value that has no written form, and its recognition in a
// writer's sentence (such a refusal is a fault of the input, not of the
// writer).
std::string non_finite_refusal(double x);
bool is_non_finite_refusal(std::string_view message);

// One list real without the finiteness check (NaN, inf spelled so, for
// messages).
std::string step_list_real_text(double x);

void encode_step_string(std::string_view text, std::string& out);
// "('a', 'b')"; an empty list as "()".
void encode_step_string_list(std::span<const std::string> texts, std::string& out);

// A reading of the UTC clock: whole seconds since 1970-01-01 and the
// nanoseconds of the current second.
struct StepClockReading {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;  // 0 … 999'999'999
};
using StepClock = std::function<StepClockReading()>;
// CLOCK_REALTIME.
StepClockReading system_clock_reading();

// "2024-03-05 07:08:09.250": the reading cut to 100 ns, then a fraction of
// 3, 6 or 9 digits only as far as it needs them. A year past 9999 keeps its
// sign and at least five characters ("+10000"). Refuses a reading before
// 1970 or with nanoseconds outside one second.
base::Result<std::string, std::string> format_step_time_stamp(StepClockReading reading);

struct StepHeader {
  std::string name;
  std::string time_stamp;
  std::vector<std::string> author;
  std::vector<std::string> organization;
  std::string originating_system;
  std::string authorization;
  std::string schema;
};

// The time stamp from `clock`, every other field empty.
base::Result<StepHeader, std::string> new_step_header(const StepClock& clock = system_clock_reading);

// "HEADER;" … "ENDSEC;", five lines; an empty author or organization list
// written as ('').
void write_step_header(const StepHeader& header, std::string& out);

}  // namespace vantorel::kernel::io::save
