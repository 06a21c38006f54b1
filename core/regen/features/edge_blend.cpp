/*
 * Blends edges of one body and writes the new solid back into the context. evaluate_edge_blend
 * checks size and target, lists the edges and resolves the selector twice, on all edges and on the
 * sharp ones, to learn what was skipped. It then asks the kernel through blend(); after a refusal,
 * tangent_chain_extension grows the selection with the directions from edge_end_tangent, and a
 * second attempt follows if anything was added. The context's body is assigned only after a
 * successful blend, so every error return leaves it as it was.
 */
#include "core/regen/features/edge_blend.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/regen/features/feature_helpers.hpp"
#include "core/regen/features/tool_solid.hpp"

namespace vantorel::core::regen {

using kernel::api::ListedEdge;

namespace {

// Shorter sample steps than this (mm) give no direction.
constexpr double kMinStep = 1e-12;
// The uncertainty of a direction read from an exact line or circle: 0.5°.
constexpr double kExactTangentTolerance = 0.5 * std::numbers::pi / 180.0;
// Ends within 1e-6 of the model's largest coordinate (at least 1 mm) meet.
constexpr double kJoinRelative = 1e-6;

double vdot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double vnorm(const Vector3& v) { return std::sqrt(vdot(v, v)); }
Vector3 vdiff(const Point3& a, const Point3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 vscaled(const Vector3& v, double s) { return {v.x * s, v.y * s, v.z * s}; }
Vector3 vcross(const Vector3& a, const Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Compares axis by axis, so the region is a cube: points up to √3 · f apart can still count as
// meeting.
bool near_point(const Point3& a, const Point3& b, double f) {
  return std::abs(a.x - b.x) <= f && std::abs(a.y - b.y) <= f && std::abs(a.z - b.z) <= f;
}

// The result points into the listing and is valid only as long as that vector is alive and
// unchanged; an unknown id gives null.
const ListedEdge* find_edge(const std::vector<ListedEdge>& listing, std::uint32_t id) {
  for (const auto& e : listing)
    if (e.index == id) return &e;
  return nullptr;
}

// The words that differ between the two operations. The noun goes into the target error, the field
// into the size error, and done into both refusals and the success line.
struct BlendWords {
  const char* noun;      // "fillet"
  const char* done;      // "filleted"
  const char* field;     // "radius"
};

// The warnings come from the curvature-continuous call's notices; the plain fillet and chamfer
// leave them empty.
struct Blended {
  ShapeHandle body;
  std::vector<std::string> warnings;
};

base::Result<Blended, std::string> blend(const RegenContext& context, const ShapeHandle& body,
                                         const EdgeIdList& ids, double size, bool chamfer,
                                         bool curvature) {
  if (curvature) {
    auto out = context.kernel.curvature_continuous_fillet(body, ids, size);
    if (!out) return base::Err(kernel_error_text(out.error()));
    return Blended{out.value().body, out.value().notices};
  }
  auto out = context.kernel.fillet(body, ids, size,
                                   chamfer ? kernel::api::EdgeBlend::Chamfer
                                           : kernel::api::EdgeBlend::Fillet);
  if (!out) return base::Err(kernel_error_text(out.error()));
  return Blended{std::move(out).value(), {}};
}

std::string blend_suffix(bool curvature, const std::vector<std::string>& warnings) {
  std::string out = curvature ? "; curvature-continuous (G2) profile" : "";
  for (const auto& w : warnings) out += "; warning: " + w;
  return out;
}

}  // namespace

std::string format_id_list(const EdgeIdList& ids) {
  std::string out = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(ids[i]);
  }
  return out + "]";
}

// Takes the first samples counted inward from the chosen end. Lines and circles with exact data
// use it for the direction; other edges use the chord between the first two samples.
std::optional<std::pair<Vector3, double>> edge_end_tangent(const ListedEdge& edge, EdgeEnd end) {
  const auto& samples = edge.samples;
  if (samples.size() < 2) return std::nullopt;
  const bool at_start = end == EdgeEnd::kStart;
  const std::size_t n = samples.size();
  const Point3& s0 = at_start ? samples[0] : samples[n - 1];
  const Point3& s1 = at_start ? samples[1] : samples[n - 2];
  const Vector3 step = vdiff(s1, s0);
  const double step_length = vnorm(step);
  // Written as a negated comparison so that a NaN length is rejected too.
  if (!(step_length > kMinStep)) return std::nullopt;

  // The stored direction is taken to run from start to end, so leaving the end point means going
  // against it.
  if (edge.kind == kernel::api::EdgeKind::Line && edge.direction)
    return std::pair{at_start ? *edge.direction : vscaled(*edge.direction, -1.0),
                     kExactTangentTolerance};
  const Vector3 chord = vscaled(step, 1.0 / step_length);
  if (edge.kind == kernel::api::EdgeKind::Circle && edge.center && edge.axis) {
    // Axis × radius is tangent to the circle, but its sign depends on how the axis points; the
    // chord settles it. With axis +z at (0, 1, 0) the product is (-1, 0, 0), and a chord towards
    // (0.7071, 0.7071, 0) turns it into (1, 0, 0).
    Vector3 t = vcross(*edge.axis, vdiff(s0, *edge.center));
    const double length = vnorm(t);
    if (!(length > kMinStep)) return std::nullopt;
    t = vscaled(t, 1.0 / length);
    if (vdot(t, chord) < 0) t = vscaled(t, -1.0);
    return std::pair{t, kExactTangentTolerance};
  }
  if (n >= 3) {
    const Point3& s2 = at_start ? samples[2] : samples[n - 3];
    const Vector3 next = vdiff(s2, s1);
    const double next_length = vnorm(next);
    double tau = kExactTangentTolerance;
    if (next_length > kMinStep) {
      // Rounding can push the product of two unit vectors slightly past 1, where acos would return
      // NaN.
      const double c = std::clamp(vdot(chord, vscaled(next, 1.0 / next_length)), -1.0, 1.0);
      // The chord differs from the true tangent by an amount that grows with the bend between the
      // first two chords, so τ grows with it: a 45° turn gives 33.75° + 0.5° = 34.25°.
      tau = 0.75 * std::acos(c) + kExactTangentTolerance;
    }
    return std::pair{chord, tau};
  }
  return std::pair{chord, kExactTangentTolerance};
}

// Walks outward from the selected edges with a stack. Ids that are not in the listing stay in the
// result but lead nowhere.
EdgeIdList tangent_chain_extension(const EdgeIdList& selected,
                                   const std::vector<ListedEdge>& listing) {
  double largest = 1.0;
  for (const auto& e : listing)
    for (const Point3& p : {e.start, e.end})
      largest = std::max({largest, std::abs(p.x), std::abs(p.y), std::abs(p.z)});
  // A model whose edge ends reach 500 mm joins ends within 5e-4 mm; one that stays below 1 mm uses
  // 1e-6 mm.
  const double f = kJoinRelative * largest;

  // grown also serves as the visited set: an edge found later is stacked only when it is new here,
  // so a closed ring of edges ends the walk.
  EdgeIdList grown = selected;
  EdgeIdList stack = selected;
  while (!stack.empty()) {
    const std::uint32_t id = stack.back();
    stack.pop_back();
    const ListedEdge* edge = find_edge(listing, id);
    if (edge == nullptr || near_point(edge->start, edge->end, f)) continue;
    for (const EdgeEnd end : {EdgeEnd::kStart, EdgeEnd::kEnd}) {
      const Point3& p = end == EdgeEnd::kStart ? edge->start : edge->end;
      const auto tangent = edge_end_tangent(*edge, end);
      if (!tangent) continue;
      std::vector<std::uint32_t> continuing;
      for (const auto& other : listing) {
        // The address comparison works because edge points into this same listing.
        if (&other == edge || other.smooth) continue;
        // A flag and not a direct push, so an edge that meets p with both ends is counted once and
        // does not look like a branch.
        bool continues = false;
        for (const EdgeEnd other_end : {EdgeEnd::kStart, EdgeEnd::kEnd}) {
          const Point3& q = other_end == EdgeEnd::kStart ? other.start : other.end;
          if (!near_point(p, q, f)) continue;
          const auto t = edge_end_tangent(other, other_end);
          // For two straight edges the tolerances add up to 1°, so the product must fall below
          // -cos 1° ≈ -0.99985.
          if (t && vdot(t->first, tangent->first) < -std::cos(tangent->second + t->second))
            continues = true;
        }
        if (continues) continuing.push_back(other.index);
      }
      // Edges already in grown count towards the branching too: with two continuations the joint
      // is not crossed, even if one of them is selected.
      if (continuing.size() == 1 &&
          std::find(grown.begin(), grown.end(), continuing[0]) == grown.end()) {
        grown.push_back(continuing[0]);
        stack.push_back(continuing[0]);
      }
    }
  }
  // The caller compares this list with its ascending selection to see whether anything was added,
  // so the order matters.
  std::sort(grown.begin(), grown.end());
  return grown;
}

base::Result<std::string, std::string> evaluate_edge_blend(
    RegenContext& context, const part::EdgeSelector& edges, const part::Expr& size_expr,
    const std::optional<std::string>& target, bool chamfer, bool curvature,
    const EdgeSelectorResolver& resolve_edges) {
  const BlendWords words = chamfer ? BlendWords{"chamfer", "chamfered", "distance"}
                                   : BlendWords{"fillet", "filleted", "radius"};
  auto size = positive_feature_expr(context.params, size_expr, words.field);
  if (!size) return base::Err(size.error());
  auto index = resolve_target_body(context, target, words.noun);
  if (!index) return base::Err(index.error());
  // Keeps the handle of the solid that was listed. The edge ids refer to it, and the retry starts
  // from it as well.
  const ShapeHandle body = context.bodies[index.value()].body;

  auto listing = context.kernel.edge_listing(body);
  if (!listing) return base::Err(kernel_error_text(listing.error()));
  auto box = context.kernel.bounding_box(body);
  if (!box) return base::Err(kernel_error_text(box.error()));
  const auto& all_edges = listing.value();
  const auto is_smooth = [&](std::uint32_t id) {
    const ListedEdge* e = find_edge(all_edges, id);
    return e != nullptr && e->smooth;
  };

  // Naming a smooth edge by id is an error for the whole feature, whereas other selectors just
  // skip such edges. Ids that are not in the listing pass here and are left to the resolver.
  if (edges.ids) {
    EdgeIdList smooth;
    for (const std::uint32_t id : *edges.ids)
      if (is_smooth(id)) smooth.push_back(id);
    if (!smooth.empty())
      return base::Err("edge(s) " + format_id_list(smooth) +
                       " are tangent-continuous (e.g. cylinder seams) and cannot be " + words.done +
                       "; pick the sharp edges instead");
  }

  // Resolved on all edges first, so an error here concerns the selector itself and not the missing
  // smooth edges.
  auto first = resolve_edges(edges, all_edges, box.value(), context.params);
  if (!first) return base::Err(first.error());
  std::vector<ListedEdge> sharp_edges;
  for (const auto& e : all_edges)
    if (!e.smooth) sharp_edges.push_back(e);
  // Resolves again on the sharp edges instead of filtering the first answer, so a selector whose
  // answer depends on the listing chooses among edges that can be blended.
  auto sharp = resolve_edges(edges, sharp_edges, box.value(), context.params);
  if (!sharp) {
    // The selector did match, but nothing sharp: the resolver's own error would hide that, so the
    // smooth ids are named instead.
    if (std::all_of(first.value().begin(), first.value().end(), is_smooth))
      return base::Err("the edge selector matched only tangent-continuous edges " +
                       format_id_list(first.value()) + " (e.g. cylinder seams), which cannot be " +
                       words.done);
    return base::Err(sharp.error());
  }
  const auto skipped = std::count_if(first.value().begin(), first.value().end(), is_smooth);
  const std::string skip_note =
      skipped > 0 ? "; skipped " + std::to_string(skipped) +
                        " tangent-continuous edge(s) (smooth seams cannot be blended)"
                  : "";
  const EdgeIdList& ids = sharp.value();

  auto done = blend(context, body, ids, size.value(), chamfer, curvature);
  if (done) {
    context.bodies[index.value()].body = done.value().body;
    return std::string(words.done) + " " + std::to_string(ids.size()) + " edge(s): " +
           format_id_list(ids) + skip_note + blend_suffix(curvature, done.value().warnings);
  }
  const EdgeIdList grown = tangent_chain_extension(ids, all_edges);
  // Nothing was added, so a second attempt would repeat the same call; the first refusal is
  // returned alone.
  if (grown == ids) return base::Err(done.error());
  auto retried = blend(context, body, grown, size.value(), chamfer, curvature);
  // Reports both refusals, the one for the user's own selection first.
  if (!retried)
    return base::Err(done.error() + " (also tried the whole tangent chain " +
                     format_id_list(grown) + ": " + retried.error() + ")");
  context.bodies[index.value()].body = retried.value().body;
  // Counts and lists the edges actually blended, then shows the original selection, so the report
  // explains the extra ones.
  return std::string(words.done) + " " + std::to_string(grown.size()) + " edge(s): " +
         format_id_list(grown) + " (selection " + format_id_list(ids) +
         " extended along its tangent chain: a blend cannot stop where the edge continues "
         "tangentially)" +
         skip_note + blend_suffix(curvature, retried.value().warnings);
}

}  // namespace vantorel::core::regen
