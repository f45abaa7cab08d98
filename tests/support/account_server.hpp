#pragma once

// An account server of the tests' own: OpenSSL on a loopback port, one connection, a script of secure frames
// read and written, and the faults a hostile server can show.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace ostwend::support {

struct AccountServerStep {
    enum class Kind : std::uint8_t {
        ReadFrame,        // read one secure frame from the client
        Reply,            // write bytes as one secure frame
        Raw,              // write bytes as they are, inside TLS
        Pause,            // wait pause
        CloseNotify,      // send the closure alert, then close
        CloseAbrupt,      // close the socket without the alert
        Answer,           // read one frame and write what answer makes of it as frames, in order (an empty one
                          // closes the socket without the alert)
    };
    Kind kind = Kind::ReadFrame;
    std::vector<std::uint8_t> bytes;
    std::chrono::milliseconds pause{0};
    std::function<std::vector<std::vector<std::uint8_t>>(std::span<const std::uint8_t>)> answer;
};

struct AccountServerOptions {
    std::filesystem::path cert, key;
    bool ipv6 = false;
    bool tls12_only = false;
    bool tickets = true;
    std::string alpn = "ostwend-account-v2";  // the answer; empty selects none
    bool silent_handshake = false;           // accept TCP, then say nothing until the client gives up (or 15 s pass)
    bool trickle_handshake = false;          // answer the client's hello with a long record, one byte per 100 ms
    int connections = 1;                     // served one after another, each running the whole script
    std::chrono::seconds read_timeout{15};   // a client silent this long ends the connection
    std::chrono::seconds first_wait{15};     // how long the first client may take to come
    std::chrono::seconds later_wait{15};     // how long each later one may (the destructor ends this wait)
};

class AccountTestServer {
public:
    AccountTestServer(AccountServerOptions options, std::vector<AccountServerStep> script);
    AccountTestServer(const AccountTestServer&) = delete;
    AccountTestServer& operator=(const AccountTestServer&) = delete;
    ~AccountTestServer();

    bool ready() const { return fd_ >= 0; }
    std::string address_text() const;
    /// Frames the server read from the client so far.
    int frames_read() const { return frames_read_.load(); }
    /// Whether the client closed its end after the script ran (seen within a few seconds).
    bool client_closed() const { return client_closed_.load(); }
    /// Waits until the connection is over.
    void finish();

private:
    void serve();
    bool serve_connection(std::chrono::seconds wait);
    AccountServerOptions options_;
    std::vector<AccountServerStep> script_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<int> frames_read_{0};
    std::atomic<bool> client_closed_{false};
    int wake_[2] = {-1, -1};  // written by the destructor: no more clients are waited for
    std::thread thread_;
};

/// Steps of a frame read and a reply.
AccountServerStep account_server_read();
AccountServerStep account_server_reply(std::vector<std::uint8_t> payload);
AccountServerStep account_server_answer(
    std::function<std::vector<std::vector<std::uint8_t>>(std::span<const std::uint8_t>)> answer);

}  // namespace ostwend::support
