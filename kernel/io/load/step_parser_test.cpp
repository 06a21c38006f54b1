#include "kernel/io/load/step_parser.hpp"

#include <gtest/gtest.h>
#include <malloc.h>

#include "base/number_text.hpp"
#include "kernel/io/load/testing/load_test_support.hpp"

namespace vantorel::kernel::io::load {
namespace {

using testing::wrap_data;

// A compact spelling of a parsed tree, to compare whole records at once.
std::string dump(const StepParameter& p) {
  switch (p.kind) {
    case ParameterKind::Typed: return std::string(p.keyword()) + "{" + dump(p.inner()) + "}";
    case ParameterKind::Integer: return "i" + std::to_string(p.value.integer);
    case ParameterKind::Real: return "r" + base::debug_number(p.value.real);
    case ParameterKind::String: return "s<" + std::string(p.text()) + ">";
    case ParameterKind::Enumeration: return "e" + std::string(p.text());
    case ParameterKind::List: {
      std::string out = "[";
      for (std::size_t i = 0; i < p.count; ++i) out += (i ? "," : "") + dump(p.list()[i]);
      return out + "]";
    }
    case ParameterKind::Reference: {
      static const char* forms[] = {"#", "@", "#:", "@:"};
      return forms[static_cast<int>(p.ref_kind)] +
             (p.ref_kind <= InstanceRefKind::ValueInstance ? std::to_string(p.value.number)
                                                           : std::string(p.text()));
    }
    case ParameterKind::NotProvided: return "$";
    case ParameterKind::Omitted: return "*";
  }
  return "?";
}

std::string dump(const StepInstance& instance) {
  std::string out = "#" + std::to_string(instance.id) + "=";
  if (instance.complex) out += "(";
  for (const PartialRecord& r : instance.records) out += std::string(r.keyword) + dump(*r.parameter);
  if (instance.complex) out += ")";
  return out;
}

std::string outcome(std::string_view body) {
  auto parsed = parse_step_text(wrap_data(body));
  if (!parsed) return describe_step_parse_error(parsed.error());
  std::string out;
  for (const StepInstance& i : parsed->data_sections.at(0).instances) out += dump(i);
  return out;
}

// The wrapped file has five lines before the body: line 6 is its first.
struct Snippet {
  const char* body;
  const char* expected;
};
const Snippet kSnippets[] = {
    // the nine kinds, in order
    {"#1=A(B(1),12,-3,+4,1.5,1.E-3,2.,'abc',.T.,(1,(2)),#12,@3,#NAME,@VAL,$,*);",
     "#1=A[B{i1},i12,i-3,i4,r1.5,r0.001,r2.0,s<abc>,eT,[i1,[i2]],#12,@3,#:NAME,@:VAL,$,*]"},
    {"#7 = A ( ) ;", "#7=A[]"},
    {"#2=(A(1)B('x')C());", "#2=(A[i1]B[s<x>]C[])"},
    {"#3=A(LENGTH_MEASURE(25.4),CARTESIAN_POINT(('',(0.,1.))));",
     "#3=A[LENGTH_MEASURE{r25.4},CARTESIAN_POINT{[s<>,[r0.0,r1.0]]}]"},
    // strings
    {"#4=A('it''s','a\\\\b','\\X2\\00E9263A\\X0\\','\\X\\E9','\\S\\i','\\X4\\0001F600\\X0\\');",
     "#4=A[s<it's>,s<a\\b>,s<\xC3\xA9\xE2\x98\xBA>,s<\xC3\xA9>,s<\xC3\xA9>,s<\xF0\x9F\x98\x80>]"},
    {"#5=A('\\X2\\00E\\X0\\','\\X2\\D800\\X0\\','\\Q\\');",
     "#5=A[s<\\X2\\00E\\X0\\>,s<\\X2\\D800\\X0\\>,s<\\Q\\>]"},
    {"#6=A('(');#7=B(/* ) ( */1)/*x*/;", "#6=A[s<(>]#7=B[i1]"},
    // numbers at the ends of their ranges
    {"#8=A(9223372036854775807,-9223372036854775808,1.E-400,-1.E-400);",
     "#8=A[i9223372036854775807,i-9223372036854775808,r0.0,r-0.0]"},
    {"#18446744073709551615=A(#18446744073709551615);",
     "#18446744073709551615=A[#18446744073709551615]"},
    // refusals: line, column, innermost rule
    {"#1=A(9223372036854775808);",
     "not a valid STEP file: syntax error at line 6, column 6 (in integer)"},
    {"#1=A(\n  1.5E309);", "not a valid STEP file: syntax error at line 7, column 3 (in real)"},
    {"#18446744073709551616=A();",
     "not a valid STEP file: syntax error at line 6, column 2 (in entity_instance)"},
    {"#1=A(#18446744073709551616);",
     "not a valid STEP file: syntax error at line 6, column 7 (in reference)"},
    {"#1=A(1)", "not a valid STEP file: syntax error at line 7, column 1 (in entity_instance)"},
    {"#1=A(1,);", "not a valid STEP file: syntax error at line 6, column 8 (in parameter)"},
    {"#1=A(B(1,2));",
     "not a valid STEP file: syntax error at line 6, column 9 (in typed_parameter)"},
    {"#1=A('abc);", "not a valid STEP file: syntax error at line 9, column 1 (in string)"},
    {"#1=A(.T);", "not a valid STEP file: syntax error at line 6, column 8 (in enumeration)"},
    {"#1=A(\"0F\");", "not a valid STEP file: syntax error at line 6, column 6 (in parameter)"},
    {"#1=A(1); /* open", "not a valid STEP file: syntax error at line 6, column 10 (in comment)"},
    {"#1='\xC3\xA9';",
     "not a valid STEP file: syntax error at line 6, column 4 (in keyword)"},
    // lists of numbers of one kind alone, held packed, read as the nodes
    // they stand for; another sort anywhere makes them nodes
    {"#9=A((1,2,3),(1.,2.5),(1,2.),(1.,2),(2147483647,-2147483648),(2147483648,1),(1,'a',2),"
     "(1.,$),( -0. , +1.E2 ),((1,2),(3.)),(1,(2)));",
     "#9=A[[i1,i2,i3],[r1.0,r2.5],[i1,r2.0],[r1.0,i2],[i2147483647,i-2147483648],[i2147483648,i1],"
     "[i1,s<a>,i2],[r1.0,$],[r-0.0,r100.0],[[i1,i2],[r3.0]],[i1,[i2]]]"},
    {"#1=A((1,2,x));", "not a valid STEP file: syntax error at line 6, column 12 (in typed_parameter)"},
    {"#1=A((1,2,));", "not a valid STEP file: syntax error at line 6, column 11 (in parameter)"},
    {"#1=A((1.,2.5E999));", "not a valid STEP file: syntax error at line 6, column 10 (in real)"},
    {"#1=A((1,99999999999999999999));",
     "not a valid STEP file: syntax error at line 6, column 9 (in integer)"},
    {"#1=A((1,2 3));", "not a valid STEP file: syntax error at line 6, column 11 (in parameter_list)"},
};

TEST(StepParser, SnippetsGiveTheirTreeOrTheirSyntaxError) {
  for (const Snippet& s : kSnippets) EXPECT_EQ(outcome(s.body), s.expected) << s.body;
}

TEST(StepParser, ColumnsCountCharactersNotBytes) {
  EXPECT_EQ(outcome("#1=A('\xC3\xA9\xC3\xA9',1,);"),
            "not a valid STEP file: syntax error at line 6, column 13 (in parameter)");
}

std::string nested(int depth) {
  std::string open(static_cast<std::size_t>(depth - 1), '(');
  std::string close(static_cast<std::size_t>(depth - 1), ')');
  return "#1=A(" + open + "1" + close + ");";
}

TEST(StepParser, NestingOf256LoadsAnd257FailsBeforeParsing) {
  EXPECT_TRUE(parse_step_text(wrap_data(nested(256))));
  // The prescan stops at the 257th "(" even though the file is broken later.
  auto deep = parse_step_text(wrap_data("\n" + nested(257) + " garbage"));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error(), (StepLoadError{StepLoadError::NestingTooDeep{256, 7}}));
  EXPECT_EQ(describe_step_parse_error(deep.error()),
            "STEP file nests parameter lists deeper than 256 levels (line 7); refusing to parse it");
  // The parser checks the depth itself as well.
  auto direct = parse_step_exchange(wrap_data(nested(257)));
  ASSERT_FALSE(direct);
  EXPECT_EQ(direct.error(), (StepLoadError{StepLoadError::NestingTooDeep{256, 6}}));
}

TEST(StepParser, PrescanIgnoresParenthesesInStringsAndCommentsButCountsTheirLines) {
  const std::string quiet = "'((('' (((\n' /* (((\n */ ) ) ";
  EXPECT_TRUE(prescan_step_text(quiet + std::string(256, '(')));
  auto refused = prescan_step_text(quiet + std::string(257, '('));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (StepLoadError{StepLoadError::NestingTooDeep{256, 3}}));
  EXPECT_TRUE(prescan_step_text("'unterminated (((((("));
}

TEST(StepParser, FileStructure) {
  // Two DATA sections, a named one among them; the header is kept apart.
  auto two = parse_step_text(
      "ISO-10303-21;HEADER;FILE_NAME('a',$);ENDSEC;DATA;#1=A();ENDSEC;"
      "DATA('second',(#1));#2=B();ENDSEC;END-ISO-10303-21;trailing text");
  ASSERT_TRUE(two);
  EXPECT_EQ(two->header.size(), 1u);
  ASSERT_EQ(two->data_sections.size(), 2u);
  EXPECT_EQ(two->data_sections[1].instances[0].id, 2u);
  auto missing_end = parse_step_text("ISO-10303-21;HEADER;ENDSEC;DATA;ENDSEC;");
  ASSERT_FALSE(missing_end);
  EXPECT_EQ(describe_step_parse_error(missing_end.error()),
            "not a valid STEP file: syntax error at line 1, column 40 (in exchange_file)");
}

TEST(StepParser, SyntaxMessageForms) {
  using S = StepLoadError::Syntax;
  EXPECT_EQ(describe_step_parse_error({S{std::nullopt, 0, 0}}), "not a valid STEP file: syntax error");
  EXPECT_EQ(describe_step_parse_error({S{"DATA section", 0, 0}}),
            "not a valid STEP file: syntax error (in DATA section)");
  EXPECT_EQ(describe_step_parse_error({S{std::nullopt, 12, 0}}),
            "not a valid STEP file: syntax error at line 12");
}

TEST(StepParser, EveryLoadErrorHasItsSentence) {
  using E = StepLoadError;
  const std::pair<E, const char*> cases[] = {
      {{E::Parser{"unexpected token"}}, "STEP parser error: unexpected token"},
      {{E::Syntax{std::nullopt, 12, 7}}, "not a valid STEP file: syntax error at line 12, column 7"},
      {{E::Syntax{std::nullopt, 0, 7}}, "not a valid STEP file: syntax error"},
      {{E::Syntax{"Entity", 0, 7}}, "not a valid STEP file: syntax error (in Entity)"},
      {{E::NestingTooDeep{256, 3}},
       "STEP file nests parameter lists deeper than 256 levels (line 3); refusing to parse it"},
      {{E::Conversion{""}}, "STEP conversion error: "},
      {{E::LostInput{"a second DATA section"}},
       "STEP load lost part of the input: a second DATA section"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(describe_step_parse_error(error), text);
}

// Lists longer than the parser's blocks of gathered elements, nested in one
// another and beside short ones, keep every element in its place.
TEST(StepParser, LongListsKeepEveryElementInOrder) {
  for (const std::size_t n : {std::size_t{1}, std::size_t{16383}, std::size_t{16384},
                              std::size_t{16385}, std::size_t{40000}, std::size_t{65536},
                              std::size_t{65537}, std::size_t{140000}}) {
    std::string numbers;
    for (std::size_t i = 0; i < n; ++i) numbers += (i ? "," : "") + std::to_string(i);
    const std::string body = "#1=A('x',(" + numbers + "),((" + numbers + "),#2,(" + numbers +
                             ")),.T.);\n#2=B((" + numbers + "));\n";
    auto parsed = parse_step_text(wrap_data(body));
    ASSERT_TRUE(parsed) << n;
    const auto& instances = parsed->data_sections.at(0).instances;
    ASSERT_EQ(instances.size(), 2u);
    const auto a = instances[0].records[0].parameter->list();
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a[0].text(), "x");
    EXPECT_EQ(a[3].text(), "T");
    const auto nested = a[2].list();
    ASSERT_EQ(nested.size(), 3u);
    EXPECT_EQ(nested[1].value.number, 2u);
    for (const auto& list : {a[1], nested[0], nested[2],
                             instances[1].records[0].parameter->list()[0]}) {
      ASSERT_EQ(list.count, n);
      for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(list.list()[i].value.integer, static_cast<std::int64_t>(i)) << n << " " << i;
      }
    }
  }
}

// A run of numbers of one kind that another sort ends, however long, turns
// into nodes in order: the run crosses the number stack's blocks, the
// element after it its sort. A number of the other kind goes on packed, as
// one of reals and 32-bit integers, unless an integer needs more bits.
TEST(StepParser, ANumberRunEndedByAnotherSortKeepsItsOrder) {
  for (const std::size_t n : {std::size_t{3}, std::size_t{65536}, std::size_t{70000}}) {
    for (const char* tail : {"'s'", "2.5", "(7)", "$"}) {
      std::string numbers;
      for (std::size_t i = 0; i < n; ++i) numbers += (i ? "," : "") + std::to_string(i);
      auto parsed = parse_step_text(wrap_data("#1=A((" + numbers + "," + tail + "),(1,2));"));
      ASSERT_TRUE(parsed) << n << tail;
      const auto lists = parsed->data_sections.at(0).instances.at(0).records[0].parameter->list();
      const StepParameter run = lists[0];
      ASSERT_EQ(run.packing,
                std::string(tail) == "2.5" ? ListPacking::Numbers : ListPacking::Nodes);
      ASSERT_EQ(run.count, n + 1);
      for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(run.list()[i].kind, ParameterKind::Integer);
        ASSERT_EQ(run.list()[i].value.integer, static_cast<std::int64_t>(i)) << n << tail << i;
      }
      EXPECT_NE(run.list()[n].kind, ParameterKind::Integer) << tail;
      // The list after it is packed again.
      EXPECT_EQ(lists[1].packing, ListPacking::Integers);
      EXPECT_EQ(dump(lists[1]), "[i1,i2]");
    }
  }
}

// Reals and integers mixed in one list keep each element's kind and value,
// packed while every integer fits 32 bits; a wider one, or another sort,
// turns the list into nodes in order.
TEST(StepParser, MixedRealsAndIntegersKeepTheirKinds) {
  const struct {
    const char* list;
    ListPacking packing;
    const char* dump;
  } cases[] = {
      {"0.,0,-2147483648,2147483647,1.5E300,-0.", ListPacking::Numbers,
       "[r0.0,i0,i-2147483648,i2147483647,r1.5e300,r-0.0]"},
      {"7,2.5,-1", ListPacking::Numbers, "[i7,r2.5,i-1]"},
      {"7,2.5,2147483648", ListPacking::Nodes, "[i7,r2.5,i2147483648]"},
      {"2147483648,2.5", ListPacking::Nodes, "[i2147483648,r2.5]"},
      {"1.,2,#3", ListPacking::Nodes, "[r1.0,i2,#3]"},
      {"1.,2,$", ListPacking::Nodes, "[r1.0,i2,$]"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_step_text(wrap_data(std::string("#1=A((") + c.list + "));"));
    ASSERT_TRUE(parsed) << c.list;
    const StepParameter p =
        parsed->data_sections.at(0).instances.at(0).records[0].parameter->list()[0];
    EXPECT_EQ(p.packing, c.packing) << c.list;
    EXPECT_EQ(dump(p), c.dump) << c.list;
    EXPECT_EQ(dump(p.list().subspan(1).front()), dump(p.list()[1])) << c.list;
  }
}

// Runs of entity references by number, or of $ and *, are packed like
// numbers and read back as the same elements; any element of another sort
// (a value reference, a named reference, a number, the other packed sort)
// turns the run into nodes in order, however long it is.
TEST(StepParser, RunsOfReferencesOrUnsetValuesKeepTheirElementsPackedOrNot) {
  struct Run {
    std::string (*element)(std::size_t);
    ListPacking packing;
  };
  const Run runs[] = {
      {[](std::size_t i) { return "#" + std::to_string(i * 7919 + 1); }, ListPacking::References},
      {[](std::size_t i) { return std::string(i % 3 == 1 ? "*" : "$"); }, ListPacking::Unset},
  };
  auto expect_element = [](const StepParameter& p, const std::string& written) {
    if (written[0] == '#') {
      ASSERT_EQ(p.kind, ParameterKind::Reference);
      ASSERT_EQ(p.ref_kind, InstanceRefKind::EntityInstance);
      ASSERT_EQ(std::to_string(p.value.number), written.substr(1));
      ASSERT_TRUE(p.text().empty());
    } else {
      ASSERT_EQ(p.kind, written == "*" ? ParameterKind::Omitted : ParameterKind::NotProvided);
    }
  };
  for (const Run& run : runs) {
    for (const std::size_t n :
         {std::size_t{1}, std::size_t{3}, std::size_t{65536}, std::size_t{70000}}) {
      const std::pair<const char*, const char*> tails[] = {
          {"", ""},        {"@3", "@3"}, {"#NAME", "#:NAME"}, {"1", "i1"},
          {"'s'", "s<s>"}, {"#5", "#5"}, {"$", "$"},          {"(#1)", "[#1]"}};
      for (const auto& [tail, tail_dump] : tails) {
        std::string list;
        for (std::size_t i = 0; i < n; ++i) list += (i ? "," : "") + run.element(i);
        if (*tail != 0) list += std::string(",") + tail;
        auto parsed = parse_step_text(wrap_data("#1=A((" + list + "),(#1,#2));"));
        ASSERT_TRUE(parsed) << n << tail;
        const auto lists = parsed->data_sections.at(0).instances.at(0).records[0].parameter->list();
        const StepParameter p = lists[0];
        const bool same_sort =
            *tail == 0 || (run.packing == ListPacking::References ? std::string(tail) == "#5"
                                                                  : std::string(tail) == "$");
        EXPECT_EQ(p.packing, same_sort ? run.packing : ListPacking::Nodes) << n << tail;
        ASSERT_EQ(p.count, n + (*tail != 0));
        for (std::size_t i = 0; i < n; ++i) expect_element(p.list()[i], run.element(i));
        if (*tail != 0) {
          EXPECT_EQ(dump(p.list()[n]), tail_dump) << n << tail;
        }
        // A view of part of the list reads the same elements.
        const auto rest = p.list().subspan(n / 2);
        ASSERT_EQ(rest.size(), p.count - n / 2);
        if (n / 2 < n) {
          expect_element(rest[0], run.element(n / 2));
        }
        EXPECT_EQ(lists[1].packing, ListPacking::References);
      }
    }
  }
}

// A parsed file of long number lists holds little more per number than the
// bare value (the text is not kept, nor a second copy of the elements).
TEST(StepParser, ParsedNumberListsHoldTheirBareValues) {
  constexpr std::size_t kNumbers = 1'000'000;
  const struct {
    const char* first;
    const char* next;
    std::size_t bytes_each;
  } cases[] = {
      {"0.", ",0.", 10},        {"-1.5E-3", ",2.25", 10},
      {"0", ",0", 6},           {"-2147483648", ",2147483647", 6},
      {"2147483648", ",0", 10}, {"0.", ",0", 10},
      {"#1", ",#2", 10},        {"$", ",*", 3},
  };
  for (const auto& c : cases) {
    std::string body = "#1=CARTESIAN_POINT('',(";
    for (std::size_t i = 0; i < kNumbers; ++i) body += i ? c.next : c.first;
    body += "));\n";
    const std::string text = wrap_data(body);
    auto in_use = [] {
      const struct mallinfo2 m = mallinfo2();
      return m.uordblks + m.hblkhd;
    };
    const std::size_t before = in_use();
    auto parsed = parse_step_text(text);
    ASSERT_TRUE(parsed);
    const std::size_t held = in_use() - before;
    EXPECT_LE(held, c.bytes_each * kNumbers) << c.first << c.next << ": " << held << " bytes";
  }
}

TEST(StepParser, DecodingIsUtf8OrWhollyLatin1) {
  const std::string utf8 = "'\xC3\xA9'";
  EXPECT_EQ(decode_step_bytes(utf8), utf8);
  // One stray byte switches the whole input, the valid sequence included.
  EXPECT_EQ(decode_step_bytes("\xE9 \xC3\xA9"), "\xC3\xA9 \xC3\x83\xC2\xA9");
}

}  // namespace
}  // namespace vantorel::kernel::io::load
