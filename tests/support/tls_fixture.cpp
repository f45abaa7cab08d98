/*
 * Makes throwaway certificates with the openssl command line and runs openssl s_server processes
 * on loopback that present them, each set up to pass or fail one aspect of a client's checks.
 * Certificates come first: two authorities, then the leaves they sign, in one scratch folder. The
 * servers take the resulting paths, so a caller should have a complete certificate set before
 * starting them and ask ready() before connecting.
 */
#include "support/tls_fixture.hpp"

#include "support/test_paths.hpp"

#include <fstream>
#include <sstream>

namespace ostwend::support {

namespace {

// The shell line changes into dir first, so the file names in args are relative to it. The text
// goes to the shell as it stands, so values with spaces must bring their own quotes. Output of
// every step is appended to openssl.log there.
bool openssl(const std::string& args, const std::filesystem::path& dir) {
    return run_command("cd '" + dir.string() + "' && openssl " + args + " >>openssl.log 2>&1") == 0;
}

bool make_ca(const std::filesystem::path& dir, const std::string& stem, const std::string& subject) {
    // -nodes leaves the key without a passphrase; otherwise the later signing step would stop to
    // ask for one.
    return openssl("req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj '/CN=" + subject +
                       "' -keyout " + stem + ".key -out " + stem + ".pem",
                   dir);
}

bool make_leaf(const std::filesystem::path& dir, const std::string& stem, const std::string& ca,
               const std::string& san, const std::string& key = "ec -pkeyopt ec_paramgen_curve:P-256") {
    // The temporary stream closes at the end of this statement, so the extensions are on disk
    // before openssl reads them. They go in at signing, through -extfile, because the request made
    // below does not carry them.
    std::ofstream(dir / (stem + ".ext")) << "subjectAltName=" << san << "\nbasicConstraints=CA:FALSE\n";
    return openssl("req -newkey " + key + " -nodes -subj '/CN=" + stem + "' -keyout " +
                       stem + ".key -out " + stem + ".csr",
                   dir) &&
           openssl("x509 -req -in " + stem + ".csr -CA " + ca + ".pem -CAkey " + ca + ".key -CAcreateserial -days 2 -extfile " +
                       stem + ".ext -out " + stem + ".pem",
                   dir);
}

}  // namespace

// The && chain stops at the first failure, and the authorities precede the leaves that need their
// keys.
TlsCertificates TlsCertificates::make(const std::string& name) {
    TlsCertificates c;
    const auto dir = scratch_dir(name);
    const bool ok = make_ca(dir, "ca", "Ostwend test CA") && make_ca(dir, "other-ca", "Another CA") &&
                    make_leaf(dir, "server", "ca", "DNS:localhost,IP:127.0.0.1") &&
                    make_leaf(dir, "wrong-name", "ca", "DNS:other.example") &&
                    make_leaf(dir, "other-ca-server", "other-ca", "DNS:localhost,IP:127.0.0.1") &&
                    make_leaf(dir, "rsa-server", "ca", "DNS:localhost,IP:127.0.0.1", "rsa:2048");
    // After a failure the result keeps its default paths, even if some files were written.
    if (!ok) return c;
    c.dir = dir;
    c.ca_cert = dir / "ca.pem";
    c.other_ca_cert = dir / "other-ca.pem";
    c.server_cert = dir / "server.pem";
    c.server_key = dir / "server.key";
    c.wrong_name_cert = dir / "wrong-name.pem";
    c.wrong_name_key = dir / "wrong-name.key";
    c.other_ca_server_cert = dir / "other-ca-server.pem";
    c.other_ca_server_key = dir / "other-ca-server.key";
    c.rsa_server_cert = dir / "rsa-server.pem";
    c.rsa_server_key = dir / "rsa-server.key";
    return c;
}

const TlsCertificates& TlsCertificates::shared() {
    // Made once per process, and a failed result is kept too. Calling make with this same name
    // again would empty the folder these paths point into.
    static const TlsCertificates made = make("tls-certificates");
    return made;
}

TlsTestServer::TlsTestServer(const std::filesystem::path& cert, const std::filesystem::path& key,
                             const std::string& alpn, const std::filesystem::path& log,
                             const std::vector<std::string>& options) {
    // The port is picked before openssl binds it, so another process can take it in between; each
    // retry picks a new one.
    for (int attempt = 0; attempt < 3 && !ready_; ++attempt) {
        port_ = free_loopback_port();
        std::vector<std::string> argv{"openssl", "s_server", "-quiet", "-accept", "127.0.0.1:" + std::to_string(port_),
                                      "-cert", cert.string(), "-key", key.string()};
        if (!alpn.empty()) {
            argv.push_back("-alpn");
            argv.push_back(alpn);
        }
        argv.insert(argv.end(), options.begin(), options.end());
        process_ = std::make_unique<ChildProcess>(argv, log.string());
        ready_ = process_->started() && wait_for_loopback_port(port_, 20000);
    }
}

std::string TlsTestServer::address() const { return "127.0.0.1:" + std::to_string(port_); }

// The first peer is the baseline and the others vary from it. The named peer refuses a client that
// asks for a host other than localhost. The ECDHE-ECDSA suites need the elliptic-curve
// certificate, while AES128-SHA exchanges keys with RSA and so needs the RSA one.
AccountTlsPeers::AccountTlsPeers(const TlsCertificates& certs, const std::filesystem::path& log_dir)
    : good(certs.server_cert, certs.server_key, ACCOUNT_PROTOCOL, log_dir / "good.log"),
      no_alpn(certs.server_cert, certs.server_key, "", log_dir / "no-alpn.log"),
      other_alpn(certs.server_cert, certs.server_key, "http/1.1", log_dir / "other-alpn.log"),
      wrong_name(certs.wrong_name_cert, certs.wrong_name_key, ACCOUNT_PROTOCOL, log_dir / "wrong-name.log"),
      other_ca(certs.other_ca_server_cert, certs.other_ca_server_key, ACCOUNT_PROTOCOL, log_dir / "other-ca.log"),
      named(certs.server_cert, certs.server_key, ACCOUNT_PROTOCOL, log_dir / "named.log",
            {"-servername", "localhost", "-servername_fatal", "-cert2", certs.server_cert.string(), "-key2",
             certs.server_key.string()}),
      tls12_gcm(certs.server_cert, certs.server_key, ACCOUNT_PROTOCOL, log_dir / "tls12-gcm.log",
                {"-tls1_2", "-cipher", "ECDHE-ECDSA-AES128-GCM-SHA256"}),
      tls12_chacha(certs.server_cert, certs.server_key, ACCOUNT_PROTOCOL, log_dir / "tls12-chacha.log",
                   {"-tls1_2", "-cipher", "ECDHE-ECDSA-CHACHA20-POLY1305"}),
      tls12_ecdhe_cbc(certs.server_cert, certs.server_key, ACCOUNT_PROTOCOL, log_dir / "tls12-ecdhe-cbc.log",
                      {"-tls1_2", "-cipher", "ECDHE-ECDSA-AES128-SHA"}),
      tls12_rsa_cbc(certs.rsa_server_cert, certs.rsa_server_key, ACCOUNT_PROTOCOL, log_dir / "tls12-rsa-cbc.log",
                    {"-tls1_2", "-cipher", "AES128-SHA"}) {}

bool AccountTlsPeers::ready() const {
    return good.ready() && no_alpn.ready() && other_alpn.ready() && wrong_name.ready() && other_ca.ready() &&
           named.ready() && tls12_gcm.ready() && tls12_chacha.ready() && tls12_ecdhe_cbc.ready() &&
           tls12_rsa_cbc.ready();
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string read_text_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace ostwend::support
