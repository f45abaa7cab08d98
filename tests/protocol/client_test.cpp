/*
 * Drives the account TLS client through its set-up and handshake against test servers and compares
 * the outcome as text. PEM text becomes a config, the config and a parsed address open a stream,
 * and the handshake is then completed as a separate step. Helpers turn the results into "ok" or an
 * error string so that tables can hold the expectations. Certificates come from one shared set,
 * and the tests that need them stop if its directory is empty.
 */
#include "protocol/client.hpp"

#include "support/test_paths.hpp"
#include "support/tls_fixture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace ostwend::protocol {
namespace {

using namespace std::chrono_literals;
using support::read_text_file;

std::string config_error(std::string_view pem) {
    auto config = account_tls_config(pem);
    return config ? "ok" : config.error().text();
}

TEST(AccountTlsConfig, ReadsOnlyCertificateSections) {
    ASSERT_FALSE(support::TlsCertificates::shared().dir.empty()) << "the openssl tool could not make certificates";
    const std::string ca = read_text_file(support::TlsCertificates::shared().ca_cert);
    const std::string key = read_text_file(support::TlsCertificates::shared().dir / "ca.key");
    // A key ahead of the certificate is skipped, yet a file holding just a key counts as having no
    // certificates. Both damaged rows give the same text, so a caller can't tell bad base64 from a
    // bad certificate body.
    const struct {
        const char* name;
        std::string pem;
        const char* text;
    } cases[] = {
        {"one certificate", ca, "ok"},
        {"key section skipped", key + ca, "ok"},
        {"empty", "", "TLS certificate file contains no certificates"},
        {"only a key", key, "TLS certificate file contains no certificates"},
        {"damaged body", "-----BEGIN CERTIFICATE-----\nbm90IGEgY2VydGlmaWNhdGU=\n-----END CERTIFICATE-----\n",
         "TLS certificate file contains an invalid certificate"},
        {"bad base64", "-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n",
         "TLS certificate file contains an invalid certificate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(config_error(c.pem), c.text);
    }
}

// Keeps the two stages apart, so a row can require that set-up succeeded and the failure came
// later. When set-up fails, handshake stays empty, which matches neither "ok" nor an error text.
struct HandshakeOutcome {
    std::string connect;    // "ok" or the set-up error's text
    std::string handshake;  // "ok" or the handshake error's text
};

HandshakeOutcome handshake_with(const support::TlsTestServer& server, const std::filesystem::path& ca,
                                std::string_view server_name) {
    auto config = account_tls_config(read_text_file(ca));
    if (!config) return {config.error().text(), ""};
    // The parsed address is used without a check, so server.address() must give an IP literal with
    // a port, not a host name.
    auto address = SocketAddress::parse(server.address());
    auto stream = connect_account_stream(*address, server_name, *config, 5s);
    if (!stream) return {stream.error().text(), ""};
    (void)stream->socket().set_receive_timeout(5000ms);
    (void)stream->socket().set_send_timeout(5s);
    // Certificate and protocol errors appear at this step: rows with a wrong name or CA still
    // expect connect to be "ok". The socket timeouts are set beforehand so that a silent peer
    // can't hold the test for ever.
    auto done = complete_account_handshake(*stream);
    return {"ok", done ? "ok" : done.error().text};
}

// What the client reads when a peer offers none of its suites.
constexpr const char* HANDSHAKE_REFUSED = "error:0A000410:SSL routines::sslv3 alert handshake failure";

TEST(AccountHandshake, RequiresTrustedNamedPeerWithAccountProtocol) {
    const auto& c = support::TlsCertificates::shared();
    ASSERT_FALSE(c.dir.empty());
    const support::AccountTlsPeers peers(c, support::scratch_dir("tls-servers"));
    ASSERT_TRUE(peers.ready());

    // Each row pairs a server with the CA the client trusts and the name it asks for. The "other
    // CA" case is tried from both sides, by changing the server and by changing the trusted file.
    // For TLS 1.2 the two authenticated ECDHE suites must connect, while CBC is refused even with
    // ECDHE.
    const struct {
        const char* name;
        // A reference into peers, so peers must outlive the table.
        const support::TlsTestServer& server;
        std::filesystem::path ca;
        const char* server_name;
        const char* handshake;  // exact text, or a prefix when it ends in '*'
    } cases[] = {
        {"trusted, by name", peers.good, c.ca_cert, "localhost", "ok"},
        {"trusted, by address", peers.good, c.ca_cert, "127.0.0.1", "ok"},
        {"no protocol chosen", peers.no_alpn, c.ca_cert, "localhost", "missing account protocol ALPN"},
        {"another protocol", peers.other_alpn, c.ca_cert, "localhost", "*"},
        {"certificate for another name", peers.wrong_name, c.ca_cert, "localhost", "invalid peer certificate: *"},
        {"chain to another CA", peers.other_ca, c.ca_cert, "localhost", "invalid peer certificate: *"},
        {"trusting another CA", peers.good, c.other_ca_cert, "localhost", "invalid peer certificate: *"},
        {"one trailing dot, checked without it", peers.good, c.ca_cert, "localhost.", "ok"},
        // The named peer moves a connection that sends the right name to its second set-up, which selects no
        // protocol: the protocol check is as far as the name can take it.
        {"one trailing dot, sent without it", peers.named, c.ca_cert, "localhost.", "missing account protocol ALPN"},
        {"a name the named peer does not serve", peers.named, c.ca_cert, "other.example",
         "error:0A000458:SSL routines::tlsv1 unrecognized name"},
        {"TLS 1.2, ECDHE with AES-GCM", peers.tls12_gcm, c.ca_cert, "localhost", "ok"},
        {"TLS 1.2, ECDHE with ChaCha20-Poly1305", peers.tls12_chacha, c.ca_cert, "localhost", "ok"},
        {"TLS 1.2, ECDHE with AES-CBC", peers.tls12_ecdhe_cbc, c.ca_cert, "localhost", HANDSHAKE_REFUSED},
        {"TLS 1.2, RSA key exchange with AES-CBC", peers.tls12_rsa_cbc, c.ca_cert, "localhost", HANDSHAKE_REFUSED},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const auto outcome = handshake_with(k.server, k.ca, k.server_name);
        EXPECT_EQ(outcome.connect, "ok");
        const std::string expected = k.handshake;
        // A trailing star asks for a prefix match on the text before it. A bare "*" leaves an
        // empty prefix, which matches anything, so the separate check against "ok" is what makes
        // that row demand a failure.
        if (expected.ends_with('*')) {
            EXPECT_NE(outcome.handshake, "ok");
            EXPECT_TRUE(outcome.handshake.starts_with(expected.substr(0, expected.size() - 1))) << outcome.handshake;
        } else {
            EXPECT_EQ(outcome.handshake, expected);
        }
    }
}

TEST(AccountConnect, RefusesBadNamesAndUnreachablePeers) {
    const auto& c = support::TlsCertificates::shared();
    ASSERT_FALSE(c.dir.empty());
    auto config = account_tls_config(read_text_file(c.ca_cert));
    ASSERT_TRUE(config.has_value());
    // With no listener on this port, a connection attempt gives "Connection refused". The bad-name
    // rows expect the name error instead, which shows that the name check decides the result
    // first.
    const auto closed = SocketAddress::parse("127.0.0.1:" + std::to_string(support::free_loopback_port()));
    // One trailing dot is accepted in the handshake table, but two dots or a dot alone are refused
    // here.
    const struct {
        const char* name;
        const char* server_name;
        const char* text;
    } cases[] = {
        {"space in name", "bad name", "TLS server name is invalid"},
        {"empty name", "", "TLS server name is invalid"},
        {"label with leading hyphen", "-x.example", "TLS server name is invalid"},
        {"two trailing dots", "localhost..", "TLS server name is invalid"},
        {"a dot alone", ".", "TLS server name is invalid"},
        {"nobody listening", "localhost", "Connection refused"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        auto stream = connect_account_stream(*closed, k.server_name, *config, 2s);
        ASSERT_FALSE(stream.has_value());
        EXPECT_EQ(stream.error().text(), k.text);
    }
}

TEST(SocketAddressText, ParsesAndPrintsLiterals) {
    // Port 0 is accepted and 65536, one past the 16-bit range, is not. An IPv6 address needs its
    // brackets: "::1:80" is refused rather than split at the last colon. Host names are refused
    // too, so parsing never stands in for a lookup.
    const struct {
        const char* text;
        const char* printed;  // nullptr when the text is not a literal
    } cases[] = {
        {"127.0.0.1:24801", "127.0.0.1:24801"},
        {"[::1]:443", "[::1]:443"},
        {"[2001:db8::1]:0", "[2001:db8::1]:0"},
        {"localhost:24801", nullptr},
        {"127.0.0.1", nullptr},
        {"127.0.0.1:65536", nullptr},
        {"::1:80", nullptr},
        {"[::1]80", nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        const auto address = SocketAddress::parse(k.text);
        // For literals the printed form is compared as well, so a port or bracket lost in parsing
        // would show.
        if (k.printed) {
            ASSERT_TRUE(address.has_value());
            EXPECT_EQ(address->to_string(), k.printed);
        } else {
            EXPECT_FALSE(address.has_value());
        }
    }
}

}  // namespace
}  // namespace ostwend::protocol
