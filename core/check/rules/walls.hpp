#pragma once
// Wall sampling of one body (a vertex pass and a triangle pass, each on the
// calling thread or split into equal chunks over worker threads and joined
// in start order) and the min_wall and max_wall rules over the samples.
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/check/findings/issue.hpp"
#include "core/check/findings/params.hpp"
#include "core/check/rules/wall_probe.hpp"

namespace vantorel::core::check {

// A failure that ends the whole check run (a worker that could not start
// or that crashed); the report builder turns it into its crash error.
class CheckRunAborted : public std::runtime_error {
 public:
  explicit CheckRunAborted(const std::string& text) : std::runtime_error(text) {}
};

// Passes with fewer items than this run on the calling thread.
inline constexpr std::size_t kParallelWallItems = 2048;
inline constexpr unsigned kMaxWallWorkers = 16;

using WallChunk = std::function<std::vector<std::optional<WallSample>>(std::size_t start, std::size_t end)>;

// Runs `chunk` over [0, count): in one call when `processors` < 2 or count
// < kParallelWallItems, else over min(processors, 16) workers with chunk
// size ceil(count / n), concatenated in worker order. Throws
// CheckRunAborted after joining every worker when one of them crashed.
std::vector<std::optional<WallSample>> run_wall_pass(std::size_t count, unsigned processors, const WallChunk& chunk);

struct BodyWalls {
  std::vector<WallSample> samples;  // vertex samples in point order, then triangle samples
  std::vector<std::optional<double>> vertex_thickness;
};

BodyWalls sample_body_walls(const CheckModel& model, unsigned processors);

void min_wall_rule(const CheckModel& model, const std::vector<WallSample>& samples, ProcessKind process,
                   double min_wall, std::vector<CheckIssue>& issues);
void max_wall_rule(const CheckModel& model, const std::vector<WallSample>& samples, double max_wall,
                   std::vector<CheckIssue>& issues);

}  // namespace vantorel::core::check
