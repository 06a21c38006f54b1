#include "core/regen/features/hole_feature.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "base/number_text.hpp"
#include "core/part/expr/parameters.hpp"
#include "core/regen/features/extrude.hpp"
#include "core/regen/features/feature_helpers.hpp"
#include "core/regen/features/model_thread.hpp"
#include "core/regen/features/thread_feature.hpp"
#include "core/regen/holes/length_text.hpp"
#include "core/regen/planes/sketch_plane.hpp"

namespace vantorel::core::regen {

namespace api = kernel::api;
namespace kc = kernel::core;

namespace {

using Tools = base::Result<std::vector<ToolSolid>, std::string>;

// A bore or drill point ends past the material when it reaches this far
// beyond the body's box along its axis: the same 1 µm of slack as the note
// of a plane above the body, well below any wall a person models.
constexpr double kPastMaterial = 1e-6;

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// Half away from zero, so that 0.00005 reads 0.0001 like the callouts do.
double round4(double v) { return std::round(v * 1e4) / 1e4; }

std::string_view fit_label(part::HoleFit fit) {
  switch (fit) {
    case part::HoleFit::kClose:
      return "close";
    case part::HoleFit::kNormal:
      return "normal";
    case part::HoleFit::kLoose:
      return "loose";
  }
  return "normal";
}

std::string thread_text(const HoleThread& thread) { return thread.size.designation + " - " + thread.thread_class; }

// The radial direction of the tool profiles: x, or y for a normal close to x,
// made perpendicular to the normal.
Vector3 radial_direction(const Vector3& n) {
  const Vector3 seed = std::abs(n.x) >= 0.9 ? Vector3{0, 1, 0} : Vector3{1, 0, 0};
  return kc::normalize(seed - n * kc::dot(seed, n));
}

Vector3 drilling_direction(const Placement& m, const Vector3& n) {
  const Vector3 ln{m[0] * n.x + m[1] * n.y + m[2] * n.z, m[4] * n.x + m[5] * n.y + m[6] * n.z,
                   m[8] * n.x + m[9] * n.y + m[10] * n.z};
  const double length = kc::magnitude(ln);
  if (!std::isfinite(length) || !(length > 1e-12)) return n * -1.0;
  return ln * (-1.0 / length);
}

// A cylinder from `height` below the plane through `origin` to `lift` above it.
base::Result<ShapeHandle, std::string> cylinder_tool(const KernelOperations& kernel, const Point3& origin,
                                                     const Vector3& n, double radius, double height,
                                                     std::string_view prefix, double lift = 0.0) {
  auto solid = kernel.cylinder(origin - n * height, n, radius, height + lift);
  if (!solid) return base::Err(std::string(prefix) + kernel_error_text(solid.error()));
  return std::move(solid).value();
}

// The box reaches no higher above the hole plane than the boolean's
// tolerance: nothing of the body lies above the plane.
constexpr double kNothingAbovePlane = 1e-6;

// How a through bore spans the target: `depth` below the plane to the far
// side of the box that holds the body plus the margin, and `lift` above the
// plane (the margin when nothing of the body lies above the plane, so the
// bore's top does not lie on the face the hole starts on; otherwise 0, since
// the cut starts at the plane). None when the body has no box.
struct ThroughSpan {
  double depth = 0.0;
  double lift = 0.0;
};

std::optional<ThroughSpan> through_span(const std::optional<api::BoundingBox>& box, const Point3& point,
                                        const Vector3& direction) {
  if (!box) return std::nullopt;
  const Point3 lo = box->min, hi = box->max;
  double below = -std::numeric_limits<double>::infinity(), above = below;
  for (int i = 0; i < 8; ++i) {
    const Point3 c{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
    const double along = kc::dot(c - point, direction);
    below = std::max(below, along);
    above = std::max(above, -along);
  }
  if (!std::isfinite(below) || !std::isfinite(above)) return std::nullopt;
  ThroughSpan span;
  span.depth = std::max(below, 0.0) + api::kThroughToolMargin;
  span.lift = above <= kNothingAbovePlane ? api::kThroughToolMargin : 0.0;
  return span;
}

// Where a depth-limited hole at one point ends against the body's box along
// its axis. A bore deeper than the material runs through the part, whatever
// its depth said; a bore that stops inside may still have its drill point
// break through the far side. A box reaching beyond the material only makes
// either less likely: the box never claims a through hole that is not one.
struct PointEnd {
  bool runs_through = false;
  bool pierced = false;
  double material = 0.0;   // the box's reach below the start, mm
  double tip_reach = 0.0;  // how deep the drill point's tip goes, mm
};

PointEnd point_end(const RegenContext& context, std::size_t body, const HoleSpec& spec,
                   bool depth_limited, const Point3& start, const Vector3& direction,
                   double depth) {
  PointEnd end;
  if (!depth_limited) return end;
  end.material = reach_along_axis(context, body, start, direction);
  if (!(end.material > 0.0)) return end;
  end.runs_through = depth > end.material + kPastMaterial;
  // Only the hole options cut a drill point (a cone of the bore's radius).
  if (end.runs_through || !spec.uses_hole_options || !spec.drill_point) return end;
  end.tip_reach = depth + spec.diameter / 2.0 / std::tan(radians(*spec.drill_point) / 2.0);
  end.pierced = end.tip_reach > end.material + kPastMaterial;
  return end;
}

// The points of one feature whose holes went past the material, for its notes.
struct PastMaterial {
  std::vector<std::string> through;  // point names
  PointEnd first_through;
  double first_depth = 0.0;
  std::vector<std::string> pierced;
  PointEnd first_pierced;

  void add(const std::string& name, const PointEnd& end, double depth) {
    if (end.runs_through) {
      if (through.empty()) {
        first_through = end;
        first_depth = depth;
      }
      through.push_back(name);
    }
    if (end.pierced) {
      if (pierced.empty()) first_pierced = end;
      pierced.push_back(name);
    }
  }
};

std::string at_points(const std::vector<std::string>& names, double material) {
  const std::string first =
      base::plain_number(round4(material)) + " mm of material at " + names.front();
  if (names.size() == 1) return "(" + first + ")";
  return "at " + std::to_string(names.size()) + " points (" + first + ")";
}

// The feature's words for what went past the material, one note for each kind.
void note_past_material(RegenContext& context, const PastMaterial& past) {
  std::vector<std::string> notes;
  if (!past.through.empty()) {
    const bool one = past.through.size() == 1;
    notes.push_back("hole depth " + base::plain_number(round4(past.first_depth)) +
                    " mm is more than the part " +
                    at_points(past.through, past.first_through.material) + ": " +
                    (one ? "the hole runs through and is called out THRU"
                         : "they run through and are called out THRU"));
  }
  if (!past.pierced.empty()) {
    notes.push_back(
        "the drill point reaches " + base::plain_number(round4(past.first_pierced.tip_reach)) +
        " mm deep, past the part " + at_points(past.pierced, past.first_pierced.material) +
        ": its tip breaks through the far side");
  }
  if (notes.empty()) return;
  context.notes.with([&](std::vector<std::string>& all) {
    for (std::string& n : notes) all.push_back(std::move(n));
  });
}

}  // namespace

base::Result<ShapeHandle, std::string> revolve_hole_profile(
    const KernelOperations& kernel, const std::vector<std::array<double, 2>>& points,
    const Point3& origin, const Vector3& normal, bool whole_flat_sides) {
  std::vector<std::array<double, 2>> kept;
  for (const auto& p : points)
    if (kept.empty() || std::hypot(p[0] - kept.back()[0], p[1] - kept.back()[1]) > 1e-9) kept.push_back(p);
  api::skin::PathLoop loop;
  if (!kept.empty()) loop.start = {kept[0][0], kept[0][1]};
  for (std::size_t i = 1; i < kept.size(); ++i) loop.segments.push_back(api::skin::LineTo{{kept[i][0], kept[i][1]}});
  if (!kept.empty()) loop.segments.push_back(api::skin::LineTo{loop.start});
  const Vector3 x_axis = radial_direction(normal);
  api::PlanarProfile profile;
  profile.outer = std::move(loop);
  profile.plane.origin = origin;
  profile.plane.x_axis = x_axis;
  profile.plane.y_axis = normal;
  profile.plane.normal = kc::cross(x_axis, normal);
  auto face = kernel.sketch_profile(profile);
  if (!face) return base::Err("hole profile: " + kernel_error_text(face.error()));
  auto solid = whole_flat_sides
                   ? kernel.revolve_whole_flat_sides(face.value(), origin, normal, 360.0)
                   : kernel.revolve(face.value(), origin, normal, 360.0);
  if (!solid) return base::Err("hole tool: " + kernel_error_text(solid.error()));
  return std::move(solid).value();
}

base::Result<std::vector<ShapeHandle>, std::string> build_hole_tools(
    const KernelOperations& kernel, const HoleSpec& spec, const Point3& origin, const Vector3& n,
    double t, bool depth_limited, double lift, bool whole_flat_sides) {
  const double r = spec.diameter / 2.0;
  std::vector<ShapeHandle> tools;
  auto bore = cylinder_tool(kernel, origin, n, r, t, "hole tool: ", lift);
  if (!bore) return base::Err(bore.error());
  tools.push_back(std::move(bore).value());
  const auto add = [&](base::Result<ShapeHandle, std::string> made) -> base::Result<void, std::string> {
    if (!made) return base::Err(made.error());
    tools.push_back(std::move(made).value());
    return {};
  };
  if (depth_limited && spec.drill_point) {
    const double tip = r / std::tan(radians(*spec.drill_point) / 2.0);
    if (auto ok = add(revolve_hole_profile(kernel, {{{0, -t}, {r, -t}, {0, -t - tip}}}, origin, n,
                                           whole_flat_sides));
        !ok)
      return base::Err(ok.error());
  }
  if (spec.counterbore) {
    const HoleCounterbore& cb = *spec.counterbore;
    if (auto ok = add(cylinder_tool(kernel, origin, n, cb.diameter / 2.0, cb.depth, "hole tool: ", lift)); !ok)
      return base::Err(ok.error());
  }
  if (spec.countersink) {
    // The cone goes on inside the bore, halfway from where it meets the bore
    // to the bottom but never narrower than half the bore, so that the two
    // tools overlap instead of touching along a circle.
    const double R = spec.countersink->diameter / 2.0;
    const double k = std::tan(radians(spec.countersink->angle) / 2.0);
    const double g = std::max(r - (t - (R - r) / k) * k / 2.0, r / 2.0);
    const double z = -(R - g) / k;
    if (auto ok = add(revolve_hole_profile(kernel, {{{0, 0}, {R, 0}, {g, z}, {0, z}}}, origin, n,
                                           whole_flat_sides));
        !ok)
      return base::Err(ok.error());
  }
  if (spec.counterdrill) {
    const HoleCounterdrill& cd = *spec.counterdrill;
    const double F = cd.diameter / 2.0;
    const double k = std::tan(radians(cd.angle) / 2.0);
    const double g = std::max(r - (t - ((F - r) / k + cd.depth)) * k / 2.0, r / 2.0);
    const double z = -((F - g) / k + cd.depth);
    if (auto ok =
            add(revolve_hole_profile(kernel, {{{0, 0}, {F, 0}, {F, -cd.depth}, {g, z}, {0, z}}},
                                     origin, n, whole_flat_sides));
        !ok)
      return base::Err(ok.error());
  }
  return tools;
}

double reach_along_axis(const RegenContext& context, std::size_t body, const Point3& point,
                        const Vector3& direction) {
  const std::optional<api::BoundingBox> box = holding_box(context, body);
  if (!box) return 0.0;
  const Point3 lo = box->min, hi = box->max;
  double reach = 0.0;
  for (int i = 0; i < 8; ++i) {
    const Point3 c{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
    reach = std::max(reach, kc::dot(c - point, direction));
  }
  return reach;
}

std::string callout_depth_text(bool through, bool depth_limited, double depth) {
  if (through) return " THRU";
  if (depth_limited) return " ↧" + format_length(depth);
  return "";
}

std::vector<std::string> format_hole_callout(const HoleSpec& spec, bool through, bool depth_limited, double depth) {
  std::vector<std::string> lines;
  const std::string bore = "Ø" + format_length(spec.diameter);
  if (!spec.thread) {
    lines.push_back(bore + callout_depth_text(through, depth_limited, depth));
  } else {
    const std::string t = thread_text(*spec.thread);
    if (through && !spec.thread->length) {
      lines.push_back(t + " THRU");
    } else {
      lines.push_back(through ? bore + " THRU" : bore + callout_depth_text(through, depth_limited, depth));
      lines.push_back(spec.thread->length ? t + " ↧" + format_length(*spec.thread->length) : t + " THRU");
    }
  }
  if (spec.counterbore)
    lines.push_back("⌴Ø" + format_length(spec.counterbore->diameter) + " ↧" + format_length(spec.counterbore->depth));
  if (spec.countersink)
    lines.push_back("⌵Ø" + format_length(spec.countersink->diameter) + " X " +
                    format_length(spec.countersink->angle) + "°");
  if (spec.counterdrill)
    lines.push_back("Ø" + format_length(spec.counterdrill->diameter) + " ↧" +
                    format_length(spec.counterdrill->depth) + " X " + format_length(spec.counterdrill->angle) + "°");
  return lines;
}

Tools evaluate_hole(RegenContext& context, std::string_view feature_id, const part::Hole& hole,
                    const Placement& placement) {
  using part::HoleEndCondition;
  auto frame = resolve_sketch_plane(context, hole.plane);
  if (!frame) return base::Err(frame.error());
  if (hole.points.empty()) return base::Err(std::string("hole needs at least one point"));
  auto target = resolve_target_body(context, hole.target, "hole");
  if (!target) return base::Err(target.error());
  const std::string body_id = context.bodies[target.value()].id;
  auto resolved = resolve_hole_spec(hole, context.params);
  if (!resolved) return base::Err(resolved.error());
  const HoleSpec& spec = resolved.value();
  std::optional<SketchFrame> up_to;
  if (spec.end_condition == HoleEndCondition::kUpToFace) {
    part::PlaneRef ref;
    ref.face = hole.up_to;
    auto plane = resolve_sketch_plane(context, ref);
    if (!plane) return base::Err("upTo: " + plane.error());
    up_to = plane.value();
  }
  const bool through = spec.end_condition == HoleEndCondition::kThroughAll;
  const bool depth_limited = !through;
  const Vector3 n = kc::normalize(frame.value().normal);

  const std::optional<api::BoundingBox> held = holding_box(context, target.value());
  std::vector<ToolSolid> tools;
  PastMaterial past;
  for (std::size_t i = 0; i < hole.points.size(); ++i) {
    const std::size_t first_tool = tools.size();
    const std::string name = "points[" + std::to_string(i) + "]";
    auto uv = part::evaluate_feature_pair(context.params, hole.points[i], name);
    if (!uv) return base::Err(uv.error());
    const Point3 p0 = frame.value().origin + frame.value().x_axis * uv.value()[0] + frame.value().y_axis * uv.value()[1];
    const Point3 p = transform_point(placement, p0);
    const Vector3 d = drilling_direction(placement, n);

    double t = 0.0, lift = 0.0;
    if (spec.end_condition == HoleEndCondition::kBlind) {
      t = spec.depth.value_or(0.0);
    } else if (through) {
      // A bore just longer than the body: a long one, or one whose top lies
      // on the face it starts on, costs the cut seconds and gigabytes.
      if (const std::optional<ThroughSpan> span = through_span(held, p, d)) {
        t = span->depth;
        lift = span->lift;
      } else {
        auto distance = extrude_through_distance(context, hole.target, p, "hole");
        if (!distance) return base::Err(distance.error());
        t = distance.value();
      }
    } else {
      const Vector3 m = up_to->normal;
      const double den = kc::dot(m, n * -1.0);
      if (std::abs(den) < 1e-9) return base::Err(std::string("upTo: the face is parallel to the hole axis"));
      t = kc::dot(up_to->origin - p0, m) / den;
      if (!(t > 1e-6)) return base::Err("upTo: the face is not below the start plane at " + name);
      if (auto ok = check_recess_depth(spec, t); !ok) return base::Err(ok.error());
    }

    // A plane above the body: the cut still starts at the plane.
    if (held) {
      const Point3 lo = held->min, hi = held->max;
      double highest = -std::numeric_limits<double>::infinity();
      for (int c = 0; c < 8; ++c) {
        const Point3 corner{(c & 1) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 4) ? hi.z : lo.z};
        highest = std::max(highest, kc::dot(corner - Point3{0, 0, 0}, d * -1.0));
      }
      const double h = kc::dot(p - Point3{0, 0, 0}, d * -1.0) - highest;
      if (h > 1e-6) {
        std::string note = "hole plane is " + base::plain_number(round4(h)) +
                           " mm above the body (free space): the cut starts at the plane and is limited to the target";
        if (depth_limited)
          note += "; blind depth counts from the plane, so " + base::plain_number(round4(std::max(t - h, 0.0))) +
                  " mm reach the material";
        context.notes.with([&](std::vector<std::string>& notes) { notes.push_back(std::move(note)); });
      }
    }

    const PointEnd end = point_end(context, target.value(), spec, depth_limited, p, d, t);
    past.add(name, end, t);
    // What the records and callout say: a hole that runs through is a through hole.
    const bool shown_through = through || end.runs_through;

    if (spec.uses_hole_options) {
      auto made = build_hole_tools(context.kernel, spec, p0, n, t, depth_limited, lift,
                                   context.whole_flat_sides);
      if (!made) return base::Err(made.error());
      for (std::size_t k = 0; k < made.value().size(); ++k) {
        auto placed = transform_body(context, std::move(made.value()[k]), placement);
        if (!placed) return base::Err(placed.error());
        if (k == 1 && depth_limited && spec.drill_point)
          context.drill_point_tools.with([&](std::vector<ShapeHandle>& cones) { cones.push_back(placed.value()); });
        tools.push_back({hole.target, std::move(placed).value(), part::BodyOperation::kCut});
      }
    } else {
      std::vector<ShapeHandle> made;
      if (spec.counterbore) {
        auto cb = cylinder_tool(context.kernel, p0, n, spec.counterbore->diameter / 2.0, spec.counterbore->depth, "",
                                lift);
        if (!cb) return base::Err(cb.error());
        made.push_back(std::move(cb).value());
      }
      auto bore = cylinder_tool(context.kernel, p0, n, spec.diameter / 2.0, t, "", lift);
      if (!bore) return base::Err(bore.error());
      made.push_back(std::move(bore).value());
      for (ShapeHandle& solid : made) {
        auto placed = transform_body(context, std::move(solid), placement);
        if (!placed) return base::Err(placed.error());
        tools.push_back({hole.target, std::move(placed).value(), part::BodyOperation::kCut});
      }
    }

    // A thread as long as the material it runs through is a through thread.
    const bool thread_through =
        spec.thread && end.runs_through &&
        (!spec.thread->length || *spec.thread->length >= end.material - kPastMaterial);
    if (spec.thread) {
      const HoleThread& thread = *spec.thread;
      const bool measured = !thread.length.has_value();
      double length = measured ? reach_along_axis(context, target.value(), p, d) : *thread.length;
      if (!measured && depth_limited) length = std::min(length, t);
      const bool modeled = thread.mode == part::HoleThreadMode::kModeled;
      if (modeled) {
        // A measured thread runs a pitch past the far side so that the groove leaves the body whole.
        auto groove = model_thread(context.kernel, thread.size, true, spec.diameter / 2.0, p, d,
                                   length + (measured ? thread.size.pitch : 0.0), true, thread.left_hand);
        if (!groove) return base::Err(groove.error());
        tools.push_back({hole.target, std::move(groove).value(), part::BodyOperation::kCut});
      }
      CachedThread record = make_thread_record(
          std::string(feature_id), body_id, thread.size, thread.thread_class, true, p, d,
          thread_through ? end.material : length, modeled, thread.left_hand);
      // Measured again on the wall the cut left.
      record.through = measured || thread_through;
      record.wall = spec.diameter / 2.0;
      const std::size_t index = context.threads.with([&](std::vector<CachedThread>& threads) {
        threads.push_back(std::move(record));
        return threads.size() - 1;
      });
      for (std::size_t k = first_tool; k < tools.size(); ++k) tools[k].thread_record = index;
    }

    CachedHole record;
    record.feature = std::string(feature_id);
    record.body = body_id;
    record.kind = std::string(hole_kind_label(spec.kind));
    if (spec.size) {
      record.standard = spec.size->unified ? "ansi" : "iso";
      record.size = spec.thread ? spec.thread->size.designation : spec.size->size;
    }
    if (spec.fit) record.fit = std::string(fit_label(*spec.fit));
    record.origin = {p.x, p.y, p.z};
    record.axis = {d.x, d.y, d.z};
    record.diameter = spec.diameter;
    if (!shown_through) record.depth = t;
    record.through = shown_through;
    if (!shown_through && spec.drill_point) record.drill_point = spec.drill_point;
    if (spec.counterbore) record.counterbore = std::array{spec.counterbore->diameter, spec.counterbore->depth};
    if (spec.countersink) record.countersink = std::array{spec.countersink->diameter, spec.countersink->angle};
    if (spec.counterdrill)
      record.counterdrill = std::array{spec.counterdrill->diameter, spec.counterdrill->depth, spec.counterdrill->angle};
    if (spec.thread) record.thread = thread_text(*spec.thread);
    HoleSpec shown = spec;
    if (thread_through) shown.thread->length.reset();
    record.callout = format_hole_callout(shown, shown_through, !shown_through, t);
    record.wizard = spec.uses_hole_options;
    const std::size_t index = context.holes.with([&](std::vector<CachedHole>& holes) {
      holes.push_back(std::move(record));
      return holes.size() - 1;
    });
    for (std::size_t k = first_tool; k < tools.size(); ++k) tools[k].hole_record = index;
  }
  note_past_material(context, past);
  return tools;
}

}  // namespace vantorel::core::regen
