/*
 * Pins the id rule, the record format and the choice of snapshot extension. Record texts are
 * written by hand, so a change to the field table that breaks stored records shows up here.
 * Reading is tried on objects, arrays and damaged text, and writing is checked first against exact
 * text and then by reading the result back.
 */
#include "core/document/recovery/recovery_entry.hpp"

#include <gtest/gtest.h>

namespace vantorel::core::document {
namespace {

TEST(RecoveryEntryTest, EntryIdsNeedTwoShortPartsOfIdCharacters) {
  // The longest accepted part and the first refused length, tried below on either side of the
  // slash.
  const std::string p64(64, 'a'), p65(65, 'a');
  struct Case {
    std::string id;
    bool ok;
  } cases[] = {
      {"a/b", true},         {p64 + "/" + p64, true}, {"s1-2_x/m-1_A", true}, {"", false},
      {"/b", false},         {"a/", false},           {"a/b/c", false},       {"a b/c", false},
      {"a/b c", false},      {p65 + "/b", false},     {"a/" + p65, false},    {"ab", false},
      {"a.b/c", false},      {"a/\xc3\xa9", false},
  };
  // The last case ends in a two-byte UTF-8 letter, which is refused because neither byte is in the
  // ASCII ranges.
  for (const Case& c : cases) EXPECT_EQ(parse_entry_id(c.id).has_value(), c.ok) << c.id;
  const auto parts = parse_entry_id("s5-9/m1");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->first, "s5-9");
  EXPECT_EQ(parts->second, "m1");
}

TEST(RecoveryEntryTest, ModelIdCheckNamesTheRefusedId) {
  EXPECT_TRUE(check_model_id("part-1_A"));
  // The dot is the one character at fault; the message must quote the id as it was given.
  const auto refused = check_model_id("part.1");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "invalid model id 'part.1'");
  EXPECT_EQ(refused.error().code, operation::ErrorCode::kBadRequest);
  EXPECT_FALSE(refused.error().hint);
  EXPECT_FALSE(check_model_id(""));
}

TEST(RecoveryEntryTest, RecordsReadFromObjectsOrArrays) {
  // Members come out of order, with an unknown nested one among them, and an explicit null path
  // must read as no path.
  const auto full = read_recovery_entry(
      R"({"savedAt":5,"id":"x","modelId":"m1","name":"Bracket","sourcePath":null,"revision":3,"bytes":10,)"
      R"("extra":[1,{"a":2}],"kind":"drawing","sourceModelId":"m0"})");
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full.value().model_id, "m1");
  EXPECT_FALSE(full.value().source_path);
  EXPECT_EQ(full.value().kind, "drawing");
  EXPECT_EQ(full.value().source_model_id, "m0");

  // Without "kind" and the optional members the record still reads, and the kind falls back to the
  // struct's default.
  const auto defaults = read_recovery_entry(R"({"id":"x","modelId":"m1","name":"n","revision":1,"savedAt":2,"bytes":3})");
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults.value().kind, "part");
  EXPECT_FALSE(defaults.value().source_model_id);

  // Array values are taken by position: the fourth is the path, then revision 1, saved time 2 and
  // 3 bytes. Kind and source model are left off and take their defaults.
  const auto seven = read_recovery_entry(R"(["x","m1","n","/a/b.vtpt",1,2,3])");
  ASSERT_TRUE(seven) << seven.error();
  EXPECT_EQ(seven.value().source_path, "/a/b.vtpt");
  EXPECT_EQ(seven.value().kind, "part");
  const auto nine = read_recovery_entry(R"(["x","m1","n",null,1,2,3,"assembly",null])");
  ASSERT_TRUE(nine);
  EXPECT_EQ(nine.value().kind, "assembly");
}

TEST(RecoveryEntryTest, DamagedRecordsAreRefusedWithASentence) {
  // Complete except for "bytes" and the braces, so an object case below fails only for what it
  // appends or leaves out. The null kind shows that the default stands in for a missing member,
  // not for a null one.
  const char* base = R"("id":"x","modelId":"m1","name":"n","revision":1,"savedAt":2)";
  const std::string cases[] = {
      std::string("{") + base + "}",                          // no bytes
      std::string("{") + base + R"(,"bytes":-1})",            // negative
      std::string("{") + base + R"(,"bytes":1.5})",           // fractional
      std::string("{") + base + R"(,"bytes":1,"name":"b"})",  // member twice
      std::string("{") + base + R"(,"bytes":"1"})",           // wrong type
      std::string("{") + base + R"(,"bytes":1,"kind":null})",
      std::string("{") + base + R"(,"bytes":1} x)",           // trailing text
      R"(["x","m1","n",null,1,2])",                           // six values
      R"(["x","m1","n",null,1,2,3,"part",null,4])",           // ten values
      "",
      "[",
      "null",
  };
  for (const std::string& text : cases) {
    const auto r = read_recovery_entry(text);
    ASSERT_FALSE(r) << text;
    // The caller gets a text to show or log, so a refusal without one would also fail.
    EXPECT_FALSE(r.error().empty()) << text;
  }
}

TEST(RecoveryEntryTest, WrittenRecordIsPrettyInMemberOrderAndReadsBack) {
  RecoveryEntry e;
  e.id = "s1-2/m1";
  e.model_id = "m1";
  e.name = "Bracket";
  e.revision = 4;
  e.saved_at = 1700000000000;
  e.bytes = 120;
  // The kind is written although it equals its default, while the unset path, source model and
  // other optional members leave no trace, not even a null.
  EXPECT_EQ(recovery_entry_text(e), "{\n  \"id\": \"s1-2/m1\",\n  \"modelId\": \"m1\",\n  \"name\": \"Bracket\",\n"
                                    "  \"revision\": 4,\n  \"savedAt\": 1700000000000,\n  \"bytes\": 120,\n"
                                    "  \"kind\": \"part\"\n}");
  e.source_path = "/home/u/b.vtpt";
  e.kind = "drawing";
  e.source_model_id = "m0";
  const auto back = read_recovery_entry(recovery_entry_text(e));
  ASSERT_TRUE(back);
  // The defaulted operator== compares all members, so one lost or altered on the way fails here.
  EXPECT_EQ(back.value(), e);
  // The file as the snapshot's session knew it follows the older members,
  // and reads back.
  e.source_stamp = "2049:12:345:1767225600.000000005";
  e.source_content_key = "sha256-00ff";
  const std::string text = recovery_entry_text(e);
  // Newer members must follow the older ones, so that the positions in array records stay the
  // same.
  EXPECT_LT(text.find("\"sourceModelId\""), text.find("\"sourceStamp\""));
  EXPECT_LT(text.find("\"sourceStamp\""), text.find("\"sourceContentKey\""));
  const auto stamped = read_recovery_entry(text);
  ASSERT_TRUE(stamped);
  EXPECT_EQ(stamped.value(), e);
}

TEST(RecoveryEntryTest, SnapshotExtensionFollowsTheKind) {
  EXPECT_EQ(snapshot_extension("drawing"), "vtdrw");
  EXPECT_EQ(snapshot_extension("assembly"), "vtasm");
  EXPECT_EQ(snapshot_extension("part"), "vtpt");
  // A word that is no known kind gets the part extension.
  EXPECT_EQ(snapshot_extension("sketch"), "vtpt");
}

}  // namespace
}  // namespace vantorel::core::document
