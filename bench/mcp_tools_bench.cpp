// The part summary vantorel-mcp answers most part tools with, for a large
// part: 500 features, 250 bodies and the report from before the change, so
// every body gets its change line. Reported per summary, in microseconds.
// Also: the answer writer over a reply of about 10 MB (bytes per second),
// the mass-properties answer of a 200-body reply, the reference tool's
// `full` text and topic index, the surface-analysis answer (compaction and
// summary) of a reply with 20,000 edges and 5,000 faces (ms, peak resident
// memory), and the full surface report of a 50 MB reply built and written
// to disk (bytes of report per second), and the drawing summary of a reply
// with 20,000 projected edges over four views, with and without every edge
// listed (microseconds, bytes of answer written).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>

#include "apps/mcp/tools/answer/part_summary.hpp"
#include "apps/mcp/tools/answer/result_json.hpp"
#include "apps/mcp/tools/drawing/drawing_summary.hpp"
#include "apps/mcp/tools/modeling/mass_properties.hpp"
#include "apps/mcp/tools/modeling/reference_tool.hpp"
#include "apps/mcp/tools/quality/surface_compact.hpp"
#include "apps/mcp/tools/quality/surface_report.hpp"
#include "apps/mcp/tools/quality/surface_summary.hpp"

namespace {

namespace json = vantorel::base::json;
namespace tools = vantorel::apps::mcp::tools;

// The width s sets the other sizes: the box is s by s/2 by 3, so the volume is s * s * 1.5.
// body(4, 1.0) has s = 12, a box of 12 × 6 × 3 and a volume of 216. `grow` therefore moves box,
// volume and mass together, while id, name, material and the face and edge counts ignore it, so
// two bodies made with the same `i` differ in size alone.
json::Value body(int i, double grow) {
  const double s = 10.0 + i * 0.25 + grow;
  json::Map box{{"min", json::Value::Array{0.0, 0.0, 0.0}}, {"max", json::Value::Array{s, s * 0.5, 3.0}}};
  return json::Map{{"bodyId", "b" + std::to_string(i)},     {"name", "Body " + std::to_string(i)},
                   {"volume", s * s * 1.5},                  {"faceCount", 6 + i % 5},
                   {"edgeCount", 12 + i % 7},                {"bbox", std::move(box)},
                   {"mass", s * 4.2},                        {"material", json::Map{{"id", "steel"}, {"name", "Steel"}}}};
}

// All input is built before the loop, so a round times two steps: putting the summary together and
// writing it as JSON text.
void BM_PartSummaryWithChanges(benchmark::State& state) {
  json::Value::Array features, statuses, parameters, before, after;
  for (int i = 0; i < 500; ++i) {
    const std::string id = "f" + std::to_string(i);
    features.emplace_back(json::Map{{"id", id}, {"type", i % 2 ? "extrude" : "sketch"}});
    // Each status carries the id of its feature. Multiples of 50 are errors, 10 of the 500, and
    // the padded message goes on the good ones too.
    statuses.emplace_back(json::Map{{"id", id}, {"status", i % 50 ? "ok" : "error"}, {"message", " too thin "}});
  }
  for (int i = 0; i < 40; ++i) {
    parameters.emplace_back(json::Map{{"name", "p" + std::to_string(i)}, {"value", i * 1.5}, {"unit", "mm"}});
  }
  for (int i = 0; i < 250; ++i) {
    before.push_back(body(i, 0.0));
    // Every third body grows by 1.0 between the two lists, 84 of the 250; the others are equal in
    // both.
    after.push_back(body(i, i % 3 ? 0.0 : 1.0));
  }
  const json::Value document = json::Map{{"name", "Large"}, {"parameters", parameters}, {"features", features}};
  const json::Value report = json::Map{{"revision", 9}, {"features", statuses}, {"bodies", after}};
  // Holds just the bodies of the earlier report. It has to outlive the loop, since each round
  // passes its address.
  const json::Value previous = json::Map{{"bodies", before}};
  for (auto _ : state) {
    json::Value summary = tools::format_part_summary(document, report, &previous);
    benchmark::DoNotOptimize(tools::result_json_text(summary));
  }
}
BENCHMARK(BM_PartSummaryWithChanges)->Unit(benchmark::kMicrosecond);

// About 10 MB of mesh-like rows: nested objects, float arrays, ids.
json::Value large_reply() {
  json::Value::Array rows;
  for (int i = 0; i < 60000; ++i) {
    // The divisor i + 1 keeps the first row from dividing by zero.
    rows.emplace_back(json::Map{{"id", "v" + std::to_string(i)},
                                {"point", json::Value::Array{i * 0.1234567, i * 0.7654321, 1.0 / (i + 1)}},
                                {"normal", json::Value::Array{0.0, 0.0, 1.0}},
                                {"faces", json::Value::Array{i, i + 1, i + 2}}});
  }
  return json::Map{{"modelId", "m1"}, {"items", std::move(rows)}};
}

void BM_WriteResultJson10MB(benchmark::State& state) {
  json::Value reply = large_reply();
  // Rounding changes the reply in place, which is why the reply is not const. Done once here, it
  // stays out of the timing, which covers the writer alone.
  tools::round_result_numbers(reply);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = tools::result_json_text(reply);
    // The reply is the same in every round, so the size of the last text can stand for all of them
    // in the byte total after the loop.
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["text_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriteResultJson10MB)->Unit(benchmark::kMillisecond);

void BM_MassPropertiesAnswer(benchmark::State& state) {
  json::Value::Array bodies;
  for (int i = 0; i < 200; ++i) bodies.push_back(body(i, 0.0));
  const json::Value reply = json::Map{{"volume", 987654.321},       {"area", 12345.6789},
                                      {"mass", 2666.6666667},        {"density", 2.7},
                                      {"bodies", std::move(bodies)}, {"bbox", json::Map{{"min", json::Value::Array{0.0, 0.0, 0.0}},
                                                                                       {"max", json::Value::Array{80.0, 50.0, 8.0}}}}};
  for (auto _ : state) {
    // The answer is made anew each round because rounding works in place: a reused one would
    // already be rounded from the second round on. Building, rounding and writing are all timed
    // here, unlike in the 10 MB writer benchmark.
    json::Value answer = tools::mass_properties_answer("m1", std::nullopt, 2.7, reply);
    tools::round_result_numbers(answer);
    benchmark::DoNotOptimize(tools::result_json_text(answer));
  }
}
BENCHMARK(BM_MassPropertiesAnswer)->Unit(benchmark::kMicrosecond);

void BM_ModelingReference(benchmark::State& state) {
  // Argument 0 selects kFull and argument 1 selects kAll; each is reported as a separate result.
  const auto topic = state.range(0) == 0 ? tools::ReferenceTopic::kFull : tools::ReferenceTopic::kAll;
  for (auto _ : state) benchmark::DoNotOptimize(tools::modeling_reference_text(topic));
}
BENCHMARK(BM_ModelingReference)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Linux gives ru_maxrss in KiB, so 204800 becomes 200. It is the high-water mark of the whole
// process and never falls: a benchmark that ran earlier in the same process counts too, so compare
// peaks only between runs that select the same benchmarks.
double peak_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A surface-analysis reply shaped like the desktop's: one entry per edge
// (every tenth failing, with its issue), one per face (every 50th with
// ripples), and `samples` sample points on each edge for the full report.
json::Value surface_reply(int edges, int faces, int samples) {
  json::Value::Array edge_list, face_list, issues;
  for (int i = 0; i < edges; ++i) {
    const bool fails = i % 10 == 0;
    // Gives each edge its own point and angle. Edge 100 fails with t = 0.1 and 12.6 degrees; edge
    // 101 passes with t = 0.101 and 0.00101 degrees.
    const double t = i * 0.001;
    // Edges run round the faces as a ring: with 5000 faces, edge 4999 joins face 4999 to face 0,
    // and edge 5000 starts again at face 0. `faces` is the divisor, so it must not be 0 when there
    // are edges.
    json::Map edge{{"bodyId", "b0"},
                   {"edgeId", i},
                   {"faceA", i % faces},
                   {"faceB", (i + 1) % faces},
                   {"achieved", fails ? "G0" : "G2"},
                   {"passes", !fails},
                   {"seam", false},
                   {"maxAngleDeg", fails ? 12.5 + t : 0.01 * t},
                   {"maxGapMm", 1.0e-9 * i},
                   {"maxCurveOffsetMm", 2.0e-9 * i},
                   {"maxCurvatureDiff", 1.0e-5 * (i % 97)},
                   {"maxCurvatureRel", 1.0e-3 * (i % 89)},
                   {"worstPoint", json::Value::Array{t, 2.0 * t, 3.0}}};
    // With 0 samples the key is left out altogether, not set to an empty array.
    if (samples > 0) {
      json::Value::Array points;
      for (int k = 0; k < samples; ++k) {
        // Samples step 0.125 along x from the edge's own t. At k = 0 gap and angle are 0 and the
        // two curvatures agree; at k = 7 the curvatures differ by 7.0e-7.
        points.emplace_back(json::Map{{"point", json::Value::Array{t + k * 0.125, t, 3.0}},
                                      {"gapMm", 1.0e-10 * k},
                                      {"angleDeg", 0.001 * k},
                                      {"curvatureA", 0.3333333333},
                                      {"curvatureB", 0.3333333333 + 1.0e-7 * k}});
      }
      edge.insert_or_assign("samples", std::move(points));
    }
    if (fails) {
      // Edge id and point repeat those of the failing edge, so an issue can be tied back to its
      // entry.
      issues.emplace_back(json::Map{{"kind", "continuity"},
                                    {"severity", "error"},
                                    {"bodyId", "b0"},
                                    {"edgeId", i},
                                    {"message", "edge " + std::to_string(i) + " reaches G0 but G1 is required"},
                                    {"point", json::Value::Array{t, 2.0 * t, 3.0}}});
    }
    // The edge is moved from here, so anything added to it, such as the samples, has to come
    // before this line.
    edge_list.emplace_back(std::move(edge));
  }
  for (int i = 0; i < faces; ++i) {
    json::Map face{{"bodyId", "b0"},
                   {"faceId", i},
                   {"surface", i % 2 ? "bspline" : "plane"},
                   {"internalContinuity", i % 50 ? "G2" : "G1"},
                   {"sliver", false},
                   {"minCurvature", -0.001 * i},
                   {"maxCurvature", 0.002 * i}};
    // These are the same faces that are marked G1 above: 0, 50, 100 and so on. 5000 faces give 100
    // with eight ripples each.
    if (i % 50 == 0) {
      json::Value::Array ripples;
      for (int k = 0; k < 8; ++k) ripples.emplace_back(json::Map{{"u", k * 0.1}, {"swing", 0.01 * k}});
      face.insert_or_assign("ripples", std::move(ripples));
    }
    face_list.emplace_back(std::move(face));
  }
  // The counts come from the arguments, not from the lists. The loop fails edges 0, 10, 20 and so
  // on, so edges / 10 agrees with it for multiples of ten: 20000 gives 2000 both ways, while 25
  // would list three issues and count two.
  json::Map summary{{"edgesChecked", edges}, {"faces", faces}, {"failing", edges / 10}, {"issues", edges / 10}};
  return json::Map{{"modelId", "m1"},          {"revision", 4},
                   {"elapsedMs", 812.25},      {"spec", json::Map{{"required", "G1"}, {"g1AngleDeg", 0.1}}},
                   {"summary", std::move(summary)}, {"edges", std::move(edge_list)},
                   {"faces", std::move(face_list)},  {"issues", std::move(issues)}};
}

void BM_SurfaceAnswer20000Edges(benchmark::State& state) {
  const json::Value reply = surface_reply(20000, 5000, 0);
  for (auto _ : state) {
    // The compact form is built from the unchanged reply each round, then written as summary text
    // and as JSON; all three steps are timed.
    json::Value compact = tools::compact_surface_result(reply, 20, std::string("/tmp/surf.json"));
    benchmark::DoNotOptimize(tools::surface_summary_text(compact));
    benchmark::DoNotOptimize(tools::result_json_text(compact));
  }
  // The full reply is still alive here, so the peak covers the input as well as the answers.
  state.counters["peak_MB"] = peak_mb();
}
BENCHMARK(BM_SurfaceAnswer20000Edges)->Unit(benchmark::kMillisecond);

void BM_SurfaceReportWrite50MB(benchmark::State& state) {
  // Eight samples per edge bring the report text to about 50 MB.
  const json::Value reply = surface_reply(20000, 5000, 8);
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vantorel-mcp-bench-report";
  const std::string target = (folder / "surf.json").string();
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Building the text and writing it to disk are timed together.
    const std::string text = tools::surface_report_text(reply);
    bytes = text.size();
    if (!tools::write_surface_report(target, text)) {
      // SkipWithError marks the run as failed but does not leave the loop; the break does that.
      state.SkipWithError("the report could not be written");
      break;
    }
  }
  std::error_code ignored;
  // Runs after a failed write too. The error_code overload keeps a failed removal from throwing.
  std::filesystem::remove_all(folder, ignored);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["report_MB"] = static_cast<double>(bytes) / 1.0e6;
  state.counters["peak_MB"] = peak_mb();
}
// A fixed count of three rounds stops the library from choosing its own, and with it bounds how
// much is written to disk.
BENCHMARK(BM_SurfaceReportWrite50MB)->Unit(benchmark::kMillisecond)->Iterations(3);

// Four views of 5,000 edges each: lines, arcs, circles and splines in turn,
// with the hole circles of the top view, as a drawing of a holed plate sends.
json::Value drawing_reply(int edges) {
  static constexpr const char* kShapes[] = {"line", "arc", "circle", "spline"};
  json::Value::Array doc_views, views, dimensions;
  // Integer division drops a remainder: 20000 gives 5000 edges a view, and so would 20003.
  const int per_view = edges / 4;
  for (int v = 0; v < 4; ++v) {
    const std::string id = "v" + std::to_string(v + 1);
    // The id ties this entry to the projected view and the dimension made further down in the same
    // round.
    doc_views.push_back(json::Map{{"id", id}, {"type", v == 0 ? "top" : "front"}, {"scale", 0.5},
                                  {"position", json::Value::Array{100.0 + v * 50, 80.0}}});
    json::Value::Array edge_list, circles;
    for (int i = 0; i < per_view; ++i) {
      const double x = i * 0.01;
      json::Map e{{"id", i}, {"shape", kShapes[i % 4]}, {"visible", i % 3 != 0}};
      // Only lines get end points; the other three shapes all get a centre and a radius.
      if (i % 4 == 0) {
        e.insert_or_assign("start", json::Value::Array{x, 0.0});
        e.insert_or_assign("end", json::Value::Array{x + 5, 2.0});
      } else {
        e.insert_or_assign("center", json::Value::Array{x, 15.0});
        e.insert_or_assign("radius", 3.0);
      }
      edge_list.emplace_back(std::move(e));
      // i % 4 == 2 is the "circle" shape, so each hole repeats the centre and radius of a circle
      // edge and names it in `edge`. 5000 edges give 1250 holes, all in the top view.
      if (v == 0 && i % 4 == 2) {
        circles.push_back(json::Map{{"hole", true}, {"axisAlongView", true}, {"radius", 3.0},
                                    {"center", json::Value::Array{x, 15.0}}, {"thru", true}, {"edge", i}});
      }
    }
    // The box reaches just past the last line: with 5000 edges it ends at x = 55, and a line
    // starting at 49.96 ends at 54.96.
    views.push_back(json::Map{{"id", id},
                              {"bbox", json::Map{{"min", json::Value::Array{0.0, 0.0}},
                                                 {"max", json::Value::Array{per_view * 0.01 + 5, 30.0}}}},
                              {"edges", std::move(edge_list)},
                              {"circles", std::move(circles)}});
    // Dimension ids count from 0 and view ids from 1, so d0 belongs to view v1.
    dimensions.push_back(json::Map{{"id", "d" + std::to_string(v)}, {"view", id}, {"kind", "linear"}, {"value", 40.0}});
  }
  return json::Map{{"modelId", "d1"},
                   {"revision", 3},
                   {"document", json::Map{{"name", "Plate drawing"},
                                          {"sheet", json::Map{{"size", "A3"}, {"scale", 1.0}}},
                                          {"views", std::move(doc_views)},
                                          {"dimensions", std::move(dimensions)}}},
                   {"views", std::move(views)},
                   {"sheets", json::Value::Array{json::Map{{"id", "s1"}, {"index", 0}, {"width", 420}, {"height", 297}}}}};
}

void BM_DrawingSummary20000Edges(benchmark::State& state) {
  const json::Value reply = drawing_reply(20000);
  const bool all_edges = state.range(0) != 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    // The summary and its JSON text are both made anew each round, so the time covers the two
    // together.
    const std::string text = tools::result_json_text(tools::drawing_summary(reply, all_edges));
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DrawingSummary20000Edges)->ArgName("all_edges")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
