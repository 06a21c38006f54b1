/*
 * Checks the part file reader and writer against each other and against exact texts. Helpers
 * splice JSON fragments into documents or whole part files; the reader splits these into a
 * document, stored files and a cache entry, and the writer joins them into text again. Refusal
 * sentences are mostly compared whole, so a change of wording shows up here as a failure. One test
 * reads a fixture from the source tree, and the save test works in a temporary folder of its own.
 */
#include "core/document/files/part_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "base/json/json.hpp"

namespace vantorel::core::document {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Opened as binary so that the bytes arrive unchanged for the byte-for-byte comparison. A file
// that cannot be opened gives an empty string, which is why the caller asserts that the text is
// not empty first.
std::string testdata(const char* name) {
  std::ifstream in(std::string(VANTOREL_SOURCE_DIR) + "/core/document/files/testdata/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A view, not a copy: the text must outlive the span. A temporary passed within the parse call
// itself lives long enough.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string text_of(const regen::EmbeddedFile& file) { return std::string(file.data->begin(), file.data->end()); }

// The features are spliced in raw between the list's brackets, so several need commas between them
// and an empty argument gives an empty list.
part::PartDocument document(std::string_view features) {
  const std::string text =
      R"({"schema":"vantorel.part/1","name":"P","units":"mm","parameters":[],"features":[)" + std::string(features) + "]}";
  return part::read_part_document(base::json::parse(text).value()).value();
}

// Each char becomes one unsigned byte, so "\xFF" is stored as 0xFF whether or not char is signed.
regen::EmbeddedFile stored(std::string name, std::string_view data) {
  return {std::move(name), std::make_shared<const Bytes>(data.begin(), data.end())};
}

// A part document text with the given "embedded" member text appended.
std::string with_embedded(std::string_view embedded) {
  // The member's text goes in unchecked, which lets rows give it a wrong type such as a list or
  // null.
  return R"({"schema":"vantorel.part/1","name":"P","features":[],"embedded":)" + std::string(embedded) + "}";
}

TEST(PartFile, FixtureWithStoredStepDataAndCacheReadsAndWritesBackByteForByte) {
  const std::string text = testdata("bracket.vtpt");
  ASSERT_FALSE(text.empty());
  auto file = parse_part_file(bytes_of(text));
  ASSERT_TRUE(file) << file.error();
  const PartFile& f = file.value();
  // The cache entry is not counted here although it stands in the same "embedded" object: the
  // reader hands it out separately.
  ASSERT_EQ(f.embedded.size(), 2u);
  EXPECT_EQ(f.embedded.at("m1").name, "bracket.step");
  EXPECT_TRUE(text_of(f.embedded.at("m1")).starts_with("ISO-10303-21;\nHEADER;\n"));
  EXPECT_EQ(*f.embedded.at("m2").data, (Bytes{0xFF, 0x00, 0x01, 0x02, 0x03}));
  ASSERT_TRUE(f.geometry_cache);
  EXPECT_EQ(f.geometry_cache->key, "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
  EXPECT_EQ(*f.geometry_cache->data, (Bytes{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(f.document.features.size(), 3u);

  // The document itself never holds the file's "embedded" member.
  std::string compact;
  part::PartDocument::write_compact_json(f.document, compact);
  // The search includes the opening brace because an import feature's source has an "embedded"
  // member too, whose value is a string key.
  EXPECT_EQ(compact.find("embedded\":{"), std::string::npos);

  auto written = write_part_file(f.document, f.embedded, &*f.geometry_cache);
  ASSERT_TRUE(written) << written.error();
  // Whole-text equality covers member order, indentation, the choice between "text" and "base64",
  // and the closing line feed at once.
  EXPECT_EQ(written.value(), text);

  // A snapshot carries no cache: the same file without its cache entry.
  auto snapshot = write_part_file(f.document, f.embedded, nullptr);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot.value().find("vtpt-geometry-cache"), std::string::npos);
  EXPECT_NE(snapshot.value().find("\"m2\": {\n      \"base64\": \"/wABAgM=\""), std::string::npos);
}

TEST(PartFile, ReaderRefusalsByteForByte) {
  struct Row {
    std::string text;
    std::string error;
  };
  // Columns count from 1 and point at the offending byte: the object in the second row ends at
  // column 39, a space follows, and the stray x is at 41. The base64 rows use "-" and "_", which
  // belong to the URL-safe alphabet and are refused for a stored file.
  const Row rows[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"schema":"vantorel.part/1","name":"P"} x)", "trailing characters at line 1 column 41"},
      {"7", "invalid type: integer `7`, expected struct PartDocument"},
      {R"({"schema":"vantorel.part/1"})", "missing field `name`"},
      {R"({"schema":"vantorel.part/1","name":"P","colour":"red"})",
       "unknown field `colour`, expected one of `schema`, `name`, `units`, `parameters`, "
       "`features`, `rollback`, "
       "`references`, `material`, `appearance`, `bodyStyles`, `faceNumbering`"},
      {R"({"schema":"vantorel.part/1","name":7})", "invalid type: integer `7`, expected a string"},
      {with_embedded("[]"), "'embedded' must be an object"},
      {with_embedded("null"), "'embedded' must be an object"},
      {with_embedded(R"({"m1":"ISO"})"), "embedded file 'm1' has no data"},
      {with_embedded(R"({"m1":{}})"), "embedded file 'm1' has no data"},
      {with_embedded(R"({"m1":{"name":"a.step","text":7}})"), "embedded file 'm1' has no data"},
      {with_embedded(R"({"m1":{"base64":"QUJD-"}})"), "embedded file 'm1': invalid base64"},
      {with_embedded(R"({"m1":{"base64":"QU_J"}})"), "embedded file 'm1': invalid base64"},
      // A valid stored file does not save a later broken one.
      {with_embedded(R"({"a":{"text":"x"},"b":{"format":"step"}})"),
       "embedded file 'b' has no data"},
  };
  for (const Row& row : rows) {
    auto file = parse_part_file(bytes_of(row.text));
    // Must be an assertion that ends the test, since the next line reads the error of a refused
    // result.
    ASSERT_FALSE(file) << row.text;
    EXPECT_EQ(file.error(), row.error) << row.text;
  }
}

TEST(PartFile, ValuesAndNamesAreCountedWhereTheyStart) {
  struct Row {
    std::string_view text;
    std::size_t count;
  };
  // Each object, list, scalar and member name counts one. In the fourth row these are the outer
  // object, "a", its object, "b", the empty list, "c" and the string: seven. The brackets and
  // comma inside that string add nothing.
  const Row rows[] = {
      {"", 0},
      {"0", 1},
      {"[0,-1.5e+7,true,null]", 5},
      {R"({"a":{"b":[]},"c":"x\"y,[{"})", 7},  // an escaped quote and brackets inside a string
      {R"({ "k" : "v" , "l" : [ 1 , 2 ] })", 7},
      {"[[[[]]]]", 4},
      {"[\"ab\\\\\",0]", 3},  // an escaped backslash ends before the quote
  };
  for (const Row& row : rows) EXPECT_EQ(count_json_values(row.text, 1000), row.count) << row.text;
  // The text holds seven values, the list and six zeros; with a limit of 3 the count ends at 4,
  // the first number that shows the limit was passed.
  EXPECT_EQ(count_json_values("[0,0,0,0,0,0]", 3), 4u);  // stops past the limit
}

// A text of tiny values would take some 40 times its size as parsed values:
// it is refused by its count before anything is parsed, and a part just
// within the count still reads.
TEST(PartFile, APartFileOfMoreValuesThanAnyPartNeedsIsRefusedUnparsed) {
  const auto of_values = [](std::size_t values) {
    // The document, its three names, two values and the list hold seven.
    std::string text = R"({"schema":"vantorel.part/1","name":"P","references":[)";
    // Starts at 7 because that many are already in the text, and the first element takes no comma:
    // of_values(9) ends in "[0,0]}". Arguments below 7 still give seven.
    for (std::size_t i = 7; i < values; ++i) text += i == 7 ? "0" : ",0";
    return text + "]}";
  };
  const std::string over = of_values(kMaxPartFileValues + 1);
  // Counted with no effective limit, to prove that the built text is exactly one above the bound
  // before its refusal is tested.
  ASSERT_EQ(count_json_values(over, SIZE_MAX), kMaxPartFileValues + 1);
  const auto refused = parse_part_file(bytes_of(over));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the part holds more than 4194304 values and member names, more than any part document needs");
  // At the bound the reader goes on to the document (whose references are
  // no numbers).
  const auto read = parse_part_file(bytes_of(of_values(kMaxPartFileValues)));
  // The bound itself is allowed. This text is refused too, but with a type error that only the
  // parser can give, which shows that the count let it pass.
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().find("invalid type: integer `0`"), std::string::npos) << read.error();
}

TEST(PartFile, StoredFilesAndCacheEntriesTheReaderTakes) {
  struct Row {
    std::string embedded;            // the member's text; empty: no member
    std::string key;                 // the stored file looked at
    std::string name;                // its name
    std::string data;                // its bytes
    std::optional<std::string> cache;  // the cache key taken
  };
  // Members without the enclosing braces, so that a row can append its own "base64" or leave it
  // out.
  const std::string cache = R"("format":"vtpt-geometry-cache","key":"k1")";
  // A name that is absent or no string falls back to the default, while an empty one is kept.
  // Whitespace and "=" are skipped wherever they stand in base64, so the row with escapes reduces
  // to "QUJD", which is "ABC"; missing padding is accepted, as "QUJDRA" gives "ABCD". The format
  // "STEP" does not keep an entry from being read as a stored file.
  const Row rows[] = {
      {"", "", "", "", std::nullopt},
      {"{}", "", "", "", std::nullopt},
      {R"({"m":{"base64":"QUJD"}})", "m", "model.step", "ABC", std::nullopt},
      {R"({"m":{"name":"","text":"x"}})", "m", "", "x", std::nullopt},
      {R"({"m":{"name":7,"text":""}})", "m", "model.step", "", std::nullopt},
      // "text" wins; its "base64" is never decoded.
      {R"({"m":{"base64":"!!","text":"T"}})", "m", "model.step", "T", std::nullopt},
      {R"({"m":{"base64":"Q\r\nU=J\tD\f =="}})", "m", "model.step", "ABC", std::nullopt},
      {R"({"m":{"base64":"QUJDRA"}})", "m", "model.step", "ABCD", std::nullopt},
      {R"({"m":{"format":"STEP","text":"s"}})", "m", "model.step", "s", std::nullopt},
      {"{\"c\":{" + cache + ",\"base64\":\"QUJD\"}}", "", "", "", "k1"},
      {"{\"c\":{" + cache + "}}", "", "", "", std::nullopt},
      {"{\"c\":{" + cache + ",\"base64\":\"-\"}}", "", "", "", std::nullopt},
      {"{\"c\":{" + cache + ",\"base64\":7}}", "", "", "", std::nullopt},
      // The last cache entry decides, also when it cannot be taken.
      {"{\"a\":{" + cache + ",\"base64\":\"QUJD\"},\"b\":{" + cache + "}}", "", "", "", std::nullopt},
      {R"({"a":{"format":"vtpt-geometry-cache","key":"k0","base64":""},"b":{"format":"vtpt-geometry-cache","key":"k2","base64":"QQ"}})",
       "", "", "", "k2"},
  };
  for (const Row& row : rows) {
    const std::string text = row.embedded.empty() ? R"({"schema":"vantorel.part/1","name":"P"})"
                                                  : with_embedded(row.embedded);
    auto file = parse_part_file(bytes_of(text));
    ASSERT_TRUE(file) << text << ": " << file.error();
    const PartFile& f = file.value();
    // Rows with cache entries expect no stored file, even where the cache cannot be taken: such an
    // entry is dropped, whereas any other entry without data refuses the whole file.
    EXPECT_EQ(f.embedded.size(), row.key.empty() ? 0u : 1u) << text;
    if (!row.key.empty()) {
      ASSERT_TRUE(f.embedded.contains(row.key)) << text;
      EXPECT_EQ(f.embedded.at(row.key).name, row.name) << text;
      EXPECT_EQ(text_of(f.embedded.at(row.key)), row.data) << text;
    }
    EXPECT_EQ(f.geometry_cache ? std::optional(f.geometry_cache->key) : std::nullopt, row.cache) << text;
  }
}

TEST(PartFile, ReaderErrorsHideFileContents) {
  // Quoted values from the file are never repeated in a message.
  auto file = parse_part_file(bytes_of(R"({"schema":"vantorel.part/1","name":"P","features":"secret plans"})"));
  // A string stands where the feature list belongs, so the message is a type error; unlike the
  // integer `7` in the refusal rows, the string must not be quoted in it.
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().find("secret"), std::string::npos) << file.error();
}

constexpr std::string_view kImportM1 = R"({"id":"f1","type":"import","source":{"embedded":"m1"}})";
constexpr std::string_view kImportM2 = R"({"id":"f2","type":"import","source":{"embedded":"m2"}})";
constexpr std::string_view kImportPath = R"({"id":"f3","type":"import","source":{"path":"/a.step"}})";

TEST(PartFile, WriterStoresOnlyFilesThatImportFeaturesName) {
  // Three cases in one table: "m1" is plain text, "m2" is a byte that is never valid UTF-8 and so
  // forces base64, and "old" is named by no feature.
  const std::map<std::string, regen::EmbeddedFile> table = {
      {"m1", stored("a.step", "ISO")}, {"m2", stored("b.step", "\xFF")}, {"old", stored("c.step", "gone")}};
  const GeometryCacheBlob cache{"k", std::make_shared<const Bytes>(Bytes{1, 2, 3})};

  const std::string none = write_part_file(document(std::string(kImportPath)), table, nullptr).value();
  // "embedded" sorts before "features", so a text opening with "features" has no such member.
  EXPECT_TRUE(none.starts_with("{\n  \"features\": [")) << none;
  EXPECT_EQ(none.find("embedded\": {"), std::string::npos);
  EXPECT_TRUE(none.ends_with("\n  \"units\": \"mm\"\n}\n")) << none;
  EXPECT_NE(none.find("\"parameters\": [],"), std::string::npos);

  // No feature names a stored file here, so "embedded" exists for the cache alone; bytes 1, 2, 3
  // become "AQID".
  const std::string only_cache = write_part_file(document(""), table, &cache).value();
  EXPECT_EQ(only_cache,
            "{\n  \"embedded\": {\n    \"vtpt-geometry-cache\": {\n      \"base64\": \"AQID\",\n"
            "      \"format\": \"vtpt-geometry-cache\",\n      \"key\": \"k\",\n      \"name\": \"geometry cache\"\n"
            "    }\n  },\n  \"features\": [],\n  \"name\": \"P\",\n  \"parameters\": [],\n"
            "  \"schema\": \"vantorel.part/1\",\n  \"units\": \"mm\"\n}\n");

  // The features name m2, m1 and m1 again. The result must hold two entries, so repeated use of a
  // key does not store the file twice.
  const std::string text = std::string(kImportM2) + "," + std::string(kImportM1) + "," +
                           R"({"id":"f4","type":"import","source":{"embedded":"m1"}})";
  const std::string both = write_part_file(document(text), table, nullptr).value();
  auto back = parse_part_file(bytes_of(both)).value();
  ASSERT_EQ(back.embedded.size(), 2u);
  EXPECT_EQ(back.embedded.at("m1").name, "a.step");
  EXPECT_EQ(*back.embedded.at("m2").data, Bytes{0xFF});
  EXPECT_NE(both.find("\"m2\": {\n      \"base64\": \"/w==\",\n      \"format\": \"step\""), std::string::npos);
  EXPECT_NE(both.find("\"m1\": {\n      \"format\": \"step\",\n      \"name\": \"a.step\",\n      \"text\": \"ISO\""),
            std::string::npos);
  EXPECT_EQ(both.find("gone"), std::string::npos);

  const std::map<std::string, regen::EmbeddedFile> empty_file = {{"m1", stored("e.step", "")}};
  EXPECT_NE(write_part_file(document(std::string(kImportM1)), empty_file, nullptr).value().find("\"text\": \"\""),
            std::string::npos);
}

TEST(PartFile, AStoredFileNamedLikeTheCacheEntryIsKeptOverTheCache) {
  // The feature's key equals the name the writer gives its cache entry, and an object can hold
  // only one of them. A lost cache costs a regeneration; a lost stored file would leave the import
  // without its source.
  const GeometryCacheBlob cache{"k", std::make_shared<const Bytes>(Bytes{1, 2, 3})};
  const std::string text =
      write_part_file(document(R"({"id":"f1","type":"import","source":{"embedded":"vtpt-geometry-cache"}})"),
                      {{"vtpt-geometry-cache", stored("a.step", "ISO")}}, &cache)
          .value();
  const PartFile back = parse_part_file(bytes_of(text)).value();
  EXPECT_EQ(text_of(back.embedded.at("vtpt-geometry-cache")), "ISO");
  EXPECT_FALSE(back.geometry_cache);
}

TEST(PartFile, WriterRefusals) {
  // One named file is present and the other is not: every key a feature names has to be found.
  auto missing = write_part_file(document(std::string(kImportM1) + "," + std::string(kImportM2)),
                                 {{"m1", stored("a.step", "x")}}, nullptr);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "embedded file 'm2' is missing");

  part::PartDocument doc = document(R"({"id":"f1","type":"box","size":[1,2,3]})");
  // The same document is written successfully first, so the later refusal comes from the opacity
  // alone. JSON has no notation for NaN, so such a value could not be read back.
  ASSERT_TRUE(write_part_file(doc, {}, nullptr));
  doc.appearance.emplace();
  doc.appearance->opacity = std::numeric_limits<double>::quiet_NaN();
  auto non_finite = write_part_file(doc, {}, nullptr);
  ASSERT_FALSE(non_finite);
  EXPECT_EQ(non_finite.error(),
            "cannot save: appearance.opacity is not a finite number; give it a value and save again");
}

TEST(PartFile, SaveReplacesTheFileOnlyWhenTheTextIsWhole) {
  // A writable array, because mkdtemp replaces the X's in place with the folder's unique name.
  char pattern[] = "/tmp/vantorel-part-file-XXXXXX";
  const fs::path folder = ::mkdtemp(pattern);
  const fs::path target = folder / "p.vtpt";
  // The temporary stream closes at the end of this statement, so "old" is on disk before the save
  // replaces it.
  std::ofstream(target) << "old";
  ASSERT_TRUE(save_part_file(target, document(std::string(kImportM1)), {{"m1", stored("a.step", "ISO")}}, nullptr));
  std::ifstream in(target, std::ios::binary);
  const std::string saved((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(parse_part_file(bytes_of(saved)).value().embedded.at("m1").name, "a.step");
  EXPECT_FALSE(fs::exists(folder / "p.vtpt.tmp"));

  auto refused = save_part_file(target, document(std::string(kImportM2)), {}, nullptr);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "embedded file 'm2' is missing");
  // Opened anew by path: the first stream would keep reading the earlier file even if a rename had
  // put another in its place.
  std::ifstream again(target, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), saved);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace vantorel::core::document
