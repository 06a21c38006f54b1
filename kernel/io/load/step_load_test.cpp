#include "kernel/io/load/step_load.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "kernel/io/load/testing/load_test_support.hpp"

namespace vantorel::kernel::io::load {
namespace {

namespace e = entities;
using testing::wrap_data;

std::string nested(int depth) {
  return "#1=A(" + std::string(static_cast<std::size_t>(depth - 1), '(') + "1" +
         std::string(static_cast<std::size_t>(depth - 1), ')') + ");";
}

// Whole files and the sentence of their refusal ("" when they load).
struct FileCase {
  std::string file;
  std::string refusal;
};

TEST(StepLoad, FilesLoadOrAreRefusedWithTheirSentence) {
  const FileCase cases[] = {
      {wrap_data(nested(256)), ""},
      {wrap_data("\n" + nested(257)),
       "STEP file nests parameter lists deeper than 256 levels (line 7); refusing to parse it"},
      {wrap_data("#1=A(1,);"),
       "not a valid STEP file: syntax error at line 6, column 8 (in parameter)"},
      {"ISO-10303-21;\nHEADER;\nFILE_NAME('t');\nENDSEC;\nEND-ISO-10303-21;\n",
       "not a valid STEP file: syntax error (in DATA section)"},
      {"ISO-10303-21;HEADER;ENDSEC;DATA;ENDSEC;END-ISO-10303-21;", ""},
      {"", "not a valid STEP file: syntax error at line 1, column 1 (in exchange_file)"},
  };
  for (const FileCase& c : cases) {
    auto loaded = load_step_model(c.file);
    EXPECT_EQ(loaded ? "" : describe_step_parse_error(loaded.error()), c.refusal) << c.file;
  }
}

TEST(StepLoad, AnEmptyDataSectionGivesAnEmptyModel) {
  auto loaded = load_step_model("ISO-10303-21;HEADER;ENDSEC;DATA;ENDSEC;END-ISO-10303-21;");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->next_id, 1u);
  EXPECT_TRUE(loaded->unsupported_instances().empty());
  EXPECT_TRUE(loaded->entity_failures.empty());
}

TEST(StepLoad, EveryDataSectionIsReadInFileOrder) {
  auto loaded = load_step_model(
      "ISO-10303-21;HEADER;ENDSEC;"
      "DATA;#1=CARTESIAN_POINT('first',());#2=CARTESIAN_POINT('a',());ENDSEC;"
      "DATA('second',(#1));#2=CARTESIAN_POINT('b',());#3=DIRECTION('',(1.,0.,0.));ENDSEC;"
      "END-ISO-10303-21;");
  ASSERT_TRUE(loaded);
  const auto& points = loaded->table<e::CartesianPointHolder>();
  EXPECT_EQ(points.at(1).name, "first");
  EXPECT_EQ(points.at(2).name, "b");  // the later section's record replaces the earlier one
  EXPECT_EQ(loaded->table<e::DirectionHolder>().count(3), 1u);
  EXPECT_EQ(loaded->next_id, 4u);
}

TEST(StepLoad, RejectedInstancesAreWrittenOutAndTalliedPerTypeName) {
  const std::string file = wrap_data(
      "#5=CARTESIAN_POINT($,());#900=CARTESIAN_POINT(1,());#7=CARTESIAN_POINT((),());"
      "#8=(BOUNDED_CURVE()B_SPLINE_CURVE(1,(#1),.UNSPECIFIED.,.F.,.F.)CURVE()"
      "GEOMETRIC_REPRESENTATION_ITEM()QUASI_UNIFORM_CURVE()RATIONAL_B_SPLINE_CURVE()"
      "REPRESENTATION_ITEM(''));#9=ORIENTED_EDGE('',*,#3);");
  ::testing::internal::CaptureStderr();
  auto loaded = load_step_model(file);
  const std::string written = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(loaded);
  const EntityFailure& points = loaded->entity_failures.at("CARTESIAN_POINT");
  EXPECT_EQ(points.count, 3u);
  EXPECT_EQ(points.first_id, 5u);
  EXPECT_EQ(points.message, "invalid type: Option value, expected a string");
  EXPECT_EQ(loaded->entity_failures.at("BOUNDED_CURVE+B_SPLINE_CURVE+CURVE+"
                                       "GEOMETRIC_REPRESENTATION_ITEM+QUASI_UNIFORM_CURVE+"
                                       "RATIONAL_B_SPLINE_CURVE+REPRESENTATION_ITEM")
                .count,
            1u);
  // A wrong shape is tallied but not written out.
  EXPECT_EQ(loaded->entity_failures.at("ORIENTED_EDGE").message,
            "expected a list of 5, got a list of 3");
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 4);
  EXPECT_TRUE(written.starts_with("invalid type: Option value, expected a string\n"));
  // Rejected instances count towards the next free number.
  EXPECT_EQ(loaded->next_id, 901u);
}

// A file of `count` instances, long enough to be filed in many batches:
// points, unknown entities, a refused point every 97th, and every 1000th
// number given again (the later record replaces the earlier one, also in
// a later batch); `tail` follows the last instance.
std::string many_instances(std::size_t count, const std::string& padding, const std::string& tail) {
  std::string body;
  for (std::size_t i = 1; i <= count; ++i) {
    const std::string n = std::to_string(i % 1000 == 0 ? i / 1000 : i);
    if (i % 97 == 0)
      body += "#" + n + "=CARTESIAN_POINT($,());\n";
    else if (i % 3 == 0)
      body += "#" + n + "=UNKNOWN_" + std::to_string(i % 5) + "('" + padding + "',#" + n + ");\n";
    else
      body += "#" + n + "=CARTESIAN_POINT('" + n + padding + "',(" + n + ".,0.,1.));\n";
  }
  return wrap_data(body + tail);
}

// What the tables hold, in a form two loads can be compared by.
struct TablesSummary {
  std::map<std::uint64_t, std::string> points;
  std::map<std::uint64_t, std::string> unsupported;
  SkippedEntityReport failures;
  std::uint64_t next_id = 0;
  friend bool operator==(const TablesSummary&, const TablesSummary&) = default;
};

TablesSummary summary(const LoadedStepModel& model) {
  TablesSummary s;
  for (const auto& [id, p] : model.table<e::CartesianPointHolder>()) {
    s.points[id] = p.name.str() + "@" + std::to_string(p.coordinates.at(0));
  }
  for (const auto& [id, u] : model.unsupported_instances()) s.unsupported[id] = u.name;
  s.failures = model.entity_failures;
  s.next_id = model.next_id;
  return s;
}

TEST(StepLoad, AFileFiledBatchByBatchGivesTheTablesOfTheWholeParse) {
  struct Case {
    std::size_t count;
    std::string padding;  // makes instances long, so batches end by their text
    std::string tail;
  };
  const Case cases[] = {
      {1, "", ""},
      {4095, "", ""},
      {4096, "", ""},
      {4097, "", ""},
      {30001, "", ""},
      {3000, std::string(200, 'x'), ""},
      {9000, "", "ENDSEC;DATA;#1=CARTESIAN_POINT('again',(7.,0.,0.));#77777=A();"},
  };
  for (const Case& c : cases) {
    const std::string file = many_instances(c.count, c.padding, c.tail);
    auto parsed = parse_step_text(file);
    ASSERT_TRUE(parsed);
    const TablesSummary whole = summary(build_step_model(parsed->data_sections, nullptr));
    auto loaded = load_step_model(file, nullptr);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(summary(*loaded), whole) << c.count << " instances";
    EXPECT_FALSE(whole.points.empty());
    EXPECT_EQ(whole.unsupported.empty(), c.count < 3);
  }
}

TEST(StepLoad, ASyntaxErrorAfterManyBatchesStillRefusesTheWholeFile) {
  for (const std::size_t count : {5000u, 20000u}) {
    std::string file = many_instances(count, "", "#1=A(1,);");
    auto loaded = load_step_model(file, nullptr);
    ASSERT_FALSE(loaded);
    const auto whole = parse_step_text(file);
    ASSERT_FALSE(whole);
    EXPECT_EQ(loaded.error(), whole.error());
    EXPECT_TRUE(describe_step_parse_error(loaded.error()).find("(in parameter)") !=
                std::string::npos);
  }
}

// Long lists of short elements are read while their parsed form and their
// reference slots stay within 8 bytes for each byte of their text; beyond,
// the file (a list that must be nodes) or the record (references kept in
// slots) is refused with its sentence before that memory is taken.
TEST(StepLoad, LongListsOfShortElementsAreReadOrRefusedBeforeTheirMemoryIsTaken) {
  struct Case {
    const char* head;
    const char* element;
    std::size_t count;
    const char* refusal;         // of the file; "" when it loads
    const char* record_refusal;  // of the record; "" when it is kept
  };
  const Case cases[] = {
      {"A((", "$,#1", 1'000'000,
       "STEP parser error: instance #1 (line 7) holds so many short elements that reading it "
       "would take more than 7.5 bytes of memory for each byte of its text; the file is not read",
       ""},
      {"A((", "#1,$", 1'000'000,
       "STEP parser error: instance #1 (line 7) holds so many short elements that reading it "
       "would take more than 7.5 bytes of memory for each byte of its text; the file is not read",
       ""},
      {"A((", "$,#1", 50'000, "", ""},  // within the slack
      {"A((", ".T.", 2'000'000, "", ""},
      {"A((", "$", 2'000'000, "", ""},
      {"POLY_LOOP('',(", "#1", 2'000'000, "", ""},
      {"EDGE_LOOP('',(", "#1", 1'000'000, "",
       "the lists of references of this file would take more than 4 bytes of memory for each "
       "byte of the file; the record is left out"},
      {"EDGE_LOOP('',(", "#1234567", 100'000, "", ""},
      {"EDGE_LOOP('',(", "#1", 50'000, "", ""},  // within the slack
  };
  for (const Case& c : cases) {
    std::string list;
    list.reserve(c.count * (std::strlen(c.element) + 1));
    for (std::size_t i = 0; i < c.count; ++i) (list += i ? "," : "") += c.element;
    const std::string file = wrap_data(std::string("\n#1=") + c.head + list + "));");
    auto loaded = load_step_model(file, nullptr);
    EXPECT_EQ(loaded ? "" : describe_step_parse_error(loaded.error()), c.refusal)
        << c.head << c.element << " " << c.count;
    if (!loaded) continue;
    const auto failure =
        loaded->entity_failures.find(c.head == std::string("EDGE_LOOP('',(") ? "EDGE_LOOP" : "");
    EXPECT_EQ(failure == loaded->entity_failures.end() ? "" : failure->second.message,
              c.record_refusal)
        << c.head << c.element << " " << c.count;
    if (*c.record_refusal == 0 && c.head == std::string("EDGE_LOOP('',(")) {
      EXPECT_EQ(loaded->table<e::EdgeLoopHolder>().at(1).edge_list.size(), c.count);
    }
  }
}

// Many lists of references, each short, take the load's allowance for
// reference slots in file order: the loops that fit it are kept whole, every
// later one is refused with its sentence; a file whose lists come with the
// entities they name loads whole. Each load has an allowance of its own.
TEST(StepLoad, ManyListsOfShortReferencesShareOneAllowancePerLoad) {
  auto loops = [](std::size_t count, std::size_t length, bool with_edges) {
    std::string body;
    std::string list;
    for (std::size_t k = 0; k < length; ++k) list += (k ? ",#" : "#") + std::to_string(k % 9 + 1);
    if (with_edges) {
      for (int k = 1; k <= 9; ++k) {
        body +=
            "#" + std::to_string(k) + "=ORIENTED_EDGE('',*,*,#" + std::to_string(k + 10) + ",.T.);";
      }
    }
    for (std::size_t i = 0; i < count; ++i) {
      body += "#" + std::to_string(100 + i) + "=EDGE_LOOP('',(" + list + "));\n";
      if (with_edges) {
        // What a loop names in a real file: its edges, their vertices and points.
        for (std::size_t k = 0; k < length; ++k) {
          body += "#" + std::to_string(1'000'000 + i * length + k) +
                  "=CARTESIAN_POINT('',(12.5,-3.25,100.));";
        }
      }
    }
    return wrap_data(body);
  };
  for (int round = 0; round < 2; ++round) {
    auto crafted = load_step_model(loops(300, 10'000, false), nullptr);
    ASSERT_TRUE(crafted);
    const auto& kept = crafted->table<e::EdgeLoopHolder>();
    const EntityFailure& refused = crafted->entity_failures.at("EDGE_LOOP");
    EXPECT_GT(kept.size(), 0u);
    EXPECT_EQ(kept.size() + refused.count, 300u);
    EXPECT_EQ(refused.first_id, 100 + kept.size());
    for (const auto& [id, loop] : kept) EXPECT_EQ(loop.edge_list.size(), 10'000u);
    // The next load starts with its own allowance.
    auto real = load_step_model(loops(200, 200, true), nullptr);
    ASSERT_TRUE(real);
    EXPECT_EQ(real->table<e::EdgeLoopHolder>().size(), 200u);
    EXPECT_TRUE(real->entity_failures.empty());
  }
}

TEST(StepLoad, AFileThatIsNotUtf8IsReadAsLatin1Throughout) {
  // 0xE9 alone is no UTF-8: the whole file, the valid sequence included, is
  // read byte by byte.
  auto loaded =
      load_step_model(wrap_data("/* \xE9 */ #1=CARTESIAN_POINT('\xC3\xA9',());"));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->table<e::CartesianPointHolder>().at(1).name, "\xC3\x83\xC2\xA9");
}

// A triangle bounded by a POLY_LOOP in an open shell; `last` is one more
// instance, after the face's.
std::string triangle_file(const std::string& last) {
  return wrap_data(
      "#1=CARTESIAN_POINT('',(0.,0.,0.));#2=CARTESIAN_POINT('',(1.,0.,0.));"
      "#3=CARTESIAN_POINT('',(0.,1.,0.));#4=POLY_LOOP('',(#1,#2,#3));"
      "#5=FACE_BOUND('',#4,.T.);#6=FACE('t',(#5));#7=OPEN_SHELL('',(#6));" + last);
}

TEST(StepLoad, TheFacetedPassNumbersItsEntitiesAfterTheFilesLargest) {
  auto loaded = load_step_model(triangle_file("#90=DIRECTION('',(0.,0.,1.));"));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->next_id, 91u);
  ASSERT_EQ(loaded->table<e::FaceSurfaceHolder>().count(6), 1u);
  ASSERT_EQ(loaded->table<e::PlaneHolder>().size(), 1u);
  EXPECT_GE(loaded->table<e::PlaneHolder>().begin()->first, 91u);
  EXPECT_EQ(loaded->table<e::DirectionHolder>().at(90).direction_ratios,
            (std::vector<double>{0.0, 0.0, 1.0}));
}

TEST(StepLoad, TheLargestInstanceNumberLeavesNoRoomForTheFacetedPass) {
  auto loaded = load_step_model(triangle_file("#18446744073709551615=CARTESIAN_POINT('',());"));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->next_id, 18446744073709551615u);
  EXPECT_TRUE(loaded->table<e::FaceSurfaceHolder>().empty());  // no wrap to #0
  EXPECT_EQ(loaded->table<e::CartesianPointHolder>().size(), 4u);
}

struct ReportCase {
  const char* report;
  StepLoadError::Syntax expected;
};

TEST(StepLoad, SyntaxErrorsAreReadFromAParserReport) {
  using S = StepLoadError::Syntax;
  const ReportCase cases[] = {
      {"0: at line 12, in Entity:\n#1=A(;\n    ^\n1: at line 12, in Data:", S{"Entity", 12, 5}},
      {"0: at line 12, in Entity:\r\n#1=A(;\r\n^\r\n", S{"Entity", 12, 1}},
      {"no frame here\nat all", S{std::nullopt, 0, 0}},
      {"0: at line 3, in Entity:\nx\n  ^ here", S{"Entity", 3, 0}},
      {"0: at line 3, in Entity_2 x::::", S{"Entity_2 x", 3, 0}},
      {"0: at line 3, in Bad-Rule:", S{std::nullopt, 3, 0}},
      {"0: at line 3, in R\xC3\xA9gle:", S{std::nullopt, 3, 0}},
      {"0: at line 3, in AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA:",
       S{std::nullopt, 3, 0}},  // 65 bytes
      {"0: at line 99999999999999999999, in Entity:", S{"Entity", 0, 0}},
      {"0: at line x, in Entity:", S{"Entity", 0, 0}},
      {"0: at line 4", S{std::nullopt, 4, 0}},
      {"header\n0: at line 5, in A:\nsrc\n\t^", S{"A", 5, 2}},
  };
  for (const ReportCase& c : cases) {
    EXPECT_EQ(syntax_error_from_report(c.report), StepLoadError{c.expected}) << c.report;
  }
}

}  // namespace
}  // namespace vantorel::kernel::io::load
