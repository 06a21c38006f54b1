/*
 * Checks a drawing record by record and returns the sentence for the first broken rule, or nothing
 * when all rules hold. validate_drawing walks the lists and hands each record to a helper; a
 * helper returns at its first fault, and callers pass that up, sometimes with the item's name put
 * in front. Fit classes and datum texts are judged through the TextChecks callbacks, which
 * standard_text_checks fills with the ISO 286 lookup and the datum reader. The sets of seen ids
 * hold string views into the document, so it must not change during a pass.
 */
#include "core/drawing/edit/validation.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "core/drawing/annotations/gdt.hpp"
#include "core/drawing/dimensions/iso286.hpp"
#include "core/part/material/white_space.hpp"

namespace vantorel::core::drawing {

namespace {

using Fault = std::optional<std::string>;

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Texts are judged without the Unicode white space around them.
std::string_view trimmed(std::string_view s) { return part::trim_white_space(s); }

// Asks sheet_index instead of searching d.sheets, because a drawing without sheet records still
// has the sheet "s1".
bool is_sheet(const DrawingDocument& d, std::string_view id) {
  return DrawingDocument::sheet_index(d.sheets, id).has_value();
}

// The pointer goes into d.views and holds only while that list is unchanged; null means no view
// has this id.
const View* find_view(const DrawingDocument& d, std::string_view id) {
  const auto it = std::ranges::find(d.views, id, &View::id);
  return it == d.views.end() ? nullptr : &*it;
}

// The id rule, then uniqueness within the item's kind.
template <class T>
Fault check_ids(const std::vector<T>& items, std::string_view kind) {
  // Views into the items' own strings, valid because `items` outlives the set.
  std::unordered_set<std::string_view> seen;
  for (const T& item : items) {
    if (auto bad = validate_item_id(item.id)) return bad;
    if (!seen.insert(item.id).second) return "duplicate " + std::string(kind) + " id " + quoted(item.id);
  }
  return std::nullopt;
}

Fault check_sheets(const DrawingDocument& d) { return check_ids(d.sheets, "sheet"); }

// `seen` belongs to the caller and grows by one id per view, which is how duplicates across the
// list are found. The order of the tests decides what is reported: an unknown sheet or a bad
// explode is named before a bad id.
Fault check_view(const DrawingDocument& d, const View& v, std::unordered_set<std::string_view>& seen) {
  const std::string id = quoted(v.id);
  if (v.sheet && !is_sheet(d, *v.sheet)) return "view " + id + ": no sheet " + quoted(*v.sheet);
  // Both ends are allowed: 0 and 10 pass, 10.5 and -0.1 do not.
  if (v.explode && !(std::isfinite(*v.explode) && *v.explode >= 0.0 && *v.explode <= 10.0)) {
    return "view " + id + ": explode must be between 0 and 10";
  }
  if (auto bad = validate_item_id(v.id)) return bad;
  if (!seen.insert(v.id).second) return "duplicate view id " + id;
  if (v.type == ViewKind::kDetail || v.type == ViewKind::kSection) {
    if (!v.parent) return "view " + id + ": needs 'parent' (a view id)";
    // The search covers the whole list, so a parent may stand after the view derived from it.
    const View* parent = find_view(d, *v.parent);
    if (parent == nullptr) return "view " + id + ": parent " + quoted(*v.parent) + " does not exist";
    // A view naming itself passes the lookup above, since it is in the list too, so this case
    // needs its own test.
    if (*v.parent == v.id) return "view " + id + " cannot be its own parent";
    // Written as !(radius > 0) so that NaN is refused along with zero and negative values.
    if (v.type == ViewKind::kDetail && (!v.center || !v.radius || !(*v.radius > 0.0))) {
      return "detail view " + id + ": needs 'center' [x, y] (parent view coordinates, mm) and 'radius' > 0";
    }
    if (v.type == ViewKind::kSection) {
      if (!v.plane) {
        return "section view " + id + ": needs 'plane': {point: [x, y], direction: \"vertical\"|\"horizontal\"}";
      }
      // Sections of sections and of details are refused here. A standard parent without an
      // orientation gets past this line, as an empty optional is not equal to kIso, but it breaks
      // the orientation rule when its own turn comes.
      if (parent->type != ViewKind::kStandard || parent->orientation == ViewOrientation::kIso) {
        return "section view " + id + ": the parent must be an orthographic standard view";
      }
    }
  }
  if (v.type == ViewKind::kStandard && !v.orientation) {
    return "view " + id + ": a standard view needs 'orientation' (front, back, left, right, top, bottom, iso)";
  }
  if (v.scale && !(std::isfinite(v.scale->value) && v.scale->value > 0.0)) {
    return "view " + id + ": scale must be positive";
  }
  return std::nullopt;
}

Fault check_dimension(const DrawingDocument& d, const Dimension& dim, const TextChecks& checks) {
  const std::string id = quoted(dim.id);
  if (find_view(d, dim.view) == nullptr) return "dimension " + id + ": no view " + quoted(dim.view);
  if (dim.refs.empty()) return "dimension " + id + ": refs must not be empty";
  // The axis is asked for before the number of refs, so an ordinate dimension lacking both reports
  // the axis.
  if (dim.kind == DrawingDimensionKind::kOrdinate) {
    if (!dim.axis) return "ordinate dimension " + id + ": needs 'axis': \"x\" or \"y\"";
    if (dim.refs.size() != 2) return "ordinate dimension " + id + ": refs = [origin, point]";
  }
  if (dim.tolerance) {
    // validate_tolerance knows no item, so the dimension's name is put in front of its sentence
    // here.
    if (auto bad = validate_tolerance(*dim.tolerance, checks)) return "dimension " + id + ": " + *bad;
  }
  return std::nullopt;
}

Fault check_annotation(const DrawingDocument& d, const Annotation& a, const TextChecks& checks) {
  const std::string id = quoted(a.id);
  if (a.view && find_view(d, *a.view) == nullptr) return "annotation " + id + ": no view " + quoted(*a.view);
  // This switch settles only what an annotation must be attached to, plus the text of a note. The
  // remaining rules for each kind follow in validate_annotation_kind, so a balloon with neither
  // view nor refs reports the view.
  switch (a.type) {
    case AnnotationKind::kNote:
      if (!a.text || trimmed(*a.text).empty()) return "note " + id + ": needs 'text'";
      break;
    case AnnotationKind::kFeatureControlFrame:
      // A frame may hang on a dimension in place of a view; whether that dimension exists is
      // checked later, in check_feature_control_frame.
      if (!a.view && !a.dimension) return "annotation " + id + ": needs 'view'";
      break;
    case AnnotationKind::kBomTable:
      break;
    default:
      if (!a.view) return "annotation " + id + ": needs 'view'";
  }
  if (a.sheet && !is_sheet(d, *a.sheet)) return "annotation " + id + ": no sheet " + quoted(*a.sheet);
  return validate_annotation_kind(d.dimensions, a, checks);
}

// The word a characteristic is called by in sentences, and whether it
// takes datums: a form tolerance takes none, an orientation, location or
// runout tolerance needs them; the profiles and position may have them.
enum class Datums { kNone, kOptional, kRequired };
// `word` is read only when a sentence about missing or forbidden datums is built, so it stays
// empty where datums are optional.
struct CharacteristicRule {
  std::string_view word;
  Datums datums;
};
CharacteristicRule rule_of(GdtCharacteristic c) {
  switch (c) {
    case GdtCharacteristic::kStraightness: return {"straightness", Datums::kNone};
    case GdtCharacteristic::kFlatness: return {"flatness", Datums::kNone};
    case GdtCharacteristic::kCircularity: return {"circularity", Datums::kNone};
    case GdtCharacteristic::kCylindricity: return {"cylindricity", Datums::kNone};
    case GdtCharacteristic::kProfileLine:
    case GdtCharacteristic::kProfileSurface:
    case GdtCharacteristic::kPosition: return {"", Datums::kOptional};
    case GdtCharacteristic::kPerpendicularity: return {"perpendicularity", Datums::kRequired};
    case GdtCharacteristic::kParallelism: return {"parallelism", Datums::kRequired};
    case GdtCharacteristic::kAngularity: return {"angularity", Datums::kRequired};
    case GdtCharacteristic::kConcentricity: return {"concentricity", Datums::kRequired};
    case GdtCharacteristic::kSymmetry: return {"symmetry", Datums::kRequired};
    case GdtCharacteristic::kRunout: return {"circular runout", Datums::kRequired};
    case GdtCharacteristic::kTotalRunout: return {"total runout", Datums::kRequired};
  }
  // Reached only by a value that matches no case; it is then treated as having optional datums.
  return {"", Datums::kOptional};
}

Fault check_feature_control_frame(const std::vector<Dimension>& dimensions, const Annotation& a,
                                  const TextChecks& checks) {
  const std::string head = "feature control frame " + quoted(a.id) + ": ";
  if (!a.characteristic) return head + "needs 'characteristic' (flatness, perpendicularity, position, ...)";
  // Zero is accepted here, unlike in a symmetric tolerance, which must be greater than zero. The
  // test for a missing value comes first because the others dereference it.
  if (!a.tolerance || !std::isfinite(*a.tolerance) || *a.tolerance < 0.0) {
    return head + "needs 'tolerance' \u2265 0 (mm)";
  }
  // A frame on a dimension needs no refs of its own, but the dimension must be in the list.
  // Without a dimension, at least one ref is required.
  if (!a.dimension) {
    if (a.refs.empty()) return head + "needs refs: [an edge of the view]";
  } else if (std::ranges::find(dimensions, *a.dimension, &Dimension::id) == dimensions.end()) {
    return head + "no dimension " + quoted(*a.dimension);
  }
  const CharacteristicRule rule = rule_of(*a.characteristic);
  if (rule.datums == Datums::kRequired && a.datums.empty()) {
    return head + std::string(rule.word) + " needs datums, e.g. [\"A\"]";
  }
  if (rule.datums == Datums::kNone && !a.datums.empty()) {
    return head + std::string(rule.word) + " is a form tolerance and takes no datums";
  }
  // Counted before the texts are read, so four malformed datums report the count and not the first
  // bad text.
  if (a.datums.size() > 3) return head + "at most 3 datums";
  if (checks.datum_refs) {
    for (const std::string& datum : a.datums) {
      if (auto bad = checks.datum_refs(datum)) return head + *bad;
    }
  }
  return std::nullopt;
}

// One to three capital ASCII letters. Callers trim first, so " AB " passes, while "A1" and "ABCD"
// do not.
bool is_datum_letters(std::string_view text) {
  return !text.empty() && text.size() <= 3 && std::ranges::all_of(text, [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

std::optional<std::string> validate_item_id(std::string_view id) {
  // Explicit ASCII ranges keep the answer independent of the locale. Size counts bytes, and each
  // byte of a non-ASCII letter such as "é" falls outside the ranges.
  const bool ok = !id.empty() && id.size() <= 64 && std::ranges::all_of(id, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
  if (ok) return std::nullopt;
  return "invalid id " + quoted(id) + ": use 1-64 letters, digits, '_' or '-'";
}

std::optional<std::string> validate_tolerance(const Tolerance& t, const TextChecks& checks) {
  // An unset value counts as finite; whether it is needed depends on the type. All three values
  // are tested whatever the type, so an infinite 'upper' is refused even on a fit.
  const auto finite = [](const std::optional<double>& v) { return !v || std::isfinite(*v); };
  if (!finite(t.value) || !finite(t.upper) || !finite(t.lower)) return "tolerance values must be finite numbers";
  switch (t.type) {
    case ToleranceKind::kSymmetric:
      if (!t.value || !(*t.value > 0.0)) return "a symmetric tolerance needs 'value' > 0 (e.g. 0.1 for \u00b10.1)";
      break;
    case ToleranceKind::kDeviation:
    case ToleranceKind::kLimits:
      if (!t.upper || !t.lower) {
        return "deviation / limits tolerances need 'upper' and 'lower' (signed, mm), e.g. upper 0.1, lower -0.05";
      }
      // Equal values pass: upper 0.1 with lower 0.1 is accepted, upper 0.05 with lower 0.1 is not.
      if (*t.upper < *t.lower) return "tolerance 'upper' must be \u2265 'lower'";
      break;
    case ToleranceKind::kFit: {
      if (!t.fit || trimmed(*t.fit).empty()) return "a fit tolerance needs 'fit', e.g. \"H7\", \"g6\" or \"H7/g6\"";
      // Without a fit check any text that is not blank is accepted; this break leaves the switch.
      if (!checks.fit_class) break;
      std::string_view rest = *t.fit;
      // Hands over the pieces between slashes one at a time, and the first refusal wins. For
      // "H7/g6" the first pass checks "H7" and cuts it off with the slash; the second finds no
      // slash, checks "g6" and ends. With npos, substr takes all that is left, so the piece must
      // be checked before the loop is left.
      for (;;) {
        const auto slash = rest.find('/');
        if (auto bad = checks.fit_class(rest.substr(0, slash))) return bad;
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
      }
      break;
    }
    case ToleranceKind::kBasic:
    case ToleranceKind::kReference:
      break;
  }
  return std::nullopt;
}

// Takes the dimension list alone, not the document, because only frames look anything up, and they
// look up dimensions. View and sheet links are the caller's to check.
std::optional<std::string> validate_annotation_kind(const std::vector<Dimension>& dimensions, const Annotation& a,
                                                    const TextChecks& checks) {
  const std::string id = quoted(a.id);
  switch (a.type) {
    case AnnotationKind::kDatum:
      if (a.refs.empty()) return "datum " + id + ": needs refs: [an edge of the view]";
      // value_or returns a temporary and trimmed gives a view into it, which lasts just until this
      // condition is evaluated, so the view must not be kept.
      if (!is_datum_letters(trimmed(a.text.value_or("")))) {
        return "datum " + id + ": 'text' must be the datum letter(s), e.g. \"A\"";
      }
      break;
    case AnnotationKind::kSurfaceFinish:
      if (a.refs.empty()) return "surface finish " + id + ": needs refs: [an edge of the view]";
      break;
    case AnnotationKind::kBalloon:
      if (a.refs.empty()) return "balloon " + id + ": needs refs: [an edge of the view]";
      break;
    case AnnotationKind::kBomTable:
      if (a.density && !(std::isfinite(*a.density) && *a.density > 0.0)) {
        return "BOM table " + id + ": density must be positive";
      }
      break;
    case AnnotationKind::kFeatureControlFrame:
      if (auto bad = check_feature_control_frame(dimensions, a, checks)) return bad;
      break;
    default:
      break;
  }
  // Stands after the switch, so a fault of the annotation's own kind is reported before a
  // misplaced 'dimension'.
  if (a.dimension && a.type != AnnotationKind::kFeatureControlFrame) {
    return "annotation " + id + ": 'dimension' (" + *a.dimension + ") is only for feature control frames";
  }
  return std::nullopt;
}

std::optional<std::string> validate_drawing(const DrawingDocument& d, const TextChecks& checks) {
  if (auto bad = check_sheets(d)) return bad;
  // Each kind has its own set, so a view and a dimension may share an id. check_view tests and
  // inserts view ids itself; for dimensions and annotations the loops below do it before any other
  // rule.
  std::unordered_set<std::string_view> views;
  for (const View& v : d.views) {
    if (auto bad = check_view(d, v, views)) return bad;
  }
  std::unordered_set<std::string_view> dimensions;
  for (const Dimension& dim : d.dimensions) {
    if (auto bad = validate_item_id(dim.id)) return bad;
    if (!dimensions.insert(dim.id).second) return "duplicate dimension id " + quoted(dim.id);
    if (auto bad = check_dimension(d, dim, checks)) return bad;
  }
  std::unordered_set<std::string_view> annotations;
  for (const Annotation& a : d.annotations) {
    if (auto bad = validate_item_id(a.id)) return bad;
    if (!annotations.insert(a.id).second) return "duplicate annotation id " + quoted(a.id);
    if (auto bad = check_annotation(d, a, checks)) return bad;
  }
  return std::nullopt;
}

TextChecks standard_text_checks() {
  TextChecks checks;
  // Fit classes are judged at a 10 mm nominal size, where every class the
  // tables hold is defined.
  checks.fit_class = [](std::string_view fit_class) -> std::optional<std::string> {
    // Only success or failure counts here; the computed limits are dropped and the table's own
    // sentence is passed on.
    auto limits = iso286_limits(fit_class, 10.0);
    if (!limits) return limits.error();
    return std::nullopt;
  };
  checks.datum_refs = [](std::string_view datum) -> std::optional<std::string> {
    auto parsed = parse_datum_refs(datum);
    if (!parsed) return parsed.error();
    return std::nullopt;
  };
  return checks;
}

// The entry point for callers that hold only a document: it always uses the standard checks, while
// validate_drawing lets the caller choose them.
std::optional<std::string> DrawingDocument::validate(const DrawingDocument& document) {
  return validate_drawing(document, standard_text_checks());
}

}  // namespace vantorel::core::drawing
