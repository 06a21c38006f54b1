/*
 * Runs tables of paths through the two steps that a save applies before its request: the extension
 * rules and the cleaning of the raw argument. Expected values carry a marker in their first
 * character, "!" for a refusal and, in the first table, "#" for a folder. A plain value must match
 * the result exactly.
 */
#include "apps/mcp/tools/modeling/save_part.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "apps/mcp/tools/modeling/path_arg.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

TEST(SavePath, ExtensionRuleForPartsAndDrawings) {
  struct Row {
    std::string_view path;
    std::string_view part;     // "!" + extension: refused; "#": refused as naming a folder
    std::string_view drawing;
  };
  // "/p/.vtpt" shows that a leading dot starts no extension, "/p/bracket." that a bare final dot
  // is an empty one and is refused, and "/p/a.tar.gz" that only the part after the last dot
  // counts.
  const Row rows[] = {
      {"/p/bracket", "/p/bracket.vtpt", "/p/bracket.vtdrw"},
      {"/p/Bracket.VTPT", "/p/Bracket.VTPT", "!VTPT"},
      {"/p/frame.VtAsm", "/p/frame.VtAsm", "!VtAsm"},
      {"/d/sheet.VTDRW", "!VTDRW", "/d/sheet.VTDRW"},
      {"/p/bracket.step", "!step", "!step"},
      {"/p/bracket.", "!", "!"},
      {"/p/.vtpt", "/p/.vtpt.vtpt", "/p/.vtpt.vtdrw"},
      // A folder is no file name: the extension never makes one of it.
      {"/p/", "#", "#"},
      {"/p/.", "#", "#"},
      {"/", "#", "#"},
      {"/p/..", "#", "#"},
      {"/p/a.tar.gz", "!gz", "!gz"},
  };
  for (const Row& r : rows) {
    // Both rules see each path, since the same extension can be right for one and refused by the
    // other.
    for (bool drawing : {false, true}) {
      const std::string_view expected = drawing ? r.drawing : r.part;
      auto fitted = drawing ? drawing_save_path(std::string(r.path)) : part_save_path(std::string(r.path));
      if (expected == "#") {
        ASSERT_FALSE(fitted) << r.path;
        // The folder refusal suggests a file name with the extension of the rule that was asked.
        EXPECT_EQ(fitted.error().detail, "the path names a folder (got \"" + std::string(r.path) +
                                             "\"); give the file's name too, e.g. /home/me/part." +
                                             (drawing ? "vtdrw" : "vtpt"))
            << r.path;
      } else if (expected.starts_with('!')) {
        ASSERT_FALSE(fitted) << r.path;
        // For a lone "!" the text sought is "(got .)", the empty extension.
        EXPECT_NE(fitted.error().detail.find("(got ." + std::string(expected.substr(1)) + ")"), std::string::npos)
            << fitted.error().detail;
      } else {
        ASSERT_TRUE(fitted) << r.path;
        EXPECT_EQ(*fitted, expected);
      }
    }
  }
}

constexpr std::string_view kControlCharacters =
    "!path must not contain control characters (U+0000 to U+001F or U+007F); ask the user for the full path of the file";

// HOME is set to a known value because the "~" rows are expected to expand to it.
TEST(PathArg, TrimsQuotesExpandsHomeAndRequiresAbsolute) {
  ::setenv("HOME", "/home/ai", 1);
  struct Row {
    std::string_view raw;
    std::string_view out;  // "!" + message
  };
  // The trim also takes the wide space U+3000 and the no-break space U+00A0. "~bob" is not
  // expanded, and the refusal of " a.dxf" quotes the argument before trimming. The NUL row gives
  // its length, 14 bytes, because a view made from the bare literal would stop at the NUL.
  const Row rows[] = {
      {"  \"/data/a.vtpt\"  ", "/data/a.vtpt"},
      {"\u3000/data/a\u00a0", "/data/a"},
      {"~", "/home/ai"},
      {"~/", "/home/ai"},
      {"~/parts/a", "/home/ai/parts/a"},
      {"~\\parts", "/home/ai/parts"},
      {"~bob/a", "!path must be absolute (got \"~bob/a\"). Ask the user for the full path of the file."},
      {" \"\" ", "!path is empty"},
      {"C:\\Data\\a.dxf", "!path must be absolute (got \"C:\\Data\\a.dxf\"). Ask the user for the full path of the file."},
      {" a.dxf", "!path must be absolute (got \" a.dxf\"). Ask the user for the full path of the file."},
      // Control characters anywhere inside (the trim takes them only at the ends).
      {std::string_view("/data/r6\0.vtpt", 14), kControlCharacters},
      {"/data/a\tb.vtpt", kControlCharacters},
      {"/data/a\x7f.vtpt", kControlCharacters},
      {"\"/data/a\nb\"", kControlCharacters},
      {"\t/data/a.vtpt\n", "/data/a.vtpt"},
  };
  for (const Row& r : rows) {
    auto cleaned = normalize_path_arg(r.raw);
    if (r.out.starts_with('!')) {
      ASSERT_FALSE(cleaned) << r.raw;
      EXPECT_EQ(cleaned.error().detail, r.out.substr(1));
    } else {
      ASSERT_TRUE(cleaned) << r.raw;
      EXPECT_EQ(*cleaned, r.out);
    }
  }
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
