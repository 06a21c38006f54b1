/*
 * Checks the path helpers with tables of inputs and exact results: splitting a file name into
 * extension and stem, adding a wanted extension, turning a part path into an assembly path, and
 * ASCII lowercasing. The cases lean on awkward names such as hidden files, trailing dots or
 * slashes, and bytes that are not UTF-8. The tests share no state, and a failing row prints its
 * input path.
 */
#include "core/document/files/path_names.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vantorel::core::document {
namespace {

namespace fs = std::filesystem;

struct NameRow {
  const char* path;
  std::optional<std::string> extension;
  std::optional<std::string> stem;
};

TEST(PathNamesTest, ExtensionAndStemFollowTheOneRule) {
  // The last dot splits the name unless it is the leading one: "..vtpt" splits at its second dot
  // into "." and "vtpt". A trailing slash or "/." is dropped first, and an extension that is not
  // valid UTF-8 counts as absent while the stem "x" survives.
  const NameRow rows[] = {
      {"Bracket.STEP", "STEP", "Bracket"},
      {"dir/Bracket.final.step", "step", "Bracket.final"},
      {"part.stp.bak", "bak", "part.stp"},
      {"noext", std::nullopt, "noext"},
      {"plan.", std::nullopt, "plan"},
      {".vtpt", std::nullopt, ".vtpt"},
      {"..vtpt", "vtpt", "."},
      {"dir/.hidden.vtpt", "vtpt", ".hidden"},
      {"a/b.vtdrw/", "vtdrw", "b"},
      {"a/b.vtdrw/.", "vtdrw", "b"},
      {"a/..", std::nullopt, std::nullopt},
      {"/", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"x.\xff\xfe", std::nullopt, "x"},
      {"dir.v2/file", std::nullopt, "file"},
  };
  for (const NameRow& row : rows) {
    EXPECT_EQ(path_extension(fs::path(row.path)), row.extension) << row.path;
    EXPECT_EQ(path_stem(fs::path(row.path)), row.stem) << row.path;
  }
}

TEST(PathNamesTest, ExtensionsAreAppendedNeverSwapped) {
  struct Row {
    const char* path;
    const char* wanted;
    const char* expected;
  };
  // An extension that already matches, ignoring case, leaves the path as written, and "stp"
  // satisfies a wanted "step". "plan." has no extension, so ".pdf" goes after its dot.
  const Row rows[] = {
      {"plan", "pdf", "plan.pdf"},
      {"plan.pdf", "pdf", "plan.pdf"},
      {"PLAN.PDF", "pdf", "PLAN.PDF"},
      {"plan.dxf", "pdf", "plan.dxf.pdf"},
      {"plan.txt", "dxf", "plan.txt.dxf"},
      {"model.stp", "step", "model.stp"},
      {"model.STP", "step", "model.STP"},
      {"model.stp", "stl", "model.stp.stl"},
      {"plan.", "pdf", "plan..pdf"},
      {".pdf", "pdf", ".pdf.pdf"},
      {"parts/bracket", "vtpt", "parts/bracket.vtpt"},
      {"parts/bracket.VTPT", "vtpt", "parts/bracket.VTPT"},
      {"bracket.step", "vtpt", "bracket.step.vtpt"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(path_with_extension(fs::path(row.path), row.wanted).native(), row.expected)
        << row.path;
}

TEST(PathNamesTest, AnAssemblySwapsOnlyAPartExtension) {
  struct Row {
    const char* path;
    const char* expected;
  };
  // The swap looks at the file name alone, so the directory "a.vtpt" stays; ".vtpt" is a bare stem
  // and gets the suffix appended.
  const Row rows[] = {
      {"rig.vtpt", "rig.vtasm"},
      {"rig.VTPT", "rig.vtasm"},
      {"dir/rig.VtPt", "dir/rig.vtasm"},
      {"rig.txt", "rig.txt.vtasm"},
      {".vtpt", ".vtpt.vtasm"},
      {"rig.vtasm", "rig.vtasm"},
      {"rig", "rig.vtasm"},
      {"a.vtpt/rig.vtpt", "a.vtpt/rig.vtasm"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(assembly_file_path(fs::path(row.path)).native(), row.expected) << row.path;
}

TEST(PathNamesTest, LowercasingTouchesOnlyAsciiLetters) {
  // The bytes C3 84 are one non-ASCII letter in UTF-8 and must come through unchanged.
  EXPECT_EQ(ascii_lowercase("VtDrW-\xC3\x84Z"), "vtdrw-\xC3\x84z");
}

}  // namespace
}  // namespace vantorel::core::document
