// The STEP and binary STL writers on hostile index-table records and display
// meshes (both may come from stored body text and mesh buffers).
//
// Checks:
//   * a STEP refusal carries a sentence; a written file parses, numbers its
//     instances 1, 2, … in order, names only instances it holds, and spells
//     no number with a lower-case letter (no "1e16", "NaN", "inf");
//   * a refused record is refused again, with the same sentence, when written
//     a second time (the writer keeps no state);
//   * an STL file is exactly 84 + 50·T bytes with T in its count field, and
//     it is refused exactly when an index names no stored position.
#include <cctype>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "fuzz/harness.hpp"
#include "fuzz/input.hpp"
#include "kernel/io/load/step_parser.hpp"
#include "kernel/io/save/step_writer.hpp"
#include "kernel/io/save/stl_writer.hpp"

namespace {

namespace g = vantorel::kernel::geometry;
namespace load = vantorel::kernel::io::load;
namespace save = vantorel::kernel::io::save;
namespace topo = vantorel::kernel::topology;
using vantorel::fuzz::Input;
using vantorel::kernel::core::Point3;

// A view of the input being run, not a copy. The entry point sets it before any builder or check
// runs, so that check can hand the failing bytes to the harness without every helper passing them
// along.
std::span<const std::uint8_t> g_input;

void check(bool ok, const std::string& what) {
  if (!ok) vantorel::fuzz::fail(what, g_input);
}

// The braces matter: a braced list draws its three coordinates left to right, whereas function
// arguments have no fixed order, so the same bytes give the same point under any compiler.
Point3 point(Input& in) { return {in.coordinate(), in.coordinate(), in.coordinate()}; }

// Mostly an index into a table of n, sometimes one just past it.
std::size_t pick(Input& in, std::size_t n) {
  // An empty table has no valid index, so that case goes straight to the wider draw without
  // spending a byte on the choice; both 0 and 1 are then out of range.
  if (n == 0 || in.byte() % 16 == 0) return in.below(n + 2);
  return in.below(n);
}

// Mostly 1 … n, sometimes 0.
std::size_t some(Input& in, std::size_t n) {
  if (in.byte() % 16 == 0) return 0;
  return 1 + in.below(n);
}

g::Surface surface(Input& in) {
  switch (in.byte() % 3) {
    // The three points are drawn independently, so they may coincide or lie on one line and leave
    // the plane without a normal.
    case 0: return g::Plane{point(in), point(in), point(in)};
    case 1: {
      g::SphericalSurface s{g::Sphere{point(in), in.coordinate()}};
      s.orientation = in.flag();
      // Replaces a single matrix entry and leaves the others at their defaults, so the transform
      // need not be a rigid motion.
      if (in.flag()) s.transform.cols[0].x = in.coordinate();
      return s;
    }
    default: {
      // The axis direction is fixed but its origin and the line are free, so the line may touch or
      // cross the axis, or shrink to a point.
      g::RevolutedCurve r{g::RevolutionSurface{g::Curve(g::Line<Point3>{point(in), point(in)}),
                                               g::Revolution{point(in), {0, 0, 1}}}};
      r.orientation = in.flag();
      return r;
    }
  }
}

// Builds the tables in dependency order: edges pick from the vertex count and wires from the edge
// count, so both counts must be drawn first. Any table may be empty while later ones still index
// into it.
topo::CompressedShell shell(Input& in) {
  topo::CompressedShell s;
  const std::size_t vertices = some(in, 8);
  for (std::size_t v = 0; v < vertices; ++v) s.vertices.push_back(point(in));
  const std::size_t edges = some(in, 8);
  for (std::size_t e = 0; e < edges; ++e) {
    const std::size_t a = pick(in, vertices), b = pick(in, vertices);
    // The line's points are drawn apart from the vertices a and b, so the curve usually misses the
    // ends its edge names.
    s.edges.push_back({{a, b}, g::Curve(g::Line<Point3>{point(in), point(in)})});
  }
  const std::size_t faces = some(in, 4);
  for (std::size_t f = 0; f < faces; ++f) {
    topo::CompressedFace face{{}, in.flag(), surface(in)};
    const std::size_t wires = in.below(3);
    for (std::size_t w = 0; w < wires; ++w) {
      auto& wire = face.boundaries.emplace_back();
      const std::size_t uses = in.below(5);
      for (std::size_t u = 0; u < uses; ++u) wire.push_back({pick(in, edges), in.flag()});
    }
    s.faces.push_back(std::move(face));
  }
  return s;
}

// Tests all text after the DATA line, keywords included, and skips quoted strings, where a name
// may hold any letter. A doubled apostrophe flips the state twice and so stays inside the string.
// If there is no DATA line, find returns npos, the loop never runs and the result is false.
bool lower_case_outside_strings(const std::string& text) {
  bool in_string = false;
  for (std::size_t i = text.find("\nDATA;\n"); i < text.size(); ++i) {
    if (text[i] == '\'') in_string = !in_string;
    else if (!in_string && std::islower(static_cast<unsigned char>(text[i]))) return true;
  }
  return false;
}

// Recurses through lists and typed values, so a reference nested at any depth is found. The
// ordered set lets the caller read the lowest and highest number directly.
void collect_references(const load::StepParameter& p, std::set<std::uint64_t>& out) {
  if (p.kind == load::ParameterKind::Reference) out.insert(p.value.number);
  if (p.kind == load::ParameterKind::List || p.kind == load::ParameterKind::Typed) {
    for (const load::StepParameter& item : p.list()) collect_references(item, out);
  }
}

void check_step(Input& in) {
  std::vector<save::StepExportItem> items;
  const std::size_t count = some(in, 2);
  for (std::size_t i = 0; i < count; ++i) {
    if (in.flag()) {
      items.push_back(save::StepSurfaceItem{shell(in)});
    } else {
      topo::CompressedSolid solid;
      const std::size_t shells = some(in, 2);
      for (std::size_t k = 0; k < shells; ++k) solid.boundaries.push_back(shell(in));
      items.push_back(save::StepSolidItem{std::move(solid)});
    }
  }
  std::string name;
  // Up to five arbitrary bytes, so quotes, control characters and non-ASCII values reach the
  // writer's string encoding.
  for (std::size_t k = in.below(6); k > 0; --k) name += static_cast<char>(in.byte());
  // A constant reading keeps the output a function of the input bytes alone, so a failure replays
  // identically.
  const save::StepClock clock = [] { return save::StepClockReading{1709622489, 250'000'000}; };
  auto text = save::write_step_file(items, name, clock);
  if (!text) {
    check(!text.error().message.empty(), "a refusal without a sentence");
    auto again = save::write_step_file(items, name, clock);
    check(!again && again.error().message == text.error().message, "a refusal that changes");
    return;
  }
  check(!lower_case_outside_strings(*text), "a number spelled with a lower-case letter");
  auto parsed = load::parse_step_text(*text);
  check(static_cast<bool>(parsed), "a written file that does not parse");
  check(parsed->data_sections.size() == 1, "not one DATA section");
  const auto& instances = parsed->data_sections[0].instances;
  std::set<std::uint64_t> referenced;
  for (std::size_t i = 0; i < instances.size(); ++i) {
    check(instances[i].id == i + 1, "instances not numbered 1, 2, …");
    for (const auto& record : instances[i].records) collect_references(*record.parameter, referenced);
  }
  // Because the loop has shown the ids to be exactly 1 to size, testing the two extremes covers
  // every reference: with 12 instances, {3, 7, 12} passes and {3, 13} fails. The empty test comes
  // first since begin and rbegin of an empty set must not be dereferenced.
  check(referenced.empty() || (*referenced.begin() >= 1 && *referenced.rbegin() <= instances.size()),
        "a reference to an instance the file does not hold");
}

void check_stl(Input& in) {
  std::vector<vantorel::kernel::meshing::DisplayMesh> meshes(in.below(3));
  bool bad_index = false;
  std::uint64_t triangles = 0;
  for (auto& mesh : meshes) {
    // The count need not be a multiple of three: 19 floats make 6 vertices, and the last float
    // belongs to none.
    for (std::size_t k = in.below(20); k > 0; --k) mesh.positions.push_back(static_cast<float>(in.coordinate()));
    const std::size_t vertices = mesh.positions.size() / 3;
    const std::size_t indices = in.below(14);
    for (std::size_t k = 0; k < indices; ++k) {
      mesh.indices.push_back(static_cast<std::uint32_t>(pick(in, vertices)));
      // Only indices in complete triangles count. With 13 indices, 13 / 3 * 3 is 12, so a bad
      // value at k = 12 must not cause a refusal.
      if (k < indices / 3 * 3 && mesh.indices.back() >= vertices) bad_index = true;
    }
    triangles += indices / 3;
  }
  auto bytes = save::write_binary_stl(meshes, "fuzz");
  // Catches both mistakes: accepting a bad index and refusing a mesh whose indices are all good.
  check(static_cast<bool>(bytes) != bad_index, "an index check that is wrong");
  if (!bytes) return;
  check(bytes->size() == 84 + 50 * triangles, "a file of the wrong length");
  // Reads the count low byte first: 8, 0, 0, 0 gives 8. The top byte is widened to unsigned before
  // its shift, keeping its high bit out of a signed int's sign.
  const std::uint32_t field = (*bytes)[80] | (*bytes)[81] << 8 | (*bytes)[82] << 16 |
                              static_cast<std::uint32_t>((*bytes)[83]) << 24;
  check(field == triangles, "a count field that differs from the triangles");
}

}  // namespace

VANTOREL_FUZZ_MAIN(step_export) {
  return vantorel::fuzz::run(argc, argv, "step_export", [](std::span<const std::uint8_t> data) {
    g_input = data;
    Input in(data);
    // The first draw picks the writer; the draws after it build that writer's case, so changing
    // this order changes what a saved input means.
    if (in.flag()) {
      check_step(in);
    } else {
      check_stl(in);
    }
  });
}
