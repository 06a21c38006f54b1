#pragma once
// HTTPS on 127.0.0.1 for the tests of the shell's HTTP clients: keys and
// certificates made when the test runs (a self-signed one, a test
// authority, a certificate it signed for 127.0.0.1 and one it signed for
// another host name), a cpp-httplib server over OpenSSL that presents one
// of them, and a plain http server that counts what reaches it.
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace vantorel::shell::testing {

// A key pair with its certificate, both as PEM files.
struct Credential {
  std::filesystem::path certificate;
  std::filesystem::path key;
};

class TestCertificates {
 public:
  TestCertificates() {
    char pattern[] = "/tmp/vantorel-tls-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    Made authority = make("Vantorel test authority", "", nullptr, true);
    self_signed_ = save("self", make("127.0.0.1", "IP:127.0.0.1,DNS:localhost", nullptr, false));
    this_host_ = save("leaf", make("127.0.0.1", "IP:127.0.0.1,DNS:localhost", &authority, false));
    other_host_ = save("other", make("other.example", "DNS:other.example", &authority, false));
    authority_ = save("authority", std::move(authority)).certificate;
  }
  ~TestCertificates() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;

  // The test authority's certificate, to trust.
  const std::filesystem::path& authority() const { return authority_; }
  // For 127.0.0.1, signed by itself.
  const Credential& self_signed() const { return self_signed_; }
  // For 127.0.0.1, signed by the test authority.
  const Credential& this_host() const { return this_host_; }
  // For other.example only, signed by the test authority.
  const Credential& other_host() const { return other_host_; }

 private:
  struct Made {
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key{nullptr, EVP_PKEY_free};
    std::unique_ptr<X509, void (*)(X509*)> certificate{nullptr, X509_free};
  };

  static void add_extension(X509* x, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, x, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (ext == nullptr || X509_add_ext(x, ext, -1) != 1) throw std::runtime_error("cannot add an extension");
    X509_EXTENSION_free(ext);
  }

  // A P-256 key and a certificate for `name` valid from an hour ago for a
  // day, signed by `issuer` (or itself).
  Made make(const std::string& name, const std::string& alt_names, const Made* issuer, bool authority) {
    Made m;
    m.key.reset(EVP_EC_gen("P-256"));
    m.certificate.reset(X509_new());
    X509* x = m.certificate.get();
    if (!m.key || x == nullptr) throw std::runtime_error("cannot make a key");
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), ++serial_);
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 86400);
    X509_set_pubkey(x, m.key.get());
    X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0);
    X509* signer = issuer ? issuer->certificate.get() : x;
    X509_set_issuer_name(x, X509_get_subject_name(signer));
    add_extension(x, signer, NID_subject_key_identifier, "hash");
    add_extension(x, signer, NID_authority_key_identifier, "keyid:always");
    if (authority) {
      add_extension(x, signer, NID_basic_constraints, "critical,CA:TRUE");
      add_extension(x, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
      add_extension(x, signer, NID_basic_constraints, "CA:FALSE");
      add_extension(x, signer, NID_subject_alt_name, alt_names);
      add_extension(x, signer, NID_ext_key_usage, "serverAuth");
    }
    EVP_PKEY* signing_key = issuer ? issuer->key.get() : m.key.get();
    if (X509_sign(x, signing_key, EVP_sha256()) == 0) throw std::runtime_error("cannot sign a certificate");
    return m;
  }

  Credential save(const std::string& stem, Made made) {
    Credential c{folder_ / (stem + ".pem"), folder_ / (stem + ".key")};
    std::FILE* cert = std::fopen(c.certificate.c_str(), "w");
    std::FILE* key = std::fopen(c.key.c_str(), "w");
    const bool written = cert != nullptr && key != nullptr && PEM_write_X509(cert, made.certificate.get()) == 1 &&
                         PEM_write_PrivateKey(key, made.key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (cert != nullptr) std::fclose(cert);
    if (key != nullptr) std::fclose(key);
    if (!written) throw std::runtime_error("cannot write " + stem);
    return c;
  }

  std::filesystem::path folder_;
  std::filesystem::path authority_;
  Credential self_signed_, this_host_, other_host_;
  long serial_ = 0;
};

// A server on 127.0.0.1 with a port of its own that the test fills with
// routes before start(), over TLS with `credential` or plain without one.
class LoopbackServer {
 public:
  explicit LoopbackServer(const Credential* credential = nullptr)
      : server_(credential ? std::unique_ptr<httplib::Server>(std::make_unique<httplib::SSLServer>(
                                 credential->certificate.c_str(), credential->key.c_str()))
                           : std::make_unique<httplib::Server>()),
        scheme_(credential ? "https" : "http") {
    // Every request is counted, whatever its path.
    server_->set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
      ++requests_;
      return httplib::Server::HandlerResponse::Unhandled;
    });
  }
  ~LoopbackServer() {
    server_->stop();
    if (thread_.joinable()) thread_.join();
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  httplib::Server& routes() { return *server_; }
  void start() {
    if (!server_->is_valid()) throw std::runtime_error("the test server cannot load its certificate");
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::string url(const std::string& path) const {
    return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Requests that reached a handler (a refused handshake never does).
  int requests() const { return requests_.load(); }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::string scheme_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<int> requests_{0};
};

}  // namespace vantorel::shell::testing
