// Speed of evaluating feature fields and resolving parameters:
//   expr_10k    10,000 field expressions of a part (sums, products, calls
//               over 50 parameters), each parsed and evaluated as a field
//               is at regeneration; the counter time_per_field;
//   params_10k  resolving 10,000 parameters: a chain of 5,000 (each naming
//               the next, so the walk goes 5,000 deep) and 5,000 that name
//               two earlier ones; the counter time_per_param.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/part/expr/parameters.hpp"

namespace {

namespace part = vantorel::core::part;

std::vector<part::Parameter> field_parameters() {
  std::vector<part::Parameter> out;
  for (int i = 0; i < 50; ++i) {
    part::Parameter p;
    p.name = "w" + std::to_string(i);
    p.value = 1.5 + i;
    out.push_back(p);
  }
  return out;
}

std::vector<part::Expr> fields() {
  const char* const kShapes[] = {
      "w%a / 2 + 3", "w%a * w%b - 1.25", "atan2(w%a, w%b)", "sqrt(w%a^2 + w%b^2)",
      "max(w%a, w%b, 10) * cos(30)", "-(w%a + w%b) / 4", "round(w%a / 3) * 3", "12.5",
  };
  std::vector<part::Expr> out;
  for (int i = 0; i < 10000; ++i) {
    std::string shape = kShapes[i % 8];
    std::string text;
    for (std::size_t k = 0; k < shape.size(); ++k) {
      if (shape[k] == '%') {
        text += std::to_string((shape[k + 1] == 'a' ? i * 7 : i * 13 + 5) % 50);
        ++k;
      } else {
        text += shape[k];
      }
    }
    out.emplace_back(i % 16 == 15 ? part::Expr(2.5) : part::Expr(text));
  }
  return out;
}

void expr_10k(benchmark::State& state) {
  const part::ParameterScope scope = part::resolve_parameters(field_parameters());
  const std::vector<part::Expr> exprs = fields();
  double sum = 0.0;
  for (auto _ : state) {
    for (const part::Expr& e : exprs) {
      auto v = part::evaluate_feature_expr(scope, e, "distance");
      if (v) sum += v.value();
    }
  }
  benchmark::DoNotOptimize(sum);
  // Seconds per field, printed with its prefix ("250n" is 250 ns).
  state.counters["time_per_field"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(exprs.size()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(expr_10k)->Unit(benchmark::kMillisecond);

std::vector<part::Parameter> chain_and_fan() {
  std::vector<part::Parameter> out;
  for (int i = 0; i < 5000; ++i) {
    part::Parameter p;
    p.name = "c" + std::to_string(i);
    if (i + 1 < 5000) {
      p.value = "c" + std::to_string(i + 1) + " + 1";
    } else {
      p.value = 0;
    }
    out.push_back(p);
  }
  for (int i = 0; i < 5000; ++i) {
    part::Parameter p;
    p.name = "f" + std::to_string(i);
    p.value = "c" + std::to_string(i) + " * 2 + c" + std::to_string((i * 31) % 5000) + " / 3";
    out.push_back(p);
  }
  return out;
}

void params_10k(benchmark::State& state) {
  const std::vector<part::Parameter> parameters = chain_and_fan();
  std::size_t resolved = 0;
  for (auto _ : state) {
    const part::ParameterScope scope = part::resolve_parameters(parameters);
    resolved += scope.values.size();
  }
  benchmark::DoNotOptimize(resolved);
  state.counters["time_per_param"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(parameters.size()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(params_10k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
