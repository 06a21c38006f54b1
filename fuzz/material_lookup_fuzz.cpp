// Material names, searches and custom materials.
//
// Each input is a typed material name and search query, and, when it parses
// as JSON, a custom Material. Checks:
//   * folding gives valid UTF-8 holding no ASCII other than a-z and 0-9;
//   * a found entry is a library entry and its own id finds it again;
//   * suggestions are library entries in library order, and with a
//     category only entries of that category;
//   * validate_material never throws and refuses with a non-empty sentence.
#include <span>
#include <string>
#include <string_view>

#include "base/json/json.hpp"
#include "base/utf8.hpp"
#include "core/part/material/library.hpp"
#include "core/part/material/lookup.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace part = vantorel::core::part;

void check_order(const std::vector<const part::Material*>& list, std::span<const std::uint8_t> input) {
  const auto& library = part::material_library();
  const part::Material* previous = nullptr;
  for (const part::Material* m : list) {
    if (m < library.data() || m >= library.data() + library.size()) vantorel::fuzz::fail("not a library entry", input);
    if (previous != nullptr && m <= previous) vantorel::fuzz::fail("suggestions out of order", input);
    previous = m;
  }
}

void one(std::span<const std::uint8_t> input) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  const std::string folded = part::fold_material_text(text);
  if (!vantorel::base::is_valid_utf8(folded)) vantorel::fuzz::fail("folded text is not UTF-8", input);
  for (char c : folded) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80 && !((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
      vantorel::fuzz::fail("folded text keeps '" + std::string(1, c) + "'", input);
    }
  }

  if (const part::Material* found = part::find_material(text)) {
    check_order({found}, input);
    if (part::find_material(found->id) != found) vantorel::fuzz::fail("an id does not find its entry", input);
  }
  check_order(part::suggest_materials(text, std::nullopt), input);
  const std::string_view category = text.substr(0, text.size() % 8);
  for (const part::Material* m : part::suggest_materials(text.substr(text.size() / 2), category)) {
    if (!m->category || *m->category != category) vantorel::fuzz::fail("category not kept", input);
  }

  auto material = vantorel::base::json::from_text<part::Material>(text);
  if (!material) return;
  if (auto message = part::validate_material(material.value()); message && message->empty()) {
    vantorel::fuzz::fail("empty message", input);
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(material_lookup) { return vantorel::fuzz::run(argc, argv, "material_lookup", one); }
