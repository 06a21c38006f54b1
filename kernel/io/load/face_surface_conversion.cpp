/*
 * Finds the surface of one STEP face and the records behind its bounds. A surface is first
 * resolved against the entity tables and then converted to geometry; whichever stage fails files
 * one issue and ends the call with an empty result. Bounds are only looked up, without any report,
 * so the caller has to check each element for a missing record.
 */
#include "kernel/io/load/face_surface_conversion.hpp"

#include "kernel/io/convert/surface_conversion.hpp"
#include "kernel/io/load/step_resolution.hpp"

namespace vantorel::kernel::io::convert {
namespace {

void report_failure(load::ConversionReport& report, load::IssueReason reason,
                    std::optional<std::uint64_t> id, const std::string& text) {
  report_issue(report, load::EntityKind::Face, reason, id, text);
}

}  // namespace

std::optional<geometry::step_geometry::Surface> convert_step_surface(
    const load::EntityTables& tables, const entities::RefOr<entities::SurfaceAnyHolder>& surface,
    load::ConversionReport& report) {
  const entities::InstanceRef* ref = surface.as_ref();
  const bool by_entity = ref != nullptr && ref->kind == entities::InstanceRefKind::EntityInstance;
  // Taken before resolution so both failure paths can name the surface: #99 gives 99, a record
  // written in place gives none.
  const std::optional<std::uint64_t> id =
      by_entity ? std::optional<std::uint64_t>(ref->number) : std::nullopt;
  auto resolved = load::resolve_placeholder<entities::SurfaceAnyHolder>(tables, surface);
  if (!resolved) {
    report_failure(report, load::IssueReason::SurfaceUnresolved, id, resolved.error().message());
    return std::nullopt;
  }
  auto converted = convert_surface_any(*resolved);
  if (!converted) {
    report_failure(report, load::IssueReason::SurfaceNotConverted, id, display_text(converted.error()));
    return std::nullopt;
  }
  return std::move(converted).value();
}

std::vector<ResolvedFaceBound> resolve_entity_refs(
    const std::vector<entities::RefOr<entities::FaceBoundHolder>>& bounds,
    const load::EntityTables& tables) {
  const auto& table = tables.table<entities::FaceBoundHolder>();
  std::vector<ResolvedFaceBound> out;
  out.reserve(bounds.size());
  for (const auto& bound : bounds) {
    ResolvedFaceBound element;
    if (const entities::InstanceRef* ref = bound.as_ref()) {
      if (ref->kind == entities::InstanceRefKind::EntityInstance) {
        element.origin = 1;
        element.id = ref->number;
        // A miss leaves the record empty but keeps origin and id, so the caller can still name the
        // reference.
        if (const auto found = table.find(ref->number); found != table.end()) {
          element.record = found->second;
        }
      }
    } else {
      // Not being a reference, the placeholder holds its record inline; the dereference relies on
      // that.
      element.record = *bound.as_inline();
    }
    out.push_back(std::move(element));
  }
  return out;
}

}  // namespace vantorel::kernel::io::convert
