/*
 * Turns the JSON of a drag into a DragSpec through a field table, and offers the same check as a
 * bare reason for callers that only need to know whether it reads. Both entry points share one
 * reader, so their refusals cannot differ.
 */
#include "shell/commands/sketches/drag_spec.hpp"

#include <utility>

#include "base/json/json.hpp"

namespace vantorel::base::json {

// Has to be declared before read_drag_spec uses from_value with this type.
template <>
struct Mapping<core::sketch::DragSpec> : RecordMapping<core::sketch::DragSpec> {
  static const Record<core::sketch::DragSpec>& record() {
    using D = core::sketch::DragSpec;
    // Built on first use and then shared by later reads.
    static const auto r = Record<D>("DragSpec")
                              .field("entityId", &D::entity_id)
                              .field("point", &D::point)
                              .field("grab", &D::grab, kDefault)
                              .deny_unknown();
    return r;
  }
};

}  // namespace vantorel::base::json

namespace vantorel::shell::commands::sketches {

base::Result<std::optional<core::sketch::DragSpec>, std::string> read_drag_spec(const base::json::Value& value) {
  // Null succeeds with an empty optional, which keeps "no drag" apart from a refusal.
  if (value.is_null()) return std::optional<core::sketch::DragSpec>{};
  auto read = base::json::from_value<core::sketch::DragSpec>(value);
  if (!read) return base::Err(read.error().message);
  return std::optional<core::sketch::DragSpec>(std::move(read).value());
}

std::optional<std::string> drag_spec_reason(const base::json::Value& value) {
  auto read = read_drag_spec(value);
  if (read) return std::nullopt;
  return read.error();
}

}  // namespace vantorel::shell::commands::sketches
