// The fillet entry on whole selections, one group each: a box edge, the
// four top edges of a box (a closed chain with four mitred corners) and the
// 20-edge top outline of a stadium prism (a closed tangent chain whose side
// face changes at every junction), at 5 and 96 initial sections. Time per
// iteration is the time of the group; `volume_error` is the distance of the
// enclosed volume from the closed form, `faces` the face count after.
//
// Then the kernel's operations on whole bodies (the body is built once; time
// is the operation's): all 12 edges of a 20 × 30 × 40 box at 3, rounded and
// bevelled; the four vertical edges of a 60 × 40 × 15 block rounded 5; the 20-edge top outline of a
// rounded-decagon prism and the 1,000-edge one of a rounded 500-gon prism; the curvature-continuous
// fillet at a box corner (with the largest angle between the faces along
// any edge the corner patch meets, and its cut beside the strips' closed
// form) and of all 12 box edges; every edge of a 200-face planar stair
// block; the top mouth of a bore through a plate sloped 30°, 60° and 67.5°,
// rounded; the edge table of a 5,001-edge shell; and an outline of a
// 60 × 40 × 30 box rounded 5 after its upright edges were (the rounds taken
// off and made again with it), solid, shelled 3 with its top open, and with
// its bottom outline rounded 3 in between (those rounds made again after);
// the top outline of an L prism 60 × 40 less 30 × 20, 20 high, rounded 4
// after its uprights and its bottom were (the torus at its concave corner
// taken off with the rounds), and the four corners of a 40 × 30 × 10 pocket
// rounded 6 after its floor was rounded 2 (the floor made again after).
// `valid` is 1 when the validity check passes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/face_wire_check.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/shell_unique_edges.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/booleans/boolean_calls.hpp"
#include "kernel/adapter/booleans/boolean_operation.hpp"
#include "kernel/adapter/fillets/curvature_continuous.hpp"
#include "kernel/adapter/fillets/fillet_operation.hpp"
#include "kernel/adapter/modeling/body_transform.hpp"
#include "kernel/adapter/modeling/extrude.hpp"
#include "kernel/adapter/modeling/primitives.hpp"
#include "kernel/adapter/modeling/profile_faces.hpp"
#include "kernel/adapter/modeling/shell_operation.hpp"
#include "kernel/adapter/queries/edge_classes.hpp"
#include "kernel/adapter/queries/edge_geometry.hpp"
#include "kernel/fillet/entry/fillet_entry.hpp"
#include "kernel/fillet/entry/testing/entry_test_shells.hpp"
#include "kernel/fillet/shell/shell_volume.hpp"

namespace {

using namespace vantorel::kernel;
using fillet::EdgeId;
using fillet::Shell;

constexpr double kSliver = 1 - std::numbers::pi / 4;  // the corner sliver's area per r²

fillet::FilletParams circular(double r, const benchmark::State& state) {
  return {fillet::CircularProfile{}, {fillet::RadiusSpec::Constant{r}},
          static_cast<std::uint64_t>(state.range(0))};
}

// Fillets a fresh copy of the shell per iteration (the copy is not timed)
// and reports the last result against the expected volume.
template <class Make, class Select>
void run(benchmark::State& state, Make make, Select select, double r, double expected) {
  Shell result;
  for (auto _ : state) {
    state.PauseTiming();
    Shell shell = make();
    const std::vector<EdgeId> edges = select(shell);
    state.ResumeTiming();
    if (!fillet::fillet_edges(shell, edges, circular(r, state))) {
      state.SkipWithError("fillet failed");
      return;
    }
    result = std::move(shell);
  }
  state.counters["volume_error"] = std::abs(fillet::enclosed_volume(result.faces) - expected);
  state.counters["faces"] = static_cast<double>(result.faces.size());
}

std::vector<EdgeId> top_outline(const Shell& shell) {
  std::vector<EdgeId> ids;
  for (const fillet::Edge& e : shell.faces[0].boundaries()[0]) ids.push_back(e.id());
  return ids;
}

void BM_BoxEdge(benchmark::State& state) {
  const double a = 4, b = 2, c = 1.5, r = 0.5;
  run(
      state, [&] { return fillet::testing::box_shell(a, b, c); },
      [&](const Shell& s) { return std::vector{fillet::testing::edge_at(s, {0, 0, c}, {a, 0, c})}; },
      r, a * b * c - kSliver * r * r * a);
}

void BM_BoxTopEdges(benchmark::State& state) {
  const double a = 4, b = 3, c = 2, r = 0.5;
  // Each corner keeps 2r³/3 of its r × r × r cube: r³/3 more is removed.
  const double removed = kSliver * r * r * (2 * a + 2 * b - 8 * r) + 4 * r * r * r / 3;
  run(
      state, [&] { return fillet::testing::box_shell(a, b, c); },
      [&](const Shell& s) {
        return std::vector{fillet::testing::edge_at(s, {0, 0, c}, {a, 0, c}),
                           fillet::testing::edge_at(s, {a, 0, c}, {a, b, c}),
                           fillet::testing::edge_at(s, {a, b, c}, {0, b, c}),
                           fillet::testing::edge_at(s, {0, b, c}, {0, 0, c})};
      },
      r, a * b * c - removed);
}

void BM_TangentChain20(benchmark::State& state) {
  const double l = 4, big_r = 1.5, h = 1, r = 0.4;
  const double pi = std::numbers::pi;
  const double centroid = r * (10 - 3 * pi) / (3 * (4 - pi));
  const double removed = kSliver * r * r * (2 * l + 2 * pi * (big_r - centroid));
  run(
      state, [&] { return fillet::testing::stadium_shell(l, big_r, h, 5, 5); }, top_outline, r,
      (2 * big_r * l + pi * big_r * big_r) * h - removed);
}

BENCHMARK(BM_BoxEdge)->Arg(5)->Arg(96)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxTopEdges)->Arg(5)->Arg(96)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TangentChain20)->Arg(5)->Arg(96)->Unit(benchmark::kMillisecond);

namespace ad = vantorel::kernel::adapter;
using vantorel::kernel::api::ShapeHandle;
using vantorel::kernel::core::Point3;
using Ids = std::vector<std::uint32_t>;
namespace skin = vantorel::kernel::api::skin;

constexpr double kPi = std::numbers::pi;
const double kCentroid = (10 - 3 * kPi) / (12 - 3 * kPi);  // sliver centroid from the edge, per r

const vantorel::kernel::topology::Solid& solid_of(const ShapeHandle& body) {
  return *ad::solid_from_shape(body).value();
}
double volume_of(const ShapeHandle& body) { return ad::solid_volume(solid_of(body)).value_or(NAN); }
double face_count(const ShapeHandle& body) {
  double n = 0;
  for (const auto& shell : solid_of(body).boundaries()) n += static_cast<double>(shell.faces.size());
  return n;
}
Ids all_edges(const ShapeHandle& body) {
  Ids ids(ad::solid_unique_edges(solid_of(body).boundaries()).size());
  for (std::uint32_t i = 0; i < ids.size(); ++i) ids[i] = i;
  return ids;
}
ShapeHandle prism(const skin::PathLoop& loop, double height) {
  const skin::PlanarProfile profile{{}, loop, {}};
  return ad::extrude_operation(ad::sketch_profile_operation(profile).value(), {0, 0, height}).value();
}

// Runs `blend` on the body per iteration and reports the last result.
template <class Blend>
void run_operation(benchmark::State& state, const ShapeHandle& body, Blend blend, double removed) {
  std::optional<ShapeHandle> result;
  for (auto _ : state) {
    auto answer = blend();
    if (!answer) {
      state.SkipWithError(answer.error().message.c_str());
      return;
    }
    result = *answer;
    benchmark::DoNotOptimize(result);
  }
  if (!result) return;
  state.counters["faces"] = face_count(*result);
  state.counters["valid"] = ad::validity_check(solid_of(*result), ad::check_face_wires).valid ? 1 : 0;
  if (!std::isnan(removed))
    state.counters["volume_error"] = std::abs(volume_of(body) - volume_of(*result) - removed);
}

constexpr double kA = 20, kB = 30, kC = 40, kR = 3;
ShapeHandle box() { return ad::box_operation({0, 0, 0}, {kA, kB, kC}).value(); }

void BM_BoxAllEdgesOperation(benchmark::State& state) {
  const bool chamfer = state.range(0) == 1;
  const ShapeHandle body = box();
  const Ids ids = all_edges(body);
  const double a = kA - 2 * kR, b = kB - 2 * kR, c = kC - 2 * kR, r = kR;
  const double removed =
      chamfer ? 2 * r * r * (kA + kB + kC) - 6 * r * r * r
              : kA * kB * kC - (a * b * c + 2 * r * (a * b + b * c + c * a) + kPi * r * r * (a + b + c) +
                                4 * kPi * r * r * r / 3);
  state.SetLabel(chamfer ? "chamfer" : "fillet");
  run_operation(state, body, [&] { return ad::fillet_operation(body, ids, kR, chamfer); }, removed);
}

// The four vertical edges of a 60 × 40 × 15 block rounded 5: four separate
// rounds, each ending on the top and the bottom face.
void BM_BlockVerticalEdgesOperation(benchmark::State& state) {
  const double r = 5, c = 15;
  const ShapeHandle body = ad::box_operation({0, 0, 0}, {60, 40, c}).value();
  const auto edges = ad::solid_unique_edges(solid_of(body).boundaries());
  Ids vertical;
  for (std::uint32_t i = 0; i < edges.size(); ++i) {
    const Point3 a = edges[i].front().point(), b = edges[i].back().point();
    if (a.x == b.x && a.y == b.y) vertical.push_back(i);
  }
  run_operation(state, body, [&] { return ad::fillet_operation(body, vertical, r, false); },
                4 * (1 - kPi / 4) * r * r * c);
}

// A regular polygon of `sides` sides and circumradius `big` grown by 2: its
// sides and as many arcs.
skin::PathLoop rounded_polygon(int sides, double big, double& perimeter) {
  const double q = 2;
  std::vector<Point3> v;
  for (int k = 0; k < sides; ++k) v.push_back({big * std::cos(2 * kPi * k / sides), big * std::sin(2 * kPi * k / sides), 0});
  auto normal = [&](int k) {  // outward normal of side k (v_k to v_k+1)
    const double m = 2 * kPi * (k + 0.5) / sides;
    return Point3(std::cos(m), std::sin(m), 0);
  };
  skin::PathLoop loop;
  loop.start = {v[0].x + q * normal(0).x, v[0].y + q * normal(0).y};
  for (int k = 0; k < sides; ++k) {
    const Point3 n = normal(k), m = normal((k + 1) % sides), w = v[(k + 1) % sides];
    loop.segments.push_back(skin::LineTo{{w.x + q * n.x, w.y + q * n.y}});
    const double mx = n.x + m.x, my = n.y + m.y, ml = std::hypot(mx, my);
    loop.segments.push_back(skin::ArcTo{{w.x + q * mx / ml, w.y + q * my / ml}, {w.x + q * m.x, w.y + q * m.y}});
  }
  perimeter = sides * 2 * big * std::sin(kPi / sides) + 2 * kPi * q;
  return loop;
}

// Fillets r = 1 along the whole top outline of a rounded polygon prism 8
// high: a closed tangent chain of 2 × sides edges.
void run_tangent_chain(benchmark::State& state, int sides, double circumradius) {
  const double r = 1;
  double perimeter = 0;
  const ShapeHandle body = prism(rounded_polygon(sides, circumradius, perimeter), 8);
  Ids top;
  const auto edges = ad::solid_unique_edges(solid_of(body).boundaries());
  for (std::uint32_t i = 0; i < edges.size(); ++i)
    if (edges[i].front().point().z == 8 && edges[i].back().point().z == 8) top.push_back(i);
  state.counters["edges"] = static_cast<double>(top.size());
  const double removed = (1 - kPi / 4) * r * r * (perimeter - 2 * kPi * kCentroid * r);
  run_operation(state, body, [&] { return ad::fillet_operation(body, top, r, false); }, removed);
}

void BM_TangentChain20Operation(benchmark::State& state) { run_tangent_chain(state, 10, 10); }
// 500 sides of about 3.1 on a circumradius of 250.
void BM_TangentChain1kOperation(benchmark::State& state) { run_tangent_chain(state, 500, 250); }

// The top mouth of a vertical bore through a plate side × side × 10 turned
// about x by the slope, rounded: a closed chain of four fitted edges whose
// side face changes at every junction.
struct SlopedMouth {
  double degrees, r, d, side;
};
constexpr SlopedMouth kSlopedMouths[] = {
    {30, 5, 1, 40}, {60, 5, 1, 120}, {60, 10, 3, 120}, {67.5, 5, 3, 120}};

void BM_SlopedMouthOperation(benchmark::State& state) {
  const SlopedMouth& m = kSlopedMouths[state.range(0)];
  const double tilt = m.degrees * kPi / 180, h = m.side / 2;
  const ShapeHandle plate =
      ad::transform_operation(ad::box_operation({-h, -h, 0}, {h, h, 10}).value(),
                              vantorel::kernel::core::Matrix4::from_axis_angle({1, 0, 0}, tilt))
          .value();
  const ShapeHandle drill = ad::cylinder_operation({0, 0, -40}, {0, 0, 1}, m.r, 80).value();
  const ShapeHandle body =
      ad::boolean_operation(plate, drill, vantorel::kernel::api::BooleanKind::Cut).value();
  const auto edges = ad::solid_unique_edges(solid_of(body).boundaries());
  Ids mouth;
  for (std::uint32_t i = 0; i < edges.size(); ++i) {
    bool on = true;
    for (const Point3& p : ad::sample_edge_points(edges[i], 5))
      on = on && std::abs(std::hypot(p.x, p.y) - m.r) < 1e-4 &&
           std::abs(-p.y * std::sin(tilt) + p.z * std::cos(tilt) - 10) < 1e-4;
    if (on) mouth.push_back(i);
  }
  std::string degrees = std::to_string(m.degrees);
  degrees.erase(degrees.find_last_not_of('0') + 1);
  if (degrees.back() == '.') degrees.pop_back();
  state.SetLabel(degrees + " deg, r " +
                 std::to_string(static_cast<int>(m.r)) + ", round " +
                 std::to_string(static_cast<int>(m.d)));
  run_operation(
      state, body, [&] { return ad::fillet_operation(body, mouth, m.d, false); }, NAN);
}

// The largest angle between the outward normals of the two faces along any
// edge of a curved face that is not square (a strip's end on a box face),
// over nine points per edge.
double largest_smooth_seam_angle(const vantorel::kernel::topology::Shell& shell) {
  using vantorel::kernel::topology::Edge;
  std::unordered_map<vantorel::kernel::topology::EdgeId, std::vector<std::size_t>> users;
  std::vector<Edge> edges;
  for (std::size_t f = 0; f < shell.faces.size(); ++f)
    shell.faces[f].for_each_walked_edge([&](const Edge& e) {
      auto& list = users[e.id()];
      if (list.empty()) edges.push_back(e);
      list.push_back(f);
    });
  double largest = 0;
  for (const Edge& e : edges) {
    const auto& faces = users[e.id()];
    if (faces.size() != 2) return NAN;
    double angle = 0;
    for (const Point3& p : ad::sample_edge_points(e, 8)) {
      const auto& a = shell.faces[faces[0]];
      const auto& b = shell.faces[faces[1]];
      const auto na = ad::face_normal_at_point(p, a.surface_handle(), a.orientation());
      const auto nb = ad::face_normal_at_point(p, b.surface_handle(), b.orientation());
      if (!na || !nb) return NAN;
      angle = std::max(angle, std::acos(std::clamp(vantorel::kernel::core::dot(*na, *nb), -1.0, 1.0)));
    }
    if (std::abs(angle - kPi / 2) > 1e-8) largest = std::max(largest, angle);
  }
  return largest * 180 / kPi;
}

void BM_CurvatureContinuousBoxCorner(benchmark::State& state) {
  const ShapeHandle body = box();
  Ids corner;
  const auto edges = ad::solid_unique_edges(solid_of(body).boundaries());
  for (std::uint32_t i = 0; i < edges.size(); ++i)
    if (edges[i].front().point() == Point3(0, 0, 0) || edges[i].back().point() == Point3(0, 0, 0)) corner.push_back(i);
  std::optional<ShapeHandle> last;
  run_operation(
      state, body,
      [&]() -> vantorel::kernel::api::KernelResult<ShapeHandle> {
        auto answer = ad::curvature_continuous_fillet_operation(body, corner, kR);
        if (!answer) return vantorel::base::Err(answer.error());
        last = answer.value().body;
        return answer.value().body;
      },
      NAN);
  if (!last) return;
  // The strips cut r²/10 per length up to the corner's cube; the patch's
  // cut is what is left (it has no closed form).
  const double strips = kR * kR / 10 * (kA + kB + kC - 3 * kR);
  state.counters["patch_cut"] = volume_of(body) - volume_of(*last) - strips;
  state.counters["strips_cut"] = strips;
  state.counters["seam_angle_deg"] = largest_smooth_seam_angle(solid_of(*last).boundaries()[0]);
}

void BM_CurvatureContinuousBoxAllEdges(benchmark::State& state) {
  const ShapeHandle body = box();
  const Ids ids = all_edges(body);
  run_operation(
      state, body,
      [&]() -> vantorel::kernel::api::KernelResult<ShapeHandle> {
        auto answer = ad::curvature_continuous_fillet_operation(body, ids, kR);
        if (!answer) return vantorel::base::Err(answer.error());
        return answer.value().body;
      },
      NAN);
}

// A stair block: a profile of 98 steps (198 sides), extruded: 200 flat
// faces whose vertices mix convex and concave edges.
ShapeHandle stair_block(int steps) {
  skin::PathLoop loop;
  loop.start = {0, 0};
  loop.segments.push_back(skin::LineTo{{2.0 * steps, 0}});
  for (int k = steps; k > 0; --k) {
    loop.segments.push_back(skin::LineTo{{2.0 * k, 2.0 * (steps - k + 1)}});
    if (k > 1) loop.segments.push_back(skin::LineTo{{2.0 * (k - 1), 2.0 * (steps - k + 1)}});
  }
  loop.segments.push_back(skin::LineTo{{0, 2.0 * steps}});
  // Closing side back to the start runs along x = 0.
  return prism(loop, 10);
}

void BM_StairBlockAllEdges(benchmark::State& state) {
  const ShapeHandle body = stair_block(98);
  const Ids ids = all_edges(body);
  state.counters["input_faces"] = face_count(body);
  run_operation(state, body, [&] { return ad::fillet_operation(body, ids, 0.5, false); }, NAN);
}

// A prism over a 1,667-gon: 5,001 edges.
void BM_CollectUniqueEdges(benchmark::State& state) {
  skin::PathLoop loop;
  const int n = 1667;
  loop.start = {100, 0};
  for (int k = 1; k < n; ++k)
    loop.segments.push_back(skin::LineTo{{100 * std::cos(2 * kPi * k / n), 100 * std::sin(2 * kPi * k / n)}});
  const ShapeHandle body = prism(loop, 10);
  const auto& faces = solid_of(body).boundaries()[0].faces;
  std::size_t smooth = 0;
  for (auto _ : state) {
    const auto table = ad::collect_unique_edges(faces);
    smooth = table.size();
    benchmark::DoNotOptimize(smooth);
  }
  state.counters["edges"] = static_cast<double>(smooth);
}

// Arg 0: the top outline of the solid box; arg 1: the bottom outline of the
// box shelled 3 with its top open; arg 2: the top outline of the solid box
// with its bottom outline rounded q = 3. The closed form is the box rounded
// on its uprights, A0 c with A0 = ab − (4 − π) r², less k1 s² (1 − π/4) +
// π s³ (5/3 − π/2) for each outline rounded s, k1 = 2 (4 − π) r − 2 (a + b),
// less the sharp hollow.
void BM_OutlineAfterUprightRounds(benchmark::State& state) {
  const double a = 60, b = 40, c = 30, r = 5, wall = 3, q = 3;
  const bool shelled = state.range(0) == 1, bottom_first = state.range(0) == 2;
  ShapeHandle box = ad::box_operation({0, 0, 0}, {a, b, c}).value();
  const auto edges_where = [](const ShapeHandle& body, auto keep) {
    const auto edges = ad::solid_unique_edges(solid_of(body).boundaries());
    Ids ids;
    for (std::uint32_t i = 0; i < edges.size(); ++i)
      if (keep(edges[i].front().point(), edges[i].back().point())) ids.push_back(i);
    return ids;
  };
  if (shelled) {
    std::uint32_t top = 0;
    for (const auto& face : solid_of(box).boundaries()[0].faces) {
      bool all_top = true;
      face.for_each_walked_edge(
          [&](const auto& e) { all_top = all_top && e.front().point().z == c; });
      if (all_top) break;
      ++top;
    }
    box = ad::shell_operation(box, wall, Ids{top}).value();
  }
  const auto outer_upright = [&](const Point3& p, const Point3& q) {
    return p.x == q.x && p.y == q.y && (p.x == 0 || p.x == a) && (p.y == 0 || p.y == b);
  };
  ShapeHandle body = ad::fillet_operation(box, edges_where(box, outer_upright), r, false).value();
  const auto at_height = [](double z) {
    return [z](const Point3& p, const Point3& q) {
      return std::abs(p.z - z) < 1e-9 && std::abs(q.z - z) < 1e-9;
    };
  };
  if (bottom_first)
    body = ad::fillet_operation(body, edges_where(body, at_height(0)), q, false).value();
  const double z = shelled ? 0 : c;
  const Ids outline = edges_where(body, at_height(z));
  const double a0 = a * b - (4 - kPi) * r * r, k1 = 2 * (4 - kPi) * r - 2 * (a + b);
  const auto shrinkage = [&](double s) {
    return k1 * s * s * (1 - kPi / 4) + kPi * s * s * s * (5.0 / 3 - kPi / 2);
  };
  const double expected = a0 * c + shrinkage(r) + (bottom_first ? shrinkage(q) : 0.0) -
                          (shelled ? (a - 2 * wall) * (b - 2 * wall) * (c - wall) : 0.0);
  state.SetLabel(shelled        ? "shelled, bottom"
                 : bottom_first ? "bottom rounded 3, top"
                                : "solid, top");
  run_operation(
      state, body, [&] { return ad::fillet_operation(body, outline, r, false); },
      volume_of(body) - expected);
}

// The third of three rounds along the earlier ones (0: the L's top outline)
// and corners after a smaller floor round (1: the pocket's).
void BM_RoundAfterEarlierRounds(benchmark::State& state) {
  const bool pocket = state.range(0) == 1;
  const auto edges_where = [](const ShapeHandle& body, auto keep) {
    const auto edges = ad::solid_unique_edges(solid_of(body).boundaries());
    Ids ids;
    for (std::uint32_t i = 0; i < edges.size(); ++i)
      if (keep(edges[i].front().point(), edges[i].back().point())) ids.push_back(i);
    return ids;
  };
  const auto at_height = [](double z) {
    return [z](const Point3& p, const Point3& q) {
      return std::abs(p.z - z) < 1e-9 && std::abs(q.z - z) < 1e-9;
    };
  };
  const auto upright_above = [](double z) {
    return [z](const Point3& p, const Point3& q) {
      return p.x == q.x && p.y == q.y && std::min(p.z, q.z) > z - 1e-9;
    };
  };
  const auto shrinkage = [](double p0, double q) {
    return -p0 * q * q * (1 - kPi / 4) + kPi * q * q * q * (5.0 / 3 - kPi / 2);
  };
  struct Case {
    ShapeHandle body;
    Ids ids;
    double expected;
  };
  const auto made = [&]() -> Case {
    if (pocket) {
      const ShapeHandle plate = ad::box_operation({0, 0, 0}, {80, 60, 20}).value();
      const ShapeHandle cavity = ad::box_operation({20, 15, 10}, {60, 45, 21}).value();
      ShapeHandle body = ad::boolean_operation(plate, cavity, api::BooleanKind::Cut).value();
      body = ad::fillet_operation(body, edges_where(body, at_height(10)), 2, false).value();
      const double r = 6, p0 = 2 * (40 + 30) - 4 * (2 - kPi / 2) * r;
      return {body, edges_where(body, upright_above(10)),
              80 * 60 * 20 - ((40 * 30 - (4 - kPi) * r * r) * 10 + shrinkage(p0, 2))};
    }
    using core::Point2;
    skin::PathLoop loop;
    loop.start = {0, 0};
    for (const Point2 p : {Point2{60, 0}, Point2{60, 20}, Point2{30, 20}, Point2{30, 40},
                           Point2{0, 40}, Point2{0, 0}})
      loop.segments.push_back(skin::LineTo{p});
    ShapeHandle body =
        ad::extrude_operation(ad::sketch_profile_operation({{}, loop, {}}).value(), {0, 0, 20})
            .value();
    body = ad::fillet_operation(body, edges_where(body, upright_above(0)), 4, false).value();
    body = ad::fillet_operation(body, edges_where(body, at_height(0)), 4, false).value();
    const double r = 4, p0 = 200 - 6 * (2 - kPi / 2) * r;
    return {body, edges_where(body, at_height(20)),
            (1800 - (4 - kPi) * r * r) * 20 + 2 * shrinkage(p0, r)};
  };
  const Case c = made();
  state.SetLabel(pocket ? "pocket corners 6 after its floor 2" : "L top 4 after uprights, bottom");
  run_operation(
      state, c.body, [&] { return ad::fillet_operation(c.body, c.ids, pocket ? 6 : 4, false); },
      volume_of(c.body) - c.expected);
}

BENCHMARK(BM_BoxAllEdgesOperation)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlockVerticalEdgesOperation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TangentChain20Operation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TangentChain1kOperation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlopedMouthOperation)
    ->DenseRange(0, std::size(kSlopedMouths) - 1)
    ->ArgName("mouth")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurvatureContinuousBoxCorner)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurvatureContinuousBoxAllEdges)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StairBlockAllEdges)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectUniqueEdges)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutlineAfterUprightRounds)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundAfterEarlierRounds)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
