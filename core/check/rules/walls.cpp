/*
 * Samples the wall thickness of a body over its mesh and turns the samples into findings, at most
 * one per rule for each pair of faces. A vertex pass and a triangle pass go through the same
 * runner, which may split them over threads but returns the samples in index order. The thin-wall
 * rule judges the plain ray distance, the thick-wall rule the robust thickness. Because samples
 * arrive in a fixed order and ties keep the earlier one, the findings do not depend on the number
 * of workers.
 */
#include "core/check/rules/walls.hpp"

#include <algorithm>
#include <map>

#include "core/operation/scoped_thread.hpp"

namespace vantorel::core::check {
namespace {

// Measurements compare with their limits with this slack (mm).
constexpr double kWallTolerance = 0.0001;
constexpr double kNudgeShare = 0.002;  // of the body diagonal

using FacePair = std::pair<std::uint64_t, std::uint64_t>;

// Ordered by index, so a ray from face 3 to face 7 and one from 7 to 3 share the key (3, 7).
FacePair pair_key(const WallSample& s) {
  return {std::min(s.face, s.opposite_face), std::max(s.face, s.opposite_face)};
}

// Samples hold positions in the model's face list, while the issue carries the ids stored there.
// The opposite face is left out when the ray ends on the face it started from.
CheckIssue wall_issue(const CheckModel& m, const WallSample& s) {
  CheckIssue issue;
  issue.body_id = m.body_id;
  issue.face_id = m.faces.at(s.face).id;
  if (s.opposite_face != s.face) issue.face_ids = {m.faces.at(s.opposite_face).id};
  issue.point = s.origin;
  return issue;
}

}  // namespace

std::vector<std::optional<WallSample>> run_wall_pass(std::size_t count, unsigned processors, const WallChunk& chunk) {
  if (processors < 2 || count < kParallelWallItems) return chunk(0, count);
  const std::size_t n = std::min<std::size_t>(processors, kMaxWallWorkers);
  // Rounds up so that n chunks cover everything: 5000 items on 16 workers give chunks of 313, and
  // the last one is cut to 305.
  const std::size_t size = (count + n - 1) / n;
  // Sized before the first thread starts and not resized afterwards: each worker writes its own
  // slot, so no lock is needed.
  std::vector<std::vector<std::optional<WallSample>>> parts(n);
  std::vector<operation::ScopedThread> workers;
  workers.reserve(n);
  bool spawn_failed = false;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t a = std::min(k * size, count), b = std::min((k + 1) * size, count);
    auto thread = operation::ScopedThread::start([&parts, &chunk, k, a, b] { parts[k] = chunk(a, b); });
    if (!thread) {
      // Stops starting more, but does not throw yet: workers already running still use `parts` and
      // `chunk` by reference and have to be joined first.
      spawn_failed = true;
      break;
    }
    workers.push_back(std::move(*thread));
  }
  bool crashed = false;
  // Visits each worker even after a crash was seen, for the same reason. A true result from join
  // marks a worker that ended by an exception.
  for (operation::ScopedThread& w : workers)
    if (w.join()) crashed = true;
  if (spawn_failed) throw CheckRunAborted("failed to spawn thread");
  if (crashed) throw CheckRunAborted("a scoped thread panicked");
  std::vector<std::optional<WallSample>> all;
  all.reserve(count);
  for (auto& part : parts) std::move(part.begin(), part.end(), std::back_inserter(all));
  return all;
}

BodyWalls sample_body_walls(const CheckModel& m, unsigned processors) {
  std::vector<std::uint64_t> first(m.points.size(), kNoTriangle);
  // Triangles are visited in ascending order and a set entry is kept, so each point gets its
  // lowest triangle index. The checked access comes first and also covers the unchecked write.
  for (std::size_t t = 0; t < m.triangles.size(); ++t)
    for (const std::uint32_t v : m.triangles[t])
      if (first.at(v) == kNoTriangle) first[v] = t;
  // Holds pointers to `first` and the model; both outlive the passes, since the runner returns
  // only after its threads are joined.
  const VertexSampling ctx{&first, &m, m.size * kNudgeShare, true};
  const auto vertex = run_wall_pass(m.points.size(), processors,
                                    [&](std::size_t a, std::size_t b) { return sample_walls_at_vertices(ctx, a, b); });
  const auto triangle = run_wall_pass(m.triangles.size(), processors, [&](std::size_t a, std::size_t b) {
    return sample_walls_at_triangles(m, true, a, b);
  });
  BodyWalls walls;
  walls.vertex_thickness.reserve(vertex.size());
  for (const auto& s : vertex) {
    // Keeps one entry per point, empty ones included, so that it can be indexed like the points.
    // It stores the ray distance, not the robust thickness; `samples` drops the empty entries.
    walls.vertex_thickness.push_back(s ? std::optional<double>(s->distance) : std::nullopt);
    if (s) walls.samples.push_back(*s);
  }
  for (const auto& s : triangle)
    if (s) walls.samples.push_back(*s);
  return walls;
}

void min_wall_rule(const CheckModel& m, const std::vector<WallSample>& samples, ProcessKind process, double min_wall,
                   std::vector<CheckIssue>& issues) {
  std::map<FacePair, WallSample> thinnest;
  for (const WallSample& s : samples) {
    // With a limit of 2 mm, a wall of 1.99995 mm passes and one of 1.9998 mm is reported.
    if (!(s.distance < min_wall - kWallTolerance)) continue;
    auto [it, fresh] = thinnest.emplace(pair_key(s), s);
    if (!fresh && s.distance < it->second.distance) it->second = s;
  }
  // The map runs in ascending order of the face pair, which fixes the order of the findings.
  for (const auto& [key, s] : thinnest) {
    CheckIssue issue = wall_issue(m, s);
    issue.rule = "min_wall";
    issue.severity = process == ProcessKind::kGeneral ? IssueSeverity::kWarning : IssueSeverity::kError;
    issue.message = "Wall is " + format_mm(s.distance) + " mm thick here; " + std::string(process_label(process)) +
                    " needs at least " + format_mm(min_wall) + " mm";
    issue.suggestion = "Thicken this wall to ≥ " + format_mm(min_wall) +
                       " mm: move one of its faces (change the sketch or extrude dimension, the pocket/shell size or "
                       "the hole position), or choose a process that allows thinner walls.";
    // Scales with the wall but never drops below 4: 1.5 mm gives 9, and 0.5 mm gives 4 rather than
    // 3.
    issue.size = std::max(6 * s.distance, 4.0);
    issue.value = s.distance;
    issue.limit = min_wall;
    issues.push_back(std::move(issue));
  }
}

void max_wall_rule(const CheckModel& m, const std::vector<WallSample>& samples, double max_wall,
                   std::vector<CheckIssue>& issues) {
  std::map<FacePair, WallSample> thickest;
  for (const WallSample& s : samples) {
    // Vertex samples carry area 0 and are left out here. Judging `thickness` keeps a ray that runs
    // lengthwise through a thin plate from being reported as a thick section.
    if (!(s.area > 0) || !(s.thickness > max_wall + kWallTolerance)) continue;
    auto [it, fresh] = thickest.emplace(pair_key(s), s);
    if (!fresh && s.thickness > it->second.thickness) it->second = s;
  }
  for (const auto& [key, s] : thickest) {
    CheckIssue issue = wall_issue(m, s);
    issue.rule = "max_wall";
    issue.severity = IssueSeverity::kWarning;
    issue.message = "Section is " + format_mm(s.thickness) + " mm thick (more than " + format_mm(max_wall) +
                    " mm): thick sections sink, warp and cool slowly";
    issue.suggestion =
        "Core it out to a uniform wall (shell the body, or pocket the thick region from the back and add ribs "
        "50–60% of the wall).";
    issue.size = 1.5 * s.thickness;
    issue.value = s.thickness;
    issue.limit = max_wall;
    issues.push_back(std::move(issue));
  }
}

}  // namespace vantorel::core::check
