/*
 * Runs the body-level rules on hand-built models and compares the findings field by field, so no
 * geometry kernel has to build a shape. Two small builders supply a piece and a model with known
 * boxes; each test then sets the fields its cases need. The rules append to a list owned by the
 * test, which is why one list can collect two rules in a row and is cleared before a rule runs on
 * it again. Messages are compared literally, so a change of wording or number format shows up
 * here.
 */
#include "core/check/rules/validity.hpp"

#include <gtest/gtest.h>

namespace vantorel::core::check {
namespace {

kernel::api::PieceInfo piece(std::uint64_t faces, double volume, Point3 lo, Point3 hi) {
  kernel::api::PieceInfo p;
  p.face_count = faces;
  p.volume = volume;
  p.bounds.min = lo;
  p.bounds.max = hi;
  return p;
}

// The box centre is (1, 2, 3): three different coordinates, so swapped axes would be noticed.
CheckModel model() {
  CheckModel m;
  m.body_id = "b1";
  m.bbox_min = {0, 0, 0};
  m.bbox_max = {2, 4, 6};
  return m;
}

TEST(BodyPiecesTest, TextNamesFourDetachedPiecesAndCountsTheRest) {
  // An empty list and a single piece both give no text, as neither has a detached part.
  EXPECT_FALSE(describe_body_pieces({}));
  EXPECT_FALSE(describe_body_pieces({piece(6, 1000, {0, 0, 0}, {10, 10, 10})}));
  // The odd bounds exercise the number format: 21.005 must print as 21.01 and 1.125 as 1.13, and
  // the volume 1.5 as 1.50, while 1000 stays without decimals.
  std::vector<kernel::api::PieceInfo> pieces = {piece(6, 1000, {0, 0, 0}, {10, 10, 10}),
                                                piece(6, 1.5, {20, 0, 0}, {21.005, 1, 1.125})};
  const auto two = describe_body_pieces(pieces);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->first, 2u);
  EXPECT_EQ(two->second,
            "main piece 6 faces, volume 1000 mm3; detached: piece 2 has 6 faces, volume 1.50 mm3, bbox "
            "[20, 0, 0]..[21.01, 1, 1.13]");
  // Five more make seven: the main piece, pieces 2 to 5 by name, and two left for the count. The
  // volume 99.999 must keep its two decimals and round to 100.00.
  for (int k = 0; k < 5; ++k) pieces.push_back(piece(4, 99.999, {0, 0, -1}, {1, 1, 0}));
  const auto seven = describe_body_pieces(pieces);
  EXPECT_EQ(seven->first, 7u);
  EXPECT_NE(seven->second.find("; piece 5 has 4 faces, volume 100.00 mm3"), std::string::npos);
  EXPECT_EQ(seven->second.find("piece 6 has"), std::string::npos);
  // The expected tail is eight characters long, so this pins the very end of the text.
  EXPECT_EQ(seven->second.substr(seven->second.size() - 8), "; 2 more");
}

TEST(SolidValidityTest, Cases) {
  // An empty rule name means that no finding is expected; severity and message are then not
  // compared.
  struct Case {
    std::optional<kernel::api::ValidityReport> validity;
    std::optional<double> volume;
    std::string rule;
    IssueSeverity severity;
    std::string message;
  };
  kernel::api::ValidityReport closed;
  closed.valid = true;
  kernel::api::ValidityReport crossing = closed;
  crossing.warnings = "faces 3 and 4 cross";
  // Left at its defaults, a report must count as not valid, and without a message of its own the
  // finding says "invalid boundary".
  kernel::api::ValidityReport open;
  kernel::api::ValidityReport reasoned;
  reasoned.message = "edge 7 has one face";
  // A report outranks the volume: a missing volume matters only when there is no report. Warning
  // text on a valid report still raises a finding, but as a warning and not as an error.
  const Case cases[] = {
      {std::nullopt, 10.0, "", IssueSeverity::kInfo, ""},
      {std::nullopt, std::nullopt, "invalid_solid", IssueSeverity::kWarning,
       "Body b1 is not a closed solid (no volume); results may be incomplete"},
      {closed, std::nullopt, "", IssueSeverity::kInfo, ""},
      {crossing, 1.0, "self_intersecting_boundary", IssueSeverity::kWarning,
       "Body b1 is closed but not valid for exchange: faces 3 and 4 cross"},
      {open, 1.0, "invalid_solid", IssueSeverity::kError, "Body b1 is not a valid closed solid: invalid boundary"},
      {reasoned, 1.0, "invalid_solid", IssueSeverity::kError,
       "Body b1 is not a valid closed solid: edge 7 has one face"},
  };
  for (const Case& c : cases) {
    CheckModel m = model();
    m.validity = c.validity;
    m.volume = c.volume;
    std::vector<CheckIssue> issues;
    solid_validity_rule(m, issues);
    if (c.rule.empty()) {
      EXPECT_TRUE(issues.empty());
      continue;
    }
    ASSERT_EQ(issues.size(), 1u) << c.message;
    EXPECT_EQ(issues[0].rule, c.rule);
    EXPECT_EQ(issues[0].severity, c.severity);
    EXPECT_EQ(issues[0].message, c.message);
    EXPECT_EQ(issues[0].point, (Point3{1, 2, 3}));
    EXPECT_TRUE(issues[0].suggestion);
  }
}

TEST(DisconnectedPiecesTest, FivePieces) {
  CheckModel m = model();
  m.pieces = {piece(6, 8, {0, 0, 0}, {2, 2, 2}), piece(6, 1, {4, 0, 0}, {6, 2, 2})};
  for (int k = 0; k < 3; ++k) m.pieces.push_back(piece(6, 1, {0, 0, 0}, {1, 1, 1}));
  std::vector<CheckIssue> issues;
  disconnected_pieces_rule(m, issues);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].value, 5.0);
  // The marker is the box centre of the first detached piece, (4, 0, 0) to (6, 2, 2), not that of
  // the body.
  EXPECT_EQ(issues[0].point, (Point3{5, 1, 1}));
  // With position 0, rfind can match only at the start, which makes this a prefix test.
  EXPECT_EQ(issues[0].message.rfind("Body b1 consists of 5 disconnected pieces (4 detached from the main piece; main piece 6 faces", 0), 0u);
  EXPECT_NE(issues[0].message.find("); pieces that only touch at a point or an edge count as disconnected"),
            std::string::npos);
  m.pieces.resize(1);
  issues.clear();
  disconnected_pieces_rule(m, issues);
  EXPECT_TRUE(issues.empty());
}

TEST(SmallFeatureTest, StrictLimitsOnEdgesAndFaces) {
  CheckModel m = model();
  m.points = {{0, 0, 0}, {0.1, 0, 0}, {0, 0.1, 0}};
  m.triangles = {{0, 1, 2}};
  m.triangle_faces = {0};
  ModelFace small;
  small.id = 4;
  small.triangles = {0};
  small.area = 0.005;
  ModelFace exact = small;
  exact.id = 5;
  // Written as the same product as the limit, because in doubles 0.1 * 0.1 differs from the
  // literal 0.01 and this case needs exact equality.
  exact.area = 0.1 * 0.1;
  ModelFace bare;
  bare.id = 6;
  m.faces = {small, exact, bare};
  const auto edge = [](std::uint32_t id, double length) {
    ModelEdge e;
    e.id = id;
    e.length = length;
    // Edges refer to faces by index: 1 is the second face, whose id is 5.
    e.faces = {1};
    return e;
  };
  // Edge 1 alone is reported. Edges 2 and 4 are short of the limit by about 0.0001 mm, which is
  // tolerated, and a zero length is passed over.
  m.edges = {edge(1, 0.05), edge(2, 0.1 - 0.0001), edge(3, 0), edge(4, 0.0999)};
  std::vector<CheckIssue> issues;
  tiny_edge_rule(m, 0.1, issues);
  tiny_face_rule(m, 0.1, issues);
  ASSERT_EQ(issues.size(), 2u);
  EXPECT_EQ(issues[0].rule, "tiny_edge");
  EXPECT_EQ(issues[0].edge_id, 1u);
  EXPECT_EQ(issues[0].face_id, 5u);
  EXPECT_EQ(issues[0].message,
            "Edge 1 is only 0.05 mm long (smaller than 0.1 mm): a sliver feature that cannot be produced reliably");
  EXPECT_EQ(issues[1].rule, "tiny_face");
  EXPECT_EQ(issues[1].face_id, 4u);
  EXPECT_EQ(issues[1].message, "Face 4 has an area of only 0.01 mm² (a sliver face)");
  EXPECT_EQ(issues[1].limit, 0.1 * 0.1);
}

}  // namespace
}  // namespace vantorel::core::check
