#pragma once
// Writing one intersection record of a face pair (f0 of operand 0, f1 of
// operand 1) into the four stores.
//
//   S0, S1, o0, o1  the pair's surface copies and orientation flags
//   st0, st1        the status of the loops the record adds to f0 / f1
//   V, W            a curve end's vertex in the polygon / geometric stores
//   one-sided       a record running along the boundary of one face goes
//                   into the other face only, and only once per face (a
//                   polyline lying within tol of one already recorded there
//                   is a duplicate: only the boundary sides are marked); one
//                   whose edge's two faces both leave it to one side of the
//                   receiving face only touches that face and parts nothing
//                   in it: its ends are placed, its sides marked, no edge
//                   is added
//
// A closed polyline becomes two loops per receiving face (its inverse with
// the complemented status first). An open one has its ends placed on both
// faces' loops (boundary edges split there), its ends reconciled where the
// two faces disagree, and its two edges (polygon, geometric) threaded into
// the loops of the receiving faces with the same positions in both stores.
#include "kernel/solid/loops_store/loops_store.hpp"

namespace vantorel::kernel::solid {

class PolylineBoxes;

// True when done (possibly nothing inserted); false when the record cannot be
// inserted: undecided status without normals, an end no search can place, an
// end that cannot be joined to the loops, or both ends on one vertex.
// `boxes`, shared by every record of one boolean, only saves work: each
// polyline's box is measured once instead of its segments at every look-up.
bool insert_intersection_record(InsertionContext& context, IntersectionRecord record,
                                PolylineBoxes* boxes = nullptr);

}  // namespace vantorel::kernel::solid
