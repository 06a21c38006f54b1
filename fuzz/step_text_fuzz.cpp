// The STEP entity writer on hostile numbers and ids.
//
// Checks, for every writer:
//   * a refusal leaves the text exactly as it was and carries a sentence;
//   * a success only follows finite input, numbers its instances from the
//     given id on without wrapping past 2^64 − 1, and writes reals that read
//     back to the values (exactly, or to 1e-10 for the ten-digit scientific
//     form below 0.01);
//   * vectors keep their length and direction at any finite scale, and a
//     finite non-zero vector whose length is a double is never refused;
//   * B-spline surfaces write runs of equal knots that expand back to the
//     knot vectors, and every control point (divided by its weight);
//   * id ranges at the top of the id space end there without wrapping.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/number_text.hpp"
#include "fuzz/harness.hpp"
#include "fuzz/input.hpp"
#include "kernel/geometry/bspline_surface.hpp"
#include "kernel/geometry/knot_vec.hpp"
#include "kernel/geometry/nurbs_surface.hpp"
#include "kernel/io/save/step_text.hpp"

namespace {

namespace io = vantorel::kernel::io;
using vantorel::fuzz::Input;
using vantorel::kernel::core::Point2;
using vantorel::kernel::core::Point3;
using vantorel::kernel::core::Vector2;
using vantorel::kernel::core::Vector3;
using vantorel::kernel::core::Vector4;
using vantorel::kernel::geometry::BsplineSurface;
using vantorel::kernel::geometry::KnotVec;
using vantorel::kernel::geometry::NurbsSurface;

// The input under test, set by one() so that the checks can report it without passing it through
// every helper. It does not own the bytes.
std::span<const std::uint8_t> g_input;

// Callers dereference optionals right after checking them, so the code relies on fail not
// returning. The message is built before the call even when ok is true, so it must not itself
// depend on the condition holding.
void check(bool ok, const std::string& what) {
  if (!ok) vantorel::fuzz::fail(what, g_input);
}

constexpr std::uint64_t kMaxId = std::numeric_limits<std::uint64_t>::max();

// Picks ids where arithmetic is likely to go wrong: the last four ids, small ids including 0, ids
// just past the signed 64-bit range, or any eight bytes with the first one read as the most
// significant.
std::uint64_t read_id(Input& in) {
  switch (in.byte() % 4) {
    case 0: return kMaxId - in.byte() % 4;
    case 1: return in.byte();
    case 2: return (std::uint64_t{1} << 63) + in.byte();
    default: {
      std::uint64_t id = 0;
      for (int i = 0; i < 8; ++i) id = id << 8 | in.byte();
      return id;
    }
  }
}

// From 0.01 upwards only an exact match passes; below that the error may be 1e-10 of the value, so
// 0.005 allows 5e-13. A value of zero has no tolerance, and NaN matches nothing.
bool reads_back(double written, double value) {
  if (written == value) return true;
  return std::fabs(value) < 0.01 && std::fabs(written - value) <= 1e-10 * std::fabs(value);
}

// The reals of a "(a, b, …)" list starting at `at` (just after its '(');
// `at` moves past the ')'.
std::vector<double> read_list(std::string_view text, std::size_t& at) {
  std::vector<double> values;
  // For "(1.0, 2.5)" with at = 1, the first token moves at to the comma at 4, the separator to 6,
  // the second token to the ')' at 9, and the function leaves it at 10. An empty list "()" gives
  // no values and moves at from 1 to 2.
  while (at < text.size() && text[at] != ')') {
    const std::string token(text.substr(at, text.find_first_of(",)", at) - at));
    values.push_back(std::strtod(token.c_str(), nullptr));
    at += token.size();
    // Skips the comma and the space that follows it.
    if (at < text.size() && text[at] == ',') at += 2;
  }
  ++at;
  return values;
}

// One "#<id> = <NAME>('', (…));\n" instance with its reals; none when the
// text does not have that form.
std::optional<std::vector<double>> read_point_instance(std::string_view text, std::size_t& at,
                                                       std::uint64_t id, std::string_view name) {
  const std::string head = "#" + std::to_string(id) + " = " + std::string(name) + "('', (";
  if (text.substr(at, head.size()) != head) return std::nullopt;
  at += head.size();
  std::vector<double> values = read_list(text, at);
  // read_list has already consumed the inner ')', so only the outer one, the semicolon and the
  // newline remain.
  if (text.substr(at, 3) != ");\n") return std::nullopt;
  at += 3;
  return values;
}

// Runs one writer on text that already holds something; a refusal must
// leave it as it was.
template <class Write>
std::optional<std::string> written_by(Write&& write, const char* what) {
  // Starting from text that is not empty shows a writer that clears or overwrites instead of
  // appending. Only the appended part is returned, so callers parse from offset 0.
  const std::string before = "#1 = EARLIER('');\n";
  std::string out = before;
  const io::StepWriteResult result = write(out);
  if (!result) {
    check(out == before, std::string(what) + " refused but changed the text");
    check(!result.error().empty(), std::string(what) + " refused without a sentence");
    return std::nullopt;
  }
  check(out.substr(0, before.size()) == before, std::string(what) + " changed earlier text");
  return out.substr(before.size());
}

bool all_finite(std::span<const double> values) {
  for (double x : values)
    if (!std::isfinite(x)) return false;
  return true;
}

template <class P>
void point_checks(Input& in) {
  const std::size_t count = in.below(4);
  std::vector<P> points;
  std::vector<double> coords;
  for (std::size_t i = 0; i < count; ++i) {
    P p;
    for (std::size_t k = 0; k < P::kDim; ++k) {
      p[k] = in.coordinate();
      coords.push_back(p[k]);
    }
    points.push_back(p);
  }
  const std::uint64_t id = read_id(in);
  const auto text = written_by([&](std::string& out) { return io::write_cartesian_points(points, id, out); },
                               "write_cartesian_points");
  if (!text) return;
  check(all_finite(coords), "a point that is not finite was written");
  // The last id used is id + count - 1, so three points fit from kMaxId - 2 but not from kMaxId -
  // 1. The empty list is tested first because count - 1 would wrap.
  check(count == 0 || id <= kMaxId - (count - 1), "point ids wrapped past the largest id");
  std::size_t at = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const auto values = read_point_instance(*text, at, id + i, "CARTESIAN_POINT");
    check(values.has_value(), "unexpected point text: " + *text);
    check(values->size() == P::kDim, "a point with the wrong number of coordinates");
    for (std::size_t k = 0; k < P::kDim; ++k)
      check(reads_back((*values)[k], points[i][k]),
            "a coordinate does not read back: " + vantorel::base::debug_number(points[i][k]) + " in " + *text);
  }
  // read_point_instance moves at past each instance, so any extra output shows up here.
  check(at == text->size(), "text after the points");
}

template <class V>
void vector_checks(Input& in) {
  V v;
  double largest = 0;
  bool finite = true;
  for (std::size_t k = 0; k < V::kDim; ++k) {
    v[k] = in.coordinate();
    // Tracked apart from largest because std::max keeps its first argument when the second is NaN,
    // and a NaN component would otherwise go unnoticed.
    finite = finite && std::isfinite(v[k]);
    largest = std::max(largest, std::fabs(v[k]));
  }
  const std::uint64_t id = read_id(in);

  const auto direction = written_by([&](std::string& out) { return io::write_direction(v, id, out); },
                                    "write_direction");
  // A refusal is accepted here whatever the vector; only write_vector below is held to refusing
  // exactly when it must.
  if (direction) {
    check(largest > 0, "the zero direction was written");
    std::size_t at = 0;
    const auto values = read_point_instance(*direction, at, id, "DIRECTION");
    check(values && all_finite(*values), "unexpected direction text: " + *direction);
  }

  const auto text = written_by([&](std::string& out) { return io::write_vector(v, id, out); }, "write_vector");
  // The length by scaling, the reference the writer must meet.
  double length = 0;
  // Dividing by the largest component keeps the squares in range. For (3e200, 4e200) the ratios
  // are 0.75 and 1, their squares sum to 1.5625, and the length is 4e200 * 1.25 = 5e200, although
  // 3e200 squared would overflow.
  if (finite && largest > 0) {
    double sum = 0;
    for (std::size_t k = 0; k < V::kDim; ++k) sum += (v[k] / largest) * (v[k] / largest);
    length = largest * std::sqrt(sum);
  }
  // The vector takes two ids, its own and id + 1 for its direction, so the largest id must be
  // refused. Finite components can still have a length that overflows, which must be refused as
  // well. The check below is an equality: refusing a writable vector fails just as writing an
  // unwritable one does.
  const bool writable = finite && largest > 0 && std::isfinite(length) && id < kMaxId;
  check(text.has_value() == writable,
        std::string("write_vector ") + (writable ? "refused" : "wrote") + " a vector of length " +
            vantorel::base::debug_number(length) + " with id " + std::to_string(id));
  if (!text) return;
  const std::string head = "#" + std::to_string(id) + " = VECTOR('', #" + std::to_string(id + 1) + ", ";
  check(text->substr(0, head.size()) == head, "unexpected vector text: " + *text);
  std::size_t at = head.size();
  const std::size_t end = text->find(");\n", at);
  check(end != std::string::npos, "unexpected vector text: " + *text);
  const double written_length = std::strtod(text->substr(at, end - at).c_str(), nullptr);
  check(std::fabs(written_length - length) <= 1e-9 * length,
        "vector length " + vantorel::base::debug_number(written_length) + " for " +
            vantorel::base::debug_number(length));
  at = end + 3;
  const auto unit = read_point_instance(*text, at, id + 1, "DIRECTION");
  check(unit && unit->size() == V::kDim, "unexpected vector direction: " + *text);
  double unit_sum = 0;
  for (std::size_t k = 0; k < V::kDim; ++k) {
    unit_sum += (*unit)[k] * (*unit)[k];
    // Scales in two steps, with neither factor above 1 in size beyond rounding. For (3e200, 4e200)
    // this expects 0.75 * 0.8 = 0.6 and 1 * 0.8 = 0.8.
    check(std::fabs((*unit)[k] - v[k] / largest * (largest / length)) <= 1e-9,
          "vector direction does not follow the vector: " + *text);
  }
  check(std::fabs(unit_sum - 1) <= 1e-9, "vector direction is not a unit: " + *text);
}

// No step is negative, so finite knots come out in ascending order. Two kinds in six repeat the
// knot and two add 1; one adds 5e-7, giving close neighbours that a writer must not merge into one
// run, and the last adds a jump of any size. At large magnitudes the small steps vanish in
// rounding and make further repeats.
std::vector<double> read_knots(Input& in) {
  const std::size_t count = 2 + in.below(8);
  std::vector<double> knots;
  double x = in.coordinate();
  for (std::size_t i = 0; i < count; ++i) {
    knots.push_back(x);
    const std::uint8_t kind = in.byte() % 6;
    x += kind < 2 ? 0.0 : kind < 4 ? 1.0 : kind == 4 ? 5e-7 : std::fabs(in.coordinate());
  }
  return knots;
}

// Expands "(m…), (m…), (k…), (k…)" starting at `at` into the two knot vectors.
std::optional<std::pair<std::vector<double>, std::vector<double>>> read_knot_part(std::string_view text,
                                                                                  std::size_t at) {
  // The lists come as u multiplicities, v multiplicities, u knots, v knots, so list d pairs with
  // list d + 2. "(2, 2), (3), (0.0, 1.0), (5.0)" expands to 0, 0, 1, 1 for u and 5, 5, 5 for v.
  std::vector<std::vector<double>> lists;
  for (int i = 0; i < 4; ++i) {
    if (at >= text.size() || text[at] != '(') return std::nullopt;
    ++at;
    lists.push_back(read_list(text, at));
    if (text.substr(at, 2) == ", ") at += 2;
  }
  std::pair<std::vector<double>, std::vector<double>> knots;
  for (int d = 0; d < 2; ++d) {
    const auto& mults = lists[d];
    const auto& values = lists[d + 2];
    if (mults.size() != values.size()) return std::nullopt;
    auto& out = d == 0 ? knots.first : knots.second;
    // The limit of 4096 bounds how far a wrong multiplicity can grow the vector. A multiplicity of
    // zero adds nothing, and the missing knots show in the length test of check_knots.
    for (std::size_t i = 0; i < mults.size(); ++i)
      for (int m = 0; m < static_cast<int>(mults[i]) && out.size() < 4096; ++m) out.push_back(values[i]);
  }
  return knots;
}

void check_knots(const std::vector<double>& written, const KnotVec& kv, const std::string& text) {
  // The lengths must agree before the loop, which uses the written index on kv.
  check(written.size() == kv.len(), "knot runs do not expand to the knot vector: " + text);
  for (std::size_t i = 0; i < written.size(); ++i)
    check(reads_back(written[i], kv[i]),
          "knot " + vantorel::base::debug_number(kv[i]) + " written as " +
              vantorel::base::debug_number(written[i]) + ": " + text);
}

void surface_checks(Input& in) {
  auto u = KnotVec::try_from_vec(read_knots(in));
  auto v = KnotVec::try_from_vec(read_knots(in));
  if (!u || !v) return;
  // A knot vector has as many entries as control points plus degree plus one, so at most len - 1
  // points leave a degree of 0 or more. Six knots with three points give degree 2; two knots allow
  // a single point of degree 0.
  const std::size_t nu = 1 + in.below(std::min<std::size_t>(u.value().len() - 1, 3));
  const std::size_t nv = 1 + in.below(std::min<std::size_t>(v.value().len() - 1, 3));
  const bool rational = in.flag();
  std::vector<std::vector<Point3>> grid(nu);
  // Homogeneous control points: the coordinates times the weight, then the weight. Both grids are
  // filled whichever kind was drawn, so the bytes are used alike. A weight may be zero, or a
  // product may overflow.
  std::vector<std::vector<Vector4>> weighted(nu);
  for (std::size_t i = 0; i < nu; ++i)
    for (std::size_t j = 0; j < nv; ++j) {
      // Mostly finite: one hostile value refuses the whole surface.
      const auto c = [&] { return in.byte() % 32 == 0 ? in.coordinate() : in.finite_coordinate(); };
      grid[i].emplace_back(c(), c(), c());
      const double w = in.flag() ? 1.0 : c();
      const Point3& p = grid[i].back();
      weighted[i].emplace_back(p.x * w, p.y * w, p.z * w, w);
    }
  const std::uint64_t id = read_id(in);
  std::optional<std::string> text;
  if (rational) {
    auto s = BsplineSurface<Vector4>::try_new(u.value(), v.value(), weighted);
    if (!s) return;
    const NurbsSurface surface(std::move(s).value());
    text = written_by([&](std::string& out) { return io::write_rational_bspline_surface(id, surface, out); },
                      "write_rational_bspline_surface");
  } else {
    auto s = BsplineSurface<Point3>::try_new(u.value(), v.value(), grid);
    if (!s) return;
    text = written_by([&](std::string& out) { return io::write_bspline_surface(id, s.value(), out); },
                      "write_bspline_surface");
  }
  if (!text) return;
  // The surface takes id and its control points the nu * nv ids after it, so a 2 by 3 grid needs
  // id + 6 to exist.
  check(id <= kMaxId - nu * nv, "surface ids wrapped past the largest id");
  // The two forms differ in what stands just before the knot lists, so each has its own marker to
  // search for.
  const std::string_view knots_head = rational ? "B_SPLINE_SURFACE_WITH_KNOTS(" : ".U., .U., .U., ";
  const std::size_t at = text->find(knots_head);
  check(at != std::string::npos, "unexpected surface text: " + *text);
  const auto knots = read_knot_part(*text, at + knots_head.size());
  check(knots.has_value(), "unreadable knot lists: " + *text);
  check_knots(knots->first, u.value(), *text);
  check_knots(knots->second, v.value(), *text);
  // The control points close the text, one instance each, row by row.
  std::size_t p = text->find("#" + std::to_string(id + 1) + " = CARTESIAN_POINT");
  check(p != std::string::npos, "no control points: " + *text);
  for (std::size_t i = 0; i < nu; ++i)
    for (std::size_t j = 0; j < nv; ++j) {
      // The v index runs fastest: with nv = 3, grid[1][2] is written as id + 1 + 3 + 2 = id + 6.
      const auto values = read_point_instance(*text, p, id + 1 + i * nv + j, "CARTESIAN_POINT");
      check(values && values->size() == 3, "unexpected control point text: " + *text);
      for (std::size_t k = 0; k < 3; ++k) {
        // Divides the stored product instead of using the grid point, since multiplying by the
        // weight and dividing again can round. A zero weight gives no finite value here, so such a
        // surface must have been refused.
        const double want = rational ? weighted[i][j][k] / weighted[i][j].w : grid[i][j][k];
        check(std::isfinite(want), "a control point that is not finite was written: " + *text);
        // The second tolerance allows for a writer whose division by the weight rounds differently
        // in the last digits.
        check(reads_back((*values)[k], want) || std::fabs((*values)[k] - want) <= 1e-12 * std::fabs(want),
              "a control point does not read back: " + *text);
      }
    }
  check(p == text->size(), "text after the control points");
}

void list_checks(Input& in) {
  std::vector<double> reals;
  for (std::size_t i = 0, n = in.below(6); i < n; ++i) reals.push_back(in.coordinate());
  const auto text = written_by([&](std::string& out) { return io::write_real_list(reals, out); }, "write_real_list");
  if (text) {
    check(all_finite(reals), "a real that is not finite was written");
    // Starts just after the opening bracket, which the next check confirms along with the end of
    // the text.
    std::size_t at = 1;
    const std::vector<double> back = read_list(*text, at);
    check(text->front() == '(' && at == text->size() && back.size() == reals.size(), "unexpected list: " + *text);
    for (std::size_t i = 0; i < reals.size(); ++i)
      check(reads_back(back[i], reals[i]), "a real does not read back: " + *text);
  }
  // Id ranges near the top of the id space end at the last id without
  // wrapping around.
  const std::uint64_t first = read_id(in);
  // Limiting the length to the ids that remain keeps last from wrapping: from kMaxId - 2 a drawn
  // length of 5 is cut to 2.
  const std::uint64_t last = first + std::min<std::uint64_t>(kMaxId - first, in.below(6));
  const std::uint64_t step = in.below(4);
  std::string out;
  io::write_id_step_range(first, last, step, out);
  const std::uint64_t stride = std::max<std::uint64_t>(step, 1);  // a step of 0 counts as 1
  // The last id need not be hit: 10 to 15 with step 2 gives 5 / 2 + 1 = 3 ids, namely 10, 12 and
  // 14.
  const std::uint64_t count = (last - first) / stride + 1;
  std::string want = "(";
  // Counts entries rather than comparing ids with last, since an id could never pass last when
  // that is the largest id.
  for (std::uint64_t k = 0; k < count; ++k) want += (k ? ", #" : "#") + std::to_string(first + k * stride);
  want += ")";
  check(out == want, "id range " + std::to_string(first) + ".." + std::to_string(last) + " written as " + out);
}

void one(std::span<const std::uint8_t> data) {
  // Must come before any check, because a failure reports g_input.
  g_input = data;
  Input in(data);
  // The first byte picks the check and the bytes after it feed that check. Remainders 4 and 5 both
  // fall to the surfaces, giving them twice the share of any other case.
  switch (in.byte() % 7) {
    case 6: list_checks(in); break;
    case 0: point_checks<Point3>(in); break;
    case 1: point_checks<Point2>(in); break;
    case 2: vector_checks<Vector3>(in); break;
    case 3: vector_checks<Vector2>(in); break;
    default: surface_checks(in); break;
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(step_text) { return vantorel::fuzz::run(argc, argv, "step_text", one); }
