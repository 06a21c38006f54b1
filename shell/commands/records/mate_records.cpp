/*
 * Builds the mate options answer by passing one JsonOut through helpers that append their own
 * piece, so the order of calls is the order of members in the text.
 */
#include "shell/commands/records/mate_records.hpp"

namespace vantorel::shell::commands::records {

void write_mate_type(JsonOut& out, core::assembly::MateType type) { out.string(core::assembly::mate_type_name(type)); }

void write_mate_types(JsonOut& out, std::span<const core::assembly::MateType> types) {
  out.begin_array();
  for (const core::assembly::MateType t : types) write_mate_type(out, t);
  out.end_array();
}

void write_mate_ref_description(JsonOut& out, std::string_view key, const core::document::MateRefGeometry& d) {
  const auto xyz = [&](const std::array<double, 3>& v) {
    out.begin_array();
    for (const double x : v) out.f64(x);
    out.end_array();
  };
  out.key(key).begin_object();
  out.key("kind").string(d.kind);
  out.key("surface").string(d.surface);
  out.key("origin");
  xyz(d.origin);
  if (d.direction) {
    out.key("direction");
    xyz(*d.direction);
  }
  // This tests presence, not value: a radius of 0 is still written, and one that is not finite
  // becomes null under its key.
  if (d.radius) out.key("radius").f64(*d.radius);
  out.end_object();
}

std::string mate_options_answer(const core::document::MateOptions& options) {
  JsonOut out;
  out.begin_object();
  write_mate_ref_description(out, "a", options.a);
  write_mate_ref_description(out, "b", options.b);
  out.key("types");
  write_mate_types(out, options.types);
  out.end_object();
  // The move picks the overload of text() that hands the buffer over instead of copying it.
  return std::move(out).text();
}

}  // namespace vantorel::shell::commands::records
