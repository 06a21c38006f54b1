// A written result prints what its value tree would: texts taken apart at
// every size bound against the parse-and-print of the same text, and the
// members set beside a shared text against the tree with those members.
#include "shell/control/results/written_result.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "base/json/json.hpp"

namespace vantorel::shell::control {
namespace {

namespace json = base::json;

std::string printed(std::string_view text) { return json::to_text(json::parse(text).value()); }

std::string rewritten(std::string_view text, std::size_t whole_below) {
  std::string out = "kept:";
  append_value_text(text, out, whole_below);
  EXPECT_EQ(out.substr(0, 5), "kept:");
  return out.substr(5);
}

TEST(AppendValueText, PrintsWhatTheParsedValuePrintsAtEverySizeBound) {
  const char* const texts[] = {
      // Keys out of order, nested, in arrays; the empty containers.
      R"({"b":1,"a":{"z":[3,{"y":true,"x":null}],"c":{}},"A":[],"aa":"s"})",
      // The last of equal keys wins, also after a key that sorts between them.
      R"({"k":1,"j":2,"k":{"b":3,"a":4},"k":[5]})",
      // Keys with escapes sort by their bytes, decoded; strings keep their characters.
      R"({"\u0062":"x\n\"y\\","a\"":1,"é":"\u00e9\t","\/":"a\/b","":0})",
      // Numbers in every spelling the records write, re-spelled by the value writer.
      R"([1.0,-0.0,1e-6,1e+16,0.00001,-5,12345678901234567890,18446744073709551616,2.5E3,-9007199254740993,0.1])",
      // A pretty text: white space between every token.
      "{\n  \"b\" : [ 1 , 2 ] ,\n\t\"a\" : { \"d\" : \"x y\" , \"c\" : -1.5 }\r\n}\n",
      // Brackets and commas inside strings are no structure.
      R"({"s":"}],{[:","t":["]","}",","],"u":{"\\":"\\\\"}})",
      // Scalars and a top-level array of objects.
      R"("only a string")",
      "  42 ",
      R"([{"b":2,"a":1},[[{"d":[],"c":{}}]],"x"])",
  };
  for (const char* text : texts) {
    const std::string expected = printed(text);
    for (const std::size_t whole_below : {std::size_t{0}, std::size_t{1}, std::size_t{12}, kWholeValueBytes}) {
      EXPECT_EQ(rewritten(text, whole_below), expected) << text << " taken apart from " << whole_below << " bytes";
    }
  }
}

TEST(AppendValueText, TakesALargeDocumentApartAsItsTreePrintsIt) {
  // Far past the size bound, as an imported drawing's sketch is.
  std::string text = R"({"schema":"s","features":[{"type":"sketch","entities":[)";
  for (int i = 0; i < 3000; ++i) {
    if (i > 0) text += ',';
    text += R"({"type":"spline","id":"e)" + std::to_string(i) + R"(","points":[[)" + std::to_string(i) +
            R"(.5,1e-7],[2.0,-0.0]],"closed":false,"degree":3})";
  }
  text += R"(],"id":"f1"}],"name":"Part"})";
  ASSERT_GT(text.size(), 8 * kWholeValueBytes);
  EXPECT_EQ(rewritten(text, kWholeValueBytes), printed(text));
}

WrittenResult small_result() {
  WrittenResult::Builder b;
  b.member("b", json::Value(1));
  b.begin_member("d") += R"({"y":[1,2],"x":"q"})";  // written as the caller's text, unchanged
  b.member("f", json::Value("six"));
  return std::move(b).finish(7);
}

TEST(WrittenResult, SetsMembersInKeyOrderAroundTheSharedText) {
  struct Case {
    std::vector<std::pair<std::string, json::Value>> set;
    const char* expected;
  };
  const Case cases[] = {
      {{}, R"({"b":1,"d":{"y":[1,2],"x":"q"},"f":"six"})"},
      {{{"a", json::Value("first")}}, R"({"a":"first","b":1,"d":{"y":[1,2],"x":"q"},"f":"six"})"},
      {{{"operationId", json::Value("op3")}}, R"({"b":1,"d":{"y":[1,2],"x":"q"},"f":"six","operationId":"op3"})"},
      {{{"c", json::Value(true)}, {"e", json::Value(nullptr)}},
       R"({"b":1,"c":true,"d":{"y":[1,2],"x":"q"},"e":null,"f":"six"})"},
      // Setting a key the text holds replaces its member; setting it twice keeps the last.
      {{{"d", json::Value(2)}, {"z", json::Value(0)}, {"d", json::Value(3)}}, R"({"b":1,"d":3,"f":"six","z":0})"},
  };
  for (const Case& c : cases) {
    WrittenResult result = small_result();
    EXPECT_EQ(result.revision(), 7u);
    auto shared = std::make_shared<const std::string>(result.release_text());
    EXPECT_EQ(*shared, R"({"b":1,"d":{"y":[1,2],"x":"q"},"f":"six"})");
    result.share_text(shared);
    for (const auto& [key, value] : c.set) result.insert_or_assign(key, value);
    std::string out;
    result.append_to(out);
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(result.size(), out.size()) << c.expected;
    EXPECT_EQ(*shared, R"({"b":1,"d":{"y":[1,2],"x":"q"},"f":"six"})") << "the shared text is never changed";
  }
}

TEST(WrittenResult, WritesAnEmptyObjectAndTheMembersSetIntoIt) {
  WrittenResult empty = WrittenResult::Builder().finish(std::nullopt);
  std::string out;
  empty.append_to(out);
  EXPECT_EQ(out, "{}");
  EXPECT_EQ(empty.size(), 2u);
  EXPECT_FALSE(empty.revision());
  empty.insert_or_assign("k", json::Value(1));
  empty.insert_or_assign("\"", json::Value(2));
  out.clear();
  empty.append_to(out);
  EXPECT_EQ(out, R"({"\"":2,"k":1})");
  EXPECT_EQ(empty.size(), out.size());
}

}  // namespace
}  // namespace vantorel::shell::control
