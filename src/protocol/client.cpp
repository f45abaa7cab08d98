/*
 * Carries length-prefixed frames over a TLS client connection whose socket traffic runs through an
 * OpenSSL BIO defined here. The order of use is account_tls_config, connect_account_stream,
 * complete_account_handshake, then the frame functions; the handshake step is where the
 * certificate and the application protocol are checked. The BIO callbacks reach the socket and the
 * deadline through the stream's State and leave socket errors in last_io, which State::failure
 * prefers to OpenSSL's own account. The error queue is cleared before TLS calls because
 * SSL_get_error also looks at it.
 */
#include "protocol/client.hpp"

#include "data/core/small_file.hpp"

#include <arpa/inet.h>
#include <poll.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace ostwend::protocol {

using platform::IoErrorKind;
using platform::TcpSocket;

// Deleters of the connection's handles, named outside the anonymous namespace because the connection's
// classes hold them.
struct SslCtxFree {
    void operator()(SSL_CTX* p) const { SSL_CTX_free(p); }
};
struct SslFree {
    void operator()(SSL* p) const { SSL_free(p); }
};
struct BioMethodFree {
    void operator()(BIO_METHOD* p) const { BIO_meth_free(p); }
};
struct BioFree {
    void operator()(BIO* p) const { BIO_free(p); }
};
struct X509Free {
    void operator()(X509* p) const { X509_free(p); }
};

namespace {

/// The first queued OpenSSL error as text, clearing the queue.
std::string take_openssl_error(std::string_view fallback) {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    // Some failures queue nothing, so the caller's fallback text stands in.
    if (code == 0) return std::string(fallback);
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    return buf;
}

// Accepts numeric IPv4 or IPv6 text without brackets. The 16 bytes are room for the larger of the
// two, and the parsed address itself is not used.
bool is_ip_literal(const std::string& name) {
    unsigned char buf[16];
    return ::inet_pton(AF_INET, name.c_str(), buf) == 1 || ::inet_pton(AF_INET6, name.c_str(), buf) == 1;
}

// Checks the shape of a host name: at most 253 characters, labels of 1 to 63, no hyphen at either
// end of a label. Underscores are accepted as well.
bool is_dns_name(std::string_view name) {
    if (name.empty() || name.size() > 253) return false;
    std::size_t start = 0;
    // The test is <= so that a name ending in a dot gets one more round, with an empty label, and
    // is refused. For "a" the next start is 2, past the size of 1, and the loop ends.
    while (start <= name.size()) {
        // find gives npos when no dot is left; min turns that into the end of the name.
        const std::size_t dot = std::min(name.find('.', start), name.size());
        const std::string_view label = name.substr(start, dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        for (const char c : label) {
            const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '_';
            if (!ok) return false;
        }
        start = dot + 1;
    }
    return true;
}

// OpenSSL takes the protocol list as a length byte followed by the name, here 18 and its 18
// characters. SSL_CTX_set_alpn_protos returns 0 on success, unlike the setters tested beside it.
constexpr std::uint8_t ALPN_WIRE[] = {18, 'o', 's', 't', 'w', 'e', 'n', 'd', '-', 'a', 'c',
                                      'c', 'o', 'u', 'n', 't', '-', 'v', '2'};
// Ties the length to ACCOUNT_ALPN, which the handshake compares with the server's choice. It does
// not compare the spelling, so the two must be changed together.
static_assert(sizeof ALPN_WIRE == 1 + ACCOUNT_ALPN.size());

constexpr const char* TLS12_SUITES = "ECDHE+AESGCM:ECDHE+CHACHA20:!aNULL";
constexpr const char* TLS13_SUITES = "TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256:TLS_AES_128_GCM_SHA256";
constexpr const char* KEY_EXCHANGE_GROUPS = "X25519:P-256:X448:P-384:P-521";

}  // namespace

std::string TlsSetupError::text() const {
    switch (kind) {
    case TlsSetupErrorKind::Tls: return "TLS configuration error: " + detail;
    case TlsSetupErrorKind::Io: return "TLS file error: " + detail;
    case TlsSetupErrorKind::NoCertificates: return "TLS certificate file contains no certificates";
    case TlsSetupErrorKind::InvalidCertificate: return "TLS certificate file contains an invalid certificate";
    case TlsSetupErrorKind::InvalidServerName: return "TLS server name is invalid";
    case TlsSetupErrorKind::Network: return detail;
    }
    // Reached only for a kind outside the named values.
    return detail;
}

// Reads the file up to its size limit without parsing it; certificate errors appear later, in
// account_tls_config.
std::expected<std::string, TlsSetupError> read_trust_anchor_file(const std::filesystem::path& path) {
    auto text = data::read_small_file(path, TRUST_ANCHOR_MAX_BYTES);
    if (!text) return std::unexpected(TlsSetupError{TlsSetupErrorKind::Io, text.error().message});
    return std::move(*text);
}

// Shared read-only between connections. Each State keeps a reference, so the context and the BIO
// method live as long as a connection that uses them.
class TlsClientConfig {
public:
    std::unique_ptr<SSL_CTX, SslCtxFree> ctx;
    // Our socket BIO sends with MSG_NOSIGNAL and reports the socket's own errors.
    std::unique_ptr<BIO_METHOD, BioMethodFree> bio_method;
};

// The BIO holds a raw pointer to this object, so it must stay at one address; AccountStream owns
// it by pointer and moving a stream does not move it. Members are destroyed in reverse order, so
// ssl and its BIO go before the socket and before the config that holds the BIO method.
struct AccountStream::State {
    std::shared_ptr<const TlsClientConfig> config;
    TcpSocket socket;
    std::unique_ptr<SSL, SslFree> ssl;
    std::optional<IoError> last_io;  // the socket failure behind the last TLS error
    std::optional<std::chrono::steady_clock::time_point> deadline;

    // Waits until the socket is ready for events or the deadline passes; true when there is no deadline.
    bool ready_before_deadline(short events) {
        // With no deadline the socket call below does the waiting.
        if (!deadline) return true;
        // The time left is worked out anew on each turn, so interruptions do not extend the
        // deadline. It is rounded up, so 0.4 ms left still waits 1 ms, and held at 0 or more
        // because poll takes a negative time as no limit.
        for (;;) {
            // Bytes already here are taken even when the deadline has just passed.
            const std::int64_t left = std::max<std::int64_t>(
                0, std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now()).count());
            // One poll lasts at most a minute, which also keeps the value within an int. With
            // 150000 ms left the waits are about 60000, 60000 and 30000.
            const int wait = static_cast<int>(std::min<std::int64_t>(left, 60000));
            pollfd p{socket.fd(), events, 0};
            const int ready = ::poll(&p, 1, wait);
            if (ready > 0) return true;
            if (ready < 0 && errno != EINTR) return true;  // the socket call reports the failure itself
            // A poll that ran out counts as the deadline only if it covered all the time left; a
            // capped one goes round again.
            if (ready == 0 && wait == left) return false;
        }
    }

    // Turns a failed TLS call into one IoError. The order matters: the socket's own error first,
    // then an end of stream, then a refused certificate, and last whatever OpenSSL queued.
    IoError failure(int ssl_result, std::string_view during) {
        // Must run before anything clears the error queue, since the answer depends on it.
        const int code = SSL_get_error(ssl.get(), ssl_result);
        // The stored error is moved out and reset, so a later failure is not blamed on it.
        if (last_io) {
            IoError e = std::move(*last_io);
            last_io.reset();
            ERR_clear_error();
            return e;
        }
        // A connection that ends without close_notify can show up as a system call error or as an
        // SSL error with this reason, so both are tested. Peeking leaves the queue intact for the
        // steps below.
        if (code == SSL_ERROR_ZERO_RETURN || code == SSL_ERROR_SYSCALL ||
            (code == SSL_ERROR_SSL && ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING)) {
            ERR_clear_error();
            return {IoErrorKind::UnexpectedEof, "peer closed connection without sending TLS close_notify"};
        }
        // The verification result names the cause, such as an expired certificate, where the queue
        // holds a general handshake error.
        const long verify = SSL_get_verify_result(ssl.get());
        if (verify != X509_V_OK) {
            ERR_clear_error();
            return {IoErrorKind::InvalidData,
                    std::string("invalid peer certificate: ") + X509_verify_cert_error_string(verify)};
        }
        return {IoErrorKind::InvalidData, take_openssl_error(during)};
    }
};

namespace {

int bio_write(BIO* bio, const char* data, int length) {
    auto* state = static_cast<AccountStream::State*>(BIO_get_data(bio));
    // A retry flag left by an earlier call would make SSL_get_error report a wait instead of a
    // failure.
    BIO_clear_retry_flags(bio);
    if (!state->ready_before_deadline(POLLOUT)) {
        // No retry flag is set here, so a send that times out counts as a broken transport,
        // whereas bio_read marks a time-out as a retry.
        state->last_io = IoError{IoErrorKind::TimedOut, "send timed out"};
        return -1;
    }
    auto sent = state->socket.send({reinterpret_cast<const std::uint8_t*>(data), static_cast<std::size_t>(length)});
    if (!sent) {
        state->last_io = std::move(sent.error());
        return -1;
    }
    if (*sent == 0) {
        state->last_io = IoError{IoErrorKind::WriteZero, "failed to write whole buffer"};
        return -1;
    }
    // This may be less than length; OpenSSL calls again with the rest of the record.
    return static_cast<int>(*sent);
}

int bio_read(BIO* bio, char* data, int length) {
    auto* state = static_cast<AccountStream::State*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    if (!state->ready_before_deadline(POLLIN)) {
        // The flag makes SSL_get_error answer SSL_ERROR_WANT_READ, which idle_traffic relies on to
        // tell silence from failure.
        BIO_set_retry_read(bio);
        state->last_io = IoError{IoErrorKind::TimedOut, "receive timed out"};
        return -1;
    }
    auto got = state->socket.receive({reinterpret_cast<std::uint8_t*>(data), static_cast<std::size_t>(length)});
    if (!got) {
        // A time-out leaves the TLS connection usable: it is a retry, not a broken transport.
        const auto kind = got.error().kind;
        if (kind == IoErrorKind::TimedOut || kind == IoErrorKind::WouldBlock || kind == IoErrorKind::Interrupted)
            BIO_set_retry_read(bio);
        state->last_io = std::move(got.error());
        return -1;
    }
    // A 0 means the peer closed the socket. With no retry flag set, OpenSSL takes it as the end of
    // the transport, and State::failure reports UnexpectedEof.
    return static_cast<int>(*got);
}

// OpenSSL flushes its BIO during the handshake and treats 0 as a failure, so flush must answer 1
// although nothing is buffered here. Other commands are answered as unsupported.
long bio_ctrl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

int bio_create(BIO* bio) {
    // OpenSSL refuses to read or write through a BIO that is not marked as initialised.
    BIO_set_init(bio, 1);
    return 1;
}

}  // namespace

// Builds the settings that connections share. The PEM text is the only source of trusted
// certificates, as the system's default store is not loaded, and one bad certificate refuses the
// whole text.
std::expected<std::shared_ptr<const TlsClientConfig>, TlsSetupError> account_tls_config(std::string_view pem) {
    ERR_clear_error();
    auto config = std::make_shared<TlsClientConfig>();
    config->ctx.reset(SSL_CTX_new(TLS_client_method()));
    if (!config->ctx) return std::unexpected(TlsSetupError{TlsSetupErrorKind::Tls, take_openssl_error("SSL_CTX_new")});
    SSL_CTX* ctx = config->ctx.get();

    // Every certificate section in order; sections of other kinds are skipped.
    std::unique_ptr<BIO, BioFree> in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!in) return std::unexpected(TlsSetupError{TlsSetupErrorKind::Tls, take_openssl_error("BIO_new_mem_buf")});
    // The store belongs to the context, so it is not freed here.
    X509_STORE* store = SSL_CTX_get_cert_store(ctx);
    int certificates = 0;
    while (true) {
        char* name = nullptr;
        char* header = nullptr;
        unsigned char* data = nullptr;
        long length = 0;
        if (PEM_read_bio(in.get(), &name, &header, &data, &length) != 1) {
            const unsigned long error = ERR_peek_last_error();
            ERR_clear_error();
            // This reason means that no more PEM sections follow, which is the normal way out of
            // the loop. Any other one means a damaged section.
            if (ERR_GET_REASON(error) == PEM_R_NO_START_LINE) break;  // no further sections
            return std::unexpected(TlsSetupError{TlsSetupErrorKind::InvalidCertificate, {}});
        }
        const bool is_certificate = std::strcmp(name, "CERTIFICATE") == 0;
        const unsigned char* cursor = data;
        // d2i_X509 moves the pointer it is given, so it gets a copy and data stays valid for
        // OPENSSL_free. Decoding has to happen before that free.
        std::unique_ptr<X509, X509Free> certificate(is_certificate ? d2i_X509(nullptr, &cursor, length) : nullptr);
        OPENSSL_free(name);
        OPENSSL_free(header);
        OPENSSL_free(data);
        if (!is_certificate) continue;
        // A certificate that did not decode is null and is refused here. The store takes its own
        // reference, so ours is released at the end of the turn.
        if (!certificate || X509_STORE_add_cert(store, certificate.get()) != 1) {
            ERR_clear_error();
            return std::unexpected(TlsSetupError{TlsSetupErrorKind::InvalidCertificate, {}});
        }
        ++certificates;
    }
    // Text with other sections only, such as a lone key, also ends here. With an empty store no
    // server could be verified.
    if (certificates == 0) return std::unexpected(TlsSetupError{TlsSetupErrorKind::NoCertificates, {}});

    // Forward-secret key exchange and authenticated encryption only: TLS 1.2's CBC and RSA key exchange suites
    // are left out, and TLS 1.3 agrees keys over elliptic curves alone.
    if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1 ||
        SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION) != 1 ||
        SSL_CTX_set_cipher_list(ctx, TLS12_SUITES) != 1 || SSL_CTX_set_ciphersuites(ctx, TLS13_SUITES) != 1 ||
        SSL_CTX_set1_groups_list(ctx, KEY_EXCHANGE_GROUPS) != 1 ||
        SSL_CTX_set_alpn_protos(ctx, ALPN_WIRE, sizeof ALPN_WIRE) != 0)
        return std::unexpected(TlsSetupError{TlsSetupErrorKind::Tls, take_openssl_error("configuration refused")});
    // Decrypted records do not stay behind in the library's buffers once read.
    SSL_CTX_set_options(ctx, SSL_OP_CLEANSE_PLAINTEXT);
    // Makes the handshake fail if the server's chain does not lead to one of the loaded
    // certificates. The expected name is set per connection in connect_account_stream.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);

    // The new index keeps this type number apart from OpenSSL's built-in BIO types.
    config->bio_method.reset(BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "ostwend socket"));
    if (!config->bio_method)
        return std::unexpected(TlsSetupError{TlsSetupErrorKind::Tls, take_openssl_error("BIO_meth_new")});
    BIO_meth_set_write(config->bio_method.get(), bio_write);
    BIO_meth_set_read(config->bio_method.get(), bio_read);
    BIO_meth_set_ctrl(config->bio_method.get(), bio_ctrl);
    BIO_meth_set_create(config->bio_method.get(), bio_create);
    return std::shared_ptr<const TlsClientConfig>(std::move(config));
}

// The move operations and the destructor are defined here, below State, because unique_ptr needs
// the complete type to delete it.
AccountStream::AccountStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
AccountStream::AccountStream(AccountStream&&) noexcept = default;
AccountStream& AccountStream::operator=(AccountStream&&) noexcept = default;
AccountStream::~AccountStream() = default;

platform::TcpSocket& AccountStream::socket() { return state_->socket; }

// Connects the socket and prepares the TLS state, but exchanges no TLS bytes; the caller must run
// complete_account_handshake before sending or reading frames. The name is checked first, so a bad
// one fails without touching the network.
std::expected<AccountStream, TlsSetupError> connect_account_stream(const SocketAddress& address,
                                                                   std::string_view server_name,
                                                                   std::shared_ptr<const TlsClientConfig> config,
                                                                   std::chrono::milliseconds timeout) {
    // The name as sent and checked: a fully qualified name's trailing dot is not part of it.
    const std::string name(server_name.ends_with('.') ? server_name.substr(0, server_name.size() - 1) : server_name);
    const bool ip_name = is_ip_literal(name);
    // An IPv4 literal would pass is_dns_name too, being digits and dots, so the literal test has
    // to decide first.
    if (!ip_name && !is_dns_name(name)) return std::unexpected(TlsSetupError{TlsSetupErrorKind::InvalidServerName, {}});

    auto socket = TcpSocket::connect(address, timeout);
    if (!socket) return std::unexpected(TlsSetupError{TlsSetupErrorKind::Network, socket.error().text});
    // Turns off the delay that gathers small writes, so a short frame does not wait for the peer
    // to acknowledge earlier data.
    if (auto nodelay = socket->set_nodelay(true); !nodelay)
        return std::unexpected(TlsSetupError{TlsSetupErrorKind::Network, nodelay.error().text});

    auto state = std::make_unique<AccountStream::State>();
    state->config = config;
    state->socket = std::move(*socket);
    ERR_clear_error();
    state->ssl.reset(SSL_new(config->ctx.get()));
    if (!state->ssl) return std::unexpected(TlsSetupError{TlsSetupErrorKind::Tls, take_openssl_error("SSL_new")});
    SSL* ssl = state->ssl.get();
    bool configured = true;
    // A literal is matched against the addresses in the certificate, and no server name is sent,
    // since that TLS extension carries host names only.
    if (ip_name) {
        configured = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), name.c_str()) == 1;
    } else {
        // OpenSSL checks no name unless told, and sends no server name unless given one.
        configured = SSL_set1_host(ssl, name.c_str()) == 1 && SSL_set_tlsext_host_name(ssl, name.c_str()) == 1;
    }
    BIO* bio = BIO_new(config->bio_method.get());
    if (!configured || !bio) {
        // The SSL does not own the BIO yet, so it is freed by hand; BIO_free accepts null.
        BIO_free(bio);
        return std::unexpected(TlsSetupError{TlsSetupErrorKind::Tls, take_openssl_error("connection refused")});
    }
    // The callbacks get their State from here, so this must be set before the handshake starts any
    // traffic.
    BIO_set_data(bio, state.get());
    // One BIO serves both directions and the SSL now owns it, so it must not be freed separately.
    SSL_set_bio(ssl, bio, bio);
    SSL_set_connect_state(ssl);
    return AccountStream(std::move(state));
}

std::expected<void, IoError> complete_account_handshake(AccountStream& stream) {
    auto& state = *stream.state_;
    ERR_clear_error();
    // The certificate chain and the server's name are checked during this call.
    const int result = SSL_do_handshake(state.ssl.get());
    if (result != 1) return std::unexpected(state.failure(result, "TLS handshake failed"));
    const unsigned char* protocol = nullptr;
    unsigned int length = 0;
    SSL_get0_alpn_selected(state.ssl.get(), &protocol, &length);
    // A server that ignores ALPN still completes the handshake, with length 0 and no name.
    // Comparing the length first refuses that case and keeps memcmp from being given a null
    // pointer.
    if (length != ACCOUNT_ALPN.size() || std::memcmp(protocol, ACCOUNT_ALPN.data(), length) != 0)
        return std::unexpected(IoError{IoErrorKind::InvalidData, "missing account protocol ALPN"});
    return {};
}

// May return fewer bytes than the buffer holds. A result of 0 means the peer closed with
// close_notify; a connection cut without it is an error, so a truncated stream can be told from a
// finished one.
std::expected<std::size_t, IoError> AccountStream::read(std::span<std::uint8_t> buffer) {
    ERR_clear_error();
    std::size_t got = 0;
    if (SSL_read_ex(state_->ssl.get(), buffer.data(), buffer.size(), &got) == 1) return got;
    if (SSL_get_error(state_->ssl.get(), 0) == SSL_ERROR_ZERO_RETURN) return 0;
    return std::unexpected(state_->failure(0, "TLS read failed"));
}

// Asks whether anything has arrived on a connection expected to be quiet. False means the wait ran
// out in silence, and the connection remains usable.
std::expected<bool, IoError> AccountStream::idle_traffic() {
    ERR_clear_error();
    std::uint8_t byte = 0;
    std::size_t got = 0;
    // Peeking leaves the byte in place for the next read.
    if (SSL_peek_ex(state_->ssl.get(), &byte, 1, &got) == 1) return true;
    const int code = SSL_get_error(state_->ssl.get(), 0);
    // A close counts as traffic, so the caller goes on to read and meets the end of the stream
    // there.
    if (code == SSL_ERROR_ZERO_RETURN) {
        state_->last_io.reset();
        return true;
    }
    if (code == SSL_ERROR_WANT_READ && state_->last_io) {
        const auto kind = state_->last_io->kind;
        if (kind == IoErrorKind::TimedOut || kind == IoErrorKind::WouldBlock || kind == IoErrorKind::Interrupted) {
            // The time-out is used up here; left in place, it would be reported as the cause of
            // the next failure.
            state_->last_io.reset();
            ERR_clear_error();
            return false;
        }
    }
    return std::unexpected(state_->failure(0, "TLS read failed"));
}

// The deadline is a fixed point in time, not a limit per call: it covers the handshake, reads and
// writes together and stays until it is replaced. An empty value removes it.
void AccountStream::set_deadline(std::optional<std::chrono::steady_clock::time_point> deadline) {
    state_->deadline = deadline;
}

// Returns once OpenSSL has taken all the bytes; an empty span sends nothing. On an error the
// caller is not told how much went out.
std::expected<void, IoError> AccountStream::write_all(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        ERR_clear_error();
        std::size_t written = 0;
        if (SSL_write_ex(state_->ssl.get(), bytes.data(), bytes.size(), &written) != 1)
            return std::unexpected(state_->failure(0, "TLS write failed"));
        bytes = bytes.subspan(written);
    }
    return {};
}

namespace {

std::expected<void, IoError> read_exact(AccountStream& stream, std::span<std::uint8_t> buffer) {
    while (!buffer.empty()) {
        auto got = stream.read(buffer);
        if (!got) {
            // Only an interruption is retried. A time-out goes to the caller, even if part of the
            // buffer is already filled.
            if (got.error().kind == IoErrorKind::Interrupted) continue;
            return std::unexpected(std::move(got.error()));
        }
        // An orderly close in the middle of a frame is still an error, because read reports it as
        // 0 bytes.
        if (*got == 0) return std::unexpected(IoError{IoErrorKind::UnexpectedEof, "failed to fill whole buffer"});
        buffer = buffer.subspan(*got);
    }
    return {};
}

}  // namespace

std::expected<SecretBytes, IoError> read_secure_frame(AccountStream& stream, std::size_t limit) {
    std::uint8_t head[4] = {};
    if (auto r = read_exact(stream, head); !r) return std::unexpected(std::move(r.error()));
    // The length is sent high byte first: 00 00 01 02 means 258 bytes of payload.
    const std::uint32_t length = (std::uint32_t{head[0]} << 24) | (std::uint32_t{head[1]} << 16) |
                                 (std::uint32_t{head[2]} << 8) | std::uint32_t{head[3]};
    // Checked before the allocation, so the peer's four bytes cannot ask for more memory than
    // limit. An empty frame is refused too.
    if (length == 0 || length > limit)
        return std::unexpected(IoError{IoErrorKind::InvalidData, "invalid secure frame length"});
    // The payload is wiped when released, on the error path too.
    SecretBytes payload = SecretBytes::zeroed(length);
    if (auto r = read_exact(stream, payload.mutable_bytes()); !r) return std::unexpected(std::move(r.error()));
    return payload;
}

std::expected<void, IoError> write_secure_frame(AccountStream& stream, std::span<const std::uint8_t> message) {
    if (message.size() > SECURE_FRAME_LIMIT)
        return std::unexpected(IoError{IoErrorKind::InvalidInput, "secure frame exceeds limit"});
    // One buffer, so that the frame leaves as one record; it is zeroed before it is released.
    std::vector<std::uint8_t> frame(4 + message.size());
    const auto n = static_cast<std::uint32_t>(message.size());
    // The same byte order as read_secure_frame: a message of 258 bytes gets the head 00 00 01 02
    // in a buffer of 262.
    frame[0] = static_cast<std::uint8_t>(n >> 24);
    frame[1] = static_cast<std::uint8_t>(n >> 16);
    frame[2] = static_cast<std::uint8_t>(n >> 8);
    frame[3] = static_cast<std::uint8_t>(n);
    std::copy(message.begin(), message.end(), frame.begin() + 4);
    // The result is kept rather than returned at once, so that the wipe below also runs after a
    // failed write.
    auto written = stream.write_all(frame);
    OPENSSL_cleanse(frame.data(), frame.size());
    return written;
}

}  // namespace ostwend::protocol
