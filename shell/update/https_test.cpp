/*
 * Runs Updates against loopback TLS servers to check which servers the feed check accepts and
 * where a package download may be redirected. A test starts servers whose handlers answer from the
 * fixture's signer and package, builds a fresh Updates for the feed's address, and compares error
 * sentences, request counts and the installed program file. The trusted authority is set through a
 * free function, outside any one Updates, so a test sets it before the checks that depend on it
 * and the fixture's destructor replaces it afterwards.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "shell/files/test_trust.hpp"
#include "shell/files/testing/tls_fixture.hpp"
#include "shell/update/testing/update_fixtures.hpp"
#include "shell/update/updates.hpp"

namespace vantorel::shell::update {
namespace {

namespace fs = std::filesystem;
using shell::testing::Credential;
using shell::testing::LoopbackServer;
using shell::testing::TestCertificates;
using namespace testing;

// The update feed over real TLS on 127.0.0.1 with certificates made for the
// run; the installed program is a file in a temporary folder.
class UpdatesOverHttps : public ::testing::Test {
 protected:
  UpdatesOverHttps() { write_file(install / "vantorel-desktop", "old program"); }
  ~UpdatesOverHttps() override { files::set_test_trusted_authorities(""); }

  // A feed announcing 0.6.0 whose package lies at `package_url`.
  std::unique_ptr<LoopbackServer> feed(const Credential& credential, const std::function<std::string()>& package_url) {
    auto server = std::make_unique<LoopbackServer>(&credential);
    // The handler builds the manifest on request and calls package_url only then. It holds the
    // fixture's address and a copy of the callback, so the returned server must be gone before the
    // fixture is.
    server->routes().Get("/latest.json", [this, package_url](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"version":"0.6.0","platforms":{"linux-x86_64":{"url":")" + package_url() +
                          R"(","signature":")" + b64(signer.signature_file(package)) + R"("}}})",
                      "application/json");
    });
    server->start();
    return server;
  }
  std::unique_ptr<Updates> updates(const LoopbackServer& server) {
    UpdateSettings s;
    s.feed_url = server.url("/latest.json");
    s.public_key = signer.public_key_setting();
    // Below the announced 0.6.0, so an accepted feed reports an update.
    s.current_version = "0.5.2";
    s.install_folder = install;
    s.program = "vantorel-desktop";
    s.timeout = std::chrono::seconds(10);
    s.now_seconds = [] { return std::uint64_t{1'000'000}; };
    return std::make_unique<Updates>(std::move(s), log);
  }
  std::string check(const LoopbackServer& server) {
    auto checked = updates(server)->check_for_update();
    return checked ? std::string("found") : checked.error().message;
  }

  TestCertificates certificates;
  TempFolder dir;
  // Built from dir, so it must stay declared after it: members are initialised in declaration
  // order.
  fs::path install = dir.path() / "opt" / "vantorel";
  Signer signer;
  std::string package = tar_gz({{"vantorel-desktop", AE_IFREG, "new program", "", false, 0755}});
  std::ostringstream log;
};

TEST_F(UpdatesOverHttps, AFeedIsTrustedOnlyByItsAuthorityAndOnlyForTheNamedHost) {
  // This test checks for updates and never installs, so the package address only has to fill the
  // manifest.
  const auto nowhere = [] { return std::string("https://127.0.0.1:1/pkg.tar.gz"); };
  auto self_signed = feed(certificates.self_signed(), nowhere);
  auto this_host = feed(certificates.this_host(), nowhere);
  auto other_host = feed(certificates.other_host(), nowhere);

  EXPECT_EQ(check(*self_signed), "cannot check for updates: SSL certificate problem: self-signed certificate");
  EXPECT_EQ(check(*this_host),
            "cannot check for updates: SSL certificate problem: unable to get local issuer certificate");

  files::set_test_trusted_authorities(certificates.authority().string());
  EXPECT_EQ(check(*this_host), "found");
  EXPECT_EQ(check(*other_host),
            "cannot check for updates: SSL: no alternative certificate subject name matches target host name "
            "'127.0.0.1'");
  EXPECT_EQ(check(*self_signed), "cannot check for updates: SSL certificate problem: self-signed certificate");
  // A refused certificate ends the TLS handshake before an HTTP request is sent, so these two
  // servers count none.
  EXPECT_EQ(self_signed->requests() + other_host->requests(), 0);
  // Of the two checks against this server, only the one made after the authority was set got as
  // far as a request.
  EXPECT_EQ(this_host->requests(), 1);
}

TEST_F(UpdatesOverHttps, APackageIsFollowedToAnotherHttpsAddressButNeverToPlainHttp) {
  files::set_test_trusted_authorities(certificates.authority().string());
  LoopbackServer plain;
  // The plain server offers the genuine package, so the refusal below cannot come from a bad
  // signature or a missing file.
  plain.routes().Get("/pkg.tar.gz", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(package, "application/gzip");
  });
  plain.start();
  LoopbackServer mirror(&certificates.this_host());
  mirror.routes().Get("/pkg.tar.gz", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(package, "application/gzip");
  });
  mirror.start();
  std::string target = plain.url("/pkg.tar.gz");
  std::mutex target_lock;
  LoopbackServer host(&certificates.this_host());
  // The handler answers while the test body may change target, hence the lock. Both captured
  // variables are declared before host and so outlive it.
  host.routes().Get("/pkg.tar.gz", [&](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(target_lock);
    res.set_redirect(target, 302);
  });
  host.start();
  auto server = feed(certificates.this_host(), [&] { return host.url("/pkg.tar.gz"); });

  auto to_plain = updates(*server);
  ASSERT_TRUE(to_plain->check_for_update().has_value());
  auto refused = to_plain->install({});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "update failed: Protocol \"http\" not supported or disabled in libcurl");
  EXPECT_EQ(plain.requests(), 0);
  EXPECT_EQ(read_file(install / "vantorel-desktop"), "old program");

  {
    // The scope gives the lock back before the next install. Held any longer, the redirect handler
    // would wait for it and the download would stall.
    std::lock_guard lock(target_lock);
    target = mirror.url("/pkg.tar.gz");
  }
  auto to_mirror = updates(*server);
  ASSERT_TRUE(to_mirror->check_for_update().has_value());
  auto installed = to_mirror->install({});
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_EQ(read_file(install / "vantorel-desktop"), "new program");
  EXPECT_EQ(mirror.requests(), 1);
}

}  // namespace
}  // namespace vantorel::shell::update
