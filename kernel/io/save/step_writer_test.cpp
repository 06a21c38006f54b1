/*
 * Runs write_step_file and step_face_same_sense on small test solids and checks the output as
 * text, as parsed entities and by loading it back. The usual path is to build items from faces,
 * pass them to write(), which fixes the clock and turns a refusal into a test failure, then
 * validate the text and search it for exact entity lines. Those searches pin instance numbers, so
 * a change in numbering or in the entity count of a block shows up in several tests at once. The
 * refusal test calls write_step_file directly, because there an error is the expected result. The
 * last test needs no file: it asks for the sense of single faces without wires.
 */
#include "kernel/io/save/step_writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "kernel/io/load/shell_conversion.hpp"
#include "kernel/io/load/step_load.hpp"
#include "kernel/io/save/testing/step_file_check.hpp"
#include "kernel/topology/solid_compress.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::io::save {
namespace {

namespace g = geometry;
using core::Matrix4;
using core::Point3;
using core::Vector3;
using testing::expect_valid_step_file;
using testing::keywords;
using topology::CompressedFace;
using topology::CompressedShell;
using topology::CompressedSolid;

// A fixed reading instead of the system clock keeps the time stamp in the header the same on each
// run, which the golden comparison depends on. The second number is nanoseconds: 250'000'000
// appears as .250 in the FILE_NAME checked further down, after 07:08:09 from the seconds.
const StepClock kClock = [] { return StepClockReading{1709622489, 250'000'000}; };

// Makes a solid of one shell and leaves the item's name empty, which the tests that search for
// `('', #17)` rely on. The faces need not close: the surface body test passes an open box through
// here.
StepExportItem solid_item(const std::vector<topology::Face>& faces) {
  return StepSolidItem{topology::compress_solid(
      topology::Solid::new_unchecked({topology::Shell{faces}}))};
}

// ADD_FAILURE records the refusal without leaving the function, since the fatal ASSERT macros
// cannot be used where a value is returned. The caller carries on with an empty string, so further
// failures after this message are usually its consequence.
std::string write(const std::vector<StepExportItem>& items, std::string_view name = "part") {
  auto text = write_step_file(items, name, kClock);
  if (!text) {
    ADD_FAILURE() << text.error().message;
    return {};
  }
  return std::move(text).value();
}

// Counts plain substrings, so a keyword also matches inside a longer one: "CLOSED_SHELL(" would
// count an ORIENTED_CLOSED_SHELL too. Callers put "= " in front where only the start of an
// instance should match.
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A file that cannot be opened gives an empty string rather than an error. In the golden test that
// shows as a mismatch, and the written text is then saved for comparison. Binary mode keeps line
// ends as they are on disk, so the comparison is byte for byte.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(StepWriter, UnitCubeMatchesTheGoldenFile) {
  const std::string text = write({solid_item(topology::testing::unit_cube().faces)}, "cube");
  const std::string path = std::string(VANTOREL_SOURCE_DIR) + "/kernel/io/save/testdata/unit_cube.step";
  const std::string golden = read_file(path);
  // The actual text is saved only on a mismatch, so that it can be compared with the golden file
  // using ordinary tools. The expectation below still does the failing.
  if (text != golden) {
    std::ofstream(std::string(::testing::TempDir()) + "unit_cube.step", std::ios::binary) << text;
  }
  EXPECT_EQ(text, golden) << "written to " << ::testing::TempDir() << "unit_cube.step";
  expect_valid_step_file(text);
}

TEST(StepWriter, SingleSolidNumbersFromSixteenAndSharesEdges) {
  const std::string text = write({solid_item(topology::testing::unit_cube().faces)});
  const auto file = expect_valid_step_file(text);
  const auto kinds = keywords(file);
  EXPECT_EQ(kinds.at(16), "MANIFOLD_SOLID_BREP");
  EXPECT_EQ(kinds.at(17), "CLOSED_SHELL");
  EXPECT_EQ(kinds.at(18), "ADVANCED_FACE");
  // The search text stops after "#18, " on purpose of scope: it fixes the solid, its shell and the
  // first face, and leaves the numbers of the other five faces to the entity counts below.
  EXPECT_NE(text.find("#16 = MANIFOLD_SOLID_BREP('', #17);\n#17 = CLOSED_SHELL('', (#18, "),
            std::string::npos);
  EXPECT_NE(text.find("#10 = ADVANCED_BREP_SHAPE_REPRESENTATION('', (#16), #11);"), std::string::npos);
  // Twelve edges written once, each used by two faces.
  EXPECT_EQ(count(text, "EDGE_CURVE("), 12u);
  // Six faces with four edges each give 24 uses of the 12 edges. If edges were written per face
  // instead of per shell, EDGE_CURVE would rise to 24 as well.
  EXPECT_EQ(count(text, "ORIENTED_EDGE("), 24u);
  EXPECT_EQ(count(text, "= VERTEX_POINT("), 8u);
  EXPECT_EQ(count(text, "= PLANE("), 6u);
}

TEST(StepWriter, ItemsFollowOneAnotherInInputOrder) {
  const auto a = topology::testing::unit_cube();
  const auto b = topology::testing::build_shell(topology::testing::cube_points({3, 0, 0}, 2),
                                                topology::testing::cube_loops());
  const std::string one = write({solid_item(a.faces)});
  const std::string two = write({solid_item(a.faces), solid_item(b.faces)});
  const auto file = expect_valid_step_file(two);
  // The first item's numbers are unchanged by a second one; the second
  // solid takes the number after the first one's last point.
  const std::size_t first_count = expect_valid_step_file(one).data_sections[0].instances.size();
  // Instance numbers run without gaps from #1, so the count is also the last number used. One cube
  // file holds 15 fixed instances, the solid and 149 for its shell, 165 in all, and the second
  // solid becomes #166.
  const std::uint64_t second = first_count + 1;
  EXPECT_EQ(keywords(file).at(second), "MANIFOLD_SOLID_BREP");
  EXPECT_NE(two.find("#10 = ADVANCED_BREP_SHAPE_REPRESENTATION('', (#16, #" +
                     std::to_string(second) + "), #11);"),
            std::string::npos);
  // The text before #10 can be equal only because both bodies are unnamed. With a name on the
  // first one, the PRODUCT of the single-body file would carry it and that of the two-body file
  // would not.
  EXPECT_EQ(two.substr(0, two.find("#10 =")), one.substr(0, one.find("#10 =")));
  // The fixed instances #1 to #15 occur once however many items there are, so they are taken off
  // one of the two counts: 2 * 165 - 15 = 315.
  EXPECT_EQ(file.data_sections[0].instances.size(), 2 * first_count - 15);
}

TEST(StepWriter, VoidsAreOrientedClosedShellsJustBelowTheirShell) {
  auto outer = topology::testing::build_shell(topology::testing::cube_points({0, 0, 0}, 4),
                                              topology::testing::cube_loops());
  auto inner = topology::testing::build_shell(topology::testing::cube_points({1, 1, 1}, 1),
                                              topology::testing::cube_loops());
  // Turning the inner cube's faces makes them point into the cavity, as the boundary of the
  // surrounding material must. This is the orientation the writer has to undo for the void's
  // shell.
  for (auto& f : inner.faces) f.invert();
  const std::vector<StepExportItem> items{StepSolidItem{topology::compress_solid(
      topology::Solid::new_unchecked({topology::Shell{outer.faces}, topology::Shell{inner.faces}}))}};
  const std::string text = write(items);
  const auto file = expect_valid_step_file(text);
  const auto kinds = keywords(file);
  // One cube shell takes 1 + 6·7 + 12 + 8 + 6·5 + 12·4 + 8 = 149 numbers.
  const std::uint64_t void_shell = 17 + 149 + 1;
  // The outer shell takes #17 to #165, the ORIENTED_CLOSED_SHELL #166 and the void's own shell
  // #167, so void_shell is 17 + 149 + 1. The solid refers to #166, not directly to the shell.
  EXPECT_NE(text.find("#16 = BREP_WITH_VOIDS('', #17, (#" + std::to_string(void_shell - 1) + "));"),
            std::string::npos);
  EXPECT_EQ(kinds.at(void_shell - 1), "ORIENTED_CLOSED_SHELL");
  EXPECT_EQ(kinds.at(void_shell), "CLOSED_SHELL");
  // The void is the cavity's own solid shell turned inside out: its faces
  // are written turned back (same_sense .T. on the cube's outward planes),
  // and every bound is .T., its loop running as the face's normal wants.
  EXPECT_NE(text.find("#" + std::to_string(void_shell - 1) + " = ORIENTED_CLOSED_SHELL('', *, #" +
                      std::to_string(void_shell) + ", .F.);"),
            std::string::npos);
  // The void's shell also takes 149 numbers, itself included, so the last instance is 167 + 148 =
  // 315.
  EXPECT_EQ(file.data_sections[0].instances.size(), void_shell + 148);
  EXPECT_EQ(count(text, "= ADVANCED_FACE("), 12u);
  // Goes through each FACE_BOUND in the file. The flag is the last argument, so it is the three
  // characters before the next ");" at a line end.
  for (std::size_t at = text.find(" = FACE_BOUND("); at != std::string::npos;
       at = text.find(" = FACE_BOUND(", at + 1))
    EXPECT_EQ(text.substr(text.find(");\n", at) - 3, 3), ".T.") << text.substr(at, 40);
  // Within a shell the first face comes right after the shell, then its bound, then the loop:
  // #168, #169 and #170 here.
  EXPECT_EQ(count(text, "#" + std::to_string(void_shell + 2) + " = FACE_BOUND('', #" +
                            std::to_string(void_shell + 3) + ", .T.);"),
            1u);
  const std::size_t outer_face = text.find("#18 = ADVANCED_FACE(");
  const std::size_t inner_face = text.find("#" + std::to_string(void_shell + 1) + " = ADVANCED_FACE(");
  ASSERT_NE(outer_face, std::string::npos);
  ASSERT_NE(inner_face, std::string::npos);
  // Outer and void faces alike carry the cube's own sense.
  const auto sense = [&](std::size_t at) { return text.substr(text.find(");\n", at) - 3, 3); };
  EXPECT_EQ(sense(inner_face), sense(outer_face));
}

TEST(StepWriter, SurfaceBodyIsAShellBasedSurfaceModel) {
  auto cube = topology::testing::unit_cube();
  cube.faces.pop_back();  // open box
  // The same five faces go in once as a surface and once as a solid. The item's type alone decides
  // between OPEN_SHELL and CLOSED_SHELL; the writer does not look for the missing face.
  const std::string text =
      write({StepSurfaceItem{topology::compress_shell(cube.faces)}, solid_item(cube.faces)});
  const auto file = expect_valid_step_file(text);
  EXPECT_NE(text.find("#16 = SHELL_BASED_SURFACE_MODEL('', (#17));\n#17 = OPEN_SHELL('', (#18, "),
            std::string::npos);
  EXPECT_EQ(count(text, "OPEN_SHELL("), 1u);
  EXPECT_EQ(count(text, "CLOSED_SHELL("), 1u);
}

TEST(StepWriter, FaceWithoutWiresWritesAVertexLoopOnItsSurface) {
  CompressedShell shell;
  // With no wires, edges or vertices in the shell, the five entities of the face take #18 to #22
  // and the surface block starts at #23. Both the face and its POINT_ON_SURFACE refer to that one
  // surface.
  shell.faces.push_back(
      CompressedFace{{}, true, g::Surface(g::SphericalSurface{g::Sphere{{0, 0, 0}, 2.0}})});
  const std::string text = write({StepSolidItem{CompressedSolid{{shell}, std::nullopt}}});
  expect_valid_step_file(text);
  EXPECT_NE(text.find("#17 = CLOSED_SHELL('', (#18));\n"
                      "#18 = ADVANCED_FACE('', (#19), #23, .T.);\n"
                      "#19 = FACE_BOUND('', #20, .T.);\n"
                      "#20 = VERTEX_LOOP('', #21);\n"
                      "#21 = VERTEX_POINT('', #22);\n"
                      "#22 = POINT_ON_SURFACE('', #23, 0.0, 0.0);\n"
                      "#23 = SPHERICAL_SURFACE('', #24, 2.0);\n"),
            std::string::npos)
      << text;
}

TEST(StepWriter, FacesOnOneSurfaceEachWriteTheirOwnBlock) {
  const auto cylinder = topology::testing::closed_cylinder(1.0, 2.0);
  const std::string text = write({solid_item(cylinder.faces)});
  expect_valid_step_file(text);
  // The cylinder's wall is split into faces lying on one surface, and each of them gets a surface
  // entity of its own. The edges between them are still written once.
  EXPECT_EQ(count(text, "= CYLINDRICAL_SURFACE("), 2u);
  EXPECT_EQ(count(text, "EDGE_CURVE("), 6u);
}

TEST(StepWriter, NamesAndLargeCoordinatesAreWrittenInTheExchangeSyntax) {
  auto cube = topology::testing::build_shell(topology::testing::cube_points({1e16, 0, 0}, 1e16),
                                             topology::testing::cube_loops());
  const std::string text = write({solid_item(cube.faces)}, "O'Neil\\M\xC3\xBCller");
  const auto file = expect_valid_step_file(text);
  EXPECT_NE(text.find("FILE_NAME('O''Neil\\\\M\\X2\\00FC\\X0\\ller', '2024-03-05 07:08:09.250', "),
            std::string::npos);
  // Both 1e16 and 2e16 are exact as doubles, so the text is predictable to the last digit. The
  // exponent form must keep its decimal point, as 1.0E16, because the exchange syntax requires one
  // in a real.
  EXPECT_NE(text.find("CARTESIAN_POINT('', (1.0E16, 0.0, 0.0));"), std::string::npos);
  EXPECT_NE(text.find("CARTESIAN_POINT('', (2.0E16, 1.0E16, 1.0E16));"), std::string::npos);
}

TEST(StepWriter, BodyNamesAreTheSolidsAndTheOneBodysProductsNames) {
  const auto a = topology::testing::unit_cube();
  const auto b = topology::testing::build_shell(topology::testing::cube_points({3, 0, 0}, 2),
                                                topology::testing::cube_loops());
  StepExportItem first = solid_item(a.faces), second = solid_item(b.faces);
  std::get<StepSolidItem>(first).name = "Body 1";
  std::get<StepSolidItem>(second).name = "O'Neil";
  const std::string one = write({first});
  expect_valid_step_file(one);
  // With a single item the product takes the body's name, not the "part" passed to write(), which
  // is the file's name.
  EXPECT_NE(one.find("#7 = PRODUCT('Body 1','Body 1','', (#8));"), std::string::npos);
  EXPECT_NE(one.find("#16 = MANIFOLD_SOLID_BREP('Body 1', #17);"), std::string::npos);
  // Two bodies name their solids; the product stands for both, unnamed.
  const std::string two = write({first, second});
  expect_valid_step_file(two);
  EXPECT_NE(two.find("#7 = PRODUCT('','','', (#8));"), std::string::npos);
  EXPECT_NE(two.find("= MANIFOLD_SOLID_BREP('Body 1', #17);"), std::string::npos);
  EXPECT_NE(two.find("= MANIFOLD_SOLID_BREP('O''Neil', #"), std::string::npos);
}

// The declared uncertainty, LENGTH_MEASURE(x) of the context's measure.
double declared_uncertainty(const std::string& text) {
  const std::size_t at = text.find("UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(");
  // NaN compares unequal to every number, so a file without the declaration fails the caller's
  // expectation instead of passing by chance.
  if (at == std::string::npos) return NAN;
  // std::stod reads up to the first character that cannot belong to the number, here the closing
  // parenthesis.
  return std::stod(text.substr(at + std::string("UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(").size()));
}

TEST(StepWriter, TheDeclaredUncertaintyIsTheOneItsEdgeCurvesKeep) {
  // Curves on their faces keep 1e-6. An edge line moved off both its faces
  // by less than a hundredth of its length follows their crossing loosely:
  // the crossing is written in its place and the file keeps 1e-6. Moved
  // farther it is another curve, written as it is, and the file declares
  // the distance it keeps, rounded up to two digits.
  const auto cube = topology::testing::unit_cube();
  EXPECT_EQ(declared_uncertainty(write({solid_item(cube.faces)})), 1e-6);
  const struct {
    double off, declared;
  } cases[] = {{0.00395, 1e-6}, {0.0031, 1e-6}, {0.0395, 0.04}, {0.0213, 0.022}};
  for (const auto& c : cases) {
    // The solid is compressed afresh for each case, so the shifts do not add up. Only the edge's
    // curve is moved; its vertices and the two faces stay where they were.
    CompressedSolid moved =
        topology::compress_solid(topology::Solid::new_unchecked({topology::Shell{cube.faces}}));
    auto& line = std::get<g::Line<Point3>>(moved.boundaries[0].edges[0].curve.kind);
    // One component slides the line along itself and the other two lift it off one face each, so
    // its distance from either face is c.off. The edge has length 1, which puts the limit at 0.01:
    // 0.00395 stays below it, while 0.0213 lies above and is declared as 0.022, not the nearer
    // 0.021.
    const Vector3 off(c.off, c.off, c.off);
    line = g::Line<Point3>{line.p0 + off, line.p1 + off};
    const std::string text = write({StepSolidItem{std::move(moved)}});
    EXPECT_DOUBLE_EQ(declared_uncertainty(text), c.declared) << c.off;
  }
}

TEST(StepWriter, RefusesWhatCannotBeWritten) {
  const CompressedShell cube = topology::compress_shell(topology::testing::unit_cube().faces);
  // Each case changes its own deep copy, so damage done for one row cannot reach the shared cube
  // or another row.
  auto with = [&](auto change) {
    CompressedShell s = topology::deep_copy(cube);
    change(s);
    return std::vector<StepExportItem>{StepSolidItem{CompressedSolid{{std::move(s)}, std::nullopt}}};
  };
  using Reason = StepWriteError::Reason;
  const struct Case {
    const char* name;
    std::vector<StepExportItem> items;
    Reason reason;
    // Null where the wording is not pinned; then only the reason is compared.
    const char* message;
  } cases[] = {
      {"no item", {}, Reason::NothingToExport, "nothing to export: the part has no bodies"},
      {"no shell", {StepSolidItem{}}, Reason::RefusedModel, "empty solid!"},
      {"no face", {StepSurfaceItem{}}, Reason::RefusedModel,
       "A shell without faces cannot be written to a STEP file."},
      {"edge index", with([](CompressedShell& s) { s.faces[1].boundaries[0][2].index = 12; }),
       Reason::RefusedModel, "Face 1 uses edge 12 of a shell with 12 edges."},
      {"vertex index", with([](CompressedShell& s) { s.edges[3].vertices.second = 9; }),
       Reason::RefusedModel, "Edge 3 names vertex 9 of a shell with 8 vertices."},
      {"zero-length line", with([](CompressedShell& s) {
         s.edges[0].curve = topology::Curve(g::Line<Point3>{{1, 2, 3}, {1, 2, 3}});
       }),
       Reason::RefusedModel, "A vector of length zero cannot be written to a STEP file."},
      {"NaN point", with([](CompressedShell& s) { s.vertices[5].y = std::nan(""); }),
       Reason::RefusedValue, "A non-finite number (NaN) cannot be written to a STEP file."},
      {"infinite plane",
       with([](CompressedShell& s) {
         // HUGE_VAL is infinity in IEEE arithmetic and spoils one of the plane's three points, so
         // the refusal has to come from a value, not from the model's structure.
         s.faces[4].surface = g::Surface(g::Plane{{0, 0, 0}, {HUGE_VAL, 0, 0}, {0, 1, 0}});
       }),
       Reason::RefusedValue, nullptr},
  };
  for (const Case& c : cases) {
    auto text = write_step_file(c.items, "part", kClock);
    // Fatal, because error() is read on the next line and there is none if the write succeeded.
    ASSERT_FALSE(text) << c.name;
    EXPECT_EQ(text.error().reason, c.reason) << c.name << ": " << text.error().message;
    if (c.message != nullptr) {
      EXPECT_EQ(text.error().message, c.message) << c.name;
    }
  }
  // A clock before 1970 refuses the file too.
  EXPECT_FALSE(write_step_file(with([](CompressedShell&) {}), "part",
                               [] { return StepClockReading{-1, 0}; }));
}

// Our reader takes back what the writer wrote: every shell converts with
// the same numbers of faces, edges and vertices, at the same points, and
// nothing is lost on the way.
TEST(StepWriter, ReaderConvertsEveryWrittenShellBack) {
  auto outer = topology::testing::build_shell(topology::testing::cube_points({0, 0, 0}, 4),
                                              topology::testing::cube_loops());
  auto inner = topology::testing::build_shell(topology::testing::cube_points({1, 1, 1}, 1),
                                              topology::testing::cube_loops());
  for (auto& f : inner.faces) f.invert();
  auto open_box = topology::testing::unit_cube();
  open_box.faces.pop_back();
  const struct {
    const char* name;
    StepExportItem item;
  } cases[] = {
      {"cube", solid_item(topology::testing::unit_cube().faces)},
      {"cylinder", solid_item(topology::testing::closed_cylinder(1.0, 2.0).faces)},
      {"block with a hole", solid_item(topology::testing::block_with_hole().faces)},
      {"cube with a void",
       StepSolidItem{topology::compress_solid(topology::Solid::new_unchecked(
           {topology::Shell{outer.faces}, topology::Shell{inner.faces}}))}},
      {"open box", StepSurfaceItem{topology::compress_shell(open_box.faces)}},
  };
  for (const auto& c : cases) {
    const std::string text = write({c.item});
    auto model = load::load_step_model(text, nullptr);
    ASSERT_TRUE(model) << c.name;
    std::vector<const CompressedShell*> written;
    if (const auto* solid = std::get_if<StepSolidItem>(&c.item)) {
      // Keeps pointers into the item held by `cases`, outer shell first and voids after it, which
      // is the order the shells are written in.
      for (const auto& s : solid->solid.boundaries) written.push_back(&s);
    } else {
      written.push_back(&std::get<StepSurfaceItem>(c.item).shell);
    }
    const auto& shells = model->table<entities::ShellHolder>();
    // The sizes must match before the loop below indexes `written` by position. For the cube with
    // a void this also shows that the ORIENTED_CLOSED_SHELL is not counted as a third shell.
    ASSERT_EQ(shells.size(), written.size()) << c.name;
    // Shells in ascending id are the shells in written order.
    std::vector<std::uint64_t> ids;
    for (const auto& [id, shell] : shells) ids.push_back(id);
    // Sorting by id removes any dependence on the table's iteration order. The outer shell has the
    // lower number, so it meets written[0].
    std::sort(ids.begin(), ids.end());
    for (std::size_t k = 0; k < ids.size(); ++k) {
      auto converted = load::to_compressed_shell(shells.at(ids[k]).cfs_faces, *model);
      ASSERT_TRUE(converted) << c.name << ": " << converted.error();
      const CompressedShell& original = *written[k];
      EXPECT_EQ(converted->shell.faces.size(), original.faces.size()) << c.name;
      EXPECT_EQ(converted->shell.edges.size(), original.edges.size()) << c.name;
      auto sorted = [](std::vector<Point3> points) {
        std::sort(points.begin(), points.end(), [](const Point3& a, const Point3& b) {
          return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
        });
        return points;
      };
      // Points are sorted by x, then y, then z, because the reader may number vertices differently
      // from the original. The comparison has no tolerance, so coordinates must survive the trip
      // through text exactly.
      EXPECT_EQ(sorted(converted->shell.vertices), sorted(original.vertices)) << c.name;
      EXPECT_TRUE(converted->report.issues.empty()) << c.name;
      for (const auto& [kind, n] : converted->report.counts) {
        // An entity that was met but not converted would leave `converted` below `seen`, even if
        // the face and edge totals happened to agree.
        EXPECT_EQ(n.seen, n.converted) << c.name << " kind " << static_cast<int>(kind);
      }
    }
  }
}

// A revolution of the segment from a to b about the z axis, placed by m.
CompressedFace revolution_face(Point3 a, Point3 b, bool surface_flag, bool face_flag,
                               Matrix4 m = Matrix4::identity()) {
  g::RevolutedCurve r{g::RevolutionSurface{g::Curve(g::Line<Point3>{a, b}),
                                           g::Revolution{{0, 0, 0}, Vector3(0, 0, 1)}}};
  r.transform = m;
  // The surface's own flag and the face's flag are set separately, since reversing either one
  // turns the face's normal over.
  r.orientation = surface_flag;
  return CompressedFace{{}, face_flag, g::Surface(std::move(r))};
}

// The face flag stays true, so the surface flag and the transform are the only things that vary
// between the sphere rows.
CompressedFace sphere_face(bool surface_flag, Matrix4 m) {
  g::SphericalSurface s{g::Sphere{{0, 0, 0}, 1.0}};
  s.transform = m;
  s.orientation = surface_flag;
  return CompressedFace{{}, true, g::Surface(std::move(s))};
}

// For the profile from (1,0,0) to (1,0,1), S_t is (0,0,1) and S_θ at the start is (0,1,0); their
// cross product is (-1,0,0), towards the axis. A written cylinder's normal points outwards, so the
// sense is false. Running the profile down, or reversing one flag, makes it true. The two rows in
// rational form expect the face flag unchanged, even with the sphere's surface flag false.
TEST(StepFaceSameSense, FollowsTheWrittenNormal) {
  Matrix4 mirror = Matrix4::identity();
  // Negating x gives a determinant of -1: the sphere keeps its shape but its parametric normal
  // turns over against that of the written sphere.
  mirror.cols[0].x = -1.0;
  Matrix4 shear = Matrix4::identity();
  // Adds half of y to x, which makes an ellipsoid of the sphere. A spherical surface entity cannot
  // hold that, so this row takes the rational form.
  shear.cols[1].x = 0.5;
  const struct {
    const char* name;
    CompressedFace face;
    bool same_sense;
  } cases[] = {
      {"plane keeps the flag",
       CompressedFace{{}, false, g::Surface(g::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})}, false},
      {"sphere", sphere_face(true, Matrix4::identity()), true},
      {"sphere, surface reversed", sphere_face(false, Matrix4::identity()), false},
      {"mirrored sphere", sphere_face(true, mirror), false},
      {"mirrored sphere, surface reversed", sphere_face(false, mirror), true},
      {"sheared sphere in rational form", sphere_face(false, shear), true},
      // S_t × S_θ of a profile running up +z points towards the axis.
      {"cylinder, profile up", revolution_face({1, 0, 0}, {1, 0, 1}, true, true), false},
      {"cylinder, profile down", revolution_face({1, 0, 1}, {1, 0, 0}, true, true), true},
      {"cylinder, surface reversed", revolution_face({1, 0, 0}, {1, 0, 1}, false, true), true},
      {"cylinder, face reversed", revolution_face({1, 0, 0}, {1, 0, 1}, true, false), true},
      {"cone, profile up", revolution_face({1, 0, 0}, {2, 0, 1}, true, true), false},
      {"cone, profile down", revolution_face({2, 0, 1}, {1, 0, 0}, true, true), true},
      {"cone narrowing upwards", revolution_face({2, 0, 0}, {1, 0, 1}, true, true), false},
      {"revolution in rational form", revolution_face({1, 0, 0}, {2, 0, 0}, true, false), false},
  };
  for (const auto& c : cases) {
    auto sense = step_face_same_sense(c.face);
    ASSERT_TRUE(sense) << c.name << ": " << sense.error();
    EXPECT_EQ(*sense, c.same_sense) << c.name;
  }
}

}  // namespace
}  // namespace vantorel::kernel::io::save
