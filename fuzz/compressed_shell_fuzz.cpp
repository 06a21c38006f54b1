// Rebuilding shells from index-table records built from the input: counts,
// indices (in and out of range), orientations, coordinates, curve and
// surface kinds (lines and planes, circles and cylinder sides) and stable-id
// lists all come from the bytes, so every refusal of the rebuild is reached.
//
// Checks: the rebuild's answer is exactly the one an independent reading of
// the index tables predicts (first error in the documented order: edges
// before faces, per face index errors first, then wire by wire empty, not
// closed, not simple, then wires sharing a vertex); a rebuilt shell has one
// face per record face, every wire closed and simple and the wires of a face
// disjoint, every id the record gave. The healing driver, run on the same
// record, never lets a stop escape and gives a shell whose wires pass the
// same checks, or one of the rebuild's errors.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "base/panic.hpp"
#include "fuzz/harness.hpp"
#include "fuzz/input.hpp"
#include "kernel/healing/robust_split.hpp"
#include "kernel/topology/compressed_shell.hpp"

namespace {

namespace topology = vantorel::kernel::topology;
namespace geometry = vantorel::kernel::geometry;
using topology::CompressedEdgeIndex;
using topology::CompressedShell;
using topology::TopologyError;
using vantorel::fuzz::Input;
using vantorel::kernel::core::Point3;

std::span<const std::uint8_t> g_input;

void check(bool ok, const std::string& what) {
  if (!ok) vantorel::fuzz::fail(what, g_input);
}

// Indices mostly in range, sometimes just past the end, rarely anywhere.
std::size_t index_below(Input& in, std::size_t n) {
  const std::uint8_t kind = in.byte();
  if (kind < 220) return in.below(n == 0 ? 1 : n);
  if (kind < 250) return n + (kind & 3);
  return static_cast<std::size_t>(in.raw_double() == 0 ? 0 : in.byte()) * 1000003u;
}

std::optional<std::vector<std::uint64_t>> ids(Input& in) {
  if (!in.flag()) return std::nullopt;
  std::vector<std::uint64_t> out(in.below(24));
  for (std::uint64_t& id : out) id = in.byte();
  return out;
}

// The whole circle about the z axis through p (rational quadratic).
topology::Curve circle_through(const Point3& p) {
  const double r = std::hypot(p.x, p.y), a0 = std::atan2(p.y, p.x), w = std::sqrt(0.5);
  std::vector<vantorel::kernel::core::Vector4> cps;
  for (int i = 0; i <= 8; ++i) {
    const double a = a0 + i * std::numbers::pi / 4;
    const bool mid = i % 2 == 1;
    const double rr = mid ? r / w : r, ww = mid ? w : 1.0;
    cps.emplace_back(rr * std::cos(a) * ww, rr * std::sin(a) * ww, p.z * ww, ww);
  }
  return geometry::NurbsCurve<vantorel::kernel::core::Vector4>(
      geometry::KnotVec::from_vec({0, 0, 0, .25, .25, .5, .5, .75, .75, 1, 1, 1}), std::move(cps));
}

// The side of a cylinder of radius r and height h about the z axis.
topology::Surface cylinder(double r, double h) {
  return topology::Surface(geometry::RevolutedCurve{geometry::RevolutionSurface{
      topology::Curve(geometry::Line<Point3>{Point3(r, 0, h), Point3(r, 0, 0)}),
      geometry::Revolution{Point3(0, 0, 0), vantorel::kernel::core::Vector3(0, 0, 1)}}});
}

CompressedShell record_from(Input& in) {
  CompressedShell s;
  const std::size_t vertices = in.below(12);
  for (std::size_t i = 0; i < vertices; ++i) {
    const double x = in.coordinate(), y = in.coordinate(), z = in.coordinate();
    s.vertices.emplace_back(x, y, z);
  }
  const std::size_t edges = in.below(16);
  auto point = [&](std::size_t i) { return i < s.vertices.size() ? s.vertices[i] : Point3(0, 0, 0); };
  for (std::size_t i = 0; i < edges; ++i) {
    const std::size_t a = index_below(in, vertices), b = index_below(in, vertices);
    // Mostly straight edges; sometimes the circle about the z axis through
    // the front point, the closed edges of imported cylinders.
    if (in.byte() < 200)
      s.edges.push_back({{a, b}, topology::Curve(geometry::Line<Point3>{point(a), point(b)})});
    else
      s.edges.push_back({{a, b}, circle_through(point(a))});
  }
  const std::size_t faces = in.below(6);
  for (std::size_t f = 0; f < faces; ++f) {
    const bool orientation = in.flag();
    topology::CompressedFace face{{}, orientation,
                                  in.byte() < 200
                                      ? topology::Surface(geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})
                                      : cylinder(in.byte() / 32.0 + 0.25, in.byte() / 32.0 + 0.25)};
    const std::size_t wires = in.below(4);
    for (std::size_t w = 0; w < wires; ++w) {
      std::vector<CompressedEdgeIndex> wire(in.below(7));
      for (CompressedEdgeIndex& u : wire) u = {index_below(in, edges), in.flag()};
      face.boundaries.push_back(std::move(wire));
    }
    s.faces.push_back(std::move(face));
  }
  s.vertex_stable_ids = ids(in);
  s.edge_stable_ids = ids(in);
  s.face_stable_ids = ids(in);
  return s;
}

std::size_t start_of(const CompressedShell& s, CompressedEdgeIndex u) {
  return u.orientation ? s.edges[u.index].vertices.first : s.edges[u.index].vertices.second;
}
std::size_t end_of(const CompressedShell& s, CompressedEdgeIndex u) {
  return u.orientation ? s.edges[u.index].vertices.second : s.edges[u.index].vertices.first;
}

// Vertex sequence by index (vertices are one handle per index).
std::vector<std::size_t> sequence(const CompressedShell& s, const std::vector<CompressedEdgeIndex>& w) {
  std::vector<std::size_t> out;
  for (const CompressedEdgeIndex& u : w) out.push_back(start_of(s, u));
  if (!w.empty() && end_of(s, w.back()) != start_of(s, w.front())) out.push_back(end_of(s, w.back()));
  return out;
}

std::optional<TopologyError> expected_error(const CompressedShell& s) {
  for (const auto& e : s.edges) {
    if (e.vertices.first >= s.vertices.size() || e.vertices.second >= s.vertices.size())
      return TopologyError::InvalidIndex;
    if (e.vertices.first == e.vertices.second) return TopologyError::SameVertex;
  }
  for (const auto& f : s.faces) {
    for (const auto& w : f.boundaries)
      for (const auto& u : w)
        if (u.index >= s.edges.size()) return TopologyError::InvalidIndex;
    for (const auto& w : f.boundaries) {
      if (w.empty()) return TopologyError::EmptyWire;
      for (std::size_t i = 0; i < w.size(); ++i)
        if (end_of(s, w[i]) != start_of(s, w[(i + 1) % w.size()])) return TopologyError::NotClosedWire;
      const std::vector<std::size_t> seq = sequence(s, w);
      if (std::set<std::size_t>(seq.begin(), seq.end()).size() != seq.size())
        return TopologyError::NotSimpleWire;
    }
    std::set<std::size_t> seen;
    for (const auto& w : f.boundaries) {
      const std::vector<std::size_t> seq = sequence(s, w);
      for (std::size_t v : seq)
        if (seen.count(v) != 0) return TopologyError::NotSimpleWire;
      seen.insert(seq.begin(), seq.end());
    }
  }
  return std::nullopt;
}

void check_faces(const topology::Shell& shell, const std::string& who) {
  for (const topology::Face& f : shell.faces) {
    for (const topology::Wire& w : f.boundaries()) {
      check(!w.empty() && w.is_closed(), who + ": a wire is not closed");
      check(w.is_simple(), who + ": a wire is not simple");
    }
    check(topology::wires_are_disjoint(f.boundaries()), who + ": wires share a vertex");
  }
}

bool rebuild_code(TopologyError e) {
  return e == TopologyError::SameVertex || e == TopologyError::EmptyWire ||
         e == TopologyError::NotClosedWire || e == TopologyError::NotSimpleWire ||
         e == TopologyError::InvalidIndex;
}

void one(std::span<const std::uint8_t> data) {
  g_input = data;
  Input in(data);
  CompressedShell record = record_from(in);
  const std::optional<TopologyError> expected = expected_error(record);
  const std::size_t faces = record.faces.size();
  const auto face_ids = record.face_stable_ids;
  CompressedShell healing_copy = topology::deep_copy(record);
  auto shell = std::move(record).to_shell();
  if (expected) {
    check(!shell, "rebuilt a record with a broken index or wire");
    check(shell.error() == *expected, "rebuild gave another error than the first one");
  } else {
    check(bool(shell), "refused a sound record");
    check(shell->faces.size() == faces, "face count changed");
    check_faces(*shell, "rebuild");
    for (std::size_t f = 0; f < faces; ++f) {
      const std::uint64_t want = face_ids && f < face_ids->size() ? (*face_ids)[f] : 0;
      check(shell->faces[f].stable_id() == want, "face stable id lost");
    }
  }
  try {
    auto healed = vantorel::kernel::healing::robust_split(std::move(healing_copy), 1.0);
    if (healed)
      check_faces(*healed, "healing");
    else
      check(rebuild_code(healed.error()), "healing refused with a code the rebuild never gives");
  } catch (const vantorel::base::KernelPanic& p) {
    vantorel::fuzz::fail(std::string("healing stopped: ") + p.what(), data);
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(compressed_shell) {
  return vantorel::fuzz::run(argc, argv, "compressed_shell", one);
}
