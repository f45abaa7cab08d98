#pragma once

#include "support/child_process.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ostwend::support {

/// Certificates made with the openssl tool: two CAs, and server certificates signed by the first.
struct TlsCertificates {
    std::filesystem::path dir;
    std::filesystem::path ca_cert, other_ca_cert;
    std::filesystem::path server_cert, server_key;          // for "localhost" and 127.0.0.1
    std::filesystem::path wrong_name_cert, wrong_name_key;  // for "other.example" only
    std::filesystem::path other_ca_server_cert, other_ca_server_key;  // "localhost", signed by the other CA
    std::filesystem::path rsa_server_cert, rsa_server_key;  // "localhost" and 127.0.0.1 with an RSA key

    /// Makes them in a scratch folder; empty dir when the openssl tool failed.
    static TlsCertificates make(const std::string& name);
    /// One set per test process, made on first use.
    static const TlsCertificates& shared();
};

/// The ALPN identifier the account peers choose.
inline constexpr const char* ACCOUNT_PROTOCOL = "ostwend-account-v2";

/// `openssl s_server` on a loopback port, serving one certificate, optionally selecting an ALPN protocol; options
/// go to the tool as they stand (protocol versions, cipher suites).
class TlsTestServer {
public:
    TlsTestServer(const std::filesystem::path& cert, const std::filesystem::path& key, const std::string& alpn,
                  const std::filesystem::path& log, const std::vector<std::string>& options = {});
    bool ready() const { return ready_; }
    int port() const { return port_; }
    /// "127.0.0.1:<port>".
    std::string address() const;

private:
    int port_ = -1;
    bool ready_ = false;
    std::unique_ptr<ChildProcess> process_;
};

/// The peers of the handshake tests, each serving certificates of `certs`, their logs in `log_dir`.
struct AccountTlsPeers {
    AccountTlsPeers(const TlsCertificates& certs, const std::filesystem::path& log_dir);
    bool ready() const;

    TlsTestServer good;        // for "localhost" and 127.0.0.1, chooses the account protocol
    TlsTestServer no_alpn;     // chooses no protocol
    TlsTestServer other_alpn;  // chooses "http/1.1"
    TlsTestServer wrong_name;  // certificate for "other.example" only
    TlsTestServer other_ca;    // chain to the other CA
    TlsTestServer named;       // refuses a server name other than "localhost" with a fatal alert; on that name it
                               // selects no protocol (the tool's second set-up, which the name switches to, has none)
    TlsTestServer tls12_gcm;   // TLS 1.2, ECDHE with AES-GCM only
    TlsTestServer tls12_chacha;  // TLS 1.2, ECDHE with ChaCha20-Poly1305 only
    TlsTestServer tls12_ecdhe_cbc;  // TLS 1.2, ECDHE with AES-CBC only
    TlsTestServer tls12_rsa_cbc;    // TLS 1.2, AES128-SHA only (RSA key exchange, CBC), RSA certificate
};

std::string read_text_file(const std::filesystem::path& path);

}  // namespace ostwend::support
