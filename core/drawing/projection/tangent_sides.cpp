#include "core/drawing/projection/tangent_sides.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "base/checked.hpp"
#include "base/hash_mix.hpp"
#include "base/saturating_cast.hpp"
#include "core/drawing/projection/tolerances.hpp"
#include "kernel/api/query_records.hpp"

namespace vantorel::core::drawing::projection {

namespace {

using kernel::api::FaceMeasurement;
using kernel::api::SurfaceFitKind;

using Cell = std::array<std::int64_t, 3>;

struct CellHash {
  std::size_t operator()(const Cell& c) const noexcept {
    std::uint64_t h = base::splitmix64_finaliser(static_cast<std::uint64_t>(c[0]));
    h = base::splitmix64_finaliser(h ^ static_cast<std::uint64_t>(c[1]));
    return static_cast<std::size_t>(
        base::splitmix64_finaliser(h ^ static_cast<std::uint64_t>(c[2])));
  }
};

std::int64_t cell_of(double w, double cell) {
  return base::saturating_cast<std::int64_t>(std::floor(w / cell));
}

// Calls f for lo … hi without stepping past the integer's top.
template <class F>
void for_each_cell(std::int64_t lo, std::int64_t hi, F&& f) {
  if (lo > hi) return;
  for (std::int64_t i = lo;; ++i) {
    f(i);
    if (i == hi) return;
  }
}

bool finite(const Point3& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

Vector3 unit_or_zero(const Vector3& v) {
  const double len = magnitude(v);
  return std::isfinite(len) && len > kDegenerateLength ? v / len : Vector3::zero();
}

// An axis-aligned box of points.
struct Box {
  Point3 lo{kInf, kInf, kInf};
  Point3 hi{-kInf, -kInf, -kInf};
  void include(const Point3& p) {
    for (std::size_t a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], p[a]);
      hi[a] = std::max(hi[a], p[a]);
    }
  }
  bool holds(const Point3& p, double reach) const {
    for (std::size_t a = 0; a < 3; ++a)
      if (!(p[a] >= lo[a] - reach && p[a] <= hi[a] + reach)) return false;
    return true;
  }
  bool meets(const Box& other, double reach) const {
    for (std::size_t a = 0; a < 3; ++a)
      if (!(lo[a] <= other.hi[a] + reach && other.lo[a] <= hi[a] + reach)) return false;
    return true;
  }
};

// The box of a face's points as the scene moved them.
Box box_of(const FaceMeasurement& face, const Vector3& offset) {
  Box box;
  for (const Point3& q : face.positions) box.include(q + offset);
  return box;
}

// A boundary vertex of a curved face on the edge: how far along the edge
// it lies, and the face's normal there.
struct OnEdge {
  double along = 0.0;
  Vector3 normal;
};

// One tangent edge that may lie on an outline, with what borders it.
struct Candidate {
  std::size_t edge = 0;
  std::vector<double> along;    // arc length at each sample
  std::vector<Vector3> planes;  // plane faces through it, one per direction
  std::vector<std::size_t> curved_faces;
  std::vector<std::vector<OnEdge>> curved;  // per entry of curved_faces
  Box box;
};

struct SegmentRef {
  std::uint32_t candidate = 0;
  std::uint32_t segment = 0;
};

// The candidates' segments, each stored in every cell that comes within
// `reach` of it.
struct SegmentCells {
  double cell = 1.0;
  double reach = 0.0;
  std::unordered_map<Cell, std::vector<SegmentRef>, CellHash> cells;

  void insert(const Point3& a, const Point3& b, SegmentRef ref) {
    // Pieces no longer than a cell, so that each spans few cells.
    const double pieces = std::ceil(magnitude(b - a) / cell);
    const auto n = std::max<std::int64_t>(1, base::saturating_cast<std::int64_t>(pieces));
    for (std::int64_t k = 0; k < n; ++k) {
      const Point3 p = a + (b - a) * (static_cast<double>(k) / static_cast<double>(n));
      const Point3 q = a + (b - a) * (static_cast<double>(k + 1) / static_cast<double>(n));
      Cell lo, hi;
      for (std::size_t i = 0; i < 3; ++i) {
        lo[i] = cell_of(std::min(p[i], q[i]) - reach, cell);
        hi[i] = cell_of(std::max(p[i], q[i]) + reach, cell);
      }
      // A piece spans at most three cells an axis (a cell is at least four
      // reaches and the piece no longer than one), or one where the cells
      // saturate far out.
      for_each_cell(lo[0], hi[0], [&](std::int64_t x) {
        for_each_cell(lo[1], hi[1], [&](std::int64_t y) {
          for_each_cell(lo[2], hi[2], [&](std::int64_t z) {
            std::vector<SegmentRef>& list = cells[Cell{x, y, z}];
            if (list.empty() || list.back().candidate != ref.candidate ||
                list.back().segment != ref.segment)
              list.push_back(ref);
          });
        });
      });
    }
  }
};

// The point's distance from segment ab and the share of ab at its foot.
std::pair<double, double> segment_distance(const Point3& p, const Point3& a, const Point3& b) {
  const Vector3 ab = b - a;
  const double len2 = dot(ab, ab);
  const double t = len2 > 0.0 ? std::clamp(dot(p - a, ab) / len2, 0.0, 1.0) : 0.0;
  return {magnitude(a + ab * t - p), t};
}

void add_plane(Candidate& c, const Vector3& n) {
  for (const Vector3& m : c.planes)
    if (std::abs(dot(m, n)) > kAlongSight) return;
  c.planes.push_back(n);
}

// A plane face borders the edge when every sample lies on its plane and
// within its box; coplanar faces give the same normal, so a face of the
// same plane that the edge only passes changes nothing.
void plane_sides(std::vector<Candidate>& candidates, const std::vector<SceneEdge>& edges,
                 const FaceMeasurement& face, const Vector3& offset, double reach) {
  if (!face.normal || !face.origin || face.positions.empty()) return;
  const Vector3 n = unit_or_zero(*face.normal);
  if (n == Vector3::zero()) return;
  const double d = dot(n, (*face.origin + offset).to_vec());
  const Box box = box_of(face, offset);
  for (Candidate& c : candidates) {
    const std::vector<Point3>& samples = edges[c.edge].samples;
    const bool on = std::all_of(samples.begin(), samples.end(), [&](const Point3& p) {
      return std::abs(dot(n, p.to_vec()) - d) <= reach && box.holds(p, reach);
    });
    if (on) add_plane(c, n);
  }
}

// The point of the edge nearest p, looked for among the samples' segments
// within `span` along the edge of segment `near`: a chord of a coarsely
// sampled coil strays from its curve by more than the face bends across it
// within a facet, so the point is taken on the curve itself.
Point3 foot_on_edge(const Candidate& c, const std::vector<Point3>& s, std::size_t near, double span,
                    const Point3& p) {
  const double from = c.along[near] - span, to = c.along[near + 1] + span;
  std::size_t first = near, last = near;
  while (first > 0 && c.along[first] > from) --first;
  while (last + 2 < s.size() && c.along[last + 1] < to) ++last;
  return nearest_on_sampled_curve(s, first, last, p);
}

// The face's normal at a vertex on a candidate edge, from where its
// neighbours off the edge lie: square to the edge's tangent there and to
// each neighbour's offset from the edge at its own foot, turned the way the
// facets there face. The facets' own normals lean into the face by half a
// facet, but a long facet along a curved edge (two corners on it, the third
// a little off it) leans by the edge's own bow as well, the other way where
// the face bends less across the edge than the edge does along it: a
// sweep's seam on its tube's outline then had stations whose faces both
// faced the viewer, and lost the outline along stretches of it. Zero where
// no neighbour lies off the edge.
Vector3 normal_across_edge(const Candidate& c, const std::vector<SceneEdge>& edges,
                           std::uint32_t segment, const FaceMeasurement& face,
                           const Vector3& offset, std::uint32_t vertex,
                           const std::vector<std::pair<std::size_t, Vector3>>& facets,
                           double reach) {
  const std::vector<Point3>& s = edges[c.edge].samples;
  if (segment + 1 >= s.size()) return Vector3::zero();
  const Vector3 t = unit_or_zero(s[segment + 1] - s[segment]);
  if (t == Vector3::zero()) return Vector3::zero();
  const Point3 p = face.positions[vertex] + offset;
  Vector3 sum = Vector3::zero();
  for (const auto& [k, facet] : facets) {
    for (std::uint32_t i : face.triangles[k]) {
      if (i == vertex) continue;
      const Point3 q = face.positions[i] + offset;
      const Point3 foot = foot_on_edge(c, s, segment, magnitude(q - p), q);
      const Vector3 w = q - foot;
      const double off = magnitude(w);
      // A neighbour past the edge's end (along the next edge at a corner)
      // lies off the edge along it, not across it.
      if (!(off > reach) || std::abs(dot(w, t)) > kAcrossEdgeShare * off) continue;
      Vector3 n = unit_or_zero(cross(t, w));
      if (dot(n, facet) < 0.0) n = n * -1.0;
      sum += n;
    }
  }
  return unit_or_zero(sum);
}

// The boundary vertices of a curved face that lie on candidate edges, with
// the face's normal there (from its neighbours off the edge, else the mean
// of its facets' normals).
void curved_sides(std::vector<Candidate>& candidates, const std::vector<SceneEdge>& edges,
                  const SegmentCells& grid, std::size_t face_index, const FaceMeasurement& face,
                  const Vector3& offset) {
  struct Hit {
    std::uint32_t vertex;
    std::uint32_t candidate;
    double along;
    double distance;
    std::uint32_t segment;  // of the candidate's samples, nearest the vertex
  };
  std::vector<Hit> hits;
  for (std::size_t v = 0; v < face.positions.size(); ++v) {
    const Point3 p = face.positions[v] + offset;
    if (!finite(p)) continue;
    const auto found = grid.cells.find(
        Cell{cell_of(p.x, grid.cell), cell_of(p.y, grid.cell), cell_of(p.z, grid.cell)});
    if (found == grid.cells.end()) continue;
    // The nearest segment of each candidate within reach.
    const std::size_t first_hit = hits.size();
    for (const SegmentRef& ref : found->second) {
      const Candidate& c = candidates[ref.candidate];
      const std::vector<Point3>& s = edges[c.edge].samples;
      const auto [dist, t] = segment_distance(p, s[ref.segment], s[ref.segment + 1]);
      if (!(dist <= grid.reach)) continue;
      const double along =
          c.along[ref.segment] + t * (c.along[ref.segment + 1] - c.along[ref.segment]);
      auto same = std::find_if(hits.begin() + static_cast<std::ptrdiff_t>(first_hit), hits.end(),
                               [&](const Hit& h) { return h.candidate == ref.candidate; });
      if (same == hits.end()) {
        hits.push_back({static_cast<std::uint32_t>(v), ref.candidate, along, dist, ref.segment});
      } else if (dist < same->distance) {
        same->along = along;
        same->distance = dist;
        same->segment = ref.segment;
      }
    }
  }
  if (hits.empty()) return;

  constexpr std::uint32_t kNone = UINT32_MAX;
  std::vector<std::uint32_t> slot(face.positions.size(), kNone);
  std::vector<Vector3> sums;
  for (const Hit& h : hits) {
    if (slot[h.vertex] != kNone) continue;
    slot[h.vertex] = static_cast<std::uint32_t>(sums.size());
    sums.push_back(Vector3::zero());
  }
  // The facets at each vertex, with their normals.
  std::vector<std::vector<std::pair<std::size_t, Vector3>>> around(sums.size());
  for (std::size_t t = 0; t < face.triangles.size(); ++t) {
    const auto& tri = face.triangles[t];
    if (base::checked_at(slot, tri[0]) == kNone && base::checked_at(slot, tri[1]) == kNone &&
        base::checked_at(slot, tri[2]) == kNone)
      continue;
    const Point3& c0 = face.positions[tri[0]];
    const Vector3 n = cross(face.positions[tri[1]] - c0, face.positions[tri[2]] - c0);
    for (std::uint32_t i : tri)
      if (slot[i] != kNone) {
        sums[slot[i]] += n;
        around[slot[i]].push_back({t, n});
      }
  }
  for (const Hit& h : hits) {
    Vector3 n = unit_or_zero(sums[slot[h.vertex]]);
    if (n != Vector3::zero()) {
      const Vector3 across =
          normal_across_edge(candidates[h.candidate], edges, h.segment, face, offset, h.vertex,
                             around[slot[h.vertex]], grid.reach);
      if (across != Vector3::zero()) n = across;
    }
    if (n == Vector3::zero()) continue;
    Candidate& c = candidates[h.candidate];
    auto entry = std::find(c.curved_faces.begin(), c.curved_faces.end(), face_index);
    if (entry == c.curved_faces.end()) {
      c.curved_faces.push_back(face_index);
      c.curved.emplace_back();
      entry = c.curved_faces.end() - 1;
    }
    c.curved[static_cast<std::size_t>(entry - c.curved_faces.begin())].push_back({h.along, n});
  }
}

// A curved face borders an open edge when it meets it away from its ends,
// or at both ends; one that touches an end only meets it at a corner.
bool borders(const std::vector<OnEdge>& on, double length, bool closed, double reach) {
  if (closed) return true;
  bool start = false, end = false;
  for (const OnEdge& o : on) {
    if (o.along > reach && o.along < length - reach) return true;
    start = start || o.along <= reach;
    end = end || o.along >= length - reach;
  }
  return start && end;
}

// The stations of one edge and where along it each lies.
struct Stations {
  std::vector<std::array<Vector3, 2>> normals;
  std::vector<double> along;
};

Stations stations_of(Candidate& c, double reach, bool closed) {
  const double length = c.along.back();
  std::vector<std::vector<OnEdge>> sides;
  for (std::vector<OnEdge>& on : c.curved)
    if (borders(on, length, closed, reach)) sides.push_back(std::move(on));
  Stations out;
  const auto add = [&](const Vector3& a, Vector3 b, double along) {
    out.normals.push_back({a, dot(a, b) < 0.0 ? b * -1.0 : b});
    out.along.push_back(along);
  };
  if (c.planes.size() == 1 && sides.size() == 1) {
    for (const OnEdge& o : sides[0]) add(c.planes[0], o.normal, o.along);
  } else if (c.planes.empty() && sides.size() == 2) {
    if (sides[1].size() < sides[0].size()) std::swap(sides[0], sides[1]);
    std::vector<OnEdge>& other = sides[1];
    std::stable_sort(other.begin(), other.end(),
                     [](const OnEdge& a, const OnEdge& b) { return a.along < b.along; });
    for (const OnEdge& o : sides[0]) {
      auto next = std::lower_bound(other.begin(), other.end(), o.along,
                                   [](const OnEdge& e, double s) { return e.along < s; });
      if (next == other.end() ||
          (next != other.begin() && o.along - (next - 1)->along < next->along - o.along))
        --next;
      add(o.normal, next->normal, o.along);
    }
  }
  return out;
}

}  // namespace

void add_tangent_stations(std::vector<SceneEdge>& edges, std::size_t first,
                          const kernel::api::BodyMeasurement& body, const Vector3& offset,
                          double tolerance, double size) {
  const double reach = kBorderTolerances * tolerance;
  std::vector<Candidate> candidates;
  for (std::size_t k = first; k < edges.size(); ++k) {
    const SceneEdge& e = edges[k];
    if (e.tangent == 0 || e.seam != 0 || e.cylinder_group || e.curve_group ||
        e.samples.size() < 2)
      continue;
    if (!std::all_of(e.samples.begin(), e.samples.end(), finite)) continue;
    Candidate c;
    c.edge = k;
    c.along.push_back(0.0);
    for (std::size_t i = 1; i < e.samples.size(); ++i)
      c.along.push_back(c.along.back() + magnitude(e.samples[i] - e.samples[i - 1]));
    for (const Point3& p : e.samples) c.box.include(p);
    candidates.push_back(std::move(c));
  }
  if (candidates.empty() || !(reach > 0.0) || !std::isfinite(reach)) return;

  Box all;
  for (const Candidate& c : candidates) {
    all.include(c.box.lo);
    all.include(c.box.hi);
  }
  // The cells follow the edges' own extent where it passes the size given:
  // an edge far outside the scene's size would otherwise be cut into more
  // pieces than there is time for. Where the extent overflows, no cell size
  // serves, and the edges keep no stations.
  const double extent = magnitude(all.hi - all.lo);
  SegmentCells grid;
  grid.reach = reach;
  grid.cell = std::max({size / kStationCellDivisor, extent / kStationCellDivisor, 4.0 * reach});
  if (!std::isfinite(grid.cell)) return;
  for (std::size_t c = 0; c < candidates.size(); ++c) {
    const std::vector<Point3>& s = edges[candidates[c].edge].samples;
    for (std::size_t i = 0; i + 1 < s.size(); ++i)
      grid.insert(s[i], s[i + 1], {static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(i)});
  }

  for (std::size_t f = 0; f < body.faces.size(); ++f) {
    const FaceMeasurement& face = body.faces[f];
    if (face.kind == SurfaceFitKind::Plane) {
      plane_sides(candidates, edges, face, offset, reach);
      continue;
    }
    if (!box_of(face, offset).meets(all, reach)) continue;
    curved_sides(candidates, edges, grid, f, face, offset);
  }

  for (Candidate& c : candidates) {
    const std::vector<Point3>& s = edges[c.edge].samples;
    const bool closed = magnitude(s.back() - s.front()) <= reach;
    for (std::size_t k = 0; k < c.curved_faces.size(); ++k)
      if (body.faces[c.curved_faces[k]].kind == SurfaceFitKind::Torus &&
          borders(c.curved[k], c.along.back(), closed, reach))
        edges[c.edge].tangent_on_ring = 1;
    Stations stations = stations_of(c, reach, closed);
    edges[c.edge].tangent_stations = std::move(stations.normals);
    edges[c.edge].tangent_station_along = std::move(stations.along);
  }
}

namespace {

bool seen_end_on(const SceneEdge& edge, const Vector3& d) {
  if (edge.kind != 0) return false;
  const Vector3 along = unit_or_zero(edge.samples.back() - edge.samples.front());
  return std::abs(dot(along, d)) > kAlongSight;
}

// Whether the two faces at the station turn across the line of sight.
bool straddles(const std::array<Vector3, 2>& station, const Vector3& d) {
  const double fa = dot(station[0], d), fb = dot(station[1], d);
  return !((fa > kFacingFloor && fb > kFacingFloor) || (fa < -kFacingFloor && fb < -kFacingFloor));
}

}  // namespace

Point3 nearest_on_sampled_curve(std::span<const Point3> s, std::size_t first, std::size_t last,
                                const Point3& p) {
  if (s.size() < 2) return s.empty() ? p : s.front();
  last = std::min(last, s.size() - 2);
  std::size_t best = first;
  double best_t = 0.0, best_distance = kInf;
  for (std::size_t i = first; i <= last; ++i) {
    const Vector3 ab = s[i + 1] - s[i];
    const double len2 = dot(ab, ab);
    const double t = len2 > 0.0 ? std::clamp(dot(p - s[i], ab) / len2, 0.0, 1.0) : 0.0;
    const double dist = magnitude(s[i] + ab * t - p);
    if (dist < best_distance) best_distance = dist, best = i, best_t = t;
  }
  // The curvature vector at sample i (zero at an open end): the change of
  // the unit chord direction over the mean chord length.
  const auto bend_at = [&](std::size_t i) {
    if (i == 0 || i + 1 >= s.size()) return Vector3::zero();
    const Vector3 in = s[i] - s[i - 1], out = s[i + 1] - s[i];
    const double li = magnitude(in), lo = magnitude(out);
    if (!(li > kDegenerateLength) || !(lo > kDegenerateLength)) return Vector3::zero();
    return (out / lo - in / li) * (2.0 / (li + lo));
  };
  const Vector3 chord = s[best + 1] - s[best];
  const Vector3 bend = (bend_at(best) + bend_at(best + 1)) / 2.0;
  // The curve bows out of its chord, away from its centre of curvature.
  return s[best] + chord * best_t - bend * (0.5 * dot(chord, chord) * best_t * (1.0 - best_t));
}

bool lies_on_tangent_outline(const SceneEdge& edge, const Vector3& d) {
  if (edge.tangent_stations.empty() || seen_end_on(edge, d)) return false;
  return std::all_of(edge.tangent_stations.begin(), edge.tangent_stations.end(),
                     [&](const auto& station) { return straddles(station, d); });
}

std::vector<std::pair<double, double>> tangent_outline_runs(const SceneEdge& edge, const Vector3& d) {
  std::vector<std::pair<double, double>> runs;
  const std::size_t n = edge.tangent_stations.size();
  if (n < 2 || edge.tangent_station_along.size() != n || seen_end_on(edge, d)) return runs;
  // A ring's outline crosses a circle on its tube at points, where the
  // facets' normals beside the edge, leaning by half a facet, straddle the
  // line of sight along a stretch: that stretch is no outline (the tube's
  // own, found exactly, crosses the edge there), and drawn from the edge's
  // samples it strayed from the outline by up to the coverage tolerance
  // and hid the tube's outline under it.
  if (edge.tangent_on_ring != 0) return runs;
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return edge.tangent_station_along[a] < edge.tangent_station_along[b];
  });
  // Runs of at least two stations in a row (a lone one is no line), each
  // reaching on to the stations beside it: between the last station that
  // straddles and the next the outline leaves the edge for a face, whose
  // crossings take it up only from there. A station whose two normals part
  // widely lies where the meshes do not meet tangentially (at a cone's tip
  // each facet's normal points its own way) and tells nothing.
  const auto on_outline = [&](const std::array<Vector3, 2>& station) {
    return dot(station[0], station[1]) >= kTangentStationAgreement && straddles(station, d);
  };
  std::size_t start = 0;
  for (std::size_t k = 0; k <= n; ++k) {
    if (k < n && on_outline(edge.tangent_stations[order[k]])) continue;
    if (k >= start + 2) {
      const double from = edge.tangent_station_along[order[start == 0 ? 0 : start - 1]];
      const double to = edge.tangent_station_along[order[k == n ? n - 1 : k]];
      if (to > from) runs.push_back({from, to});
    }
    start = k + 1;
  }
  return runs;
}

}  // namespace vantorel::core::drawing::projection
