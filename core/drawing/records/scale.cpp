/*
 * Reads a scale from a JSON value, a JSON input stream or a text, and lets each result through one
 * range check, check_scale, before it is accepted. parse_scale picks the path by the kind of a
 * parsed value; the Mapping at the end does the same through a visitor, so both give the same
 * sentences. A text goes to parse_scale_text, which trims it, splits it at a colon if there is
 * one, reads the parts with read_decimal and divides them.
 */
#include "core/drawing/records/scale.hpp"

#include <charconv>

#include "base/json/deserializer.hpp"
#include "base/number_text.hpp"

namespace vantorel::core::drawing {

namespace {

constexpr std::string_view kWrongType = "scale must be a number or a string like \"1:2\"";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The result is a view into the caller's characters, so those must outlive it. A blank text
// becomes empty, which read_decimal refuses.
std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// A decimal floating-point number filling the whole text: an optional sign,
// digits with an optional fraction and exponent, or inf/infinity/nan in any
// letter case.
std::optional<double> read_decimal(std::string_view s) {
  // std::from_chars takes no leading plus, so it is dropped here. The check for a minus keeps
  // "+-1" from being read as -1.
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') return std::nullopt;
  }
  if (s.empty()) return std::nullopt;
  double out = 0.0;
  const char* end = s.data() + s.size();
  const auto [ptr, ec] = std::from_chars(s.data(), end, out, std::chars_format::general);
  // A number followed by anything else is refused: "4:" stops at the colon. This also holds for
  // out-of-range numbers, where ptr still marks the end of the digits.
  if (ptr != end) return std::nullopt;
  // Out of range: from_chars reports it but a decimal text still names
  // the nearest value, zero or an infinity.
  if (ec == std::errc::result_out_of_range) {
    // strtod needs a terminating null, which a string_view does not promise. "1e999" becomes
    // infinity here and is refused later by check_scale.
    std::string copy(s);
    return std::strtod(copy.c_str(), nullptr);
  }
  if (ec != std::errc()) return std::nullopt;
  return out;
}

}  // namespace

base::Result<double, std::string> check_scale(double value) {
  // NaN fails both comparisons, so it is refused along with zero, negative numbers and infinities.
  if (value > 0.0 && value <= kMaxScale) return value;
  return base::Err("scale must be positive (got " + base::plain_number(value) + ")");
}

base::Result<double, std::string> parse_scale_text(std::string_view text) {
  const std::string_view trimmed = trim(text);
  std::optional<double> scale;
  if (const auto colon = trimmed.find(':'); colon != std::string_view::npos) {
    const auto a = read_decimal(trim(trimmed.substr(0, colon)));
    const auto b = read_decimal(trim(trimmed.substr(colon + 1)));
    // Only the quotient is range-checked: "2000:4000" gives 0.5. A zero divisor needs no test
    // here, since 1/0 is infinity and 0/0 is NaN, both refused below.
    if (a && b) scale = *a / *b;
  } else {
    scale = read_decimal(trimmed);
  }
  if (!scale) return base::Err("bad scale '" + std::string(text) + "'");
  return check_scale(*scale);
}

base::Result<double, std::string> parse_scale(const base::json::Value& value) {
  if (value.is_number()) return check_scale(value.as_number().as_f64());
  if (value.is_string()) return parse_scale_text(value.as_string());
  return base::Err(std::string(kWrongType));
}

}  // namespace vantorel::core::drawing

namespace vantorel::base::json {

void Mapping<core::drawing::Scale>::read(Deserializer& d, core::drawing::Scale& out) {
  class V final : public Visitor {
   public:
    explicit V(core::drawing::Scale& out) : out_(out) {}
    std::string expecting() const override { return "a scale"; }
    void visit_u64(std::uint64_t v) override { take(core::drawing::check_scale(static_cast<double>(v))); }
    void visit_i64(std::int64_t v) override { take(core::drawing::check_scale(static_cast<double>(v))); }
    void visit_f64(double v) override { take(core::drawing::check_scale(v)); }
    void visit_str(std::string_view v) override { take(core::drawing::parse_scale_text(v)); }
    void visit_bool(bool) override { wrong(); }
    void visit_unit() override { wrong(); }
    void visit_none() override { wrong(); }
    void visit_some(Deserializer&) override { wrong(); }
    void visit_seq(SeqAccess&) override { wrong(); }
    void visit_map(MapAccess&) override { wrong(); }
    void visit_enum(EnumAccess&) override { wrong(); }

   private:
    void take(base::Result<double, std::string> r) {
      // refuse does not return, so the value is read only from a successful result and out_ stays
      // untouched on refusal.
      if (!r) refuse(std::move(r.error()));
      out_.value = r.value();
    }
    [[noreturn]] static void wrong() { refuse(std::string(core::drawing::kWrongType)); }
    core::drawing::Scale& out_;
  } v(out);
  d.any(v);
}

}  // namespace vantorel::base::json
