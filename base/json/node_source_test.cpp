// Records read from a Value, or from a text in key order: a value the
// mapper must look at whole (an internally tagged or untagged enum, a part's
// feature with its sketch) is read from the nodes where they stand, not
// from a copy of them, and a text read in key order builds no tree.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/json/json.hpp"

namespace fixture {

// Notes the bytes in use when it is read; reads anything.
struct Probe {};

struct Samples {
  Probe probe;
  std::vector<double> xs;
};
using Tagged = std::variant<Samples>;
using Loose = std::variant<double, Samples>;

std::size_t bytes_in_use() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

std::size_t g_in_use_at_probe = 0;

}  // namespace fixture

namespace vantorel::base::json {

template <>
struct Mapping<fixture::Probe> {
  static void read(Deserializer& d, fixture::Probe&) {
    fixture::g_in_use_at_probe = fixture::bytes_in_use();
    d.ignored();
  }
  static void write(Writer& w, const fixture::Probe&) { w.null(); }
};
template <>
struct Mapping<fixture::Samples> : RecordMapping<fixture::Samples> {
  static const Record<fixture::Samples>& record() {
    static const auto r = Record<fixture::Samples>("Samples")
                              .field("probe", &fixture::Samples::probe)
                              .field("xs", &fixture::Samples::xs)
                              .deny_unknown();
    return r;
  }
};
template <>
struct Mapping<fixture::Tagged> : EnumMapping<fixture::Tagged> {
  static const Enum<fixture::Tagged>& description() {
    static const Enum<fixture::Tagged> e("Tagged", internally_tagged("kind"), {struct_variant("samples")});
    return e;
  }
};
template <>
struct Mapping<fixture::Loose> : EnumMapping<fixture::Loose> {
  static const Enum<fixture::Loose>& description() {
    static const Enum<fixture::Loose> e("Loose", untagged(), {newtype_variant("number"), struct_variant("samples")});
    return e;
  }
};

namespace {

// The bytes held above what was in use before the read when the probe is
// read, for every number of the list: a tree costs some 40 for each, a copy
// of it for buffering well over a hundred.
template <class T>
double held_per_number_at_probe(const std::string& text, bool from_tree, std::size_t numbers) {
  std::optional<Value> tree;
  if (from_tree) tree = parse(text).value();
  fixture::g_in_use_at_probe = 0;
  const std::size_t before = fixture::bytes_in_use();
  auto read = from_tree ? from_value<T>(*tree) : from_text_in_key_order<T>(text);
  EXPECT_TRUE(read) << read.error().message;
  if (fixture::g_in_use_at_probe < before) return 0;
  return static_cast<double>(fixture::g_in_use_at_probe - before) / static_cast<double>(numbers);
}

TEST(NodeSources, ValuesReadWholeAreNotCopiedFirst) {
  constexpr std::size_t kNumbers = 100'000;
  std::string list = "[";
  for (std::size_t i = 0; i < kNumbers; ++i) list += (i ? ",0." : "0.") + std::to_string(i % 97);
  list += "]";
  struct Form {
    const char* name;
    std::string text;
    bool tagged;
  };
  const Form forms[] = {
      {"tagged object", R"({"kind":"samples","probe":null,"xs":)" + list + "}", true},
      {"tagged object, tag last", R"({"probe":null,"xs":)" + list + R"(,"kind":"samples"})", true},
      {"tagged array", R"(["samples",null,)" + list + "]", true},
      {"untagged object", R"({"probe":null,"xs":)" + list + "}", false},
  };
  for (const bool from_tree : {true, false}) {
    for (const Form& form : forms) {
      SCOPED_TRACE(std::string(form.name) + (from_tree ? ", from its Value" : ", from the text in key order"));
      const double held = form.tagged ? held_per_number_at_probe<fixture::Tagged>(form.text, from_tree, kNumbers)
                                      : held_per_number_at_probe<fixture::Loose>(form.text, from_tree, kNumbers);
      EXPECT_LE(held, 4.0);
    }
  }
}

}  // namespace
}  // namespace vantorel::base::json
