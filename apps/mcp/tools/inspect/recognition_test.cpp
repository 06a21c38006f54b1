/*
 * Checks hole labels by themselves, then the condensing of whole replies, by comparing JSON text
 * with what is expected. Most body checks go through body_after, which wraps one body in a reply,
 * runs condense_recognition and checks the added top-level members on the way. Expected texts list
 * keys in alphabetical order, as the serialiser writes them, whatever order the input had.
 */
#include "apps/mcp/tools/inspect/recognition.hpp"

#include <gtest/gtest.h>

#include "base/json/json.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

namespace json = base::json;

// Joins n copies of the item with commas into a JSON array; n = 0 gives "[]".
std::string list_of(int n, std::string_view item) {
  std::string out = "[";
  for (int i = 0; i < n; ++i) out += (i > 0 ? "," : "") + std::string(item);
  return out + "]";
}

// The condensed first body with "next" and "units" checked and dropped.
std::string body_after(const std::string& body, std::size_t m = 60, bool planes = false) {
  // The body must be valid JSON, because the parse result is unwrapped without a check.
  json::Value reply = json::parse(R"({"bodies": [)" + body + "]}").value();
  condense_recognition(reply, m, planes);
  EXPECT_EQ(reply.find("units")->as_string(), "mm, mm²");
  // Length of the advice in bytes. It stands in for the full text, so a change of wording that
  // keeps the length goes unnoticed here.
  EXPECT_EQ(reply.find("next")->as_string().size(), 356u);
  return json::to_text(reply.find("bodies")->as_array()[0]);
}

TEST(Recognition, HoleLabels) {
  const struct {
    std::string_view hole;
    std::string_view label;
  } rows[] = {
      {R"({"diameter": 6.6, "through": true})", "Ø6.6 through"},
      {R"({"diameter": 10, "through": false})", "Ø10 blind"},
      {R"({"diameter": 2.25, "through": "yes"})", "Ø2.25 blind"},
      {R"({"diameter": 3.14159})", "Ø3.142 blind"},
      {R"({"wizard": {"role": "drill", "size": "M6", "kind": "counterbore", "feature": "f3"}, "diameter": 6.6})",
       "M6 counterbore (f3)"},
      {R"({"wizard": {"role": "drill"}})", "custom hole (?)"},
      {R"({"wizard": {"role": "tap", "size": "M6"}, "diameter": 5, "through": true})", "Ø5 through"},
      {R"({"wizard": "drill", "diameter": "6"})", "Ø0 blind"},
      {"17", "Ø0 blind"},
  };
  for (const auto& r : rows) EXPECT_EQ(hole_label(json::parse(r.hole).value()), r.label) << r.hole;
}

TEST(Recognition, CountsCutsAndGroups) {
  const struct {
    std::string body;
    std::size_t m;
    bool planes;
    std::string condensed;
  } rows[] = {
      {R"({"holes": [{"diameter": 6.6, "through": true}, {"diameter": 6.6, "through": true}, {"diameter": 10}]})", 60,
       false,
       R"({"counts":{"bosses":0,"chamfers":0,"fillets":0,"holes":3},"holeSizes":{"Ø10 blind":1,"Ø6.6 through":2},)"
       R"("holes":[{"diameter":6.6,"through":true},{"diameter":6.6,"through":true},{"diameter":10}],"planarFaces":0})"},
      {R"({"fillets": [{"r": 1}, {"r": 2.123456}], "chamfers": [{}]})", 1, false,
       R"({"chamfers":[{}],"counts":{"bosses":0,"chamfers":1,"fillets":2,"holes":0},"fillets":[{"r":1}],)"
       R"("filletsNotListed":1,"planarFaces":0})"},
      {R"({"planes": [1, 2, 3, 4], "planesOmitted": 12, "bosses": "many", "holesNotListed": 99})", 60, false,
       R"({"bosses":"many","counts":{"bosses":0,"chamfers":0,"fillets":0,"holes":0},"holesNotListed":99,"planarFaces":16})"},
      {R"({"planes": [1, 2, 3, 4, 5], "planesOmitted": 9})", 2, true,
       R"({"counts":{"bosses":0,"chamfers":0,"fillets":0,"holes":0},"planes":[1,2],"planesOmitted":9})"},
      {R"({"planesOmitted": -3})", 60, false,
       R"({"counts":{"bosses":0,"chamfers":0,"fillets":0,"holes":0},"planarFaces":0})"},
  };
  for (const auto& r : rows) EXPECT_EQ(body_after(r.body, r.m, r.planes), r.condensed) << r.body;

  // 75 holes at the default limit: 60 listed, the rest counted; labels
  // come from all 75.
  const std::string many = body_after(R"({"holes": )" + list_of(75, R"({"diameter": 6, "through": true})") + "}");
  // The sizes still say 75 though 60 are listed, which holds only while the labels are collected
  // before the cut. The last check matches the member in "counts", since the list itself would
  // continue with a bracket.
  EXPECT_NE(many.find(R"("holeSizes":{"Ø6 through":75})"), std::string::npos);
  EXPECT_NE(many.find(R"("holesNotListed":15)"), std::string::npos);
  EXPECT_NE(many.find(R"("holes":75)"), std::string::npos);
}

TEST(Recognition, ACounterboredHoleIsOneHoleWithItsCounterbore) {
  // Two drilled holes with one counterbore each arrive as four cylinders. Each counterbore points
  // at its drill by id.
  const std::string drill = R"({"id": "h1", "diameter": 6.6, "through": true, "wizard": {"role": "drill", )"
                            R"("size": "M6", "kind": "counterbore", "feature": "cb"}})";
  const std::string bore = R"({"id": "h2", "diameter": 11, "through": false, "partOf": "h1", )"
                           R"("wizard": {"role": "counterbore", "size": "M6", "kind": "counterbore", "feature": "cb"}})";
  const std::string drill2 = R"({"id": "h3", "diameter": 6.6, "through": true, "wizard": {"role": "drill", )"
                             R"("size": "M6", "kind": "counterbore", "feature": "cb"}})";
  const std::string bore2 = R"({"id": "h4", "diameter": 11, "through": false, "partOf": "h3", )"
                            R"("wizard": {"role": "counterbore", "size": "M6", "kind": "counterbore", "feature": "cb"}})";
  // A limit of 1 shows that folding precedes the cut: two holes remain, so one is not listed.
  // Cutting or counting the raw cylinders would give 3.
  const std::string two = body_after(R"({"holes": [)" + drill + "," + bore + "," + drill2 + "," + bore2 + "]}", 1);
  // The raw string needs its own delimiter, because the label ends in a parenthesis followed by a
  // quote, which would close a plain one.
  EXPECT_NE(two.find(R"x("counts":{"bosses":0,"chamfers":0,"fillets":0,"holes":2},"holeSizes":{"M6 counterbore (cb)":2})x"),
            std::string::npos)
      << two;
  // The folded cylinder keeps all its members, "id" and "partOf" included, and leads the object
  // because its key sorts first.
  EXPECT_NE(two.find(R"("holes":[{"counterbore":{"diameter":11,"id":"h2","partOf":"h1","through":false,)"),
            std::string::npos)
      << two;
  EXPECT_NE(two.find(R"("holesNotListed":1)"), std::string::npos) << two;
  // A mark that names no hole in the list, or the cylinder itself, keeps the
  // cylinder a hole of its own.
  for (std::string_view host : {"h9", "h2"}) {
    std::string stray = bore;
    // The quoted h1 occurs once in the counterbore, as the value of "partOf"; the 4 counts both
    // quotes. Writing h2 there makes the cylinder name itself.
    stray.replace(stray.find("\"h1\""), 4, "\"" + std::string(host) + "\"");
    const std::string kept = body_after(R"({"holes": [)" + drill + "," + stray + "]}");
    // An unfolded counterbore is not a drill, so it is labelled by its diameter even though its
    // wizard entry has a size.
    EXPECT_NE(kept.find(R"x("holeSizes":{"M6 counterbore (cb)":1,"Ø11 blind":1})x"), std::string::npos) << kept;
  }
}

TEST(Recognition, RepliesOfAnyShape) {
  // Covers an empty body list, bodies that are no objects, top-level members that get overwritten,
  // and an array as the whole reply, which is rounded but gets no "next" or "units".
  const struct {
    std::string_view reply;
    std::string_view condensed;
  } rows[] = {
      {R"({"bodies": []})", R"({"bodies":[],"next":"N","units":"mm, mm²"})"},
      {R"({"bodies": [7, "x"], "note": 1.23456})", R"({"bodies":[7,"x"],"next":"N","note":1.2346,"units":"mm, mm²"})"},
      {R"({"next": 1, "units": 2})", R"({"next":"N","units":"mm, mm²"})"},
      {"[1.23456]", "[1.2346]"},
  };
  for (const auto& r : rows) {
    json::Value reply = json::parse(r.reply).value();
    condense_recognition(reply, 60, false);
    // Swaps the long advice for a short mark so that the rows stay readable. A reply that is no
    // object has nothing to swap.
    if (json::Value* next = reply.is_object() ? reply.as_object().find("next") : nullptr) *next = json::Value("N");
    EXPECT_EQ(json::to_text(reply), r.condensed) << r.reply;
  }
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
