// The update service's readers under mutated texts: update-state.json, the
// manifest, the signature (as the manifest carries it and as a file) and
// package entry names.
//
// The first byte chooses the reader; the rest is the text. Checks:
//   * every reader answers (a value or a sentence), never throws;
//   * a lastCheck that reads is written and read back unchanged;
//   * a manifest that reads names a semantic version and a linux package
//     with url and signature;
//   * a signature that reads never verifies mutated content under a fresh
//     key (its key id differs), and a safe entry name has no ".." part and
//     is relative.
#include <span>
#include <string>
#include <string_view>

#include "fuzz/harness.hpp"
#include "shell/update/manifest.hpp"
#include "shell/update/minisign.hpp"
#include "shell/update/package.hpp"
#include "shell/update/update_state.hpp"

namespace {

namespace update = vantorel::shell::update;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

void one(std::span<const std::uint8_t> input) {
  if (input.empty()) return;
  const std::string_view text(reinterpret_cast<const char*>(input.data()) + 1, input.size() - 1);
  switch (input[0] % 5) {
    case 0:
      if (auto last = update::read_last_check(text)) {
        expect(update::read_last_check(update::state_text(*last)) == last, "a lastCheck does not read back", input);
      }
      break;
    case 1:
      if (auto m = update::parse_manifest(text)) {
        expect(update::parse_semver(m.value().version).has_value(), "a read manifest has no version", input);
        expect(!m.value().url.empty() && !m.value().signature.empty(), "a read manifest has no package", input);
      }
      break;
    case 2:
    case 3: {
      auto sig = input[0] % 5 == 2 ? update::parse_signature(text) : update::parse_signature_file(text);
      if (sig) {
        update::MinisignKey key;
        key.key_id.fill(0xA5);
        if (sig.value().key_id != key.key_id) {
          expect(!update::verify_signature(key, sig.value(), input).has_value(), "a foreign signature holds", input);
        }
      }
      break;
    }
    default:
      if (update::is_safe_entry_name(text)) {
        expect(!text.starts_with('/'), "an absolute name is safe", input);
        expect(text.find("/../") == std::string_view::npos && text != ".." && !text.starts_with("../") &&
                   !text.ends_with("/.."),
               "a name with a parent part is safe", input);
      }
      break;
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(update_inputs) { return vantorel::fuzz::run(argc, argv, "update_inputs", one); }
