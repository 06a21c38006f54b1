#pragma once
// The face pass's two questions per face: its surface, and its bounds as
// records.
//
// convert_step_surface resolves the face's surface placeholder (#id in the
// surface tables, or the record written in place) and converts it; it
// never returns a failure: the text goes to standard error (one line) and
// into the shell's report under
//   (Face, SurfaceUnresolved)    the surface could not be resolved (also a
//                                reference that is not an entity instance:
//                                "not implemented: ENTITY is only supported now")
//   (Face, SurfaceNotConverted)  the resolved surface did not convert
// with the id of an #id placeholder (none for one written in place).
//
// resolve_entity_refs gives one element per bound placeholder, in order:
// the FACE_BOUND record (origin 1 and the id for #id, 0 when written in
// place), or nothing when #id names no face bound (origin 1, the id) or the
// reference is of another kind (origin 0, no id). The driver reports the
// unresolved ones under (1, 3).
#include <cstdint>
#include <optional>
#include <vector>

#include "kernel/geometry/step_geometry.hpp"
#include "kernel/io/load/conversion_report.hpp"
#include "kernel/io/load/entity_tables.hpp"

namespace vantorel::kernel::io::convert {

std::optional<geometry::step_geometry::Surface> convert_step_surface(
    const load::EntityTables& tables, const entities::RefOr<entities::SurfaceAnyHolder>& surface,
    load::ConversionReport& report);

struct ResolvedFaceBound {
  std::uint8_t origin = 0;  // 1: named by an entity reference
  std::optional<std::uint64_t> id;
  std::optional<entities::FaceBoundHolder> record;
  friend bool operator==(const ResolvedFaceBound&, const ResolvedFaceBound&) = default;
};

std::vector<ResolvedFaceBound> resolve_entity_refs(
    const std::vector<entities::RefOr<entities::FaceBoundHolder>>& bounds,
    const load::EntityTables& tables);

}  // namespace vantorel::kernel::io::convert
