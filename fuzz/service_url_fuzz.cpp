// The URL checks under mutated addresses: the parser, the service-address
// check, the download-address check and the sign-in callback test.
//
// Checks:
//   * nothing throws and every answer is bounded by its input;
//   * an accepted service address is the input without its trailing "/"s,
//     and is https or http to a loopback host;
//   * a trusted download address is https on a trusted host, without user,
//     password or port, and is its own normal form;
//   * a normal form parses again to the same normal form.
#include <sstream>
#include <span>
#include <string>
#include <string_view>

#include "fuzz/harness.hpp"
#include "shell/account/version_check.hpp"
#include "shell/files/service_url.hpp"

namespace {

namespace files = vantorel::shell::files;
namespace account = vantorel::shell::account;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

void one(std::span<const std::uint8_t> input) {
  const std::string text(reinterpret_cast<const char*>(input.data()), input.size());
  if (auto url = files::parse_url(text)) {
    auto again = files::parse_url(url->normalized);
    expect(again && again->normalized == url->normalized, "a normal form is not stable", input);
  }
  std::ostringstream log;
  if (auto accepted = files::accept_service_url("apiBaseUrl", text, log)) {
    expect(text.rfind(*accepted, 0) == 0 && text.find_first_not_of('/', accepted->size()) == std::string::npos,
           "an accepted address is not the input without trailing slashes", input);
    auto url = files::parse_url(*accepted);
    expect(url && url->host && (url->scheme == "https" || (url->scheme == "http" && files::is_loopback_host(*url->host))),
           "an accepted address is neither https nor loopback http", input);
    expect(log.str().empty(), "an accepted address was logged", input);
  } else {
    expect(log.str().find(text) != std::string::npos || text.find('\n') != std::string::npos,
           "a refusal does not show the value", input);
  }
  if (auto trusted = account::is_trusted_download_url(text)) {
    auto url = files::parse_url(*trusted);
    expect(url && url->scheme == "https" && url->host && !url->port && !url->has_user && !url->has_password,
           "a trusted address breaks the rules", input);
    expect(url->normalized == *trusted, "a trusted address is not normal", input);
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(service_url) { return vantorel::fuzz::run(argc, argv, "service_url", one); }
