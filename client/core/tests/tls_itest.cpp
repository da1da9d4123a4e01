/*
 * Exercises the client TLS setup end to end against servers on 127.0.0.1. TestPki creates a
 * throw-away certificate set by running the openssl command in a scratch folder. OneShotServer
 * handshakes once on a background thread and records the SNI name. connect_with drives the client
 * side through prepare_connection, the handshake and describe_handshake_failure. The tests cover
 * name and address matching, untrusted chains, the joined failure reasons from both the raw stream
 * and HttpClient, refusal of TLS 1.1, and the built-in roots and anchor validation. A server must
 * exist before its client connects, and its thread is joined through server_name() or the
 * destructor.
 */
#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/ssl.hpp>
#include <asio/write.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/http/http_client.hpp"
#include "core/tls/client_context.hpp"
#include "core/tls/root_certificates.hpp"
#include "support/scratch_folder.hpp"

namespace hollesmirn::core::tls {
namespace {

namespace fs = std::filesystem;

// Reads the whole file. A file that can't be read gives an empty string.
std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A throw-away PKI made with the openssl command: a test CA, a server certificate it signed
// for localhost and 127.0.0.1, and an unrelated self-made CA with its own server certificate.
// Beside them, one certificate for each way a check fails: signed by the test CA but expired
// (2020) or for another host, signed by a CA nobody trusts, and a self-made one that is all
// three at once.
class TestPki {
 public:
  TestPki() {
    // Runs in the scratch folder, inside a brace group whose output all goes to openssl.log. key()
    // makes a P-256 key, and csr() makes a key plus a request for a given CN. Steps are chained
    // with &&, so the first failure stops the rest and makes the exit status nonzero. The expired
    // and worst certificates go through openssl ca with the minimal past.cnf (index, serial, a
    // permissive policy and SAN sections) so their start and end dates can be set explicitly.
    const std::string script = "cd '" + dir_.path().string() + R"(' && {
      key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out "$1"; }
      csr() { key "$1.key" && openssl req -new -key "$1.key" -subj "/CN=$2" -out "$1.csr"; }
      openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
        -subj /CN=hollesmirn-test-ca -keyout ca.key -out ca.pem &&
      openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
        -subj /CN=localhost -keyout server.key -out server.csr &&
      printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' > san.ext &&
      openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
        -extfile san.ext -out server.pem &&
      openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
        -subj /CN=localhost -addext subjectAltName=DNS:localhost \
        -keyout stranger.key -out stranger.pem &&
      csr other-host other.example && printf 'subjectAltName=DNS:other.example\n' > other.ext &&
      openssl x509 -req -in other-host.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
        -extfile other.ext -out other-host.pem &&
      openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
        -subj /CN=nobodys-ca -keyout nobodys-ca.key -out nobodys-ca.pem &&
      csr foreign localhost &&
      openssl x509 -req -in foreign.csr -CA nobodys-ca.pem -CAkey nobodys-ca.key \
        -CAcreateserial -days 2 -extfile san.ext -out foreign.pem &&
      : > index.txt && echo 01 > serial &&
      printf '%s\n' '[ca]' 'default_ca=past' '[past]' 'database=index.txt' \
        'new_certs_dir=.' 'serial=serial' 'default_md=sha256' 'policy=any' \
        'unique_subject=no' '[any]' 'commonName=supplied' '[localhost]' \
        'subjectAltName=DNS:localhost' '[other]' 'subjectAltName=DNS:other.example' > past.cnf &&
      csr expired localhost &&
      openssl ca -batch -config past.cnf -cert ca.pem -keyfile ca.key -in expired.csr \
        -startdate 20200101000000Z -enddate 20200201000000Z -extensions localhost \
        -out expired.pem &&
      csr worst other.example &&
      openssl ca -batch -config past.cnf -selfsign -keyfile worst.key -in worst.csr \
        -startdate 20200101000000Z -enddate 20200201000000Z -extensions other \
        -out worst.pem; } > openssl.log 2>&1)";
    // Only a zero exit status counts as success; the fixture's SetUp asserts on it.
    ok_ = std::system(script.c_str()) == 0;
  }
  bool ok() const { return ok_; }
  fs::path file(const char* name) const { return dir_ / name; }
  std::string ca_pem() const { return read_text(file("ca.pem")); }

 private:
  test_support::ScratchFolder dir_{"hollesmirn-tls"};
  bool ok_ = false;
};

enum class ServerVersion { Modern, Tls11Only };

// A TLS server on 127.0.0.1 (port bound to 0) that accepts one connection, handshakes and
// remembers the server name the client sent.
class OneShotServer {
 public:
  // Binding port 0 lets the system pick a free port. The acceptor is listening once the
  // constructor returns, so a client may connect before serve() reaches accept.
  OneShotServer(const TestPki& pki, const char* certificate, const char* key, ServerVersion version)
      : context_(asio::ssl::context::tls_server),
        acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    context_.use_certificate_chain_file(pki.file(certificate).string());
    context_.use_private_key_file(pki.file(key).string(), asio::ssl::context::pem);
    // Security level 0, set both on the context and in the cipher string, lets the old protocol's
    // ciphers be offered. Equal minimum and maximum pin the server to TLS 1.1.
    if (version == ServerVersion::Tls11Only) {
      SSL_CTX_set_security_level(context_.native_handle(), 0);
      SSL_CTX_set_cipher_list(context_.native_handle(), "DEFAULT:@SECLEVEL=0");
      SSL_CTX_set_min_proto_version(context_.native_handle(), TLS1_1_VERSION);
      SSL_CTX_set_max_proto_version(context_.native_handle(), TLS1_1_VERSION);
    }
    // The thread starts last, after the context and acceptor it uses are ready.
    thread_ = std::thread([this] { serve(); });
  }
  ~OneShotServer() {
    // Joining here matters because the members serve() uses are destroyed after this body runs.
    if (thread_.joinable()) thread_.join();
  }

  unsigned short port() const { return acceptor_.local_endpoint().port(); }
  // Valid once the client is done.
  const std::string& server_name() {
    // Joining waits for serve() to finish writing server_name_. After a failed handshake the name
    // stays "(none)".
    if (thread_.joinable()) thread_.join();
    return server_name_;
  }

 private:
  // Serves exactly one connection. Any accept or handshake error ends the thread early, and a
  // missing SNI is recorded as an empty string.
  void serve() {
    asio::ssl::stream<asio::ip::tcp::socket> stream(io_, context_);
    asio::error_code error;
    acceptor_.accept(stream.lowest_layer(), error);
    if (error) return;
    stream.handshake(asio::ssl::stream_base::server, error);
    if (error) return;
    const char* name = SSL_get_servername(stream.native_handle(), TLSEXT_NAMETYPE_host_name);
    server_name_ = name ? name : "";
    // Exactly five bytes, which connect_with reads into a fixed five-byte buffer.
    asio::write(stream, asio::buffer("hello", 5), error);
    stream.shutdown(error);
  }

  asio::io_context io_;
  asio::ssl::context context_;
  asio::ip::tcp::acceptor acceptor_;
  std::string server_name_ = "(none)";
  std::thread thread_;
};

struct ClientOutcome {
  bool connected = false;
  std::string error;
};

ClientOutcome connect_with(asio::ssl::context& context, unsigned short port,
                           std::string_view host) {
  asio::io_context io;
  asio::ssl::stream<asio::ip::tcp::socket> stream(io, context);
  stream.lowest_layer().connect({asio::ip::make_address("127.0.0.1"), port});
  if (auto ready = prepare_connection(stream, host); !ready) return {false, ready.error()};
  asio::error_code error;
  stream.handshake(asio::ssl::stream_base::client, error);
  if (error) return {false, describe_handshake_failure(stream, error)};
  char greeting[5];
  asio::read(stream, asio::buffer(greeting), error);
  if (error) return {false, error.message()};
  return {std::string_view(greeting, 5) == "hello", ""};
}

class Tls : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pki_.ok()) << "openssl could not make the test PKI"; }

  // Trusts the test CA through extra_trust_anchor_pem. A failure is recorded and returns nullptr,
  // which the callers' ASSERT_TRUE catches.
  std::shared_ptr<asio::ssl::context> client_trusting_test_ca() {
    auto context = make_client_context({.extra_trust_anchor_pem = pki_.ca_pem()});
    EXPECT_TRUE(context.has_value()) << (context ? "" : context.error());
    return context ? *context : nullptr;
  }

  TestPki pki_;
};

TEST_F(Tls, TrustedServerPassesAndTheNameIsChecked) {
  struct Case {
    const char* host;
    bool connects;
    const char* error_part;
    const char* server_name;  // SNI seen by the server
  };
  // A trailing dot is dropped from the SNI name. Address literals, bracketed or not, send no SNI
  // but are still checked against the IP entry. An empty error_part matches any error, because
  // find("") returns 0.
  const Case cases[] = {
      {"localhost", true, "", "localhost"},
      {"localhost.", true, "", "localhost"},
      {"127.0.0.1", true, "", ""},  // no SNI for an address
      {"[127.0.0.1]", true, "", ""},
      {"wrong.example", false, "hostname mismatch", nullptr},
      {"127.0.0.2", false, "IP address mismatch", nullptr},
  };
  auto context = client_trusting_test_ca();
  ASSERT_TRUE(context);
  for (const auto& c : cases) {
    OneShotServer server(pki_, "server.pem", "server.key", ServerVersion::Modern);
    const auto outcome = connect_with(*context, server.port(), c.host);
    EXPECT_EQ(outcome.connected, c.connects) << c.host << ": " << outcome.error;
    EXPECT_NE(outcome.error.find(c.error_part), std::string::npos)
        << c.host << ": " << outcome.error;
    if (c.server_name) {
      EXPECT_EQ(server.server_name(), c.server_name) << c.host;
    }
  }
}

TEST_F(Tls, UntrustedServersAreRefused) {
  auto context = client_trusting_test_ca();
  ASSERT_TRUE(context);
  {
    // stranger is self-signed for localhost and not chained to the test CA.
    OneShotServer stranger(pki_, "stranger.pem", "stranger.key", ServerVersion::Modern);
    const auto outcome = connect_with(*context, stranger.port(), "localhost");
    EXPECT_FALSE(outcome.connected);
    EXPECT_NE(outcome.error.find("certificate verify failed"), std::string::npos) << outcome.error;
  }
  // Without the extra anchor, the server certificate's issuer is not among the built-in roots.
  auto built_in_only = make_client_context({});
  ASSERT_TRUE(built_in_only.has_value());
  OneShotServer server(pki_, "server.pem", "server.key", ServerVersion::Modern);
  const auto outcome = connect_with(**built_in_only, server.port(), "localhost");
  EXPECT_FALSE(outcome.connected);
  EXPECT_NE(outcome.error.find("unable to get local issuer certificate"), std::string::npos)
      << outcome.error;
}

// Both ways out, the multiplexer's stream and the broker's HTTP client, name every reason the
// certificate check found, not only the first.
TEST_F(Tls, AFailedCheckNamesEveryReasonOnBothPaths) {
  // name selects both the .pem and .key files. reasons lists every failure found, joined by "; "
  // in the order shown; for example, worst yields three reasons.
  const struct {
    const char* name;  // of the server's certificate and key files
    std::string reasons;
  } cases[] = {
      {"expired", "certificate has expired"},
      {"other-host", "hostname mismatch"},
      {"stranger", "self-signed certificate"},
      {"foreign", "unable to get local issuer certificate"},
      {"worst", "self-signed certificate; hostname mismatch; certificate has expired"},
  };
  auto context = client_trusting_test_ca();
  ASSERT_TRUE(context);
  auto broker_client =
      http::HttpClient::create({.user_agent = "tls-test", .extra_trust_pem = pki_.ca_pem()});
  ASSERT_TRUE(broker_client.has_value());
  for (const auto& c : cases) {
    const std::string certificate = std::string(c.name) + ".pem";
    const std::string key = std::string(c.name) + ".key";
    {
      // The inner block joins the first server's thread before a second server is started, because
      // each server takes only one connection.
      OneShotServer server(pki_, certificate.c_str(), key.c_str(), ServerVersion::Modern);
      EXPECT_EQ(connect_with(*context, server.port(), "localhost").error,
                "certificate verify failed (SSL routines): " + c.reasons);
    }
    OneShotServer server(pki_, certificate.c_str(), key.c_str(), ServerVersion::Modern);
    const std::string url = "https://localhost:" + std::to_string(server.port()) + "/";
    http::Request request;
    request.url = url;
    const auto answer = (*broker_client)->perform(request);
    ASSERT_FALSE(answer.has_value()) << c.name;
    // chain runs from the outermost error to the innermost, and the last entry repeats the same
    // joined reasons.
    EXPECT_EQ(answer.error().chain,
              (std::vector<std::string>{"error sending request for url (" + url + ")",
                                        "SSL peer certificate or SSH remote key was not OK",
                                        "certificate verify failed: " + c.reasons}));
  }
}

TEST_F(Tls, Tls11ServerIsRefused) {
  // The server really speaks TLS 1.1: a client that allows it gets through.
  {
    // A control case: a context that allows TLS 1.1 and verifies nothing completes the handshake,
    // so the later refusal comes from the client's own settings. Reading the greeting lets the
    // server finish its write and shutdown before the block ends.
    asio::ssl::context permissive(asio::ssl::context::tls_client);
    SSL_CTX_set_security_level(permissive.native_handle(), 0);
    SSL_CTX_set_cipher_list(permissive.native_handle(), "DEFAULT:@SECLEVEL=0");
    SSL_CTX_set_min_proto_version(permissive.native_handle(), TLS1_1_VERSION);
    OneShotServer server(pki_, "server.pem", "server.key", ServerVersion::Tls11Only);
    asio::io_context io;
    asio::ssl::stream<asio::ip::tcp::socket> stream(io, permissive);
    stream.lowest_layer().connect({asio::ip::make_address("127.0.0.1"), server.port()});
    asio::error_code error;
    stream.handshake(asio::ssl::stream_base::client, error);
    ASSERT_FALSE(error) << "test server cannot do TLS 1.1 here: " << error.message();
    EXPECT_EQ(std::string_view(SSL_get_version(stream.native_handle())), "TLSv1.1");
    char greeting[5];
    asio::read(stream, asio::buffer(greeting), error);
  }
  auto context = client_trusting_test_ca();
  ASSERT_TRUE(context);
  OneShotServer server(pki_, "server.pem", "server.key", ServerVersion::Tls11Only);
  const auto outcome = connect_with(*context, server.port(), "localhost");
  EXPECT_FALSE(outcome.connected);
  // Only a non-empty error is required, since the exact wording depends on the TLS library.
  EXPECT_FALSE(outcome.error.empty());
}

TEST(TlsRoots, BuiltInSetIsTheMozillaBundleAndBadAnchorsAreRefused) {
  const auto pem = built_in_roots_pem();
  std::size_t begins = 0;
  // Each search restarts one byte past the previous match, so every BEGIN marker is counted once.
  // The count must equal built_in_root_count() and be above 100.
  for (auto at = pem.find("-----BEGIN CERTIFICATE-----"); at != std::string_view::npos;
       at = pem.find("-----BEGIN CERTIFICATE-----", at + 1)) {
    ++begins;
  }
  EXPECT_GT(built_in_root_count(), 100u);
  EXPECT_EQ(begins, built_in_root_count());
  EXPECT_NE(pem.find("-----END CERTIFICATE-----\n"), std::string_view::npos);

  // Text with no PEM certificate is refused when the context is built.
  auto garbage = make_client_context({.extra_trust_anchor_pem = "not a certificate"});
  ASSERT_FALSE(garbage.has_value());
  EXPECT_EQ(garbage.error(), "extra trust anchor: no PEM certificate");

  auto context = make_client_context({});
  ASSERT_TRUE(context.has_value());
  asio::io_context io;
  asio::ssl::stream<asio::ip::tcp::socket> stream(io, **context);
  using namespace std::string_literals;
  // An empty host is refused. The s suffix keeps the embedded NUL, so prepare_connection sees the
  // full string and refuses the name that hides text after the NUL.
  EXPECT_FALSE(prepare_connection(stream, ""s).has_value());
  EXPECT_FALSE(prepare_connection(stream, "evil.example\0.good.example"s).has_value());
}

}  // namespace
}  // namespace hollesmirn::core::tls
