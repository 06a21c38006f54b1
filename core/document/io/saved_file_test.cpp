/*
 * Checks of_written and text_lossy against literal expected values, with absolute, relative and
 * empty input and with well-formed and ill-formed UTF-8. No file is written, so the paths need not
 * exist.
 */
#include "core/document/io/saved_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace vantorel::core::document {
namespace {

TEST(SavedFileTest, RecordsFullPathRevisionSizeAndDigest) {
  const SavedFile abs = SavedFile::of_written("/work/a.vtpt", 4, "abc");
  EXPECT_EQ(abs.path, "/work/a.vtpt");
  EXPECT_EQ(abs.revision, 4u);
  EXPECT_EQ(abs.bytes, 3u);
  EXPECT_EQ(abs.sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  const SavedFile empty = SavedFile::of_written("/e", std::nullopt, "");
  EXPECT_EQ(empty.bytes, 0u);
  EXPECT_EQ(empty.sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

  // The expected path is built at run time, so the test holds in whatever folder it runs.
  const SavedFile rel = SavedFile::of_written("sub/b.vtpt", 1, "x");
  EXPECT_EQ(rel.path, (std::filesystem::current_path() / "sub/b.vtpt").string());
}

// Literals such as "a\xff" "b" are split because a hex escape would otherwise take the b as one
// more digit. The multi-byte rows separate a truncated sequence, replaced once, from bytes that
// can start no valid sequence, replaced one by one.
TEST(SavedFileTest, PathTextReplacesEachIllFormedSequenceOnce) {
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"a\xff" "b", "a\xef\xbf\xbd" "b"},
      {"\xe2\x82", "\xef\xbf\xbd"},                        // truncated: one replacement
      {"\xe0\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // overlong: each byte
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // surrogate
      {"\xf0\x9f\x98\x80!", "\xf0\x9f\x98\x80!"},
      {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_lossy(c.bytes), c.text);
  EXPECT_EQ(SavedFile::of_written("/x/\xff.vtpt", 1, "").path, "/x/\xef\xbf\xbd.vtpt");
}

}  // namespace
}  // namespace vantorel::core::document
