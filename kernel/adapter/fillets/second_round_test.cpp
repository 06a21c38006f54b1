// Rounds made in a second feature along the rounds of a first: a loop
// rounded with the size of the rounds it runs along (judged against the
// body one feature gives for all those edges at once), and the outline of a
// slender box rounded after its upright edges (judged by its horizontal
// sections). Every body built is valid and reads back from STEP unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/adapter/bodies/face_wire_check.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/shell_unique_edges.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/booleans/boolean_calls.hpp"
#include "kernel/adapter/booleans/boolean_operation.hpp"
#include "kernel/adapter/fillets/curvature_continuous.hpp"
#include "kernel/adapter/fillets/fillet_operation.hpp"
#include "kernel/adapter/fillets/testing/edge_picks.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/adapter/modeling/draft.hpp"
#include "kernel/adapter/modeling/primitives.hpp"
#include "kernel/adapter/modeling/shell_operation.hpp"

namespace vantorel::kernel::adapter::second_round_tests {

using core::Point3;
using core::Vector3;
using testing::at_height;
using testing::edges_where;
using testing::EdgeTest;
using testing::solid_of;
using testing::upright;
using testing::volume_of;
using Ids = testing::EdgeIds;

constexpr double kPi = std::numbers::pi;

std::size_t face_count(const api::ShapeHandle& body) {
  std::size_t n = 0;
  for (const auto& shell : solid_of(body).boundaries()) n += shell.faces.size();
  return n;
}

// The upright edges reaching below `z` (a pocket's, not the plate's).
EdgeTest upright_below(double z) {
  return [z](const topology::Edge& e) {
    return upright(e) && std::min(e.front().point().z, e.back().point().z) < z;
  };
}
// The upright edges standing above `z` (a pocket's over its floor at z).
EdgeTest upright_above(double z) {
  return [z](const topology::Edge& e) {
    return upright(e) && std::min(e.front().point().z, e.back().point().z) > z - 1e-9;
  };
}
// The mitre where two loop rounds meet at a corner rises across all three
// axes.
bool mitre(const topology::Edge& e) {
  const Vector3 d = e.back().point() - e.front().point();
  return std::abs(d.x) > 1e-9 && std::abs(d.y) > 1e-9 && std::abs(d.z) > 1e-9;
}
EdgeTest either(EdgeTest a, EdgeTest b) {
  return [a, b](const topology::Edge& e) { return a(e) || b(e); };
}

api::ShapeHandle rounded(const api::ShapeHandle& body, const EdgeTest& edges, double size) {
  const auto result = fillet_operation(body, edges_where(body, edges), size, false);
  EXPECT_TRUE(result.has_value()) << result.error();
  return result.has_value() ? result.value() : body;
}

// Valid, and the same body again after a STEP export and import.
void expect_sound_and_exported(const api::ShapeHandle& body) {
  const ValidityReport report = validity_check(solid_of(body), check_face_wires);
  EXPECT_TRUE(report.valid) << report.message.value_or("");
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  const api::ShapeHandle bodies[] = {body};
  const auto text = ops.step_export(bodies, "rounded");
  ASSERT_TRUE(text.has_value()) << text.error();
  const std::vector<std::uint8_t> bytes(text.value().begin(), text.value().end());
  const auto read = ops.direct_edit()->import_step(bytes);
  ASSERT_TRUE(read.has_value()) << read.error();
  ASSERT_EQ(read.value().bodies.size(), 1u);
  const auto back = ops.mass_properties(read.value().bodies[0].shape);
  ASSERT_TRUE(back.has_value()) << back.error();
  const double volume = volume_of(body);
  EXPECT_NEAR(back.value().volume, volume, 1e-7 * volume);
}

api::ShapeHandle block(double a, double b, double c) {
  return box_operation({0, 0, 0}, {a, b, c}).value();
}

// A plate a × b × c with a pocket p × q, d deep, in the middle of its top.
api::ShapeHandle pocketed(double a, double b, double c, double p, double q, double d) {
  const auto plate = block(a, b, c);
  const auto pocket =
      box_operation({(a - p) / 2, (b - q) / 2, c - d}, {(a + p) / 2, (b + q) / 2, c + 1}).value();
  return boolean_operation(plate, pocket, api::BooleanKind::Cut).value();
}

// A loop rounded with the size of the rounds its arcs end: the same body as
// rounding the first feature's edges and the loop's straight edges in one.
TEST(SecondRound, ALoopAlongRoundsOfItsOwnSizeIsTheOneFeatureBody) {
  struct Row {
    const char* name;
    std::function<api::ShapeHandle()> body;
    EdgeTest first;  // the first feature's edges
    EdgeTest loop;   // the second's, on the body before either
    double size;
  };
  const Row rows[] = {
      {"60 x 40 x 30, uprights 5, top 5", [] { return block(60, 40, 30); }, upright, at_height(30),
       5},
      {"60 x 40 x 30, uprights 5, bottom 5", [] { return block(60, 40, 30); }, upright,
       at_height(0), 5},
      {"50 x 35 x 12, uprights 4, top 4", [] { return block(50, 35, 12); }, upright, at_height(12),
       4},
      {"pocket 40 x 30 x 10, uprights 3, floor 3", [] { return pocketed(80, 60, 20, 40, 30, 10); },
       upright_below(20), at_height(10), 3},
      {"pocket 30 x 30 x 6, uprights 2.5, floor 2.5",
       [] { return pocketed(50, 50, 10, 30, 30, 6); }, upright_below(10), at_height(4), 2.5},
      // One end already met in balls: the top loop after the uprights and
      // the bottom loop were rounded 5 together.
      {"60 x 40 x 30, uprights and bottom 5, top 5", [] { return block(60, 40, 30); },
       either(upright, at_height(0)), at_height(30), 5},
      // The other order: the upright edges run into the mitres of the loops.
      {"60 x 40 x 30, loops 5, uprights 5", [] { return block(60, 40, 30); },
       [](const topology::Edge& e) { return !upright(e); }, upright, 5},
      {"50 x 35 x 12, top 4, uprights 4", [] { return block(50, 35, 12); }, at_height(12), upright,
       4},
      {"pocket 40 x 30 x 10, floor 3, uprights 3", [] { return pocketed(80, 60, 20, 40, 30, 10); },
       at_height(10), upright_below(20), 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const api::ShapeHandle body = row.body();
    const api::ShapeHandle first = rounded(body, row.first, row.size);
    const api::ShapeHandle second = rounded(first, row.loop, row.size);
    ASSERT_NE(face_count(second), face_count(first));
    const api::ShapeHandle one = rounded(body, either(row.first, row.loop), row.size);
    ASSERT_NE(face_count(one), face_count(body));
    EXPECT_EQ(face_count(second), face_count(one));
    const double expected = volume_of(one);
    EXPECT_NEAR(volume_of(second), expected, 1e-6 * expected);
    expect_sound_and_exported(second);
  }
}

// A box a × b × c with its four upright edges and one outline rounded r:
// its horizontal sections are the rounded rectangle A0 = ab − (4 − π) r²,
// shrunk within r of the rounded end by d = r − √(r² − u²), of area
// A0 + k1 d + π d² with k1 = 2 (4 − π) r − 2 (a + b); over that end
// ∫d = r² (1 − π/4) and ∫d² = r³ (5/3 − π/2).
double uprights_and_one_outline(double a, double b, double c, double r) {
  const double a0 = a * b - (4 - kPi) * r * r;
  const double k1 = 2 * (4 - kPi) * r - 2 * (a + b);
  return a0 * c + k1 * r * r * (1 - kPi / 4) + kPi * r * r * r * (5.0 / 3 - kPi / 2);
}

// The hollows a rounded outside leaves sharp: the box shelled with its top
// open, a pocket cut from the top, or a closed void inside, each with
// walls w (floor w under a pocket or the opening).
enum class Hollow { kShell, kPocket, kVoid };

api::ShapeHandle hollowed(double a, double b, double c, double w, Hollow hollow) {
  const api::ShapeHandle box = block(a, b, c);
  if (hollow == Hollow::kShell) {
    Ids top;
    std::uint32_t f = 0;
    for (const topology::Face& face : solid_of(box).boundaries()[0].faces) {
      bool all_top = true;
      face.for_each_walked_edge([&](const topology::Edge& e) {
        all_top = all_top && std::abs(e.front().point().z - c) < 1e-9;
      });
      if (all_top) top.push_back(f);
      ++f;
    }
    return shell_operation(box, w, top).value();
  }
  const double z1 = hollow == Hollow::kPocket ? c + 1 : c - w;
  const auto cavity = box_operation({w, w, w}, {a - w, b - w, z1}).value();
  return boolean_operation(box, cavity, api::BooleanKind::Cut).value();
}

// The outer upright edges of an a × b box (not a hollow's).
EdgeTest outer_upright(double a, double b) {
  return [a, b](const topology::Edge& e) {
    const Point3 p = e.front().point();
    return upright(e) && (std::abs(p.x) < 1e-9 || std::abs(p.x - a) < 1e-9) &&
           (std::abs(p.y) < 1e-9 || std::abs(p.y - b) < 1e-9);
  };
}

// Rounds added to the outside of a hollowed box whose walls are thinner
// than the rounds: the rounds of the first feature are taken off and made
// again with the second, and the body is the rounded outside less the
// sharp hollow, in either order, and in one feature.
TEST(SecondRound, RoundsOutsideAThinWalledHollowLeaveTheHollowSharp) {
  struct Row {
    const char* name;
    double a, b, c, w, r;
    Hollow hollow;
  };
  const Row rows[] = {
      {"shell 60 x 40 x 30, walls 3, rounds 5", 60, 40, 30, 3, 5, Hollow::kShell},
      {"pocket 60 x 40 x 30, walls 3, rounds 5", 60, 40, 30, 3, 5, Hollow::kPocket},
      {"pocket 60 x 40 x 30, walls 4, rounds 5", 60, 40, 30, 4, 5, Hollow::kPocket},
      {"void 60 x 40 x 30, walls 3, rounds 5", 60, 40, 30, 3, 5, Hollow::kVoid},
      {"shell 45 x 30 x 20, walls 1.5, rounds 4", 45, 30, 20, 1.5, 4, Hollow::kShell},
      {"pocket 50 x 35 x 25, walls 2, rounds 6", 50, 35, 25, 2, 6, Hollow::kPocket},
      {"void 50 x 35 x 25, walls 2.5, rounds 3", 50, 35, 25, 2.5, 3, Hollow::kVoid},
  };
  for (const Row& row : rows) {
    const api::ShapeHandle body = hollowed(row.a, row.b, row.c, row.w, row.hollow);
    const double inner_height = row.hollow == Hollow::kVoid ? row.c - 2 * row.w : row.c - row.w;
    const double expected = uprights_and_one_outline(row.a, row.b, row.c, row.r) -
                            (row.a - 2 * row.w) * (row.b - 2 * row.w) * inner_height;
    const EdgeTest uprights = outer_upright(row.a, row.b);
    const EdgeTest bottom = at_height(0);
    const struct {
      const char* order;
      EdgeTest first, second;
    } orders[] = {{"uprights, then bottom", uprights, bottom},
                  {"bottom, then uprights", bottom, uprights}};
    for (const auto& order : orders) {
      SCOPED_TRACE(std::string(row.name) + ", " + order.order);
      const api::ShapeHandle second =
          rounded(rounded(body, order.first, row.r), order.second, row.r);
      EXPECT_NEAR(volume_of(second), expected, 1e-9 * expected);
      expect_sound_and_exported(second);
    }
    SCOPED_TRACE(std::string(row.name) + ", one feature");
    const api::ShapeHandle one = rounded(body, either(uprights, bottom), row.r);
    EXPECT_NEAR(volume_of(one), expected, 1e-9 * expected);
  }
}

// Upright rounds of another size than the loop rounds they run into cannot
// end where the mitre between the loops begins (a smaller one would have to
// run out to nothing along it): the refusal names the size asked and the
// loops' size, and a round of that size builds the body rounding all those
// edges at once gives. With the mitres selected too, it names a mitre.
TEST(SecondRound, RoundsRunningIntoRoundsOfAnotherSizeNameTheSizeThatBuilds) {
  struct Row {
    const char* name;
    std::function<api::ShapeHandle()> body;
    EdgeTest first, second;
    double first_size, second_size;
    const char* cannot;  // what the round asked would have to do
  };
  const EdgeTest loops = [](const topology::Edge& e) { return !upright(e); };
  constexpr const char* kRunOut = "run out to nothing along the mitre between them";
  const EdgeTest back_top = [](const topology::Edge& e) {
    return at_height(30)(e) && std::abs(e.front().point().y - 40) < 1e-9 &&
           std::abs(e.back().point().y - 40) < 1e-9;
  };
  const EdgeTest back_uprights = [](const topology::Edge& e) {
    return upright(e) && std::abs(e.front().point().y - 40) < 1e-9;
  };
  const Row rows[] = {
      {"60 x 40 x 30, loops 5, uprights 2", [] { return block(60, 40, 30); }, loops, upright, 5, 2,
       kRunOut},
      {"60 x 40 x 30, loops 5, uprights 3", [] { return block(60, 40, 30); }, loops, upright, 5, 3,
       kRunOut},
      {"60 x 40 x 30, loops 5, uprights 4.5", [] { return block(60, 40, 30); }, loops, upright, 5,
       4.5, kRunOut},
      {"60 x 40 x 30, top 5, uprights 3", [] { return block(60, 40, 30); }, at_height(30), upright,
       5, 3, kRunOut},
      {"60 x 40 x 30, bottom 5, uprights 2", [] { return block(60, 40, 30); }, at_height(0),
       upright, 5, 2, kRunOut},
      {"45 x 25 x 18, loops 4, uprights 1.5", [] { return block(45, 25, 18); }, loops, upright, 4,
       1.5, kRunOut},
      {"pocket 40 x 30 x 10, floor 3, uprights 1.5",
       [] { return pocketed(80, 60, 20, 40, 30, 10); }, at_height(10), upright_below(20), 3, 1.5,
       kRunOut},
      // Into the ends of one round, no mitre.
      {"60 x 40 x 30, one top edge 5, the uprights at its ends 2", [] { return block(60, 40, 30); },
       back_top, back_uprights, 5, 2, "run on round the end of one"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const api::ShapeHandle body = row.body();
    const api::ShapeHandle first = rounded(body, row.first, row.first_size);
    const Ids ids = edges_where(first, row.second);
    const auto refused = fillet_operation(first, ids, row.second_size, false);
    ASSERT_FALSE(refused.has_value());
    const std::string& message = refused.error().message;
    const std::string rounds = std::to_string(static_cast<int>(row.first_size)) + " mm";
    EXPECT_NE(message.find("runs on tangentially into rounds of " + rounds), std::string::npos)
        << message;
    std::ostringstream asked;
    asked << "a " << row.second_size << " mm round cannot end (it would have to " << row.cannot;
    EXPECT_NE(message.find(asked.str()), std::string::npos) << message;
    const std::string mark = "; a round of ";
    const std::size_t at = message.find(mark);
    ASSERT_NE(at, std::string::npos) << message;
    const double named = std::stod(message.substr(at + mark.size()));
    EXPECT_DOUBLE_EQ(named, row.first_size) << message;
    EXPECT_NE(refused.error().hint.value_or("").find("round these edges"), std::string::npos);
    const auto built = fillet_operation(first, ids, named, false);
    ASSERT_TRUE(built.has_value()) << built.error();
    const double expected = volume_of(rounded(body, either(row.first, row.second), named));
    EXPECT_NEAR(volume_of(built.value()), expected, 1e-6 * expected);
    expect_sound_and_exported(built.value());

    // The mitres selected too: the refusal names one and the loops' size
    // for the other edges.
    const Ids chain = edges_where(first, either(row.second, mitre));
    if (chain.size() == ids.size()) continue;
    const auto with_mitres = fillet_operation(first, chain, row.second_size, false);
    ASSERT_FALSE(with_mitres.has_value());
    const std::string& sentence = with_mitres.error().message;
    EXPECT_NE(sentence.find(" is the mitre where two rounds of " + rounds + " meet"),
              std::string::npos)
        << sentence;
    EXPECT_NE(sentence.find("the other edges rounded " + std::to_string(static_cast<int>(named)) +
                            ".000 mm, the size of those rounds, build"),
              std::string::npos)
        << sentence;
  }
}

// The moulded part's orders: its upright edges rounded r, one outline
// rounded or bevelled q, then the other outline rounded r; or both outlines
// first, then the uprights. Every section of the box is the rounded
// rectangle of the uprights shrunk by d within q of an outline (see
// uprights_and_one_outline), ∫d = q² (1 − π/4) and ∫d² = q³ (5/3 − π/2)
// for a round, q²/2 and q³/3 for a bevel.
double outlines_shrinkage(double a, double b, double r, double q, bool bevel) {
  const double k1 = 2 * (4 - kPi) * r - 2 * (a + b);
  return bevel ? k1 * q * q / 2 + kPi * q * q * q / 3
               : k1 * q * q * (1 - kPi / 4) + kPi * q * q * q * (5.0 / 3 - kPi / 2);
}
double rounded_box(double a, double b, double c, double r, double q_bottom, bool bevel_bottom,
                   double q_top) {
  const double a0 = a * b - (4 - kPi) * r * r;
  return a0 * c + outlines_shrinkage(a, b, r, q_bottom, bevel_bottom) +
         outlines_shrinkage(a, b, r, q_top, false);
}

TEST(SecondRound, AnOutlineAfterTheUprightsAndTheOtherOutlineBuilds) {
  struct Row {
    const char* name;
    double a, b, c, r, q;
    bool bevel, top_last;
  };
  const Row rows[] = {
      {"60 x 40 x 30, uprights 5, bottom 3, top 5", 60, 40, 30, 5, 3, false, true},
      {"60 x 40 x 30, uprights 5, bottom bevel 1, top 5", 60, 40, 30, 5, 1, true, true},
      {"60 x 40 x 30, uprights 5, top 3, bottom 5", 60, 40, 30, 5, 3, false, false},
      {"50 x 35 x 20, uprights 4, bottom 2.5, top 4", 50, 35, 20, 4, 2.5, false, true},
      {"45 x 45 x 12, uprights 3, top bevel 0.8, bottom 3", 45, 45, 12, 3, 0.8, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const api::ShapeHandle uprights = rounded(block(row.a, row.b, row.c), upright, row.r);
    const double z_first = row.top_last ? 0 : row.c, z_last = row.top_last ? row.c : 0;
    const auto first =
        fillet_operation(uprights, edges_where(uprights, at_height(z_first)), row.q, row.bevel);
    ASSERT_TRUE(first.has_value()) << first.error();
    const api::ShapeHandle last = rounded(first.value(), at_height(z_last), row.r);
    const double expected = rounded_box(row.a, row.b, row.c, row.r, row.q, row.bevel, row.r);
    EXPECT_NEAR(volume_of(last), expected, 1e-9 * expected);
    expect_sound_and_exported(last);
  }
}

// The face of `body` whose edges all lie at height z.
std::uint32_t face_at_height(const api::ShapeHandle& body, double z) {
  std::uint32_t f = 0;
  for (const topology::Face& face : solid_of(body).boundaries()[0].faces) {
    bool level = true;
    face.for_each_walked_edge([&](const topology::Edge& e) { level = level && at_height(z)(e); });
    if (level) return f;
    ++f;
  }
  ADD_FAILURE() << "no face at height " << z;
  return 0;
}

// Upright corners rounded r after an outline rounded q < r that they run
// into: the body the corners rounded first and the outline after give,
// which builds. A pocket's floor, an enclosure's bottom (shelled open at the
// top after, with walls thinner and thicker than q) and a box's loops, or
// its two outlines rounded with two sizes; each against the rounded box of
// the uprights and outlines (see rounded_box), a shell's cavity the box
// moved in by its wall.
TEST(SecondRound, UprightsIntoASmallerOutlineRoundAreTheCornersFirstBody) {
  struct Row {
    const char* name;
    std::function<api::ShapeHandle()> body;
    EdgeTest outline, corners;
    double q, r;
    double wall;  // shelled open at its top after, when not 0
    double top;
    double expected;
    EdgeTest top_outline = nullptr;  // rounded q_top after `outline`, when given
    double q_top = 0;
  };
  const EdgeTest loops = [](const topology::Edge& e) { return !upright(e); };
  const double plate = 80 * 60 * 20, small_plate = 50 * 50 * 10;
  const Row rows[] = {
      {"pocket 40 x 30 x 10, floor 2, corners 6", [] { return pocketed(80, 60, 20, 40, 30, 10); },
       at_height(10), upright_above(10), 2, 6, 0, 0,
       plate - rounded_box(40, 30, 10, 6, 2, false, 0)},
      {"pocket 30 x 30 x 6, floor 1.5, corners 4", [] { return pocketed(50, 50, 10, 30, 30, 6); },
       at_height(4), upright_above(4), 1.5, 4, 0, 0,
       small_plate - rounded_box(30, 30, 6, 4, 1.5, false, 0)},
      {"100 x 70 x 30, bottom 3, uprights 8", [] { return block(100, 70, 30); }, at_height(0),
       upright, 3, 8, 0, 0, rounded_box(100, 70, 30, 8, 3, false, 0)},
      {"100 x 70 x 30, bottom 3, uprights 8, shelled 2", [] { return block(100, 70, 30); },
       at_height(0), upright, 3, 8, 2, 30,
       rounded_box(100, 70, 30, 8, 3, false, 0) - rounded_box(96, 66, 28, 6, 1, false, 0)},
      {"80 x 50 x 25, bottom 1, uprights 4, shelled 1.5", [] { return block(80, 50, 25); },
       at_height(0), upright, 1, 4, 1.5, 25,
       rounded_box(80, 50, 25, 4, 1, false, 0) - rounded_box(77, 47, 23.5, 2.5, 0, false, 0)},
      {"60 x 40 x 30, loops 5, uprights 6", [] { return block(60, 40, 30); }, loops, upright, 5, 6,
       0, 0, rounded_box(60, 40, 30, 6, 5, false, 5)},
      {"60 x 40 x 30, top 2, uprights 5", [] { return block(60, 40, 30); }, at_height(30), upright,
       2, 5, 0, 0, rounded_box(60, 40, 30, 5, 0, false, 2)},
      {"60 x 40 x 30, bottom 3, top 5, uprights 6", [] { return block(60, 40, 30); }, at_height(0),
       upright, 3, 6, 0, 0, rounded_box(60, 40, 30, 6, 3, false, 5), at_height(30), 5},
      {"100 x 70 x 30, bottom 3, top 1, uprights 8", [] { return block(100, 70, 30); },
       at_height(0), upright, 3, 8, 0, 0, rounded_box(100, 70, 30, 8, 3, false, 1), at_height(30),
       1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const api::ShapeHandle body = row.body();
    const auto outlines = [&row](api::ShapeHandle made) {
      made = rounded(made, row.outline, row.q);
      return row.top_outline ? rounded(made, row.top_outline, row.q_top) : made;
    };
    api::ShapeHandle done = rounded(outlines(body), row.corners, row.r);
    const api::ShapeHandle corners_first = outlines(rounded(body, row.corners, row.r));
    EXPECT_EQ(face_count(done), face_count(corners_first));
    if (row.wall > 0) {
      const auto shelled = shell_operation(done, row.wall, Ids{face_at_height(done, row.top)});
      ASSERT_TRUE(shelled.has_value()) << shelled.error();
      done = shelled.value();
    }
    EXPECT_NEAR(volume_of(done), row.expected, 1e-9 * row.expected);
    expect_sound_and_exported(done);
  }
}

// Both outlines rounded first, with two sizes, then the upright edges: a
// round of another size than the larger outline's is refused naming that
// size, which builds the body of the uprights and the larger outline
// rounded together and the smaller after them.
TEST(SecondRound, UprightsIntoOutlinesOfTwoSizesNameTheSizeThatBuilds) {
  struct Row {
    double a, b, c, top, bottom, asked;
  };
  const Row rows[] = {
      {60, 40, 30, 5, 3, 2},   {60, 40, 30, 5, 3, 4},   {60, 40, 30, 5, 3, 3},
      {60, 40, 30, 5, 3, 5},   {50, 35, 20, 4, 2.5, 1}, {50, 35, 20, 2.5, 4, 3},
      {50, 35, 20, 2.5, 4, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.a) + " x " + std::to_string(row.b) + " x " +
                 std::to_string(row.c) + ", top " + std::to_string(row.top) + ", bottom " +
                 std::to_string(row.bottom) + ", uprights " + std::to_string(row.asked));
    const api::ShapeHandle top = rounded(block(row.a, row.b, row.c), at_height(row.c), row.top);
    const api::ShapeHandle both = rounded(top, at_height(0), row.bottom);
    const Ids ids = edges_where(both, upright);
    ASSERT_EQ(ids.size(), 4u);
    const double larger = std::max(row.top, row.bottom);
    const double smaller = std::min(row.top, row.bottom);
    const double expected = rounded_box(row.a, row.b, row.c, larger, smaller, false, larger);
    if (row.asked == larger) {
      const api::ShapeHandle built = rounded(both, upright, row.asked);
      EXPECT_NEAR(volume_of(built), expected, 1e-9 * expected);
      expect_sound_and_exported(built);
      continue;
    }
    const auto refused = fillet_operation(both, ids, row.asked, false);
    ASSERT_FALSE(refused.has_value());
    const std::string& message = refused.error().message;
    const std::string mark = "; a round of ";
    const std::size_t at = message.find(mark);
    ASSERT_NE(at, std::string::npos) << message;
    const double named = std::stod(message.substr(at + mark.size()));
    EXPECT_DOUBLE_EQ(named, larger) << message;
    const auto built = fillet_operation(both, ids, named, false);
    ASSERT_TRUE(built.has_value()) << built.error();
    EXPECT_NEAR(volume_of(built.value()), expected, 1e-9 * expected);
    expect_sound_and_exported(built.value());
  }
}

// A box drafted from its bottom outline, its uprights rounded, then an
// outline rounded with the same size, or the other way round: the body
// rounding all eight edges at once gives (for 60 x 40 x 30 at 3°,
// 65924.8685 mm³ by an independent build).
TEST(SecondRound, AnOutlineOfADraftedBoxAfterItsUprights) {
  struct Row {
    double a, b, c, degrees, r;
    bool top, outline_first;
  };
  const Row rows[] = {
      {60, 40, 30, 3, 5, true, false},   {60, 40, 30, 3, 5, true, true},
      {60, 40, 30, 1, 5, true, false},   {60, 40, 30, 2, 5, false, false},
      {50, 35, 20, 3, 4, true, false},   {50, 35, 20, 1.5, 3, false, false},
      {50, 35, 20, 1.5, 3, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.a) + " x " + std::to_string(row.b) + " x " +
                 std::to_string(row.c) + " drafted " + std::to_string(row.degrees) + ", " +
                 std::to_string(row.r) + (row.top ? ", top" : ", bottom") +
                 (row.outline_first ? ", outline first" : ""));
    const api::ShapeHandle box = block(row.a, row.b, row.c);
    // The upright edges rise most of the height; a mitre between loop
    // rounds rises no more than their radius.
    const auto slanted = [&row](const topology::Edge& e) {
      const Vector3 d = e.back().point() - e.front().point();
      return std::abs(d.z) > row.c / 2;
    };
    Ids sides;
    std::uint32_t f = 0;
    for (const topology::Face& face : solid_of(box).boundaries()[0].faces) {
      bool level = true;
      face.for_each_walked_edge([&](const topology::Edge& e) {
        level = level && std::abs(e.back().point().z - e.front().point().z) < 1e-9;
      });
      if (!level) sides.push_back(f);
      ++f;
    }
    ASSERT_EQ(sides.size(), 4u);
    const auto drafted =
        draft_operation(box, sides, {0, 0, 1}, {{0, 0, 0}, {0, 0, 1}}, row.degrees);
    ASSERT_TRUE(drafted.has_value()) << drafted.error();
    const api::ShapeHandle body = drafted.value();
    const EdgeTest loop = at_height(row.top ? row.c : 0);
    const api::ShapeHandle first = rounded(body, row.outline_first ? loop : slanted, row.r);
    const api::ShapeHandle second = rounded(first, row.outline_first ? slanted : loop, row.r);
    const api::ShapeHandle one = rounded(body, either(slanted, loop), row.r);
    const double expected = volume_of(one);
    EXPECT_NEAR(volume_of(second), expected, 1e-9 * expected);
    if (row.a == 60 && row.degrees == 3 && row.top) {
      EXPECT_NEAR(expected, 65924.8685, 1e-8 * expected);
    }
    expect_sound_and_exported(second);
  }
}

// Loops rounded curvature-continuously between the same rails as a round
// of 5 are no round of 5: the upright rounds running into them do not make
// them circular (the body all rounded 5 at once).
TEST(SecondRound, RoundsOfAnotherProfileAreNotTakenOff) {
  const api::ShapeHandle box = block(60, 40, 30);
  const auto loops = curvature_continuous_fillet_operation(
      box, edges_where(box, [](const topology::Edge& e) { return !upright(e); }), 5);
  ASSERT_TRUE(loops.has_value()) << loops.error();
  const api::ShapeHandle& first = loops.value().body;
  const auto uprights = fillet_operation(first, edges_where(first, upright), 5, false);
  if (uprights.has_value()) {
    const double all_round = volume_of(rounded(
        box, [](const topology::Edge&) { return true; }, 5));
    EXPECT_GT(std::abs(volume_of(uprights.value()) - all_round), 1e-3);
  }
}

// A slender box rounded on its upright edges, then on its bottom and top
// outlines: every horizontal section is the rounded rectangle, shrunk by
// d = q − √(q² − u²) at a height u within q of an end, of area
// A0 + k1 d + π d² with A0 = ab − (4 − π) r², k1 = 2 (4 − π) r − 2 (a + b);
// over the two ends the shrinkage integrates to ∫d = q² (1 − π/4) and
// ∫d² = q³ (5/3 − π/2) each.
TEST(SecondRound, ASlenderBoxTakesBothOutlineRounds) {
  struct Row {
    double a, b, c, r, q;
    bool top_first;
  };
  const Row rows[] = {
      {10.3, 8.4, 92.3, 0.53, 0.47, false}, {10.3, 8.4, 92.3, 0.53, 0.3, false},
      {10.3, 8.4, 92.3, 0.53, 0.47, true},  {17.3, 14.1, 73.6, 1.16, 0.6, false},
      {17.3, 14.1, 30, 1.16, 0.6, false},   {6, 5, 150, 0.4, 0.35, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.a) + " x " + std::to_string(row.b) + " x " +
                 std::to_string(row.c) + ", " + std::to_string(row.r) + ", " +
                 std::to_string(row.q) + (row.top_first ? ", top first" : ""));
    const api::ShapeHandle uprights = rounded(block(row.a, row.b, row.c), upright, row.r);
    const double z0 = row.top_first ? row.c : 0, z1 = row.top_first ? 0 : row.c;
    const api::ShapeHandle one_end = rounded(uprights, at_height(z0), row.q);
    const api::ShapeHandle both = rounded(one_end, at_height(z1), row.q);
    EXPECT_EQ(face_count(both), face_count(uprights) + 16);  // a band and a torus piece each
    const double a0 = row.a * row.b - (4 - kPi) * row.r * row.r;
    const double k1 = 2 * (4 - kPi) * row.r - 2 * (row.a + row.b);
    const double q = row.q;
    const double expected =
        a0 * row.c + 2 * (k1 * q * q * (1 - kPi / 4) + kPi * q * q * q * (5.0 / 3 - kPi / 2));
    EXPECT_NEAR(volume_of(both), expected, 1e-7 * expected);
    expect_sound_and_exported(both);
  }
}

}  // namespace vantorel::kernel::adapter::second_round_tests
