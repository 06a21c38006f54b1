#include "kernel/io/load/faceted_conversion.hpp"

#include <algorithm>
#include <cmath>
#include <memory_resource>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/freed_memory.hpp"
#include "base/total_order.hpp"
#include "kernel/io/load/faceted_entity_builder.hpp"
#include "kernel/io/load/faceted_support.hpp"
#include "kernel/io/load/faceted_triangulation.hpp"
#include "kernel/io/load/faceted_welding.hpp"

namespace vantorel::kernel::io::load {

namespace {

namespace e = entities;

enum class Sense : std::uint8_t { False = 0, True = 1, NotGiven = 2 };

struct FacetedFace {
  std::string label;
  std::vector<std::uint64_t> bounds;
  std::uint64_t geometry = 0;  // meaningful only when the sense is given
  Sense sense = Sense::NotGiven;
};

template <class T>
std::optional<std::uint64_t> plain(const e::RefOr<T>& slot) {
  const InstanceRef* r = slot.as_ref();
  if (!r || r->kind != InstanceRefKind::EntityInstance) return std::nullopt;
  return r->number;
}

template <class T>
e::RefOr<T> ref_to(std::uint64_t id) {
  return e::RefOr<T>::ref(InstanceRef::entity(id));
}

// The POLY_LOOP a FACE_BOUND names, when it names one by plain reference.
// Every POLY_LOOP of the file has an entry among the welded loops (usable or
// not), so they answer for the polygon records once those are let go.
std::optional<std::uint64_t> poly_loop_of(const LoadedStepModel& model, const WeldedLoops& loops,
                                          std::uint64_t bound) {
  const auto& bounds = model.table<e::FaceBoundHolder>();
  const auto found = bounds.find(bound);
  if (found == bounds.end()) return std::nullopt;
  const auto loop = plain(found->second.bound);
  if (!loop || !loops.contains(*loop)) return std::nullopt;
  return loop;
}

// A face to convert, by id: whether it is a FACE_SURFACE (else a plain
// FACE), and the plane and sense it was found with. Its label and bounds are
// read when its turn comes: the pass writes no file id but the face's own
// before then, and a scan of many facets would otherwise hold a copy of
// every face beside the records it is made into.
struct FaceToConvert {
  std::uint64_t id = 0;
  std::uint64_t geometry = 0;  // meaningful only when the sense is given
  Sense sense = Sense::NotGiven;
  bool surface = false;
};

std::vector<std::uint64_t> plain_bounds(const e::FaceSurfaceHolder& face) {
  std::vector<std::uint64_t> bounds;
  bounds.reserve(face.bounds.size());
  for (const auto& slot : face.bounds) bounds.push_back(*plain(slot));
  return bounds;
}

// In ascending id; a FACE_SURFACE takes the place of a plain FACE of its id.
std::vector<FaceToConvert> faces_to_convert(const LoadedStepModel& model,
                                            const WeldedLoops& loops) {
  std::vector<FaceToConvert> faces;
  faces.reserve(model.table<e::FaceRecord>().size());
  for (const auto& [id, face] : model.table<e::FaceRecord>())
    faces.push_back({id, 0, Sense::NotGiven, false});
  for (const auto& [id, face] : model.table<e::FaceSurfaceHolder>()) {
    bool all_plain = true, any_polygon = false;
    for (const auto& slot : face.bounds) {
      const auto bound = plain(slot);
      if (!bound) {
        all_plain = false;
        break;
      }
      any_polygon = any_polygon || poly_loop_of(model, loops, *bound).has_value();
    }
    if (!all_plain || !any_polygon) continue;
    FaceToConvert f{id, 0, Sense::NotGiven, true};
    if (const auto geometry = plain(face.face_geometry);
        geometry && model.table<e::PlaneHolder>().contains(*geometry)) {
      f.geometry = *geometry;
      f.sense = face.same_sense ? Sense::True : Sense::False;
    }
    faces.push_back(f);
  }
  std::sort(faces.begin(), faces.end(), [](const FaceToConvert& a, const FaceToConvert& b) {
    return a.id != b.id ? a.id < b.id : a.surface < b.surface;
  });
  std::vector<FaceToConvert> distinct;
  distinct.reserve(faces.size());
  for (const FaceToConvert& f : faces) {
    if (!distinct.empty() && distinct.back().id == f.id)
      distinct.back() = f;
    else
      distinct.push_back(f);
  }
  return distinct;
}

FacetedFace face_to_convert(const LoadedStepModel& model, const FaceToConvert& f) {
  if (f.surface) {
    const e::FaceSurfaceHolder& face = model.table<e::FaceSurfaceHolder>().at(f.id);
    return FacetedFace{face.name, plain_bounds(face), f.geometry, f.sense};
  }
  const e::FaceRecord& face = model.table<e::FaceRecord>().at(f.id);
  return FacetedFace{face.name, face.bounds, 0, Sense::NotGiven};
}

// The frame of the face's PLANE, when it resolves through plain references.
std::optional<std::pair<Point3, Vector3>> plane_frame(const LoadedStepModel& model,
                                                      std::uint64_t plane_id) {
  const auto& planes = model.table<e::PlaneHolder>();
  const auto plane = planes.find(plane_id);
  if (plane == planes.end()) return std::nullopt;
  const auto placement_id = plain(plane->second.position);
  if (!placement_id) return std::nullopt;
  const auto& placements = model.table<e::Axis2Placement3dHolder>();
  const auto placement = placements.find(*placement_id);
  if (placement == placements.end()) return std::nullopt;
  const auto location = plain(placement->second.location);
  if (!location) return std::nullopt;
  const auto& points = model.table<e::CartesianPointHolder>();
  const auto point = points.find(*location);
  if (point == points.end()) return std::nullopt;
  Vector3 axis(0, 0, 1);
  if (placement->second.axis) {
    const auto direction_id = plain(*placement->second.axis);
    if (!direction_id) return std::nullopt;
    const auto& directions = model.table<e::DirectionHolder>();
    const auto direction = directions.find(*direction_id);
    if (direction == directions.end()) return std::nullopt;
    const e::CoordinateList& r = direction->second.direction_ratios;
    auto at = [&](std::size_t i) { return i < r.size() ? r[i] : 0.0; };
    axis = Vector3(at(0), at(1), at(2));
  }
  const double length2 = axis.x * axis.x + axis.y * axis.y + axis.z * axis.z;
  if (!(length2 > 0.0)) return std::nullopt;
  return placement_origin_and_axis(point->second.coordinates, axis, std::sqrt(length2));
}

void rewrite_shells(LoadedStepModel& model, FacetedEntityBuilder& builder,
                    const std::unordered_map<std::uint64_t, std::vector<std::uint64_t>>& split,
                    const std::unordered_set<std::uint64_t>& dropped) {
  auto& shells = model.table<e::ShellHolder>();
  std::vector<std::uint64_t> ids;
  for (const auto& [id, shell] : shells) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  for (std::uint64_t shell_id : ids) {
    e::ShellHolder& shell = shells.at(shell_id);
    std::vector<e::RefOr<e::FaceAnyHolder>> faces;
    bool changed = false;
    for (const auto& entry : shell.cfs_faces) {
      const auto r = plain(entry);
      if (!r) {
        faces.push_back(entry);
        continue;
      }
      std::uint64_t face = *r;
      const e::OrientedFaceHolder* oriented = nullptr;
      const auto& oriented_faces = model.table<e::OrientedFaceHolder>();
      if (const auto found = oriented_faces.find(*r); found != oriented_faces.end()) {
        if (const auto element = plain(found->second.face_element)) {
          face = *element;
          oriented = &found->second;
        }
      }
      if (dropped.contains(face)) {
        changed = true;
        continue;
      }
      const auto parts = split.find(face);
      if (parts == split.end()) {
        faces.push_back(entry);
        continue;
      }
      changed = true;
      const std::string label = oriented ? oriented->name.str() : std::string();
      const bool orientation = oriented ? oriented->orientation : true;
      for (std::uint64_t t : parts->second) {
        if (!oriented) {
          faces.push_back(ref_to<e::FaceAnyHolder>(t));
          continue;
        }
        const std::uint64_t id = take_faceted_id(builder);
        model.table<e::OrientedFaceHolder>()[id] =
            e::OrientedFaceHolder{label, ref_to<e::FaceSurfaceHolder>(t), orientation};
        faces.push_back(ref_to<e::FaceAnyHolder>(id));
      }
    }
    if (changed) shell.cfs_faces = std::move(faces);
  }
}

// Whether the pass rewrote anything.
// A face's bounds read against the welded loops: the records of those that
// are polygon loops, the bounds the face keeps (all but the unusable polygon
// loops) and how many bounds name something other than a polygon loop.
struct FaceBounds {
  std::vector<BoundRecord> records;
  std::vector<e::RefOr<e::FaceBoundHolder>> kept;
  std::size_t foreign = 0;
};

FaceBounds read_face_bounds(const LoadedStepModel& model, const WeldedLoops& welded_loops,
                            const FacetedFace& face) {
  FaceBounds out;
  for (std::uint64_t bound : face.bounds) {
    const auto poly = poly_loop_of(model, welded_loops, bound);
    if (!poly) {
      ++out.foreign;
      continue;
    }
    const auto& welded = welded_loops.at(*poly);
    out.records.push_back(
        {welded, bound, *poly, model.table<e::FaceBoundHolder>().at(bound).orientation});
  }
  for (std::uint64_t bound : face.bounds) {
    const auto record = std::find_if(out.records.begin(), out.records.end(),
                                     [&](const BoundRecord& r) { return r.face_bound == bound; });
    if (record != out.records.end() && !record->keys) continue;
    out.kept.push_back(ref_to<e::FaceBoundHolder>(bound));
  }
  return out;
}

using BoundPolygons = std::vector<std::pair<const BoundRecord*, std::vector<Point3>>>;

// The plane of a face's polygons: the polygon of the largest area is the
// outer one and gives the face's normal; a face whose sense is given keeps
// the frame of its own plane. None when the outer polygon has no area.
struct FacePlane {
  std::size_t outer = 0;
  Vector3 unit_normal;  // the outer polygon's
  Point3 origin;
  Vector3 normal;
};

std::optional<FacePlane> face_plane(const LoadedStepModel& model, const FacetedFace& face,
                                    const BoundPolygons& polygons) {
  std::size_t outer = 0;
  double outer_length = -1.0;
  std::vector<AreaNormal> areas;
  for (std::size_t i = 0; i < polygons.size(); ++i) {
    areas.push_back(centroid_and_area_normal(polygons[i].second));
    const double length = core::magnitude(areas.back().normal);
    if (i == 0 || !base::total_order_less(length, outer_length)) {
      outer = i;
      outer_length = length;
    }
  }
  const Vector3 n_raw = areas[outer].normal;
  const double n2 = core::dot(n_raw, n_raw);
  if (!(n2 > 0.0)) return std::nullopt;
  FacePlane plane;
  plane.outer = outer;
  plane.unit_normal = n_raw * (1.0 / std::sqrt(n2));
  plane.origin = areas[outer].centroid;
  plane.normal = plane.unit_normal;
  if (face.sense != Sense::NotGiven)
    if (const auto frame = plane_frame(model, face.geometry))
      std::tie(plane.origin, plane.normal) = *frame;
  return plane;
}

bool polygons_flat(const FacetedLoops& loops, const BoundPolygons& polygons,
                   const FacePlane& plane) {
  for (const auto& [record, points] : polygons)
    if (any_vertex_off_plane(*record->keys, record->poly_loop, loops.inserted_vertices,
                             loops.weld_tolerance, loops.flat_tolerance, loops.points, plane.origin,
                             plane.normal))
      return false;
  return true;
}

// Each polygon's vertex keys in the sense its bound runs.
std::vector<std::vector<std::uint64_t>> oriented_vertex_lists(const BoundPolygons& polygons) {
  std::vector<std::vector<std::uint64_t>> vertex_lists;
  for (const auto& [record, points] : polygons) {
    std::vector<std::uint64_t> keys = *record->keys;
    if (!record->orientation) std::reverse(keys.begin(), keys.end());
    vertex_lists.push_back(std::move(keys));
  }
  return vertex_lists;
}

// A face that is not flat, split into plane faces of one triangle each (the
// outer polygon first, then its holes): the new faces' ids, or none when its
// polygons cannot be triangulated.
std::optional<std::vector<std::uint64_t>> split_into_triangles(
    FacetedEntityBuilder& builder, LoadedStepModel& model, const FacetedLoops& loops,
    const std::vector<std::vector<std::uint64_t>>& vertex_lists, const FacePlane& plane,
    const std::string& label) {
  std::vector<std::vector<std::uint64_t>> ordered{vertex_lists[plane.outer]};
  for (std::size_t i = 0; i < vertex_lists.size(); ++i)
    if (i != plane.outer) ordered.push_back(vertex_lists[i]);
  std::optional<std::vector<KeyTriangle>> triangles =
      triangulate_polygon_face(ordered, loops.points, plane.unit_normal);
  if (!triangles && ordered.size() == 1)
    triangles = triangulate_polygon_fallback(ordered[0], loops.points, plane.unit_normal);
  if (!triangles) return std::nullopt;
  std::vector<std::uint64_t> replacements;
  for (const KeyTriangle& t : *triangles) {
    const Point3& pa = faceted_point(loops.points, t[0]);
    const Point3& pb = faceted_point(loops.points, t[1]);
    const Point3& pc = faceted_point(loops.points, t[2]);
    const Vector3 n = core::cross(pb - pa, pc - pa);
    const double nn = core::dot(n, n);
    if (nn == 0.0) continue;
    const std::uint64_t loop_id = take_faceted_id(builder);
    build_edge_loop(builder, model, loops.points, loop_id, {t[0], t[1], t[2]});
    const std::uint64_t bound_id = take_faceted_id(builder);
    model.table<e::FaceBoundHolder>()[bound_id] =
        e::FaceBoundHolder{"", ref_to<e::EdgeLoopHolder>(loop_id), true};
    const Vector3 sum = (pa.to_vec() + pb.to_vec()) + pc.to_vec();
    const std::uint64_t face_plane_id = build_plane(
        builder, model, Point3::from_vec(sum * 0.3333333333333333), n * (1.0 / std::sqrt(nn)));
    const std::uint64_t new_face = take_faceted_id(builder);
    model.table<e::FaceSurfaceHolder>()[new_face] =
        e::FaceSurfaceHolder{label,
                             {ref_to<e::FaceBoundHolder>(bound_id)},
                             ref_to<e::SurfaceAnyHolder>(face_plane_id),
                             true};
    replacements.push_back(new_face);
  }
  return replacements;
}

bool rewrite_faceted_faces(LoadedStepModel& model, std::uint64_t next_id) {
  if (model.table<e::PolyLoopRecord>().empty()) return false;
  const FacetedLoops loops = prepare_faceted_loops(model);
  if (loops.points.empty()) return false;
  // The polygon records are spent: the welded loops stand for them from here
  // on, and a scan of many facets would otherwise hold both while its faces
  // are rebuilt.
  std::exchange(model.table<e::PolyLoopRecord>(), {});

  std::pmr::monotonic_buffer_resource builder_memory;
  FacetedEntityBuilder builder{next_id,
                               decltype(FacetedEntityBuilder::vertex_points)(&builder_memory),
                               decltype(FacetedEntityBuilder::edge_curves)(&builder_memory),
                               decltype(FacetedEntityBuilder::oriented_edges)(&builder_memory)};
  std::vector<std::uint64_t> loop_ids;
  for (const auto& [id, keys] : loops.welded_loops)
    if (keys) loop_ids.push_back(id);
  std::sort(loop_ids.begin(), loop_ids.end());
  for (std::uint64_t id : loop_ids)
    build_edge_loop(builder, model, loops.points, id, *loops.welded_loops.at(id));

  std::uint64_t split_count = 0, not_flat_count = 0, dropped_count = 0;
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> split_faces;
  std::unordered_set<std::uint64_t> dropped_faces;
  for (const FaceToConvert& listed : faces_to_convert(model, loops.welded_loops)) {
    const std::uint64_t face_id = listed.id;
    const FacetedFace face = face_to_convert(model, listed);
    FaceBounds bounds = read_face_bounds(model, loops.welded_loops, face);
    const BoundPolygons polygons = bound_point_lists(bounds.records, loops.points);
    const std::optional<FacePlane> plane =
        polygons.empty() ? std::nullopt : face_plane(model, face, polygons);
    if (!plane) {
      if (bounds.foreign == 0) {
        dropped_faces.insert(face_id);
        ++dropped_count;
      }
      continue;
    }
    const bool flat = polygons_flat(loops, polygons, *plane);
    const std::vector<std::vector<std::uint64_t>> vertex_lists = oriented_vertex_lists(polygons);
    if (bounds.foreign == 0 && !flat) {
      if (auto replacements =
              split_into_triangles(builder, model, loops, vertex_lists, *plane, face.label)) {
        split_faces[face_id] = std::move(*replacements);
        ++split_count;
        continue;
      }
    }
    // One planar face.
    if (face.sense != Sense::NotGiven) {
      model.table<e::FaceSurfaceHolder>().at(face_id).bounds = std::move(bounds.kept);
    } else {
      const std::uint64_t plane_id = build_plane(builder, model, plane->origin, plane->normal);
      model.table<e::FaceSurfaceHolder>()[face_id] = e::FaceSurfaceHolder{
          face.label, std::move(bounds.kept), ref_to<e::SurfaceAnyHolder>(plane_id), true};
    }
    if (!flat) ++not_flat_count;
  }

  if (!split_faces.empty() || !dropped_faces.empty())
    rewrite_shells(model, builder, split_faces, dropped_faces);
  model.facets_split_count = split_count;
  model.facets_not_flat_count = not_flat_count;
  model.facets_dropped_count = dropped_count;
  // The plain faces are spent too: they are plane faces on edge loops now,
  // and nothing reads them again.
  std::exchange(model.table<e::FaceRecord>(), {});
  return true;
}

}  // namespace

void convert_faceted_faces(LoadedStepModel& model, std::uint64_t next_id) {
  // The welding grids, the loops and the spent records are freed at once;
  // the shells are converted on the workers, whose arenas cannot reuse
  // what this thread let go of, so the pages are handed back first.
  if (rewrite_faceted_faces(model, next_id))
    base::give_back_freed_memory(base::Freed::kWorkersScratch);
}

}  // namespace vantorel::kernel::io::load
