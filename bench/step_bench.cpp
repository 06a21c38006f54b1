// The front of the STEP reader on a generated 200,000-entity file: parsing
// (MB/s), filing the instances into tables (entities/s) and resolving the
// surface of every face and the curve of every edge; and whole imports of
// small files, with the share of their time that goes to curve searches.
//
// The file is a strip of planar quad faces. Face f has four corner points
// and vertices, four edges (lines, each with its direction and vector; every
// fourth edge a circle on the face's placement instead), four oriented
// edges, a loop, an outer bound, a placement with two directions, a plane
// and the face itself: 35 instances per face.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_support.hpp"
#include "kernel/adapter/import/generated_step_solids.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/api/kernel.hpp"
#include "kernel/geometry/bspline_surface.hpp"
#include "kernel/geometry/intersection_search_counter.hpp"
#include "kernel/geometry/knot_vec.hpp"
#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/io/convert/conversion_scale.hpp"
#include "kernel/io/load/face_surface_conversion.hpp"
#include "kernel/io/load/step_layout.hpp"
#include "kernel/io/load/step_load.hpp"
#include "kernel/io/load/step_parser.hpp"
#include "kernel/io/load/step_resolution.hpp"
#include "kernel/io/load/table_builder.hpp"

namespace {

using namespace vantorel::kernel::io;
namespace e = entities;

constexpr int kEntitiesPerFace = 35;
constexpr int kEntities = 200000;

std::string generated_file() {
  std::string out = "ISO-10303-21;\nHEADER;\nFILE_NAME('bench.stp');\nENDSEC;\nDATA;\n";
  std::uint64_t id = 1;
  auto add = [&](const std::string& record) {
    out += "#" + std::to_string(id) + "=" + record + ";\n";
    return id++;
  };
  auto ref = [](std::uint64_t n) { return "#" + std::to_string(n); };
  std::string faces;
  for (int f = 0; f * kEntitiesPerFace < kEntities; ++f) {
    const double x = f;
    std::uint64_t point[4], vertex[4], edge[4], oriented[4];
    const double corner[4][2] = {{x, 0.}, {x + 1., 0.}, {x + 1., 1.}, {x, 1.}};
    for (int k = 0; k < 4; ++k) {
      point[k] = add("CARTESIAN_POINT('',(" + std::to_string(corner[k][0]) + "," +
                     std::to_string(corner[k][1]) + ",0.))");
      vertex[k] = add("VERTEX_POINT(''," + ref(point[k]) + ")");
    }
    const std::uint64_t z = add("DIRECTION('',(0.,0.,1.))");
    const std::uint64_t xdir = add("DIRECTION('',(1.,0.,0.))");
    const std::uint64_t placement =
        add("AXIS2_PLACEMENT_3D(''," + ref(point[0]) + "," + ref(z) + "," + ref(xdir) + ")");
    for (int k = 0; k < 4; ++k) {
      const int n = (k + 1) % 4;
      const std::uint64_t dir = add("DIRECTION('',(" + std::to_string(corner[n][0] - corner[k][0]) +
                                    "," + std::to_string(corner[n][1] - corner[k][1]) + ",0.))");
      const std::uint64_t vec = add("VECTOR(''," + ref(dir) + ",1.)");
      const std::uint64_t curve = k == 3 ? add("CIRCLE(''," + ref(placement) + ",1.)")
                                         : add("LINE(''," + ref(point[k]) + "," + ref(vec) + ")");
      edge[k] = add("EDGE_CURVE(''," + ref(vertex[k]) + "," + ref(vertex[n]) + "," + ref(curve) +
                    ",.T.)");
      oriented[k] = add("ORIENTED_EDGE('',*,*," + ref(edge[k]) + ",.T.)");
    }
    const std::uint64_t loop = add("EDGE_LOOP('',(" + ref(oriented[0]) + "," + ref(oriented[1]) +
                                   "," + ref(oriented[2]) + "," + ref(oriented[3]) + "))");
    const std::uint64_t bound = add("FACE_OUTER_BOUND(''," + ref(loop) + ",.T.)");
    const std::uint64_t plane = add("PLANE(''," + ref(placement) + ")");
    const std::uint64_t face = add("ADVANCED_FACE('',(" + ref(bound) + ")," + ref(plane) + ",.T.)");
    faces += (faces.empty() ? "" : ",") + ref(face);
  }
  add("CLOSED_SHELL('',(" + faces + "))");
  out += "ENDSEC;\nEND-ISO-10303-21;\n";
  return out;
}

const std::string& file_text() {
  static const std::string text = generated_file();
  return text;
}

void BM_StepParse(benchmark::State& state) {
  const std::string& text = file_text();
  for (auto _ : state) {
    auto parsed = load::parse_step_text(text);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_StepParse)->Unit(benchmark::kMillisecond);

void BM_StepTables(benchmark::State& state) {
  auto parsed = load::parse_step_text(file_text());
  const auto& instances = parsed.value().data_sections.at(0).instances;
  for (auto _ : state) {
    load::LoadedStepModel model;
    load::add_entity_instances(model, instances);
    benchmark::DoNotOptimize(model);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * instances.size()));
}
BENCHMARK(BM_StepTables)->Unit(benchmark::kMillisecond);

void BM_StepResolveFacesAndEdges(benchmark::State& state) {
  auto parsed = load::parse_step_text(file_text());
  load::LoadedStepModel model;
  load::add_entity_instances(model, parsed.value().data_sections.at(0).instances);
  std::int64_t resolved = 0;
  for (auto _ : state) {
    for (const auto& [id, face] : model.table<e::FaceSurfaceHolder>()) {
      auto surface = load::resolve_placeholder(model, face.face_geometry);
      benchmark::DoNotOptimize(surface);
      ++resolved;
    }
    for (const auto& [id, edge] : model.table<e::EdgeCurveHolder>()) {
      auto curve = load::resolve_placeholder(model, edge.edge_geometry);
      benchmark::DoNotOptimize(curve);
      ++resolved;
    }
  }
  state.SetItemsProcessed(resolved);
}
BENCHMARK(BM_StepResolveFacesAndEdges)->Unit(benchmark::kMillisecond);

// The whole load (decoding, parsing, tables) of the generated file.
void BM_StepLoad(benchmark::State& state) {
  const std::string& text = file_text();
  for (auto _ : state) {
    auto model = load::load_step_model(text, nullptr);
    benchmark::DoNotOptimize(model);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_StepLoad)->Unit(benchmark::kMillisecond);

// Reads `text` in each iteration and reports the file's size and the
// resident memory the read added at its peak, also per byte of the file.
void count_read_peak(benchmark::State& state, const std::string& text) {
  bool refused = false;
  vantorel::bench::count_peak_per_file_byte(state, text.size(), [&] {
    auto model = load::load_step_model(text, nullptr);
    refused = !model || !model->entity_failures.empty();
    benchmark::DoNotOptimize(model);
  });
  // 1 when the file, or a record of it, was refused instead.
  state.counters["refused"] = refused ? 1 : 0;
}

// The peak of a whole load above the resident size before it (MB, and per
// byte of the file) for one point of range(0) coordinates, written "0." (or
// "0" with range(1) = 1: the shortest a number can be).
void BM_StepLongNumberList(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::string number = state.range(1) == 1 ? "0" : "0.";
  std::string text = "ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\n#1=CARTESIAN_POINT('',(";
  text.reserve(text.size() + count * (number.size() + 1) + 64);
  for (std::size_t i = 0; i < count; ++i) (text += i ? "," : "") += number;
  text += "));\nENDSEC;\nEND-ISO-10303-21;\n";
  count_read_peak(state, text);
}
BENCHMARK(BM_StepLongNumberList)
    ->Args({10'000'000, 0})
    ->Args({10'000'000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The same peak for one list of range(0) elements that are no numbers:
// range(1) 0, not-provided values in an unknown entity; 1, references in a
// polygon loop (which keeps them); 2, enumerations in an unknown entity; 3,
// references of six digits in a polygon loop; 4, references in an edge loop
// (which keeps each as a reference-or-record slot); 5, not-provided values
// and references in turn in an unknown entity.
void BM_StepLongList(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const int form = static_cast<int>(state.range(1));
  const char* const heads[] = {"A((", "POLY_LOOP('',(", "A((", "POLY_LOOP('',(", "EDGE_LOOP('',(",
                               "A(("};
  const char* const elements[] = {"$", "#1", ".T.", "#123456", "#1", "$,#1"};
  std::string text = std::string("ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\n#1=") + heads[form];
  const std::string element = elements[form];
  text.reserve(text.size() + count * (element.size() + 1) + 64);
  for (std::size_t i = 0; i < count; ++i) (text += i ? "," : "") += element;
  text += "));\nENDSEC;\nEND-ISO-10303-21;\n";
  count_read_peak(state, text);
}
BENCHMARK(BM_StepLongList)
    ->Args({10'000'000, 0})
    ->Args({10'000'000, 1})
    ->Args({10'000'000, 2})
    ->Args({10'000'000, 3})
    ->Args({10'000'000, 4})
    ->Args({5'000'000, 5})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The same peak for range(0) entities, the other way a file can be little
// but numbers: range(1) 0, points of three coordinates as systems write
// them; 1, points of three one-digit integers; 2, the shortest entity there
// is (an unknown keyword, no attributes); 3, directions as systems write
// them; 4, short unknown entities in turn without attributes and with a
// number, a reference, a text and an enumeration; 5, vertices (a label and
// a reference); 6, oriented edges (two omitted attributes, a reference and
// an enumeration).
const char* const kShortUnknown[] = {"A();\n", "B(1);\n", "C(#1);\n", "D('');\n", "E(.T.);\n"};

void BM_StepManyEntities(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const int form = static_cast<int>(state.range(1));
  std::string text = "ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\n";
  for (std::size_t i = 1; i <= count; ++i) {
    text += "#" + std::to_string(i) + "=";
    if (form == 0)
      text += "CARTESIAN_POINT('',(" + std::to_string(i % 1000) + ".," + std::to_string(i % 7) +
              ".5,0.));\n";
    else if (form == 1)
      text += "CARTESIAN_POINT('',(0,0,0));\n";
    else if (form == 2)
      text += "A();\n";
    else if (form == 3)
      text += "DIRECTION('',(0.,0.,1.));\n";
    else if (form == 4)
      text += kShortUnknown[i % std::size(kShortUnknown)];
    else if (form == 5)
      text += "VERTEX_POINT('',#" + std::to_string(i % 1000 + 1) + ");\n";
    else
      text += "ORIENTED_EDGE('',*,*,#" + std::to_string(i % 1000 + 1) + ",.T.);\n";
  }
  text += "ENDSEC;\nEND-ISO-10303-21;\n";
  count_read_peak(state, text);
}
BENCHMARK(BM_StepManyEntities)
    ->Args({1'000'000, 0})
    ->Args({1'000'000, 1})
    ->Args({1'000'000, 2})
    ->Args({1'000'000, 3})
    ->Args({1'000'000, 4})
    ->Args({1'000'000, 5})
    ->Args({1'000'000, 6})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The assembly layout of a part used 300 times in each of 300 sub-assemblies
// (90,000 placements), every occurrence with its relationship and
// transformation.
void BM_StepLayout(benchmark::State& state) {
  std::string body =
      "#1=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));"
      "#2=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNIT_ASSIGNED_CONTEXT((#1))"
      "REPRESENTATION_CONTEXT('',''));#3=CARTESIAN_POINT('',(0.,0.,0.));"
      "#4=AXIS2_PLACEMENT_3D('',#3,$,$);#10=CLOSED_SHELL('',());#11=MANIFOLD_SOLID_BREP('',#10);"
      "#12=SHAPE_REPRESENTATION('',(#11,#4),#2);#13=SHAPE_REPRESENTATION('',(#4),#2);"
      "#14=SHAPE_REPRESENTATION('',(#4),#2);"
      "#20=PRODUCT_DEFINITION('p','',#90,#91);#21=PRODUCT_DEFINITION('s','',#90,#91);"
      "#22=PRODUCT_DEFINITION('t','',#90,#91);";
  const char* reps[3] = {"#12", "#13", "#14"};
  for (int d = 0; d < 3; ++d) {
    body += "#" + std::to_string(30 + d) + "=PRODUCT_DEFINITION_SHAPE('','',#" +
            std::to_string(20 + d) + ");#" + std::to_string(40 + d) +
            "=SHAPE_DEFINITION_REPRESENTATION(#" + std::to_string(30 + d) + "," + reps[d] + ");";
  }
  std::uint64_t id = 100;
  for (int level = 0; level < 2; ++level) {
    const std::string parent = level == 0 ? "#21" : "#22";
    const std::string child = level == 0 ? "#20" : "#21";
    for (int k = 0; k < 300; ++k) {
      const std::string n = std::to_string(id);
      body += "#" + n + "=NEXT_ASSEMBLY_USAGE_OCCURRENCE('','',''," + parent + "," + child + ",$);";
      body += "#" + std::to_string(id + 1) + "=PRODUCT_DEFINITION_SHAPE('','',#" + n + ");";
      body += "#" + std::to_string(id + 2) + "=CARTESIAN_POINT('',(" + std::to_string(k) +
              ".,0.,0.));#" + std::to_string(id + 3) + "=AXIS2_PLACEMENT_3D('',#" +
              std::to_string(id + 2) + ",$,$);";
      body += "#" + std::to_string(id + 4) + "=ITEM_DEFINED_TRANSFORMATION('','',#4,#" +
              std::to_string(id + 3) + ");";
      body += "#" + std::to_string(id + 5) + "=(REPRESENTATION_RELATIONSHIP('',''," + reps[level] +
              "," + reps[level + 1] + ")REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(#" +
              std::to_string(id + 4) + ")SHAPE_REPRESENTATION_RELATIONSHIP());";
      body += "#" + std::to_string(id + 6) + "=CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(#" +
              std::to_string(id + 5) + ",#" + std::to_string(id + 1) + ");";
      id += 7;
    }
  }
  auto model = load::load_step_model(
      "ISO-10303-21;HEADER;ENDSEC;DATA;" + body + "ENDSEC;END-ISO-10303-21;", nullptr);
  std::int64_t placements = 0;
  for (auto _ : state) {
    const load::StepAssemblyLayout layout = load::layout_step_assembly(model.value());
    placements += static_cast<std::int64_t>(layout.placements_of(10).size());
    benchmark::DoNotOptimize(layout);
  }
  state.SetItemsProcessed(placements);
}
BENCHMARK(BM_StepLayout)->Unit(benchmark::kMillisecond);


// ------------------------------------------------------------ conversion
// The geometry layer on a generated file of 102,000 faces, one sixth each
// planes, cylinders, cones, tori, bicubic patches and rational bicubic
// patches (each on a placement, or on 16 control points shared by all
// patches), converted at the length scales 1 and 25.4; and 1,000 faces that
// all name one 8 × 8 bicubic surface. Faces/s.

constexpr int kConversionFaces = 102000;

std::string conversion_file(int faces, bool shared_patch) {
  std::string out = "ISO-10303-21;\nHEADER;\nFILE_NAME('conversion.stp');\nENDSEC;\nDATA;\n";
  std::uint64_t id = 1;
  auto add = [&](const std::string& record) {
    out += "#" + std::to_string(id) + "=" + record + ";\n";
    return id++;
  };
  auto ref = [](std::uint64_t n) { return "#" + std::to_string(n); };
  const std::uint64_t z = add("DIRECTION('',(0.,0.6,0.8))");
  const std::uint64_t x = add("DIRECTION('',(1.,0.,0.))");
  const int side = shared_patch ? 8 : 4;
  std::string grid = "(";
  for (int i = 0; i < side; ++i) {
    grid += i ? ",(" : "(";
    for (int j = 0; j < side; ++j) {
      const std::uint64_t p = add("CARTESIAN_POINT('',(" + std::to_string(i) + "," +
                                  std::to_string(j) + "," + std::to_string((i * j) % 3) + "))");
      grid += (j ? "," : "") + ref(p);
    }
    grid += ")";
  }
  grid += ")";
  std::string weights = "(";
  for (int i = 0; i < side; ++i) weights += std::string(i ? ",(" : "(") + "1.,2.,2.,1.)";
  weights += ")";
  const std::string knots = side == 4 ? "(4,4),(4,4),(0.,1.),(0.,1.)" : "(4,1,1,1,1,4),(4,1,1,1,1,4),(0.,1.,2.,3.,4.,5.),(0.,1.,2.,3.,4.,5.)";
  const std::string patch = "B_SPLINE_SURFACE_WITH_KNOTS('',3,3," + grid +
                            ",.UNSPECIFIED.,.F.,.F.,.F.," + knots + ",.UNSPECIFIED.)";
  const std::string rational_patch =
      "(BOUNDED_SURFACE()B_SPLINE_SURFACE(3,3," + grid +
      ",.UNSPECIFIED.,.F.,.F.,.F.)B_SPLINE_SURFACE_WITH_KNOTS(" + knots +
      ",.UNSPECIFIED.)GEOMETRIC_REPRESENTATION_ITEM()RATIONAL_B_SPLINE_SURFACE(" + weights +
      ")REPRESENTATION_ITEM('')SURFACE())";
  const std::uint64_t shared = shared_patch ? add(patch) : 0;
  for (int f = 0; f < faces; ++f) {
    std::uint64_t surface = shared;
    if (!shared_patch) {
      const std::uint64_t location =
          add("CARTESIAN_POINT('',(" + std::to_string(f) + ".,1.5,-2.))");
      const std::uint64_t placement =
          add("AXIS2_PLACEMENT_3D(''," + ref(location) + "," + ref(z) + "," + ref(x) + ")");
      switch (f % 6) {
        case 0: surface = add("PLANE(''," + ref(placement) + ")"); break;
        case 1: surface = add("CYLINDRICAL_SURFACE(''," + ref(placement) + ",2.5)"); break;
        case 2: surface = add("CONICAL_SURFACE(''," + ref(placement) + ",2.5,0.3)"); break;
        case 3: surface = add("TOROIDAL_SURFACE(''," + ref(placement) + ",5.,1.5)"); break;
        case 4: surface = add(patch); break;
        default: surface = add(rational_patch); break;
      }
    }
    add("ADVANCED_FACE('',()," + ref(surface) + ",.T.)");
  }
  out += "ENDSEC;\nEND-ISO-10303-21;\n";
  return out;
}

const load::LoadedStepModel& conversion_model(bool shared_patch) {
  static const load::LoadedStepModel faces =
      load::load_step_model(conversion_file(kConversionFaces, false), nullptr).value();
  static const load::LoadedStepModel shared =
      load::load_step_model(conversion_file(1000, true), nullptr).value();
  return shared_patch ? shared : faces;
}

// range(0): the length scale times 10; range(1): 1 for the shared patch.
void BM_StepConvertFaceSurfaces(benchmark::State& state) {
  const load::LoadedStepModel& model = conversion_model(state.range(1) == 1);
  const convert::ConversionScaleScope scope(static_cast<double>(state.range(0)) / 10.0);
  std::int64_t faces = 0;
  for (auto _ : state) {
    load::ConversionReport report;
    for (const auto& [id, face] : model.table<e::FaceSurfaceHolder>()) {
      auto surface = convert::convert_step_surface(model, face.face_geometry, report);
      benchmark::DoNotOptimize(surface);
      ++faces;
    }
    if (!report.issues.empty()) state.SkipWithError(report.issues.begin()->second.message->c_str());
  }
  state.SetItemsProcessed(faces);
  state.counters["faces/s"] = benchmark::Counter(static_cast<double>(faces), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StepConvertFaceSurfaces)
    ->Args({10, 0})
    ->Args({254, 0})
    ->Args({10, 1})
    ->Args({254, 1})
    ->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------ small files
// Whole imports (model entry, 0.01 mm) of small files as other systems write
// them: a box and an inch box whose every edge is a SURFACE_CURVE with a
// pcurve on each plane, a cone whose seam is a SEAM_CURVE with its two
// pcurves (an intersection curve of the cone with itself), and a box with a
// hole whose every edge but the seam is a SURFACE_CURVE naming its two
// surfaces (generated). "search_share" is the part of the time spent in
// intersection-curve point searches (none: every edge lies on both of its
// surfaces, so it is its own curve). Last, another kernel's offset loft: a
// loft through three circles offset outward by 2 with arc joins, its side an
// OFFSET_SURFACE of a degree-14 B-spline surface with a seam, which the
// reader fits (aim: 50 ms).

const char* const kSmallFiles[] = {"box_surface_curves.step", "inch_box_surface_curves.step",
                                   "cone_seam_pcurves.step", "box_with_hole (generated)",
                                   "foreign_offset_loft.step"};

std::vector<std::uint8_t> small_file(std::size_t k) {
  if (k == 3) {
    const std::string text =
        vantorel::kernel::adapter::testing::HolePlate{40, 30, 10, 5, 15, 1, true}.step();
    return {text.begin(), text.end()};
  }
  const std::string dir = std::string(VANTOREL_SOURCE_DIR) + "/kernel/adapter/import/testdata/";
  std::ifstream in(dir + kSmallFiles[k], std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void BM_StepImportSmallFile(benchmark::State& state) {
  const std::size_t k = static_cast<std::size_t>(state.range(0));
  const std::vector<std::uint8_t> bytes = small_file(k);
  state.SetLabel(kSmallFiles[k]);
  const auto kernel = vantorel::kernel::adapter::make_kernel();
  const auto before = vantorel::kernel::geometry::intersection_search_totals();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto model = kernel->import_model_file(bytes, 0.01);
    if (!model) state.SkipWithError(model.error().message.c_str());
    benchmark::DoNotOptimize(model);
  }
  const double total = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  const auto after = vantorel::kernel::geometry::intersection_search_totals();
  state.counters["searches"] = benchmark::Counter(
      static_cast<double>(after.searches - before.searches), benchmark::Counter::kAvgIterations);
  state.counters["search_share"] =
      total > 0 ? static_cast<double>(after.nanoseconds - before.nanoseconds) / total : 0.0;
}
BENCHMARK(BM_StepImportSmallFile)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------ curve memo
// Meshing asks an intersection curve for a point and then for its tangent at
// the same parameter, and for the end of one piece again as the start of the
// next; such answers come from the memo of found points. One round here asks
// for the point and the tangent at a parameter already searched: the memo's
// own cost. range(0): control points per side of a bicubic B-spline surface
// cut by the plane z = 0.5 (0: the plane and a cylinder), so that a key that
// grows with the surfaces shows.
vantorel::kernel::geometry::IntersectionCurve memo_curve(int side) {
  namespace g = vantorel::kernel::geometry;
  using vantorel::kernel::core::Point3;
  const g::Surface plane = g::Plane{{0, 0, 0.5}, {1, 0, 0.5}, {0, 1, 0.5}};
  const g::Line<Point3> lead{{-1, 0.3, 0.5}, {1, 0.3, 0.5}};
  if (side == 0) {
    const g::Line<Point3> ruling{{1, 0, -3}, {1, 0, 3}};
    const g::Surface cylinder = g::RevolutedCurve{
        {g::Curve(ruling), {{0, 0, 0}, {0, 0, 1}}}, vantorel::kernel::core::Matrix4::identity(), true};
    return g::IntersectionCurve(plane, cylinder,
                                g::Curve(g::Line<Point3>{{0.8, -0.5, 0.5}, {0.8, 0.5, 0.5}}));
  }
  std::vector<std::vector<Point3>> points(static_cast<std::size_t>(side));
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j)
      points[static_cast<std::size_t>(i)].push_back(
          {-1.0 + 2.0 * i / (side - 1), -1.0 + 2.0 * j / (side - 1), 0.1 * ((i + j) % 3)});
  const auto knots = g::KnotVec::uniform_knot(3, static_cast<std::size_t>(side - 3));
  return g::IntersectionCurve(g::BsplineSurface<Point3>(knots, knots, std::move(points)), plane,
                              g::Curve(lead));
}

void BM_IntersectionCurveAskedAgain(benchmark::State& state) {
  const auto curve = memo_curve(static_cast<int>(state.range(0)));
  const double t = 0.4;
  for (auto _ : state) {
    benchmark::DoNotOptimize(curve.evaluate(t));
    benchmark::DoNotOptimize(curve.derivative(t));
  }
}
BENCHMARK(BM_IntersectionCurveAskedAgain)->Arg(0)->Arg(8)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
