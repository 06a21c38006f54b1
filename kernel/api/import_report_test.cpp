/*
 * Checks how import issues are grouped, worded and collected, on issues built by two small helpers
 * instead of a real import. A table of single-group inputs pins the exact report line for each
 * wording branch, and a mixed list then pins grouping and order. The last tests cover the
 * collector and the exact match on the hidden-bodies code.
 */
#include "kernel/api/import_report.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vantorel::kernel::api {
namespace {

ImportIssue issue(std::string code, std::optional<std::string> subject, bool warning = true,
                  std::string text = "") {
  // The default sentence is built before the return statement moves `code` and `subject`; "Shell
  // #3" with "shell_skipped" gives "Shell #3: shell_skipped". An issue with an empty sentence
  // can't be made here, since empty text asks for the default.
  if (text.empty()) text = (subject ? *subject : std::string("file")) + ": " + code;
  return ImportIssue{std::move(code), std::move(text), std::move(subject), warning};
}

// Each issue gets a subject and the warning flag, so two or more of them take the counted-line
// branch.
std::vector<ImportIssue> named(const std::string& code, const std::vector<std::string>& subjects) {
  std::vector<ImportIssue> out;
  for (const std::string& s : subjects) out.push_back(issue(code, s));
  return out;
}

struct FoldCase {
  const char* name;
  std::vector<ImportIssue> issues;
  std::string text;  // of the one entry
};

TEST(ImportReport, FoldsOneCodeIntoOneLine) {
  // The cut falls after five names: five get no tail, while six show five and 6 - 5 gives "... and
  // 1 more". "Shell" lacks the prefix's trailing space, so it keeps the whole list uncompacted.
  const std::vector<FoldCase> cases{
      {"one issue keeps its own sentence",
       {issue("shell_skipped", "Shell #4", true, "Shell #4: skipped (no faces)")},
       "Shell #4: skipped (no faces)"},
      {"shell names are compacted", named("shell_skipped", {"Shell #1", "Shell #2", "Shell #7"}),
       "Skipped, nothing could be displayed: 3 bodies (Shell #1, #2, #7)"},
      {"five names and no more", named("mesh_only_body", {"A", "B", "C", "D", "E"}),
       "Could not be converted to an exact solid; Edit as Part keeps them as mesh-only bodies: "
       "5 bodies (A, B, C, D, E)"},
      {"six names", named("no_triangles", {"A", "B", "C", "D", "E", "F"}),
       "Produced no triangles: 6 bodies (A, B, C, D, E, ... and 1 more)"},
      {"seven names", named("mesh_only_body", {"A", "B", "C", "D", "E", "F", "G"}),
       "Could not be converted to an exact solid; Edit as Part keeps them as mesh-only bodies: "
       "7 bodies (A, B, C, D, E, ... and 2 more)"},
      {"compaction needs every name prefixed", named("voids_released", {"Shell #1", "Part 2"}),
       "Cavities could not be kept in the solid; imported as separate bodies: 2 bodies (Shell #1, "
       "Part 2)"},
      {"a bare prefix counts and leaves nothing", named("mesh_repaired", {"Shell ", "Shell #3", "Shell "}),
       "Mesh repaired: 3 bodies (Shell , #3, )"},
      {"a shorter name is not prefixed", named("mesh_invalid", {"Shell #1", "Shell"}),
       "Skipped, invalid mesh: 2 bodies (Shell #1, Shell)"},
      {"an unknown code is its own message", named("xyz", {"A", "B"}), "xyz: 2 bodies (A, B)"},
      {"an issue without subject joins the sentences",
       {issue("faces_dropped", "A", true, "A: 2 faces dropped"),
        issue("faces_dropped", std::nullopt, true, "some faces dropped"),
        issue("faces_dropped", "B", true, "B: 1 face dropped")},
       "A: 2 faces dropped; some faces dropped; B: 1 face dropped"},
  };
  for (const FoldCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ImportReport report = summarize_import_issues(c.issues);
    // Ends the test when the fold gave no entry, since report[0] below would then read out of
    // range.
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0].text, c.text);
    EXPECT_EQ(report[0].count, c.issues.size());
    EXPECT_EQ(report[0].code, c.issues[0].code);
    // Rebuilt from the input without the missing subjects: the joined case expects A and B
    // although its count is 3.
    std::vector<std::string> subjects;
    for (const ImportIssue& i : c.issues)
      if (i.subject) subjects.push_back(*i.subject);
    EXPECT_EQ(report[0].subjects, subjects);
  }
}

TEST(ImportReport, GroupsByCodeAndFlagInOrderOfFirstOccurrence) {
  // Five issues make three groups: surface_body unflagged (first and fourth), shell_skipped
  // flagged (second and fifth) and shell_skipped unflagged (third). Only the flag separates the
  // last two.
  const std::vector<ImportIssue> issues{
      issue("surface_body", "S", false), issue("shell_skipped", "Shell #2"),
      issue("shell_skipped", "Shell #3", false), issue("surface_body", "T", false),
      issue("shell_skipped", "Shell #5"),
  };
  const ImportReport report = summarize_import_issues(issues);
  ASSERT_EQ(report.size(), 3u);
  EXPECT_EQ(report[0],
            (ImportReportEntry{"surface_body", {"S", "T"},
                               "Surface bodies kept as surfaces (not solids in the source file): 2 "
                               "bodies (S, T)",
                               2, false}));
  EXPECT_EQ(report[1].text, "Skipped, nothing could be displayed: 2 bodies (Shell #2, #5)");
  EXPECT_TRUE(report[1].warning);
  // Alone in its group, this issue keeps the helper's default sentence and not the code's summary
  // message.
  EXPECT_EQ(report[2], (ImportReportEntry{"shell_skipped", {"Shell #3"}, "Shell #3: shell_skipped", 1, false}));

  // Of the three entries only report[1] is a warning, so it alone gives a line.
  EXPECT_EQ(import_report_warnings(issues), (std::vector<std::string>{report[1].text}));
  const std::vector<ImportIssue> quiet{issue("hidden_bodies", std::nullopt, false),
                                       issue("surface_body", "S", false)};
  EXPECT_TRUE(import_report_warnings(quiet).empty());
  EXPECT_TRUE(summarize_import_issues({}).empty());
  EXPECT_TRUE(import_report_warnings({}).empty());
}

TEST(ImportIssues, PushKeepsWarningSentencesBesideEveryIssue) {
  ImportIssues collector;
  collector.push(issue("surface_body", "S", false, "S: kept as a surface"));
  EXPECT_TRUE(collector.warnings.empty());
  collector.push(make_import_issue("shell_skipped", true, "Shell #9", "Shell #9: skipped (empty)"));
  EXPECT_EQ(collector.warnings, (std::vector<std::string>{"Shell #9: skipped (empty)"}));
  ASSERT_EQ(collector.issues.size(), 2u);
  EXPECT_EQ(collector.issues[1],
            (ImportIssue{"shell_skipped", "Shell #9: skipped (empty)", "Shell #9", true}));
}

TEST(ImportIssues, HiddenBodiesIssueIsMatchedExactly) {
  EXPECT_FALSE(has_hidden_bodies_issue({}));
  // One code is longer, one differs in case and one is shorter, so a prefix match or a case-blind
  // one would fail here.
  for (const char* near_miss : {"hidden_bodies_x", "Hidden_bodies", "hidden_bodie"})
    EXPECT_FALSE(has_hidden_bodies_issue(std::vector{issue(near_miss, std::nullopt)})) << near_miss;
  // The match comes second and unflagged: the scan has to go past the first issue, and the warning
  // flag plays no part.
  EXPECT_TRUE(has_hidden_bodies_issue(
      std::vector{issue("surface_body", "S"), issue("hidden_bodies", std::nullopt, false)}));
}

}  // namespace
}  // namespace vantorel::kernel::api
