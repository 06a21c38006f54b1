/*
 * Looks for the first problem in a part document in a fixed order: the part's material and
 * appearance, the styles of its bodies, its reference images, then its features. The helpers
 * return only a sentence or nothing; check_part_document adds the place to it and the id of the
 * item at fault. The document is only read, never completed or changed.
 */
#include "core/part/checks/part_document_check.hpp"

#include <algorithm>
#include <set>
#include <string_view>
#include <vector>

#include "core/part/checks/document_checks.hpp"
#include "core/part/material/appearance.hpp"
#include "core/part/material/lookup.hpp"
#include "core/part/material/white_space.hpp"

namespace vantorel::core::part {

namespace {

std::optional<std::string> material_problem(const MaterialSpec& spec) {
  // A material is given either as an id or as a whole material in the document. Only the second
  // can be checked in full here; an id merely has to hold more than white space.
  if (const auto* id = std::get_if<std::string>(&spec)) {
    if (trim_white_space(*id).empty()) return std::string("empty material id");
    return std::nullopt;  // whether the library knows it is the resolver's question
  }
  return validate_material(*std::get<DeepBox<Material>>(spec));
}

std::optional<std::string> body_style_problem(const BodyStyle& style) {
  if (style.material)
    if (auto m = material_problem(*style.material)) return m;
  if (style.appearance)
    if (auto m = validate_appearance(*style.appearance)) return m;
  for (const FaceStyle& face : style.faces)
    if (auto m = validate_appearance(face.appearance)) return m;
  return std::nullopt;
}

// The first id of the list that an earlier position already holds.
std::optional<std::string> first_repeat(const std::vector<std::string>& ids) {
  // The set holds views into `ids`, so the list must not change while it is in use. The id
  // returned is a copy.
  std::set<std::string_view> seen;
  for (const std::string& id : ids)
    if (!seen.insert(id).second) return id;
  return std::nullopt;
}

// Gets only the kind and not the feature around it, so a suppressed feature is judged like any
// other. Kinds without a branch here have no problem to report.
std::optional<std::string> feature_problem(const FeatureKind& kind) {
  if (const auto* extrude = feature_body<Extrude>(kind)) {
    // An explicit "through": false counts like a missing one, so a draft angle is then allowed.
    if (extrude->through.value_or(false) && extrude->draft_angle)
      return std::string("draftAngle cannot be combined with \"through\"");
  } else if (const auto* loft = feature_body<Loft>(kind)) {
    if (loft->sections.size() < 2)
      return "a loft needs at least 2 section sketches (got " + std::to_string(loft->sections.size()) + ")";
    if (auto twice = first_repeat(loft->sections)) return "section sketch '" + *twice + "' is listed twice";
  } else if (const auto* sweep = feature_body<Sweep>(kind)) {
    // The two flags are equal when both or neither are set, and both cases are wrong.
    if (sweep->path.segments.has_value() == sweep->path.helix.has_value())
      return std::string("path needs exactly one of segments or helix");
  } else if (const auto* boundary = feature_body<Boundary>(kind)) {
    if (boundary->sections.size() < 2)
      return "a boundary needs at least 2 section sketches (got " + std::to_string(boundary->sections.size()) + ")";
    // Sections and guides share one list, so a sketch used in both roles is found too: sections
    // s1, s2 with guides g1, s2 report 's2'.
    std::vector<std::string> sketches = boundary->sections;
    sketches.insert(sketches.end(), boundary->guides.begin(), boundary->guides.end());
    if (auto twice = first_repeat(sketches)) return "sketch '" + *twice + "' is listed twice";
  }
  return std::nullopt;
}

}  // namespace

std::optional<DocumentProblem> check_part_document(const PartDocument& document) {
  if (document.material)
    if (auto m = material_problem(*document.material)) return DocumentProblem{std::nullopt, std::move(*m)};
  if (document.appearance)
    if (auto m = validate_appearance(*document.appearance)) return DocumentProblem{std::nullopt, std::move(*m)};
  // Problems of the part and its bodies carry no item id; the body is named in the message
  // instead.
  for (const auto& [body, style] : document.body_styles)
    if (auto m = body_style_problem(style)) return DocumentProblem{std::nullopt, "bodyStyles." + body + ": " + *m};

  std::set<std::string_view> reference_ids;
  for (const Reference& reference : document.references) {
    // The image is checked before its id is compared, so a broken second "r1" is reported for its
    // own fault and not as a duplicate.
    if (auto m = validate_reference_image(reference)) return DocumentProblem{reference.id, std::move(*m)};
    if (!reference_ids.insert(reference.id).second)
      return DocumentProblem{reference.id, "duplicate reference id '" + reference.id + "'"};
  }
  for (const Feature& feature : document.features)
    if (auto m = feature_problem(feature.kind))
      return DocumentProblem{feature.id, "feature '" + feature.id + "': " + *m};
  return std::nullopt;
}

}  // namespace vantorel::core::part
