/*
 * Turns a list of STEP faces into a compressed shell: flat tables of vertices and edges, and faces
 * whose wires point into the edge table by position. A first walk over the faces counts the edges
 * and converts their end vertices, a second converts the edges, and a last loop converts the
 * faces. That order matters, since an edge is stored with the positions of its vertices and a wire
 * with the positions of its edges. An item that can't be converted goes into the report with a
 * reason and is left out, while the rest of the shell carries on.
 */
#include "kernel/io/load/shell_conversion.hpp"

#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "kernel/cancel/cancel.hpp"
#include "kernel/io/convert/conversion_scale.hpp"
#include "kernel/io/convert/edge_curve_conversion.hpp"
#include "kernel/io/convert/surface_conversion.hpp"
#include "kernel/io/load/face_surface_conversion.hpp"
#include "kernel/io/load/step_resolution.hpp"

namespace vantorel::kernel::io::load {

namespace {

namespace e = entities;
using core::Point3;

// Counted in Unicode scalars, not bytes; it caps the text copied from the file into a
// LoopUnsupported issue.
constexpr std::size_t kLoopTextLength = 80;

// Null and references of another kind both give nullopt, so callers need one test before a table
// lookup.
std::optional<std::uint64_t> entity_number(const InstanceRef* r) {
  if (!r || r->kind != InstanceRefKind::EntityInstance) return std::nullopt;
  return r->number;
}
// Lets a field be asked directly; a record written in place has no number and so can't be matched
// with another use of it.
template <class T>
std::optional<std::uint64_t> entity_number(const e::RefOr<T>& slot) {
  return entity_number(slot.as_ref());
}

// The first n Unicode scalar values of UTF-8 text.
std::string first_scalars(const std::string& text, std::size_t n) {
  // Continuation bytes (10xxxxxx) are not counted, and the stop comes at the lead byte after the
  // nth scalar, so no character is cut in half. With n = 2, "aéb" is the bytes 61 C3 A9 62: the
  // loop stops at i = 3 and returns "aé".
  std::size_t count = 0, i = 0;
  for (; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) != 0x80) {
      if (count == n) break;
      ++count;
    }
  }
  return text.substr(0, i);
}

// A face entry resolved: the face surface and the orientation it is used in.
struct UsedFace {
  e::FaceSurfaceHolder face;
  bool orientation = true;
};

// The holder is returned by value, whether it was written in place or found in the table; a number
// missing from the table gives nullopt.
std::optional<e::FaceSurfaceHolder> face_surface_of(const LoadedStepModel& model,
                                                    const e::RefOr<e::FaceSurfaceHolder>& slot) {
  if (const auto* inline_face = slot.as_inline()) return *inline_face;
  const auto id = entity_number(slot);
  if (!id) return std::nullopt;
  const auto& faces = model.table<e::FaceSurfaceHolder>();
  const auto found = faces.find(*id);
  if (found == faces.end()) return std::nullopt;
  return found->second;
}

std::optional<UsedFace> resolve_face(const LoadedStepModel& model,
                                     const e::RefOr<e::FaceAnyHolder>& entry) {
  // Shared by the in-place and the numbered case, so both take the flag from the oriented face and
  // the surface from its face_element.
  auto from_oriented = [&](const e::OrientedFaceHolder& o) -> std::optional<UsedFace> {
    auto face = face_surface_of(model, o.face_element);
    if (!face) return std::nullopt;
    return UsedFace{std::move(*face), o.orientation};
  };
  if (const auto* inline_any = entry.as_inline()) {
    if (const auto* face = std::get_if<e::Box<e::FaceSurfaceHolder>>(&inline_any->value))
      return UsedFace{**face, true};
    // Whatever is not a face surface is taken to be an oriented face, so a further alternative in
    // the variant needs its own branch before this dereference.
    return from_oriented(**std::get_if<e::Box<e::OrientedFaceHolder>>(&inline_any->value));
  }
  const auto id = entity_number(entry);
  if (!id) return std::nullopt;
  // A number is looked up among oriented faces first, then among plain face surfaces, which carry
  // no flag of their own and count as used forwards.
  const auto& oriented = model.table<e::OrientedFaceHolder>();
  if (const auto found = oriented.find(*id); found != oriented.end())
    return from_oriented(found->second);
  const auto& faces = model.table<e::FaceSurfaceHolder>();
  if (const auto found = faces.find(*id); found != faces.end()) return UsedFace{found->second, true};
  return std::nullopt;
}

// The EDGE_LOOP of a bound, when its loop is one.
std::optional<e::EdgeLoopHolder> edge_loop_of(const LoadedStepModel& model,
                                              const e::FaceBoundHolder& bound) {
  if (const auto* loop = bound.bound.as_inline()) return *loop;
  const auto id = entity_number(bound.bound);
  if (!id) return std::nullopt;
  const auto& loops = model.table<e::EdgeLoopHolder>();
  const auto found = loops.find(*id);
  if (found == loops.end()) return std::nullopt;
  return found->second;
}

// The EDGE_CURVE id of an edge use, when it leads to one.
std::optional<std::uint64_t> edge_of_use(const LoadedStepModel& model,
                                         const e::RefOr<e::EdgeAnyHolder>& use) {
  const auto u = entity_number(use);
  if (!u) return std::nullopt;
  const auto& edges = model.table<e::EdgeCurveHolder>();
  const auto& oriented = model.table<e::OrientedEdgeHolder>();
  // An oriented edge is followed one step to its element. If that is not a known edge curve, the
  // number itself is tried as a bare edge curve below.
  if (const auto found = oriented.find(*u); found != oriented.end()) {
    const auto element = entity_number(found->second.edge_element);
    if (element && edges.contains(*element)) return element;
  }
  if (edges.contains(*u)) return u;
  return std::nullopt;
}

// Every edge reached through the faces, in walk order, once per edge use.
template <class Visit>
void walk_edges(const LoadedStepModel& model,
                const std::vector<e::RefOr<e::FaceAnyHolder>>& faces, Visit visit) {
  // Entries, bounds and loops that don't resolve are passed over silently here; the face pass
  // meets them again and reports them. Both edge walks go through this function on the same model,
  // so they visit the same edges in the same order.
  for (const auto& entry : faces) {
    const auto used = resolve_face(model, entry);
    if (!used) continue;
    for (const auto& bound : convert::resolve_entity_refs(used->face.bounds, model)) {
      if (!bound.record) continue;
      const auto loop = edge_loop_of(model, *bound.record);
      if (!loop) continue;
      // edge_of_use has checked that the number is in the table, which is what lets at() be used
      // without a test.
      for (const auto& use : loop->edge_list)
        if (const auto edge = edge_of_use(model, use)) visit(*edge, model.table<e::EdgeCurveHolder>().at(*edge));
    }
  }
}

Point3 point_of(std::span<const double> c) {
  // Missing coordinates read as 0 and those past the third are ignored: (2, 3) becomes (2, 3, 0)
  // before scaling.
  auto at = [&](std::size_t i) { return i < c.size() ? c[i] : 0.0; };
  return convert::scaled_point(Point3(at(0), at(1), at(2)));
}

// The point of a vertex field: a VERTEX_POINT looked up by number, or the
// record written in place.
base::Result<Point3, std::string> vertex_point(const LoadedStepModel& model,
                                              const e::RefOr<e::VertexPointHolder>& field) {
  e::VertexPointHolder vertex;
  if (const auto* inline_vertex = field.as_inline()) {
    vertex = *inline_vertex;
  } else if (const auto id = entity_number(field)) {
    const auto& vertices = model.table<e::VertexPointHolder>();
    const auto found = vertices.find(*id);
    if (found == vertices.end())
      return base::Err(ResolveError{ResolveError::Kind::LookupFailed, *id}.message());
    vertex = found->second;
  } else {
    return base::Err(ResolveError{ResolveError::Kind::Unsupported, 0}.message());
  }
  // The vertex only names its geometry; the coordinates come from the cartesian point behind it,
  // whose failure is passed on as text.
  auto point = resolve_placeholder<e::CartesianPointHolder>(model, vertex.vertex_geometry);
  if (!point) return base::Err(point.error().message());
  return point_of(point->coordinates);
}

// Vertex or edge id -> its position in the shell's table, for every one
// met; one table answers both whether it was met and where it was kept, so a
// shell of many faces holds one entry per entity instead of two.
class Positions {
 public:
  // Met in the counting walk, not yet by the pass that converts.
  static constexpr std::size_t kCounted = std::numeric_limits<std::size_t>::max();
  // Met, and left out.
  static constexpr std::size_t kNotKept = kCounted - 1;

  // try_emplace leaves an id already present untouched, so counting an edge once per use still
  // gives one entry.
  void count(std::uint64_t id) { map_.try_emplace(id, kCounted); }
  std::size_t size() const { return map_.size(); }
  // True the first time the converting pass meets `id`.
  bool meet(std::uint64_t id) {
    // Vertices are never counted beforehand, so their first meeting inserts here. Edges were
    // counted, so theirs turns kCounted into kNotKept. Either way the id starts as left out, and
    // an early return in the converting code needs no clean-up.
    const auto [at, added] = map_.try_emplace(id, kNotKept);
    if (added) return true;
    if (at->second != kCounted) return false;
    at->second = kNotKept;
    return true;
  }
  // Called after meet, once conversion has succeeded; it overwrites the kNotKept mark with the
  // real position.
  void keep(std::uint64_t id, std::size_t position) { map_[id] = position; }
  std::optional<std::size_t> kept(std::uint64_t id) const {
    const auto found = map_.find(id);
    // The two marks are the largest values of size_t, so this one comparison rules out both.
    if (found == map_.end() || found->second >= kNotKept) return std::nullopt;
    return found->second;
  }

 private:
  std::unordered_map<std::uint64_t, std::size_t> map_;
};

// State shared by the passes. The position tables hold indices into out.shell, which stay valid
// because the passes append to its vectors and don't remove or reorder anything.
struct Passes {
  const LoadedStepModel& model;
  ShellConversion out;
  Positions vertices, edges;

  // A vertex shared by several edges is converted and reported on the first meeting. One written
  // in place has no number to be kept under, so it is reported as not converted.
  void vertex_field(const e::RefOr<e::VertexPointHolder>& field) {
    const auto v = entity_number(field);
    if (!v) {
      report_seen(out.report, EntityKind::Vertex, 1);
      report_issue(out.report, EntityKind::Vertex, IssueReason::VertexNotConverted, std::nullopt,
                   "the vertex is not an entity reference");
      return;
    }
    if (!vertices.meet(*v)) return;
    report_seen(out.report, EntityKind::Vertex, 1);
    auto point = vertex_point(model, field);
    if (!point) {
      report_issue(out.report, EntityKind::Vertex, IssueReason::VertexNotConverted, *v,
                   point.error());
      return;
    }
    // The position is the size before push_back, that is, the index the point is about to get.
    vertices.keep(*v, out.shell.vertices.size());
    report_converted(out.report, EntityKind::Vertex, 1);
    out.shell.vertices.push_back(*point);
  }

  // Needs the vertex pass to be finished, as the edge's ends are looked up among the kept
  // vertices. Each edge that gets past the meet test ends as either one converted count or one
  // issue.
  void edge(std::uint64_t id, const e::EdgeCurveHolder& edge) {
    if (!edges.meet(id)) return;
    // Placed after the meet test, so the checkpoint runs once per distinct edge and not once per
    // use.
    cancel_checkpoint();
    report_seen(out.report, EntityKind::Edge, 1);
    auto fail = [&](IssueReason reason, std::string text) {
      report_issue(out.report, EntityKind::Edge, reason, id, std::move(text));
    };
    auto start = vertex_point(model, edge.edge_start);
    if (!start) return fail(IssueReason::EdgeEntityFailed, start.error());
    auto end = vertex_point(model, edge.edge_end);
    if (!end) return fail(IssueReason::EdgeEntityFailed, end.error());
    auto curve = resolve_placeholder<e::CurveAnyHolder>(model, edge.edge_geometry);
    if (!curve) return fail(IssueReason::EdgeEntityFailed, curve.error().message());
    // The curve is handed its ends in its own direction. With same_sense false, an edge from A to
    // B lies on a curve running from B to A, so from = B and to = A; the stored edge still names
    // its vertices as start, end.
    const Point3& from = edge.same_sense ? *start : *end;
    const Point3& to = edge.same_sense ? *end : *start;
    auto converted = convert::convert_edge_curve(*curve, from, to, edge.same_sense);
    if (!converted)
      return fail(IssueReason::EdgeCurveNotConverted, convert::display_text(converted.error()));
    // The points alone are not enough: the shell stores vertex positions, and these are found by
    // number.
    const auto s = entity_number(edge.edge_start), t = entity_number(edge.edge_end);
    if (!s || !t) {
      report_issue(out.report, EntityKind::Edge, IssueReason::EdgeEndsNotKept, id,
                   "edge_start or edge_end is not an entity reference");
      return;
    }
    const auto ks = vertices.kept(*s), kt = vertices.kept(*t);
    if (!ks || !kt) {
      report_issue(out.report, EntityKind::Edge, IssueReason::EdgeEndsNotKept, id,
                   "no kept vertex for #" + std::to_string(*s) + " or #" + std::to_string(*t));
      return;
    }
    edges.keep(id, out.shell.edges.size());
    report_converted(out.report, EntityKind::Edge, 1);
    out.shell.edges.push_back({{*ks, *kt}, std::move(*converted)});
  }

  // Adds one wire to the face, or reports why the bound is dropped; the face itself is still kept.
  // face_orientation is the combined flag worked out in face().
  void bound(const convert::ResolvedFaceBound& bound, bool face_orientation,
             StepCompressedFace& face) {
    if (!bound.record) {
      report_issue(out.report, EntityKind::FaceBound, IssueReason::BoundUnresolved, bound.id,
                   std::nullopt);
      return;
    }
    const e::FaceBoundHolder& record = *bound.record;
    std::optional<e::EdgeLoopHolder> loop;
    if (const auto* inline_loop = record.bound.as_inline()) {
      loop = *inline_loop;
    } else {
      const auto id = entity_number(record.bound);
      if (!id) {
        report_issue(out.report, EntityKind::FaceBound, IssueReason::BoundUnresolved,
                     std::nullopt, std::nullopt);
        return;
      }
      // The order of these lookups picks the reason reported: an edge loop is used, a vertex loop
      // and an instance of an unsupported type each get their own reason, and any other number is
      // unresolved.
      if (const auto found = model.table<e::EdgeLoopHolder>().find(*id);
          found != model.table<e::EdgeLoopHolder>().end()) {
        loop = found->second;
      } else if (model.table<e::VertexLoopHolder>().contains(*id)) {
        report_issue(out.report, EntityKind::FaceBound, IssueReason::VertexLoopBound, *id,
                     std::nullopt);
        return;
      } else if (const auto unsupported = model.unsupported_instances().find(*id);
                 unsupported != model.unsupported_instances().end()) {
        report_issue(out.report, EntityKind::FaceBound, IssueReason::LoopUnsupported, *id,
                     first_scalars(unsupported->second.name, kLoopTextLength));
        return;
      } else {
        report_issue(out.report, EntityKind::FaceBound, IssueReason::BoundUnresolved, *id,
                     std::nullopt);
        return;
      }
    }
    // Counted once the loop is known. From here each use adds either one wire entry or one issue,
    // so seen equals converted plus issues.
    report_seen(out.report, EntityKind::EdgeUse, loop->edge_list.size());
    // True when the two flags agree, both false included. Each use's own flag is then compared
    // with m, which keeps it if m is true and flips it if not.
    const bool m = record.orientation == face_orientation;
    std::vector<topology::CompressedEdgeIndex> wire;
    const auto& oriented = model.table<e::OrientedEdgeHolder>();
    for (const auto& use : loop->edge_list) {
      const auto u = entity_number(use);
      if (!u) {
        report_issue(out.report, EntityKind::EdgeUse, IssueReason::EdgeUseUnresolved,
                     std::nullopt, "the edge use is not an entity reference");
        continue;
      }
      if (const auto found = oriented.find(*u); found != oriented.end()) {
        const auto element = entity_number(found->second.edge_element);
        // Asks for a kept edge, not merely a known one: an edge that failed to convert has no
        // position a wire could point to.
        const auto kept = element ? edges.kept(*element) : std::nullopt;
        if (!kept) {
          report_issue(out.report, EntityKind::EdgeUse, IssueReason::EdgeUseUnresolved, *u,
                       std::nullopt);
          continue;
        }
        wire.push_back({*kept, found->second.orientation == m});
        continue;
      }
      // A use that names an edge curve directly has no flag of its own and counts as forwards, so
      // its direction is m itself.
      if (const auto kept = edges.kept(*u)) {
        wire.push_back({*kept, m});
        continue;
      }
      report_issue(out.report, EntityKind::EdgeUse, IssueReason::EdgeUseUnresolved, *u,
                   std::nullopt);
    }
    report_converted(out.report, EntityKind::EdgeUse, wire.size());
    // Walking a loop backwards takes both steps: flipping each edge, done above through m, and
    // reversing their order. For a bound flagged false on a face flagged true, the forward uses a,
    // b become a-, b- and then b-, a-.
    if (record.orientation != face_orientation) std::reverse(wire.begin(), wire.end());
    report_converted(out.report, EntityKind::FaceBound, 1);
    face.boundaries.push_back(std::move(wire));
  }

  void face(const e::RefOr<e::FaceAnyHolder>& entry) {
    const auto used = resolve_face(model, entry);
    // Counted before the test, so an unresolved face still shows up as seen.
    report_seen(out.report, EntityKind::Face, 1);
    if (!used) {
      report_issue(out.report, EntityKind::Face, IssueReason::FaceUnresolved, std::nullopt,
                   std::nullopt);
      return;
    }
    cancel_checkpoint();
    auto surface = convert::convert_step_surface(model, used->face.face_geometry, out.report);
    // Nothing is reported here when the surface fails, as the conversion was handed the report
    // itself. The face's bounds are then not counted either.
    if (!surface) return;
    // The two flags cancel when both are false: a reversed use of a face that is itself against
    // its surface gives true. The wires start empty and are filled by bound(), which needs this
    // combined value.
    StepCompressedFace face{{}, used->orientation == used->face.same_sense, std::move(*surface)};
    const auto bounds = convert::resolve_entity_refs(used->face.bounds, model);
    report_seen(out.report, EntityKind::FaceBound, bounds.size());
    for (const auto& b : bounds) bound(b, face.orientation, face);
    report_converted(out.report, EntityKind::Face, 1);
    out.shell.faces.push_back(std::move(face));
  }
};

// The passes over a face list without repeats.
base::Result<ShellConversion, std::string> faces_to_compressed_shell(
    const std::vector<e::RefOr<e::FaceAnyHolder>>& faces, const LoadedStepModel& model,
    std::size_t repeated) {
  // The shell's faces and the pcurves of its edges name the same offset
  // surfaces: each is fitted once.
  const convert::OffsetFitScope fits;
  // Fields are set by position: model, out, vertices, edges.
  Passes passes{model, {}, {}, {}};
  passes.out.repeated_faces = repeated;
  // The tables are sized before they are filled: grown by doubling, a
  // shell of many faces would leave up to half of each unused.
  walk_edges(model, faces, [&](std::uint64_t id, const e::EdgeCurveHolder& edge) {
    passes.edges.count(id);
    passes.vertex_field(edge.edge_start);
    passes.vertex_field(edge.edge_end);
  });
  // The number of distinct edges met is an upper bound, since edges that fail are not stored. The
  // vertices are already in place by now, having been converted during the counting walk.
  passes.out.shell.edges.reserve(passes.edges.size());
  passes.out.shell.faces.reserve(faces.size());
  walk_edges(model, faces,
             [&](std::uint64_t id, const e::EdgeCurveHolder& edge) { passes.edge(id, edge); });
  for (const auto& entry : faces) passes.face(entry);
  // A member of a local is not moved on return by itself; without the move the whole shell would
  // be copied.
  return std::move(passes.out);
}

}  // namespace

base::Result<ShellConversion, std::string> to_compressed_shell(
    const std::vector<e::RefOr<e::FaceAnyHolder>>& faces, const LoadedStepModel& model) {
  // A face listed again is the same face: converting it once per listing
  // would let a few bytes of references cost a whole face's work each.
  std::vector<e::RefOr<e::FaceAnyHolder>> distinct;
  std::unordered_set<std::uint64_t> listed;
  std::size_t repeated = 0;
  // The first listing stays in its place and later ones are only counted: #4, #7, #4 gives two
  // faces and repeated = 1. The comparison is by number, so entries without one are all kept, and
  // an oriented face and the face it refers to count as different.
  for (const auto& entry : faces) {
    const auto id = entity_number(entry);
    if (id && !listed.insert(*id).second) {
      ++repeated;
      continue;
    }
    distinct.push_back(entry);
  }
  return faces_to_compressed_shell(distinct, model, repeated);
}

base::Result<ShellConversion, std::string> oriented_shell_to_compressed(
    const e::OrientedShellHolder& oriented_shell, const LoadedStepModel& model) {
  const auto id = entity_number(oriented_shell.shell_element);
  const auto& shells = model.table<e::ShellHolder>();
  // A shell_element without a number and a number missing from the table both end at shells.end(),
  // and so share one error.
  const auto found = id ? shells.find(*id) : shells.end();
  if (found == shells.end()) return base::Err(std::string("failed to reference shell"));
  auto converted = to_compressed_shell(found->second.cfs_faces, model);
  // A reversed shell flips the flag of each face after conversion; the wires, edges and surfaces
  // stay as they were built.
  if (converted && !oriented_shell.orientation)
    for (StepCompressedFace& face : converted->shell.faces) face.orientation = !face.orientation;
  return converted;
}

}  // namespace vantorel::kernel::io::load
