/*
 * Runs a scripted TLS server on a loopback port in a background thread, so a test can drive a real
 * client against it. The constructor opens the listener and starts the thread, which takes clients
 * one after another and plays the whole script to each whose handshake succeeds. A step that fails
 * or closes the connection skips the steps after it. The test thread follows progress through two
 * atomics, the frame count and the client-closed flag, which are final once finish() has joined
 * the thread.
 */
#include "support/account_server.hpp"

#include "support/town_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace ostwend::support {

namespace {

// The client's offered list is ignored, so a test can make the server pick a name the client never
// offered. The result points into the string behind arg, which therefore has to outlive the
// handshake.
int account_server_alpn(SSL*, const unsigned char** out, unsigned char* out_length, const unsigned char*, unsigned int,
                        void* arg) {
    const auto* alpn = static_cast<const std::string*>(arg);
    // NOACK lets the handshake go on without a selected protocol instead of aborting it.
    if (alpn->empty()) return SSL_TLSEXT_ERR_NOACK;
    *out = reinterpret_cast<const unsigned char*>(alpn->data());
    *out_length = static_cast<unsigned char>(alpn->size());
    return SSL_TLSEXT_ERR_OK;
}

// Loops because one TLS read may return fewer bytes than asked for. With n at zero it succeeds
// without touching the connection, which is how an empty frame passes.
bool account_server_read_exact(SSL* ssl, std::uint8_t* out, std::size_t n) {
    while (n > 0) {
        std::size_t got = 0;
        if (SSL_read_ex(ssl, out, n, &got) != 1) return false;
        out += got;
        n -= got;
    }
    return true;
}

bool account_server_write(SSL* ssl, const std::vector<std::uint8_t>& bytes) {
    std::size_t written = 0;
    return bytes.empty() || SSL_write_ex(ssl, bytes.data(), bytes.size(), &written) == 1;
}

bool account_server_read_frame(SSL* ssl, std::vector<std::uint8_t>& payload) {
    std::uint8_t head[4];
    if (!account_server_read_exact(ssl, head, 4)) return false;
    // Big-endian length: the bytes 0, 0, 1, 2 give 256 + 2 = 258.
    const std::size_t length = (std::size_t{head[0]} << 24) | (std::size_t{head[1]} << 16) |
                               (std::size_t{head[2]} << 8) | head[3];
    // Checked before the buffer is sized, so a huge announced length costs no memory. Exactly
    // 16384 still passes.
    if (length > 16384) return false;
    payload.assign(length, 0);
    return account_server_read_exact(ssl, payload.data(), payload.size());
}

bool account_server_write_frame(SSL* ssl, const std::vector<std::uint8_t>& payload) {
    const auto n = static_cast<std::uint32_t>(payload.size());
    std::vector<std::uint8_t> frame{static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                                    static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
    frame.insert(frame.end(), payload.begin(), payload.end());
    return account_server_write(ssl, frame);
}

}  // namespace

AccountServerStep account_server_read() { return {AccountServerStep::Kind::ReadFrame, {}, {}}; }

AccountServerStep account_server_reply(std::vector<std::uint8_t> payload) {
    return {AccountServerStep::Kind::Reply, std::move(payload), {}};
}

// The callback runs on the server's thread, so whatever it captures is shared with the test's
// thread.
AccountServerStep account_server_answer(
    std::function<std::vector<std::vector<std::uint8_t>>(std::span<const std::uint8_t>)> answer) {
    AccountServerStep step{AccountServerStep::Kind::Answer, {}, {}};
    step.answer = std::move(answer);
    return step;
}

AccountTestServer::AccountTestServer(AccountServerOptions options, std::vector<AccountServerStep> script)
    : options_(std::move(options)), script_(std::move(script)) {
    // OpenSSL writes to the socket with plain send(): a client that has gone must not kill the test process.
    std::signal(SIGPIPE, SIG_IGN);
    // The descriptor and port are settled before the thread starts, so both threads can read them
    // without a lock. On failure no thread exists and finish() returns at once.
    fd_ = loopback_listener(options_.ipv6, port_);
    if (fd_ < 0) return;
    if (::pipe(wake_) != 0) wake_[0] = wake_[1] = -1;
    thread_ = std::thread([this] { serve(); });
}

// The byte ends the wait for a next client, not a connection already being served. The join comes
// before the closes because the thread still uses these descriptors. Without a pipe, the
// destructor has to sit out the wait.
AccountTestServer::~AccountTestServer() {
    if (wake_[1] >= 0) (void)!::write(wake_[1], "x", 1);
    finish();
    for (const int fd : wake_)
        if (fd >= 0) ::close(fd);
    if (fd_ >= 0) ::close(fd_);
}

void AccountTestServer::finish() {
    if (thread_.joinable()) thread_.join();
}

std::string AccountTestServer::address_text() const {
    return (options_.ipv6 ? "[::1]:" : "127.0.0.1:") + std::to_string(port_);
}

// Stops at the first client that fails to arrive. A failed handshake still counts as a served
// connection, so the next one gets its turn.
void AccountTestServer::serve() {
    for (int i = 0; i < options_.connections; ++i)
        if (!serve_connection(i == 0 ? options_.first_wait : options_.later_wait)) return;
}

bool AccountTestServer::serve_connection(std::chrono::seconds wait) {
    pollfd p[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(p, wake_[0] >= 0 ? 2 : 1, static_cast<int>(std::chrono::milliseconds(wait).count())) <= 0 ||
        (p[0].revents & POLLIN) == 0)
        return false;
    const int client = ::accept(fd_, nullptr, nullptr);
    if (client < 0) return false;
    // Applies to the blocking reads inside OpenSSL too, so a silent client cannot hold the thread
    // for ever. A value of zero would mean no limit.
    timeval tv{.tv_sec = static_cast<time_t>(options_.read_timeout.count()), .tv_usec = 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (options_.silent_handshake) {
        std::uint8_t scratch[512];
        ssize_t got = 0;
        while ((got = ::recv(client, scratch, sizeof scratch, 0)) > 0) {
        }
        client_closed_ = got == 0;  // not the server's own time-out
        ::close(client);
        return true;
    }
    if (options_.trickle_handshake) {
        // A handshake record of 16,000 bytes announced, then its bytes one at a time, until the client goes
        // (or 30 s pass).
        std::uint8_t scratch[512];
        (void)::recv(client, scratch, sizeof scratch, 0);
        const std::uint8_t head[] = {0x16, 0x03, 0x03, 0x3E, 0x80, 0x02, 0x00, 0x3E, 0x7C};
        bool sending = ::send(client, head, sizeof head, MSG_NOSIGNAL) == sizeof head;
        // At most 300 bytes follow, 100 ms apart, so the announced 16,000 are never reached and
        // the client cannot complete the record.
        for (int i = 0; sending && i < 300; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const std::uint8_t byte = 0x03;
            sending = ::send(client, &byte, 1, MSG_NOSIGNAL) == 1;
            pollfd gone{client, POLLIN, 0};
            // Data from the client is read and dropped; a closed or broken connection ends the
            // loop.
            if (sending && ::poll(&gone, 1, 0) > 0 && ::recv(client, scratch, sizeof scratch, MSG_DONTWAIT) <= 0)
                sending = false;
        }
        client_closed_ = !sending;
        ::close(client);
        return true;
    }
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL* ssl = nullptr;
    bool alive = false;
    // If the certificate or key fails to load, ssl stays null and alive stays false: the script is
    // skipped and the client sees the socket close.
    if (ctx && SSL_CTX_use_certificate_chain_file(ctx, options_.cert.c_str()) == 1 &&
        SSL_CTX_use_PrivateKey_file(ctx, options_.key.c_str(), SSL_FILETYPE_PEM) == 1) {
        if (options_.tls12_only) SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
        // Both calls are needed: the option alone does not stop TLS 1.3 from sending tickets, and
        // the ticket count does not affect TLS 1.2.
        if (!options_.tickets) {
            SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET);
            SSL_CTX_set_num_tickets(ctx, 0);
        }
        SSL_CTX_set_alpn_select_cb(ctx, account_server_alpn, &options_.alpn);
        ssl = SSL_new(ctx);
        SSL_set_fd(ssl, client);
        alive = SSL_accept(ssl) == 1;
    }
    for (const auto& step : script_) {
        if (!alive) break;
        switch (step.kind) {
            case AccountServerStep::Kind::ReadFrame: {
                std::vector<std::uint8_t> payload;
                alive = account_server_read_frame(ssl, payload);
                if (alive) ++frames_read_;
                break;
            }
            case AccountServerStep::Kind::Reply: alive = account_server_write_frame(ssl, step.bytes); break;
            case AccountServerStep::Kind::Answer: {
                std::vector<std::uint8_t> payload;
                alive = account_server_read_frame(ssl, payload);
                if (!alive) break;
                ++frames_read_;
                // An empty reply clears alive, so the replies after it are not sent. An empty list
                // sends nothing and leaves the connection open.
                for (const auto& reply : step.answer(payload))
                    if (alive) alive = !reply.empty() && account_server_write_frame(ssl, reply);
                break;
            }
            case AccountServerStep::Kind::Raw: alive = account_server_write(ssl, step.bytes); break;
            case AccountServerStep::Kind::Pause: std::this_thread::sleep_for(step.pause); break;
            case AccountServerStep::Kind::CloseNotify:
                SSL_shutdown(ssl);
                alive = false;
                break;
            case AccountServerStep::Kind::CloseAbrupt: alive = false; break;
        }
    }
    if (alive) {
        // Wait for the client to go; anything it sends meanwhile is read and dropped.
        std::uint8_t scratch[512];
        std::size_t got = 0;
        while (SSL_read_ex(ssl, scratch, sizeof scratch, &got) == 1) {
        }
        // WANT_READ is what the receive time-out produces, so a client that merely stays silent is
        // not reported as closed.
        client_closed_ = SSL_get_error(ssl, 0) != SSL_ERROR_WANT_READ;
    }
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    // The error queue belongs to the thread, and leftovers could mislead SSL_get_error on the next
    // connection.
    ERR_clear_error();
    ::close(client);
    return true;
}

}  // namespace ostwend::support
