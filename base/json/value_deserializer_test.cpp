// Records read from a Value: a value the mapper must look at whole (an
// internally tagged or untagged enum, a part's feature with its sketch) is
// read from the Value's own nodes, not from a copy of them.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstddef>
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

// The bytes held above `before` when the probe is read, for every number
// of the list: a copy of the tree would cost well over a hundred.
template <class T>
double held_per_number_at_probe(const std::string& text, std::size_t numbers) {
  const Value value = parse(text).value();
  fixture::g_in_use_at_probe = 0;
  const std::size_t before = fixture::bytes_in_use();
  auto read = from_value<T>(value);
  EXPECT_TRUE(read) << read.error().message;
  if (fixture::g_in_use_at_probe < before) return 0;
  return static_cast<double>(fixture::g_in_use_at_probe - before) / static_cast<double>(numbers);
}

TEST(ValueSource, ValuesReadWholeAreNotCopiedFirst) {
  constexpr std::size_t kNumbers = 100'000;
  std::string list = "[";
  for (std::size_t i = 0; i < kNumbers; ++i) list += (i ? ",0." : "0.") + std::to_string(i % 97);
  list += "]";
  struct Row {
    const char* form;
    std::string text;
    bool tagged;
  };
  const Row rows[] = {
      {"tagged object", R"({"kind":"samples","probe":null,"xs":)" + list + "}", true},
      {"tagged object, tag last", R"({"probe":null,"xs":)" + list + R"(,"kind":"samples"})", true},
      {"tagged array", R"(["samples",null,)" + list + "]", true},
      {"untagged object", R"({"probe":null,"xs":)" + list + "}", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.form);
    const double held = row.tagged ? held_per_number_at_probe<fixture::Tagged>(row.text, kNumbers)
                                   : held_per_number_at_probe<fixture::Loose>(row.text, kNumbers);
    EXPECT_LE(held, 4.0);
  }
}

}  // namespace
}  // namespace vantorel::base::json
