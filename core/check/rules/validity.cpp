/*
 * Checks that a body is a sound solid: closed and without self-intersection, in one piece, and
 * with no edges or faces too small to make. Each rule appends to the caller's issue list and
 * leaves it alone when there is nothing to report. The solid and piece rules start from
 * body_issue, which puts the finding at the body's centre, while the edge and face rules take a
 * point on the edge or face itself. body_centre also serves the sheet-metal findings.
 */
#include "core/check/rules/validity.hpp"

#include <cmath>

#include "base/number_text.hpp"

namespace vantorel::core::check {
namespace {

// Edges compare with minFeature with this slack (mm).
constexpr double kFeatureTolerance = 0.0001;
// Detached pieces named one by one; the rest are counted.
constexpr std::size_t kNamedPieces = 5;

// A volume of 12.5 is written with two decimals, one of 250 with none.
std::string volume_text(double v) { return base::fixed_number(v, std::abs(v) < 100 ? 2 : 0); }

// Coordinates are rounded to hundredths to keep the message short: 1.23456 becomes 1.23.
std::string corner_text(const Point3& p) {
  const auto c = [](double x) { return base::plain_number(std::round(x * 100) / 100); };
  return "[" + c(p.x) + ", " + c(p.y) + ", " + c(p.z) + "]";
}

Point3 box_centre(const Point3& lo, const Point3& hi) {
  return {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
}

CheckIssue body_issue(const CheckModel& m) {
  CheckIssue issue;
  issue.body_id = m.body_id;
  issue.point = body_centre(m);
  return issue;
}

}  // namespace

// pieces[0] is taken as the main piece, so the caller's order matters. The limit of five counts it
// too: seven pieces give the main one, pieces 2 to 5 in full, and then "2 more".
std::optional<std::pair<std::size_t, std::string>> describe_body_pieces(
    const std::vector<kernel::api::PieceInfo>& pieces) {
  if (pieces.size() < 2) return std::nullopt;
  std::string text = "main piece " + std::to_string(pieces[0].face_count) + " faces, volume " +
                     volume_text(pieces[0].volume) + " mm3; detached: ";
  for (std::size_t k = 1; k < pieces.size() && k < kNamedPieces; ++k) {
    const auto& p = pieces[k];
    if (k > 1) text += "; ";
    text += "piece " + std::to_string(k + 1) + " has " + std::to_string(p.face_count) + " faces, volume " +
            volume_text(p.volume) + " mm3, bbox " + corner_text(p.bounds.min) + ".." + corner_text(p.bounds.max);
  }
  if (pieces.size() > kNamedPieces) text += "; " + std::to_string(pieces.size() - kNamedPieces) + " more";
  return std::pair{pieces.size(), std::move(text)};
}

Point3 body_centre(const CheckModel& m) {
  // An inverted box encloses nothing, so the origin is returned in place of a midpoint between
  // swapped corners.
  if (m.bbox_min.x > m.bbox_max.x) return {0, 0, 0};
  return box_centre(m.bbox_min, m.bbox_max);
}

void solid_validity_rule(const CheckModel& m, std::vector<CheckIssue>& issues) {
  if (!m.validity) {
    // Without a kernel report the volume is the only sign of a closed solid. Its absence gives a
    // warning, where a failed report gives an error.
    if (m.volume) return;
    CheckIssue issue = body_issue(m);
    issue.rule = "invalid_solid";
    issue.severity = IssueSeverity::kWarning;
    issue.message = "Body " + m.body_id + " is not a closed solid (no volume); results may be incomplete";
    issue.suggestion = "Repair the model (close gaps) in the source CAD system and export it again.";
    issues.push_back(std::move(issue));
    return;
  }
  // The kernel's report: `valid` is the closed flag, `message` the reason
  // and `warnings` the self-intersection text of a closed solid.
  const kernel::api::ValidityReport& v = *m.validity;
  // A closed solid can still carry warnings. Each path through this branch returns, so a body
  // never gets both this finding and the error below.
  if (v.valid) {
    if (!v.warnings) return;
    CheckIssue issue = body_issue(m);
    issue.rule = "self_intersecting_boundary";
    issue.severity = IssueSeverity::kWarning;
    issue.message = "Body " + m.body_id + " is closed but not valid for exchange: " + *v.warnings;
    issue.suggestion =
        "Other CAD systems may reject the exported STEP and later booleans on these faces can fail; check the "
        "features that last changed these faces.";
    issues.push_back(std::move(issue));
    return;
  }
  CheckIssue issue = body_issue(m);
  issue.rule = "invalid_solid";
  issue.severity = IssueSeverity::kError;
  issue.message = "Body " + m.body_id + " is not a valid closed solid: " + v.message.value_or("invalid boundary");
  issue.suggestion =
      "Check the last features that changed this body (booleans that only touch, fillets larger than the faces) "
      "and fix or undo them; manufacturing needs a watertight solid.";
  issues.push_back(std::move(issue));
}

void disconnected_pieces_rule(const CheckModel& m, std::vector<CheckIssue>& issues) {
  const auto described = describe_body_pieces(m.pieces);
  if (!described) return;
  const std::size_t n = described->first;
  CheckIssue issue = body_issue(m);
  issue.rule = "disconnected_pieces";
  issue.severity = IssueSeverity::kWarning;
  issue.message = "Body " + m.body_id + " consists of " + std::to_string(n) + " disconnected pieces (" +
                  std::to_string(n - 1) + " detached from the main piece; " + described->second +
                  "); pieces that only touch at a point or an edge count as disconnected";
  issue.suggestion =
      "Overlap the detached pieces with the main piece (extend or move them so they share volume), add a feature "
      "that connects them, or split them into separate bodies on purpose.";
  // Replaces the body's centre with the centre of the first detached piece's box, so the finding
  // points at what has come loose. pieces[1] exists because a description is returned only for two
  // or more pieces.
  issue.point = box_centre(m.pieces[1].bounds.min, m.pieces[1].bounds.max);
  issue.value = static_cast<double>(n);
  issues.push_back(std::move(issue));
}

void tiny_edge_rule(const CheckModel& m, double min_feature, std::vector<CheckIssue>& issues) {
  for (const ModelEdge& e : m.edges) {
    // With min_feature = 0.5 the cut lies at 0.4999: an edge of 0.4998 is reported, one of 0.49995
    // passes. Edges of zero length are left out.
    if (!(e.length > 0 && e.length < min_feature - kFeatureTolerance)) continue;
    CheckIssue issue;
    issue.body_id = m.body_id;
    issue.rule = "tiny_edge";
    issue.severity = IssueSeverity::kWarning;
    issue.message = "Edge " + std::to_string(e.id) + " is only " + format_mm(e.length) + " mm long (smaller than " +
                    format_mm(min_feature) + " mm): a sliver feature that cannot be produced reliably";
    issue.suggestion =
        "Usually caused by nearly coincident sketch geometry or features that almost line up; snap the dimensions "
        "so the faces meet exactly or are clearly apart.";
    // e.faces holds indexes into m.faces, while the finding carries the face's own id, so the
    // lookup is needed.
    if (!e.faces.empty()) issue.face_id = m.faces.at(e.faces.front()).id;
    issue.edge_id = e.id;
    issue.point = e.midpoint;
    issue.value = e.length;
    issue.limit = min_feature;
    issues.push_back(std::move(issue));
  }
}

void tiny_face_rule(const CheckModel& m, double min_feature, std::vector<CheckIssue>& issues) {
  // The length limit squared, so 0.5 mm gives 0.25 mm². undercut_rule skips faces below the same
  // square, with a floor of 0.001, and so leaves slivers to this rule.
  const double limit = min_feature * min_feature;
  for (const ModelFace& f : m.faces) {
    // The finding is placed at the face's first triangle, so a face without triangles has to be
    // skipped before front() is read.
    if (f.triangles.empty() || !(f.area < limit)) continue;
    CheckIssue issue;
    issue.body_id = m.body_id;
    issue.rule = "tiny_face";
    issue.severity = IssueSeverity::kWarning;
    issue.message = "Face " + std::to_string(f.id) + " has an area of only " + format_mm(f.area) + " mm² (a sliver face)";
    issue.suggestion = "Align the features that create it, or remove the tiny step.";
    issue.face_id = f.id;
    issue.point = m.triangle_centroid(f.triangles.front());
    issue.value = f.area;
    issue.limit = limit;
    issues.push_back(std::move(issue));
  }
}

}  // namespace vantorel::core::check
