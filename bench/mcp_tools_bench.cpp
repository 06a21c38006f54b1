// The part summary vantorel-mcp answers most part tools with, for a large
// part: 500 features, 250 bodies and the report from before the change, so
// every body gets its change line. Reported per summary, in microseconds.
#include <benchmark/benchmark.h>

#include <string>

#include "apps/mcp/tools/answer/part_summary.hpp"
#include "apps/mcp/tools/answer/result_json.hpp"

namespace {

namespace json = vantorel::base::json;
namespace tools = vantorel::apps::mcp::tools;

json::Value body(int i, double grow) {
  const double s = 10.0 + i * 0.25 + grow;
  json::Map box{{"min", json::Value::Array{0.0, 0.0, 0.0}}, {"max", json::Value::Array{s, s * 0.5, 3.0}}};
  return json::Map{{"bodyId", "b" + std::to_string(i)},     {"name", "Body " + std::to_string(i)},
                   {"volume", s * s * 1.5},                  {"faceCount", 6 + i % 5},
                   {"edgeCount", 12 + i % 7},                {"bbox", std::move(box)},
                   {"mass", s * 4.2},                        {"material", json::Map{{"id", "steel"}, {"name", "Steel"}}}};
}

void BM_PartSummaryWithChanges(benchmark::State& state) {
  json::Value::Array features, statuses, parameters, before, after;
  for (int i = 0; i < 500; ++i) {
    const std::string id = "f" + std::to_string(i);
    features.emplace_back(json::Map{{"id", id}, {"type", i % 2 ? "extrude" : "sketch"}});
    statuses.emplace_back(json::Map{{"id", id}, {"status", i % 50 ? "ok" : "error"}, {"message", " too thin "}});
  }
  for (int i = 0; i < 40; ++i) {
    parameters.emplace_back(json::Map{{"name", "p" + std::to_string(i)}, {"value", i * 1.5}, {"unit", "mm"}});
  }
  for (int i = 0; i < 250; ++i) {
    before.push_back(body(i, 0.0));
    after.push_back(body(i, i % 3 ? 0.0 : 1.0));
  }
  const json::Value document = json::Map{{"name", "Large"}, {"parameters", parameters}, {"features", features}};
  const json::Value report = json::Map{{"revision", 9}, {"features", statuses}, {"bodies", after}};
  const json::Value previous = json::Map{{"bodies", before}};
  for (auto _ : state) {
    json::Value summary = tools::format_part_summary(document, report, &previous);
    benchmark::DoNotOptimize(tools::result_json_text(summary));
  }
}
BENCHMARK(BM_PartSummaryWithChanges)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
