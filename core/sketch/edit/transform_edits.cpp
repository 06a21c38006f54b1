// The move, rotate, scale, pattern and mirror edits: each builds its
// transforms, checks its numbers before anything changes, and hands the
// selection to the editor's transform_entities / copy_entities.
#include <cmath>

#include "base/number_text.hpp"
#include "core/sketch/edit/edit_kinds_impl.hpp"
#include "core/sketch/edit/edit_tolerances.hpp"
#include "core/sketch/edit/entity_ids.hpp"

namespace vantorel::core::sketch::edit {

namespace {

// Vectors shorter than this have no direction.
constexpr double kZeroDirection = 1e-300;
constexpr std::uint32_t kMaxPatternCount = 1000;
// Counts the whole grid including the source instance, so 1000 by 2 is still accepted.
constexpr std::uint64_t kMaxPatternInstances = 2000;

// NaN fails the comparison and infinity fails isfinite, so a length that passes can be divided by.
bool usable_direction(double length) { return length > kZeroDirection && std::isfinite(length); }

part::SketchPoint point(EditVector v) { return {v[0], v[1]}; }

// (source point, image point) names of a mirrored pair, by kind.
void add_symmetric_pairs(SketchEditor& editor, const part::SketchEntity& source, const std::string& o,
                         const std::string& n, const std::string& axis) {
  const auto pair = [&](const std::string& a, const std::string& b) {
    editor.add_relation(part::ConstraintKind::kSymmetric, {a, b, axis});
  };
  const auto dot = [](const std::string& id, const char* name) { return id + "." + name; };
  // The case numbers are positions in the SketchEntity variant and must follow its order. A
  // reordered variant would pair the wrong point names, or make the std::get in the spline case
  // throw.
  switch (source.index()) {
    case 0: pair(o, n); break;  // point
    case 1:                     // line
    case 7:                     // slot
      // These kinds keep their point order under a reflection, so equal names belong together.
      pair(dot(o, "start"), dot(n, "start"));
      pair(dot(o, "end"), dot(n, "end"));
      break;
    case 10:  // conic
      pair(dot(o, "start"), dot(n, "start"));
      pair(dot(o, "end"), dot(n, "end"));
      pair(dot(o, "control"), dot(n, "control"));
      break;
    case 2:  // arc
    case 8:  // arc slot
      // The reflection swapped the ends of the copy to keep it counter-clockwise, so the image of
      // the source's start is the copy's end. Pairing start with start would ask for a symmetry
      // the geometry does not have.
      pair(dot(o, "start"), dot(n, "end"));
      pair(dot(o, "end"), dot(n, "start"));
      pair(dot(o, "center"), dot(n, "center"));
      break;
    case 6:  // elliptical arc
      pair(dot(o, "start"), dot(n, "end"));
      pair(dot(o, "end"), dot(n, "start"));
      break;
    case 3: pair(dot(o, "center"), dot(n, "center")); break;  // circle
    case 5:                                                    // ellipse
      pair(dot(o, "center"), dot(n, "center"));
      pair(dot(o, "major"), dot(n, "major"));
      break;
    case 4: {  // spline
      const auto& spline = std::get<part::SplineEntity>(source);
      // One relation per spline point, named .p0, .p1 and so on from zero.
      for (std::size_t i = 0; i < spline.points.size(); ++i) {
        const std::string p = ".p" + std::to_string(i);
        pair(o + p, n + p);
      }
      break;
    }
    case 9: pair(dot(o, "at"), dot(n, "at")); break;  // text
    default: break;
  }
  // Point pairs leave a size open for these kinds: a circle's paired centers say nothing about its
  // radius. A plain arc (2) is left out because its paired center and ends already settle the
  // radius.
  const bool sized = source.index() == 3 || source.index() == 5 || source.index() == 6 || source.index() == 7 ||
                     source.index() == 8;
  if (sized) editor.add_relation(part::ConstraintKind::kEqual, {o, n});
}

}  // namespace

EditResult apply_move(SketchEditor& editor, const SketchEdit::Move& edit) {
  // A single transform serves both uses: edit.copy chooses between moving the selection and adding
  // a moved copy.
  return editor.transform_entities(edit.entities, {translation(edit.by[0], edit.by[1])}, edit.copy,
                                   TransformClass::kTranslation);
}

EditResult apply_rotate(SketchEditor& editor, const SketchEdit::Rotate& edit) {
  // The edit gives its angle in degrees, while rotation_about takes radians.
  return editor.transform_entities(edit.entities,
                                   {rotation_about(edit.angle * kRadiansPerDegree, point(edit.center))}, edit.copy,
                                   TransformClass::kRotation);
}

EditResult apply_scale(SketchEditor& editor, const SketchEdit::Scale& edit) {
  // Written as a negated condition so that NaN is refused along with zero, negative and infinite
  // factors.
  if (!(std::isfinite(edit.factor) && edit.factor > 0.0)) {
    return base::Err("scale factor must be > 0 (got " + base::plain_number(edit.factor) + ")");
  }
  return editor.transform_entities(edit.entities, {scaling_about(edit.factor, point(edit.center))}, edit.copy,
                                   TransformClass::kScale);
}

EditResult apply_linear_pattern(SketchEditor& editor, const SketchEdit::LinearPattern& edit) {
  const double length = std::hypot(edit.direction[0], edit.direction[1]);
  if (!usable_direction(length)) return base::Err(std::string("pattern direction must be non-zero"));
  if (edit.count < 1 || edit.count > kMaxPatternCount) return base::Err(std::string("count must be 1 to 1000"));
  // Unit vectors make the spacing a true distance: direction (2, 0) with spacing 10 steps by 10,
  // not 20.
  const part::SketchPoint u{edit.direction[0] / length, edit.direction[1] / length};
  part::SketchPoint v{0.0, 0.0};
  double s2 = edit.spacing;
  std::uint32_t rows = 1;
  // A missing count2, 0 or 1 means a single row. direction2 and spacing2 are then neither read nor
  // checked.
  if (edit.count2 && *edit.count2 >= 2) {
    // Without direction2 the rows go along the first direction turned 90 degrees
    // counter-clockwise, so (1, 0) gives (0, 1).
    const part::SketchPoint d2 = edit.direction2 ? point(*edit.direction2) : part::SketchPoint{-u[1], u[0]};
    const double l2 = std::hypot(d2[0], d2[1]);
    if (!usable_direction(l2)) return base::Err(std::string("direction2 must be non-zero"));
    v = {d2[0] / l2, d2[1] / l2};
    s2 = edit.spacing2.value_or(edit.spacing);
    rows = *edit.count2;
  }
  // count2 has no limit of its own, so the product is taken in 64 bits; in 32 bits a huge count2
  // could wrap to a small number and pass.
  if (std::uint64_t{edit.count} * rows > kMaxPatternInstances) {
    return base::Err(std::string("a sketch pattern is limited to 2000 instances"));
  }
  std::vector<SketchTransform> transforms;
  // Instances come row by row, the first direction running fastest. Three by two at spacing 10
  // gives (10,0), (20,0), (0,10), (10,10), (20,10).
  for (std::uint32_t j = 0; j < rows; ++j) {
    for (std::uint32_t i = 0; i < edit.count; ++i) {
      // The zero offset is the source itself; a copy there would lie exactly on top of it.
      if (i == 0 && j == 0) continue;
      const double a = edit.spacing * i, b = s2 * j;
      transforms.push_back(translation(u[0] * a + v[0] * b, u[1] * a + v[1] * b));
    }
  }
  return editor.transform_entities(edit.entities, transforms, true, TransformClass::kTranslation);
}

EditResult apply_circular_pattern(SketchEditor& editor, const SketchEdit::CircularPattern& edit) {
  if (edit.count < 1 || edit.count > kMaxPatternCount) return base::Err(std::string("count must be 1 to 1000"));
  const double total = edit.angle.value_or(360.0);
  // On a whole turn, either way round, the last instance would fall on the source, so the turn is
  // divided by count: 4 over 360 gives 90, 180 and 270. An open angle includes its end: 4 over 90
  // gives 30, 60 and 90.
  const bool full = std::fabs(std::fabs(total) - 360.0) < kWholeTurnSlack;
  std::vector<SketchTransform> transforms;
  // For a count of 1 an open angle would divide by zero. The transform list stays empty instead,
  // and no copies are asked for.
  if (edit.count >= 2) {
    const double step = full ? total / edit.count : total / (edit.count - 1);
    for (std::uint32_t k = 1; k < edit.count; ++k) {
      transforms.push_back(rotation_about(k * step * kRadiansPerDegree, point(edit.center)));
    }
  }
  return editor.transform_entities(edit.entities, transforms, true, TransformClass::kRotation);
}

EditResult apply_mirror(SketchEditor& editor, const SketchEdit::Mirror& edit) {
  part::SketchPoint a{0.0, 0.0};
  part::SketchPoint d{1.0, 0.0};
  // The two axis names are matched before the entity lookup, and both axes pass through the
  // origin.
  if (edit.axis == "y_axis") {
    d = {0.0, 1.0};
  } else if (edit.axis != "x_axis") {
    auto found = find_sketch_entity(editor.entities, edit.axis);
    if (!found) return base::Err(std::move(found.error()));
    const auto* line = std::get_if<part::LineEntity>(found.value());
    if (line == nullptr) {
      return base::Err("the mirror axis must be a line ('" + edit.axis + "' is a " +
                       std::string(part::entity_type_name(*found.value())) + ")");
    }
    a = line->start;
    d = {line->end[0] - line->start[0], line->end[1] - line->start[1]};
  }
  const double length = std::hypot(d[0], d[1]);
  if (!usable_direction(length)) return base::Err(std::string("the mirror axis has zero length"));
  const double cx = d[0] / length, cy = d[1] / length;
  // Reflection in a line through the origin with unit direction c, as 2·c·cᵀ - I. For the y axis,
  // c = (0, 1) gives -1, 0, 0, 1.
  SketchTransform t{2 * cx * cx - 1, 2 * cx * cy, 2 * cx * cy, 2 * cy * cy - 1, 0.0, 0.0};
  // The translation is chosen so that a, a point on the axis, maps to itself. For the vertical
  // line x = 5, m11 is -1 and tx = 5 + 5 = 10, so x = 3 lands on 7.
  t.tx = a[0] - (t.m11 * a[0] + t.m12 * a[1]);
  t.ty = a[1] - (t.m21 * a[0] + t.m22 * a[1]);
  // This has to come before copy_entities, which changes the sketch; a refusal here leaves it
  // untouched.
  for (const std::string& id : edit.entities) {
    if (id == edit.axis) return base::Err(std::string("the mirror axis cannot be mirrored"));
  }
  auto pairs = editor.copy_entities(edit.entities, t, TransformClass::kReflection);
  if (!pairs) return base::Err(std::move(pairs.error()));
  // Each pair holds a source id and the id of its copy. The relations can be added only now, since
  // they name the new ids.
  for (const auto& [o, n] : pairs.value()) {
    auto source = find_sketch_entity(editor.entities, o);
    if (!source) return base::Err(std::move(source.error()));
    const part::SketchEntity copy_of_source = *source.value();  // add_relation does not touch entities
    add_symmetric_pairs(editor, copy_of_source, o, n, edit.axis);
  }
  return {};
}

}  // namespace vantorel::core::sketch::edit
