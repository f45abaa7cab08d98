/*
 * Checks that an account server can be reached and completes a TLS handshake. The trust anchor is
 * chosen first, then the TLS settings are built from it, the stream is connected, its timeouts are
 * set and the handshake is run. The first step that fails ends the check with its error text.
 */
#include "client/connection_check.hpp"

#include "protocol/client.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

namespace ostwend::client {

namespace {

using namespace std::chrono_literals;

struct FileClose {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

/// The file's whole text, or the system's error text.
std::expected<std::string, std::string> read_text(const std::filesystem::path& path) {
    std::unique_ptr<std::FILE, FileClose> file(std::fopen(path.c_str(), "rb"));
    if (!file) return std::unexpected(std::string(std::strerror(errno)));
    std::string text;
    char buffer[8192];
    while (true) {
        // A short read means the end or an error, and ferror tells which. A file of exactly 8192
        // bytes takes a second read, which returns 0.
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        text.append(buffer, got);
        if (got < sizeof buffer) {
            if (std::ferror(file.get())) return std::unexpected(std::string(std::strerror(errno)));
            return text;
        }
    }
}

}  // namespace

std::expected<void, std::string> run_connection_check(const platform::SocketAddress& address,
                                                      std::string_view server_name,
                                                      const std::optional<std::filesystem::path>& tls_ca,
                                                      std::string_view embedded_anchor) {
    std::string pem(embedded_anchor);
    // A given CA file replaces the embedded anchor rather than adding to it. A failed read is
    // worded as a TLS set-up error.
    if (tls_ca) {
        auto text = read_text(*tls_ca);
        if (!text) return std::unexpected(protocol::TlsSetupError{protocol::TlsSetupErrorKind::Io, text.error()}.text());
        pem = std::move(*text);
    }
    auto config = protocol::account_tls_config(pem);
    if (!config) return std::unexpected(config.error().text());
    auto stream = protocol::connect_account_stream(address, server_name, *config, 5s);
    if (!stream) return std::unexpected(stream.error().text());
    // Set before the handshake, so that its receives and sends are covered too.
    if (auto r = stream->socket().set_receive_timeout(5000ms); !r) return std::unexpected(r.error().text);
    if (auto r = stream->socket().set_send_timeout(5s); !r) return std::unexpected(r.error().text);
    if (auto r = protocol::complete_account_handshake(*stream); !r) return std::unexpected(r.error().text);
    return {};
}

}  // namespace ostwend::client
