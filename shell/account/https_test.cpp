/*
 * Runs remote procedure calls through the real client and libcurl's certificate checks against TLS
 * servers on this machine. Each test picks a certificate and perhaps a trusted authority, makes
 * the call, and compares both the error and the number of requests that got through. The trusted
 * authority is a setting outside the fixture, read anew for each request, so a test can change it
 * between two calls.
 */
#include <gtest/gtest.h>

#include "shell/account/service_calls.hpp"
#include "shell/account/testing/account_fixture.hpp"
#include "shell/files/test_trust.hpp"
#include "shell/files/testing/tls_fixture.hpp"

namespace vantorel::shell::account {
namespace {

using shell::testing::LoopbackServer;
using shell::testing::TestCertificates;

constexpr const char* kRpc = "/rest/v1/rpc/check_version";

// The account service over real TLS on 127.0.0.1: certificates made for
// the run, each server answering the remote procedure with its own body.
class AccountOverHttps : public ::testing::Test {
 protected:
  // The setting would outlive the test, and other tests count on starting without the test
  // authority.
  ~AccountOverHttps() override { files::set_test_trusted_authorities(""); }

  // The server is given the credential's address, not a copy. Callers pass credentials from the
  // fixture's `certificates`, which outlives the servers made in a test body.
  std::unique_ptr<LoopbackServer> serve(const shell::testing::Credential& credential, const std::string& body) {
    auto server = std::make_unique<LoopbackServer>(&credential);
    server->routes().Post(kRpc, [body](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, "application/json");
    });
    server->start();
    return server;
  }
  // Sends a JSON null and no access token. The key is not JWT-shaped, so the request carries only
  // the apikey header.
  base::Result<std::string, ServiceError> call(const LoopbackServer& server) {
    const std::string url = server.url("");
    return call_rpc(AuthConfig{url, "sb_publishable_x"}, *client, "check_version", nullptr, std::nullopt);
  }

  TestCertificates certificates;
  std::shared_ptr<HttpClient> client = testing::quick_client();
};

TEST_F(AccountOverHttps, RefusesASelfSignedCertificateBeforeSendingAnything) {
  auto server = serve(certificates.self_signed(), R"("ok")");
  auto refused = call(*server);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "network");
  // The part after "cannot reach the server: " is libcurl's own error text, so the exact wording
  // depends on libcurl and its TLS library.
  EXPECT_EQ(refused.error().message, "cannot reach the server: SSL certificate problem: self-signed certificate");
  // The handshake fails before any HTTP is spoken, so neither the key nor the body left the
  // client.
  EXPECT_EQ(server->requests(), 0);
}

TEST_F(AccountOverHttps, TrustsATestAuthorityOnlyWhereItIsGivenAndOnlyForTheNamedHost) {
  auto this_host = serve(certificates.this_host(), R"("this host")");
  auto other_host = serve(certificates.other_host(), R"("other host")");

  // The same server is called before and after the authority is set, so the setting alone makes
  // the difference.
  auto unknown = call(*this_host);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message,
            "cannot reach the server: SSL certificate problem: unable to get local issuer certificate");

  files::set_test_trusted_authorities(certificates.authority().string());
  auto trusted = call(*this_host);
  ASSERT_TRUE(trusted) << trusted.error().message;
  EXPECT_EQ(trusted.value(), R"("this host")");

  // Signed by the trusted authority, but for another name than the address.
  auto misnamed = call(*other_host);
  ASSERT_FALSE(misnamed);
  EXPECT_EQ(misnamed.error().message,
            "cannot reach the server: SSL: no alternative certificate subject name matches target host name "
            "'127.0.0.1'");
  EXPECT_EQ(other_host->requests(), 0);
  // Two calls went to this server, but the first failed in the handshake and is not counted.
  EXPECT_EQ(this_host->requests(), 1);

  // A self-signed certificate stays refused with the authority trusted.
  auto self_signed = serve(certificates.self_signed(), R"("ok")");
  EXPECT_EQ(call(*self_signed).error().message,
            "cannot reach the server: SSL certificate problem: self-signed certificate");
}

TEST_F(AccountOverHttps, ARedirectToPlainHttpIsNeverFollowed) {
  files::set_test_trusted_authorities(certificates.authority().string());
  LoopbackServer plain;
  plain.routes().Post(kRpc, [](const httplib::Request&, httplib::Response& res) { res.set_content(R"("plain")", "application/json"); });
  plain.start();
  // The certificate is good and its authority trusted, so the call gets as far as the redirect.
  LoopbackServer secure(&certificates.this_host());
  const std::string target = plain.url(kRpc);
  // 307 keeps the method and body, so a client that followed it would POST to the plain route,
  // which is ready to answer and would count it.
  secure.routes().Post(kRpc, [target](const httplib::Request&, httplib::Response& res) { res.set_redirect(target, 307); });
  secure.start();

  auto redirected = call(secure);
  ASSERT_FALSE(redirected);
  // 307 lies outside 200 to 299, so it becomes a service error that carries the status.
  EXPECT_EQ(redirected.error(), (ServiceError{"http", std::nullopt, "HTTP 307", 307}));
  EXPECT_EQ(secure.requests(), 1);
  EXPECT_EQ(plain.requests(), 0);
}

}  // namespace
}  // namespace vantorel::shell::account
