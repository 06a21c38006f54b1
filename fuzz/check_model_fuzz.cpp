// The check model and the first rules over decoded display meshes.
//
// Each input is read twice: as a small mesh straight from its bytes (no
// decoder checks) and decoded as a KDM mesh buffer. Each mesh becomes a
// check body (once imported, once with a fake validity report and pieces)
// and goes through build_check_model and run_check_rules on one thread.
// Checks: decoding either refuses or gives a mesh; the model and the rules
// either answer or stop with a KernelPanic (the design check's crash error),
// never anything else; every finding names the body and a known rule.
#include <set>
#include <span>
#include <string>

#include "base/panic.hpp"
#include "core/check/model/check_model.hpp"
#include "core/check/rules/runner.hpp"
#include "fuzz/harness.hpp"
#include "kernel/api/kdm_buffer.hpp"

namespace {

namespace check = vantorel::core::check;
namespace api = vantorel::kernel::api;

const std::set<std::string> kRules = {
    "invalid_solid",      "self_intersecting_boundary", "disconnected_pieces", "tiny_edge",     "tiny_face",
    "min_wall",           "max_wall",                   "small_hole",          "hole_depth_ratio",
    "hole_edge_distance", "hole_spacing",               "hole_standard_size",  "hole_setup",
    "draft",              "sharp_internal_corner",      "internal_corner_radius", "narrow_pocket", "deep_pocket",
    "undercut",           "overhang",                   "bridge",              "sheet_thickness", "bend_radius",
    "build_volume"};

// A mesh read straight from the bytes, with none of the decoder's checks:
// small counts, indices and ranges that may point anywhere.
vantorel::kernel::meshing::DisplayMesh raw_mesh(std::span<const std::uint8_t> input) {
  vantorel::kernel::meshing::DisplayMesh m;
  std::size_t at = 0;
  const auto byte = [&] { return at < input.size() ? input[at++] : std::uint8_t{0}; };
  const std::size_t points = byte() % 24, faces = byte() % 6, edges = byte() % 4;
  for (std::size_t i = 0; i < 3 * points; ++i) m.positions.push_back(static_cast<float>(byte() % 16) * 0.5f);
  for (std::size_t i = 0; i < 3 * points + (byte() % 3) - 1 && i < 3 * points + 1; ++i)
    m.normals.push_back(static_cast<float>(byte() % 3) - 1.0f);
  const std::size_t indices = byte() % 40;
  for (std::size_t i = 0; i < indices; ++i) m.indices.push_back(byte() % (points + 2));
  for (std::size_t f = 0; f < faces; ++f) {
    m.face_ranges.push_back({static_cast<std::uint32_t>(byte() % (indices + 2)), static_cast<std::uint32_t>(byte() % 12)});
    m.face_ids.push_back(byte());
  }
  for (std::size_t i = 0; i < 3 * (byte() % 8); ++i) m.edge_points.push_back(static_cast<float>(byte() % 16) * 0.5f);
  for (std::size_t e = 0; e < edges; ++e) {
    m.edge_ranges.push_back({static_cast<std::uint32_t>(byte() % 8), static_cast<std::uint32_t>(byte() % 5)});
    m.edge_ids.push_back(byte());
  }
  return m;
}

void run_body(check::CheckBody body, std::span<const std::uint8_t> input) {
  for (int variant = 0; variant < 2; ++variant) {
    if (variant == 1) {
      body.validity = api::ValidityReport::failure("open");
      body.pieces.resize(3);
      body.volume = 1.0;
    }
    try {
      const check::CheckModel model = check::build_check_model(body);
      check::CheckLimits limits = check::default_limits(check::ProcessKind::kInjection);
      limits.build_volume = std::array<double, 3>{1, 1, 1};
      // Injection and cnc between them run every rule family but sheet metal.
      const auto process = variant == 0 ? check::ProcessKind::kInjection : check::ProcessKind::kCnc;
      limits.overhang_angle = 45.0;
      limits.tool_radius = 1.0;
      limits.max_pocket_depth_ratio = 4.0;
      const check::RuleRunOutput out = check::run_check_rules({model}, process, limits, {0, 0, 1},
                                                              {{0, 0, 1}, {0, 0, -1}}, check::HeatmapKind::kThickness, 1);
      for (const check::CheckIssue& issue : out.issues) {
        if (issue.body_id != "b" || !kRules.count(issue.rule)) vantorel::fuzz::fail("bad finding " + issue.rule, input);
      }
      if (out.vertex_thickness.size() != 1 || out.vertex_thickness[0].size() != model.points.size())
        vantorel::fuzz::fail("thickness list length", input);
    } catch (const vantorel::base::KernelPanic&) {
      // A mesh that breaks the model's invariants: the check's crash error.
    }
  }
}

void one(std::span<const std::uint8_t> input) {
  check::CheckBody body;
  body.body_id = "b";
  body.mesh = raw_mesh(input);
  run_body(body, input);
  auto mesh = api::decode_kdm_buffer(input);
  if (!mesh) return;
  body.mesh = std::move(mesh).value();
  run_body(body, input);
}

}  // namespace

VANTOREL_FUZZ_MAIN(check_model) { return vantorel::fuzz::run(argc, argv, "check_model", one); }
