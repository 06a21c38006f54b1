// The STEP load with its faceted pass, and the per-shell conversion, on
// generated files: a height field of n × n quads given as POLY_LOOPs (every
// other quad lifted off its plane, so half the faces are split), and a plate
// of n × n planar quad faces with line edges in one closed shell. Prints MB/s
// of the whole load and faces per second of the shell conversion. Then the
// whole import, through both entries, of a plate with 200 through holes in
// the form other systems write (each hole a cylinder face between two
// closed circle edges and a seam), and of 100 boxes with rounded vertical
// edges as separate solids: MB/s, faces per second and exact solids; and
// the document's open of both, the display records with their measures.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "bench/bench_support.hpp"
#include "core/document/opening/import_step.hpp"
#include "core/document/store/model_store.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/api/kernel.hpp"
#include "kernel/io/load/shell_conversion.hpp"
#include "kernel/io/load/step_load.hpp"

namespace {

using namespace vantorel::kernel::io;
namespace e = entities;

std::string header() { return "ISO-10303-21;\nHEADER;\nFILE_NAME('bench');\nENDSEC;\nDATA;\n"; }
std::string footer() { return "ENDSEC;\nEND-ISO-10303-21;\n"; }

std::string point(std::uint64_t id, double x, double y, double z) {
  return "#" + std::to_string(id) + "=CARTESIAN_POINT('',(" + std::to_string(x) + "," +
         std::to_string(y) + "," + std::to_string(z) + "));\n";
}

// Point (i, j) is #(1 + i·(n+1) + j); each quad k owns ids from `base`.
std::string faceted_field(int n) {
  std::string s = header();
  auto pid = [n](int i, int j) { return 1 + static_cast<std::uint64_t>(i * (n + 1) + j); };
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j) s += point(pid(i, j), i, j, ((i + j) % 2) * 0.05);
  std::uint64_t id = pid(n, n) + 1;
  std::string faces;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const std::uint64_t loop = id++, bound = id++, face = id++;
      s += "#" + std::to_string(loop) + "=POLY_LOOP('',(#" + std::to_string(pid(i, j)) + ",#" +
           std::to_string(pid(i + 1, j)) + ",#" + std::to_string(pid(i + 1, j + 1)) + ",#" +
           std::to_string(pid(i, j + 1)) + "));\n";
      s += "#" + std::to_string(bound) + "=FACE_BOUND(''," + "#" + std::to_string(loop) + ",.T.);\n";
      s += "#" + std::to_string(face) + "=FACE('',(#" + std::to_string(bound) + "));\n";
      faces += (faces.empty() ? "#" : ",#") + std::to_string(face);
    }
  s += "#" + std::to_string(id) + "=OPEN_SHELL('',(" + faces + "));\n";
  return s + footer();
}

void BM_FacetedLoad(benchmark::State& state) {
  const std::string file = faceted_field(static_cast<int>(state.range(0)));
  std::uint64_t split = 0;
  for (auto _ : state) {
    auto model = load::load_step_model(file, nullptr);
    if (!model) state.SkipWithError("load failed");
    split = model->facets_split_count;
    benchmark::DoNotOptimize(model);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
  state.counters["faces_split"] = static_cast<double>(split);
}
BENCHMARK(BM_FacetedLoad)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_ShellConversion(benchmark::State& state) {
  // The faceted field after its pass: every face edge-bounded on a plane.
  auto model = load::load_step_model(faceted_field(static_cast<int>(state.range(0))), nullptr);
  const auto& shells = model->table<e::ShellHolder>();
  const auto& faces = shells.begin()->second.cfs_faces;
  std::size_t converted = 0;
  for (auto _ : state) {
    auto shell = load::to_compressed_shell(faces, *model);
    converted = shell->shell.faces.size();
    benchmark::DoNotOptimize(shell);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * converted));
  state.counters["faces"] = static_cast<double>(converted);
}
BENCHMARK(BM_ShellConversion)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

// A STEP file under construction: entities numbered from 100 upwards.
struct StepFile {
  std::string text;
  std::uint64_t next = 100;
  std::string add(const std::string& entity) {
    const std::string id = "#" + std::to_string(next++);
    text += id + "=" + entity + ";\n";
    return id;
  }
  std::string point(double x, double y, double z) {
    return add("CARTESIAN_POINT('',(" + std::to_string(x) + "," + std::to_string(y) + "," +
               std::to_string(z) + "))");
  }
  std::string direction(double x, double y, double z) {
    return add("DIRECTION('',(" + std::to_string(x) + "," + std::to_string(y) + "," +
               std::to_string(z) + "))");
  }
  std::string frame(const std::string& origin, const std::string& z, const std::string& x) {
    return add("AXIS2_PLACEMENT_3D(''," + origin + "," + z + "," + x + ")");
  }
  std::string oriented(const std::string& edge, bool forward) {
    return add("ORIENTED_EDGE('',*,*," + edge + "," + (forward ? ".T." : ".F.") + ")");
  }
  std::string loop(const std::vector<std::string>& uses, bool outer) {
    std::string list;
    for (const std::string& u : uses) list += (list.empty() ? "" : ",") + u;
    const std::string l = add("EDGE_LOOP('',(" + list + "))");
    return add(std::string(outer ? "FACE_OUTER_BOUND" : "FACE_BOUND") + "(''," + l + ",.T.)");
  }
  std::string face(const std::vector<std::string>& bounds, const std::string& surface, bool sense) {
    std::string list;
    for (const std::string& b : bounds) list += (list.empty() ? "" : ",") + b;
    return add("ADVANCED_FACE('',(" + list + ")," + surface + "," + (sense ? ".T." : ".F.") + ")");
  }
};

// A plate of 5·columns × 5·rows × 5 with a through hole of radius 1 in the
// middle of every 5 × 5 cell, as one solid.
std::string holed_plate(int columns, int rows) {
  StepFile f;
  const double w = 5.0 * columns, h = 5.0 * rows, t = 5.0;
  const std::string z = f.direction(0, 0, 1), x = f.direction(1, 0, 0), y = f.direction(0, 1, 0);
  const std::string mz = f.direction(0, 0, -1), mx = f.direction(-1, 0, 0),
                    my = f.direction(0, -1, 0);
  // Corners (i, j, k) for x, y, z at their low (0) or high (1) end.
  std::string corner[2][2][2], corner_point[2][2][2];
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k) {
        corner_point[i][j][k] = f.point(i * w, j * h, k * t);
        corner[i][j][k] = f.add("VERTEX_POINT(''," + corner_point[i][j][k] + ")");
      }
  auto line_edge = [&](int i0, int j0, int k0, int i1, int j1, int k1, const std::string& d,
                       double length) {
    const std::string v = f.add("VECTOR(''," + d + "," + std::to_string(length) + ")");
    const std::string line = f.add("LINE(''," + corner_point[i0][j0][k0] + "," + v + ")");
    return f.add("EDGE_CURVE(''," + corner[i0][j0][k0] + "," + corner[i1][j1][k1] + "," + line +
                 ",.T.)");
  };
  std::string ex[2][2], ey[2][2], ez[2][2];  // along x at (j, k), along y at (i, k), along z at (i, j)
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 2; ++b) {
      ex[a][b] = line_edge(0, a, b, 1, a, b, x, w);
      ey[a][b] = line_edge(a, 0, b, a, 1, b, y, h);
      ez[a][b] = line_edge(a, b, 0, a, b, 1, z, t);
    }
  std::vector<std::string> bottom_bounds{
      f.loop({f.oriented(ey[0][0], true), f.oriented(ex[1][0], true), f.oriented(ey[1][0], false),
              f.oriented(ex[0][0], false)},
             true)};
  std::vector<std::string> top_bounds{
      f.loop({f.oriented(ex[0][1], true), f.oriented(ey[1][1], true), f.oriented(ex[1][1], false),
              f.oriented(ey[0][1], false)},
             true)};
  std::vector<std::string> faces;
  for (int c = 0; c < columns; ++c)
    for (int r = 0; r < rows; ++r) {
      const double cx = 5.0 * c + 2.5, cy = 5.0 * r + 2.5;
      const std::string low = f.point(cx + 1, cy, 0), high = f.point(cx + 1, cy, t);
      const std::string vl = f.add("VERTEX_POINT(''," + low + ")"),
                        vh = f.add("VERTEX_POINT(''," + high + ")");
      const std::string axis = f.frame(f.point(cx, cy, 0), z, x);
      const std::string top_axis = f.frame(f.point(cx, cy, t), z, x);
      const std::string bottom_circle = f.add(
          "EDGE_CURVE(''," + vl + "," + vl + "," + f.add("CIRCLE(''," + axis + ",1.)") + ",.T.)");
      const std::string top_circle = f.add("EDGE_CURVE(''," + vh + "," + vh + "," +
                                           f.add("CIRCLE(''," + top_axis + ",1.)") + ",.T.)");
      const std::string seam = f.add(
          "EDGE_CURVE(''," + vl + "," + vh + "," +
          f.add("LINE(''," + low + "," + f.add("VECTOR(''," + z + "," + std::to_string(t) + ")") +
                ")") +
          ",.T.)");
      bottom_bounds.push_back(f.loop({f.oriented(bottom_circle, true)}, false));
      top_bounds.push_back(f.loop({f.oriented(top_circle, false)}, false));
      faces.push_back(f.face({f.loop({f.oriented(seam, true), f.oriented(top_circle, true),
                                      f.oriented(seam, false), f.oriented(bottom_circle, false)},
                                     true)},
                             f.add("CYLINDRICAL_SURFACE(''," + axis + ",1.)"), false));
    }
  auto plane = [&](const std::string& origin, const std::string& normal, const std::string& ref) {
    return f.add("PLANE(''," + f.frame(origin, normal, ref) + ")");
  };
  faces.push_back(f.face(bottom_bounds, plane(corner_point[0][0][0], mz, x), true));
  faces.push_back(f.face(top_bounds, plane(corner_point[0][0][1], z, x), true));
  faces.push_back(f.face({f.loop({f.oriented(ex[0][0], true), f.oriented(ez[1][0], true),
                                  f.oriented(ex[0][1], false), f.oriented(ez[0][0], false)},
                                 true)},
                         plane(corner_point[0][0][0], my, x), true));
  faces.push_back(f.face({f.loop({f.oriented(ex[1][0], false), f.oriented(ez[0][1], true),
                                  f.oriented(ex[1][1], true), f.oriented(ez[1][1], false)},
                                 true)},
                         plane(corner_point[0][1][0], y, x), true));
  faces.push_back(f.face({f.loop({f.oriented(ey[0][0], false), f.oriented(ez[0][0], true),
                                  f.oriented(ey[0][1], true), f.oriented(ez[0][1], false)},
                                 true)},
                         plane(corner_point[0][0][0], mx, y), true));
  faces.push_back(f.face({f.loop({f.oriented(ey[1][0], true), f.oriented(ez[1][1], true),
                                  f.oriented(ey[1][1], false), f.oriented(ez[1][0], false)},
                                 true)},
                         plane(corner_point[1][0][0], x, y), true));
  std::string list;
  for (const std::string& face : faces) list += (list.empty() ? "" : ",") + face;
  const std::string shell = f.add("CLOSED_SHELL('',(" + list + "))");
  f.add("MANIFOLD_SOLID_BREP('plate'," + shell + ")");
  return header() + f.text + footer();
}

// The whole import of `file` (`faces` faces) through the model entry:
// MB/s, faces per second and the number of exact solids.
void model_import(benchmark::State& state, const std::string& file, std::size_t faces) {
  const auto kernel = vantorel::kernel::adapter::make_kernel();
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
  std::size_t exact = 0;
  for (auto _ : state) {
    auto imported = kernel->import_model_file(bytes, 0.05);
    if (!imported) state.SkipWithError(imported.error().message.c_str());
    exact = 0;
    if (imported && imported->part)
      for (const auto& shape : imported->part->shapes) exact += shape.exact ? 1 : 0;
    benchmark::DoNotOptimize(imported);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * faces));
  state.counters["exact_solids"] = static_cast<double>(exact);
}

// The same through the direct-edit entry.
void direct_import(benchmark::State& state, const std::string& file, std::size_t faces) {
  const auto kernel = vantorel::kernel::adapter::make_kernel();
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
  std::size_t exact = 0;
  for (auto _ : state) {
    auto imported = kernel->operations()->direct_edit()->import_step(bytes);
    if (!imported) state.SkipWithError(imported.error().message.c_str());
    exact = 0;
    if (imported)
      for (const auto& body : imported->bodies)
        exact += kernel->operations()->mesh_only_reason(body.shape) ? 0 : 1;
    benchmark::DoNotOptimize(imported);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * faces));
  state.counters["exact_solids"] = static_cast<double>(exact);
}

constexpr int kHoleColumns = 20, kHoleRows = 10;  // 200 through holes
// Faces of the file: the holes, the two holed planes and four sides.
constexpr std::size_t kHoledPlateFaces = kHoleColumns * kHoleRows + 6;

void BM_HoledPlateModelImport(benchmark::State& state) {
  model_import(state, holed_plate(kHoleColumns, kHoleRows), kHoledPlateFaces);
}
BENCHMARK(BM_HoledPlateModelImport)->Unit(benchmark::kMillisecond);

void BM_HoledPlateDirectImport(benchmark::State& state) {
  direct_import(state, holed_plate(kHoleColumns, kHoleRows), kHoledPlateFaces);
}
BENCHMARK(BM_HoledPlateDirectImport)->Unit(benchmark::kMillisecond);

// `count` boxes of 8 × 6 × 4 on a grid 10 apart, each a solid of its own
// with its four vertical edges rounded to radius 1, as other systems write
// them: top and bottom bounded by four lines and four quarter circles, four
// planar sides and four quarter-cylinder faces.
std::string filleted_boxes(int count) {
  StepFile f;
  constexpr double a = 8, b = 6, h = 4, r = 1;
  const std::string z = f.direction(0, 0, 1), mz = f.direction(0, 0, -1),
                    x = f.direction(1, 0, 0);
  // Outward normals of the planar sides, in the order they are met.
  const std::string side_normal[4] = {f.direction(0, -1, 0), x, f.direction(0, 1, 0),
                                      f.direction(-1, 0, 0)};
  for (int n = 0; n < count; ++n) {
    const double ox = 10.0 * (n % 10), oy = 10.0 * (n / 10);
    // Counter-clockwise round the rounded rectangle: point k starts the
    // line (k even) or quarter circle (k odd) to point k + 1.
    const double px[8] = {r, a - r, a, a, a - r, r, 0, 0};
    const double py[8] = {0, 0, r, b - r, b, b, b - r, r};
    const double cx[4] = {a - r, a - r, r, r}, cy[4] = {r, b - r, b - r, r};
    std::string points[2][8], vertices[2][8], edges[2][8], verticals[8], centres[2][4];
    for (int level = 0; level < 2; ++level) {
      for (int k = 0; k < 8; ++k) {
        points[level][k] = f.point(ox + px[k], oy + py[k], level * h);
        vertices[level][k] = f.add("VERTEX_POINT(''," + points[level][k] + ")");
      }
      for (int c = 0; c < 4; ++c)
        centres[level][c] = f.frame(f.point(ox + cx[c], oy + cy[c], level * h), z, x);
      for (int k = 0; k < 8; ++k) {
        const int next = (k + 1) % 8;
        std::string curve;
        if (k % 2 == 0) {
          const double length = std::hypot(px[next] - px[k], py[next] - py[k]);
          const std::string d = f.direction((px[next] - px[k]) / length, (py[next] - py[k]) / length, 0);
          curve = f.add("LINE(''," + points[level][k] + "," +
                        f.add("VECTOR(''," + d + "," + std::to_string(length) + ")") + ")");
        } else {
          curve = f.add("CIRCLE(''," + centres[level][k / 2] + "," + std::to_string(r) + ")");
        }
        edges[level][k] = f.add("EDGE_CURVE(''," + vertices[level][k] + "," +
                                vertices[level][next] + "," + curve + ",.T.)");
      }
    }
    for (int k = 0; k < 8; ++k) {
      const std::string line = f.add("LINE(''," + points[0][k] + "," +
                                     f.add("VECTOR(''," + z + "," + std::to_string(h) + ")") + ")");
      verticals[k] = f.add("EDGE_CURVE(''," + vertices[0][k] + "," + vertices[1][k] + "," + line +
                           ",.T.)");
    }
    std::vector<std::string> faces;
    std::vector<std::string> bottom, top;
    for (int k = 7; k >= 0; --k) bottom.push_back(f.oriented(edges[0][k], false));
    for (int k = 0; k < 8; ++k) top.push_back(f.oriented(edges[1][k], true));
    faces.push_back(f.face({f.loop(bottom, true)},
                           f.add("PLANE(''," + f.frame(points[0][0], mz, x) + ")"), true));
    faces.push_back(f.face({f.loop(top, true)},
                           f.add("PLANE(''," + f.frame(points[1][0], z, x) + ")"), true));
    for (int k = 0; k < 8; ++k) {
      const int next = (k + 1) % 8;
      const std::string surface =
          k % 2 == 0
              ? f.add("PLANE(''," + f.frame(points[0][k], side_normal[k / 2], z) + ")")
              : f.add("CYLINDRICAL_SURFACE(''," + centres[0][k / 2] + "," + std::to_string(r) + ")");
      faces.push_back(f.face({f.loop({f.oriented(edges[0][k], true), f.oriented(verticals[next], true),
                                      f.oriented(edges[1][k], false), f.oriented(verticals[k], false)},
                                     true)},
                             surface, true));
    }
    std::string list;
    for (const std::string& face : faces) list += (list.empty() ? "" : ",") + face;
    f.add("MANIFOLD_SOLID_BREP('box " + std::to_string(n) + "'," +
          f.add("CLOSED_SHELL('',(" + list + "))") + ")");
  }
  return header() + f.text + footer();
}

constexpr int kFilletedBoxes = 100;
constexpr std::size_t kFilletedBoxFaces = kFilletedBoxes * 10;

void BM_FilletedBoxesModelImport(benchmark::State& state) {
  model_import(state, filleted_boxes(kFilletedBoxes), kFilletedBoxFaces);
}
BENCHMARK(BM_FilletedBoxesModelImport)->Unit(benchmark::kMillisecond);

void BM_FilletedBoxesDirectImport(benchmark::State& state) {
  direct_import(state, filleted_boxes(kFilletedBoxes), kFilletedBoxFaces);
}
BENCHMARK(BM_FilletedBoxesDirectImport)->Unit(benchmark::kMillisecond);

// `count` boxes of 40 × 20 × 10 with every edge rounded to radius 3, made
// and written by this kernel (one box filleted, then placed on a grid 50
// apart), read back through the model entry and measured: the figure users
// see when they open such a file and ask for its mass properties.
std::string every_edge_filleted_boxes(int count) {
  const auto kernel = vantorel::kernel::adapter::make_kernel();
  const auto& ops = *kernel->operations();
  auto box = ops.box({0, 0, 0}, {40, 20, 10});
  std::vector<std::uint32_t> edges(12);
  for (std::uint32_t k = 0; k < 12; ++k) edges[k] = k;
  auto rounded = box ? ops.fillet(*box, edges, 3, vantorel::kernel::api::EdgeBlend::Fillet) : box;
  if (!rounded) return {};
  std::vector<vantorel::kernel::api::ShapeHandle> placed;
  for (int n = 0; n < count; ++n) {
    auto moved = ops.transform(*rounded, vantorel::kernel::core::Matrix4::from_translation(
                                             {50.0 * (n % 10), 50.0 * (n / 10), 0}));
    if (!moved) return {};
    placed.push_back(*moved);
  }
  auto text = ops.step_export(placed, "boxes");
  return text ? *text : std::string();
}

void read_and_measure(benchmark::State& state, int count) {
  const std::string file = every_edge_filleted_boxes(count);
  if (file.empty()) {
    state.SkipWithError("the filleted boxes could not be made");
    return;
  }
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
  double volume = 0, read_seconds = 0;
  for (auto _ : state) {
    const auto kernel = vantorel::kernel::adapter::make_kernel();
    const auto start = std::chrono::steady_clock::now();
    auto imported = kernel->import_model_file(bytes, 0.05);
    read_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!imported || !imported->part) {
      state.SkipWithError("the file did not read back");
      return;
    }
    volume = 0;
    for (const auto& shape : imported->part->shapes) {
      auto mass = kernel->operations()->mass_properties(shape.shape);
      if (!mass) {
        state.SkipWithError(mass.error().message.c_str());
        return;
      }
      volume += mass->volume;
    }
  }
  state.counters["bodies"] = count;
  state.counters["volume"] = volume;
  state.counters["read_s"] = read_seconds;
}

void BM_EveryEdgeFilletedBoxesReadAndMeasured(benchmark::State& state) {
  read_and_measure(state, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_EveryEdgeFilletedBoxesReadAndMeasured)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The document's open of the same files: the import, the display records
// and their measures (each exact solid's volume among them), into a fresh
// model store each time. Milliseconds per open.
void document_open(benchmark::State& state, const std::string& file) {
  const std::shared_ptr<const vantorel::kernel::api::Kernel> kernel = vantorel::kernel::adapter::make_kernel();
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
  std::size_t exact = 0;
  for (auto _ : state) {
    vantorel::core::document::ModelStore store(kernel);
    auto opened = vantorel::core::document::import_step(store, "bench.step", bytes, 0.05);
    if (!opened) state.SkipWithError(opened.error().message.c_str());
    exact = 0;
    if (opened)
      for (const auto& body : opened.value().bodies) exact += body.exact ? 1 : 0;
    benchmark::DoNotOptimize(opened);
  }
  state.counters["exact_bodies"] = static_cast<double>(exact);
}

void BM_HoledPlateDocumentOpen(benchmark::State& state) {
  document_open(state, holed_plate(kHoleColumns, kHoleRows));
}
BENCHMARK(BM_HoledPlateDocumentOpen)->Unit(benchmark::kMillisecond);

void BM_FilletedBoxesDocumentOpen(benchmark::State& state) {
  document_open(state, filleted_boxes(kFilletedBoxes));
}
BENCHMARK(BM_FilletedBoxesDocumentOpen)->Unit(benchmark::kMillisecond);

// A closed torus (R 40, r 15) of `facets` triangles, as scanners and mesh
// converters write it: one FACETED_BREP of a CLOSED_SHELL of FACEs, each an
// outer bound round a three-point POLY_LOOP, every point shared by six faces.
// With `hole_every` > 0 one facet in every `hole_every` is left out, each a
// hole of its own, while the shell is still written as a CLOSED_SHELL, as
// scans with gaps come: an open shell really.
std::string faceted_torus(int facets, int hole_every = 0) {
  const int around = std::max(3, static_cast<int>(std::lround(std::sqrt(facets / 2.0 * 1.25))));
  const int tube = std::max(3, facets / 2 / around);
  std::string s = header();
  auto pid = [tube](int i, int j) { return 1 + static_cast<std::uint64_t>(i * tube + j); };
  constexpr double kMajor = 40, kMinor = 15;
  for (int i = 0; i < around; ++i)
    for (int j = 0; j < tube; ++j) {
      const double u = 2 * M_PI * i / around, v = 2 * M_PI * j / tube;
      const double w = kMajor + kMinor * std::cos(v);
      s += point(pid(i, j), w * std::cos(u), w * std::sin(u), kMinor * std::sin(v));
    }
  std::uint64_t id = pid(around - 1, tube - 1) + 1;
  std::string faces;
  int made = 0;
  const auto triangle = [&](std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    if (hole_every > 0 && made++ % hole_every == hole_every / 2) return;
    const std::uint64_t loop = id++, bound = id++, face = id++;
    s += "#" + std::to_string(loop) + "=POLY_LOOP('',(#" + std::to_string(a) + ",#" +
         std::to_string(b) + ",#" + std::to_string(c) + "));\n";
    s += "#" + std::to_string(bound) + "=FACE_OUTER_BOUND('',#" + std::to_string(loop) + ",.T.);\n";
    s += "#" + std::to_string(face) + "=FACE('',(#" + std::to_string(bound) + "));\n";
    faces += (faces.empty() ? "#" : ",#") + std::to_string(face);
  };
  for (int i = 0; i < around; ++i)
    for (int j = 0; j < tube; ++j) {
      const int i1 = (i + 1) % around, j1 = (j + 1) % tube;
      triangle(pid(i, j), pid(i1, j), pid(i1, j1));
      triangle(pid(i, j), pid(i1, j1), pid(i, j1));
    }
  const std::uint64_t shell = id++, brep = id++;
  s += "#" + std::to_string(shell) + "=CLOSED_SHELL('',(" + faces + "));\n";
  s += "#" + std::to_string(brep) + "=FACETED_BREP('torus',#" + std::to_string(shell) + ");\n";
  return s + footer();
}

// Tori of 25,000 to 200,000 facets, one timed run each.
void faceted_torus_rows(benchmark::internal::Benchmark* rows) {
  for (const int facets : {25000, 50000, 100000, 200000}) rows->Arg(facets);
  rows->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}

// The document's open of a faceted torus of range(0) triangles: the time
// of the whole open, and the resident memory it added at its peak, also per
// byte of the file. Users open scans and converted meshes of 10^5 - 10^6
// facets, so both should grow with the file and no faster.
void BM_FacetedTorusDocumentOpen(benchmark::State& state) {
  const std::string file = faceted_torus(static_cast<int>(state.range(0)));
  const std::shared_ptr<const vantorel::kernel::api::Kernel> kernel =
      vantorel::kernel::adapter::make_kernel();
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
  vantorel::bench::count_peak_per_file_byte(state, file.size(), [&] {
    vantorel::core::document::ModelStore store(kernel);
    auto opened = vantorel::core::document::import_step(store, "torus.step", bytes, 0.05);
    if (!opened) state.SkipWithError(opened.error().message.c_str());
    benchmark::DoNotOptimize(opened);
  });
}
BENCHMARK(BM_FacetedTorusDocumentOpen)->Apply(faceted_torus_rows);

// The same open of a torus with one facet in 37 left out (2,702 holes at
// 100,000 facets), still written as a CLOSED_SHELL: no exact solid can be
// made of it, and it should cost about what the closed torus does.
void BM_HoledFacetedTorusDocumentOpen(benchmark::State& state) {
  const std::string file = faceted_torus(static_cast<int>(state.range(0)), 37);
  const std::shared_ptr<const vantorel::kernel::api::Kernel> kernel =
      vantorel::kernel::adapter::make_kernel();
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
  vantorel::bench::count_peak_per_file_byte(state, file.size(), [&] {
    vantorel::core::document::ModelStore store(kernel);
    auto opened = vantorel::core::document::import_step(store, "torus.step", bytes, 0.05);
    if (!opened) state.SkipWithError(opened.error().message.c_str());
    benchmark::DoNotOptimize(opened);
  });
}
BENCHMARK(BM_HoledFacetedTorusDocumentOpen)->Apply(faceted_torus_rows);

// The read alone of the same tori: the STEP load with its faceted pass, as
// the other readers' rows measure it, its time and the resident memory it
// added at its peak, also per byte of the file.
void BM_FacetedTorusRead(benchmark::State& state) {
  const std::string file = faceted_torus(static_cast<int>(state.range(0)));
  vantorel::bench::count_peak_per_file_byte(state, file.size(), [&] {
    auto model = load::load_step_model(file, nullptr);
    if (!model) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(model);
  });
}
BENCHMARK(BM_FacetedTorusRead)->Apply(faceted_torus_rows);

}  // namespace

BENCHMARK_MAIN();
