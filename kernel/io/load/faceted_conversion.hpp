#pragma once
// The faceted pass of a STEP load: faces bounded by polygon loops
// (POLY_LOOP) are rewritten in place into the model's tables as ordinary
// edge-bounded faces on planes, so that the shell conversion sees only one
// kind of face. Usable polygon loops get an EDGE_LOOP under their own id,
// with straight edges shared between neighbours; a flat face stays one
// planar face, a face that is not flat is replaced by its triangles, a face
// without a usable polygon is left out, and the shells are re-pointed.
// Nothing is removed from the tables; the counters in the model tell what
// happened. Every new entity takes its id from `next_id` upwards.
#include <cstdint>

#include "kernel/io/load/entity_tables.hpp"

namespace vantorel::kernel::io::load {

void convert_faceted_faces(LoadedStepModel& model, std::uint64_t next_id);

}  // namespace vantorel::kernel::io::load
