#include "apps/mcp/tools/modeling/save_part.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "apps/mcp/tools/modeling/path_arg.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

TEST(SavePath, ExtensionRuleForPartsAndDrawings) {
  struct Row {
    std::string_view path;
    std::string_view part;     // "!" + extension: refused
    std::string_view drawing;
  };
  const Row rows[] = {
      {"/p/bracket", "/p/bracket.vtpt", "/p/bracket.vtdrw"},
      {"/p/Bracket.VTPT", "/p/Bracket.VTPT", "!VTPT"},
      {"/p/frame.VtAsm", "/p/frame.VtAsm", "!VtAsm"},
      {"/d/sheet.VTDRW", "!VTDRW", "/d/sheet.VTDRW"},
      {"/p/bracket.step", "!step", "!step"},
      {"/p/bracket.", "!", "!"},
      {"/p/.vtpt", "/p/.vtpt.vtpt", "/p/.vtpt.vtdrw"},
      {"/p/", "/p.vtpt", "/p.vtdrw"},
      {"/p/.", "/p.vtpt", "/p.vtdrw"},
      {"/", "/", "/"},
      {"/p/..", "/p/..", "/p/.."},
      {"/p/a.tar.gz", "!gz", "!gz"},
  };
  for (const Row& r : rows) {
    for (bool drawing : {false, true}) {
      const std::string_view expected = drawing ? r.drawing : r.part;
      auto fitted = drawing ? drawing_save_path(std::string(r.path)) : part_save_path(std::string(r.path));
      if (expected.starts_with('!')) {
        ASSERT_FALSE(fitted) << r.path;
        EXPECT_NE(fitted.error().detail.find("(got ." + std::string(expected.substr(1)) + ")"), std::string::npos)
            << fitted.error().detail;
      } else {
        ASSERT_TRUE(fitted) << r.path;
        EXPECT_EQ(*fitted, expected);
      }
    }
  }
}

TEST(PathArg, TrimsQuotesExpandsHomeAndRequiresAbsolute) {
  ::setenv("HOME", "/home/ai", 1);
  struct Row {
    std::string_view raw;
    std::string_view out;  // "!" + message
  };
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
