#include "data/core/utf8.hpp"

#include <fmt/format.h>

namespace ostwend::data {
namespace {

// Where the sequence at i stops being well formed: 0 when it is a whole character; otherwise the bytes of its
// longest well-formed start plus one (the first refused byte), or none when the bytes run out first.
struct Utf8Scan {
    std::size_t length = 0;       // of the character, when whole
    std::size_t bad_length = 0;   // 1..3 for an invalid sequence
    bool incomplete = false;
};

Utf8Scan utf8_scan(std::span<const std::uint8_t> b, std::size_t i) {
    const std::uint8_t c = b[i];
    if (c < 0x80) return {.length = 1};
    std::size_t width = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        width = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        width = 3;
        if (c == 0xE0) low = 0xA0;   // overlong below U+0800
        if (c == 0xED) high = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        width = 4;
        if (c == 0xF0) low = 0x90;   // overlong below U+10000
        if (c == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return {.bad_length = 1};
    }
    for (std::size_t k = 1; k < width; ++k) {
        if (i + k >= b.size()) return {.incomplete = true};
        const std::uint8_t t = b[i + k];
        if (t < (k == 1 ? low : 0x80) || t > (k == 1 ? high : 0xBF)) return {.bad_length = k};
    }
    return {.length = width};
}

}  // namespace

std::optional<Utf8Char> utf8_char_at(std::span<const std::uint8_t> bytes, std::size_t i) {
    if (i >= bytes.size()) return std::nullopt;
    const Utf8Scan scan = utf8_scan(bytes, i);
    if (scan.length == 0) return std::nullopt;
    std::uint32_t cp = scan.length == 1 ? bytes[i] : bytes[i] & (0x7Fu >> scan.length);
    for (std::size_t k = 1; k < scan.length; ++k) cp = (cp << 6) | (bytes[i + k] & 0x3Fu);
    return Utf8Char{cp, scan.length};
}

std::optional<Utf8Char> utf8_char_at(std::string_view text, std::size_t i) {
    return utf8_char_at(std::span{reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, i);
}

std::expected<void, AssetError> check_utf8(std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        // ASCII runs are most of every text read here.
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        const Utf8Scan scan = utf8_scan(bytes, i);
        if (scan.incomplete)
            return std::unexpected(AssetError::format(fmt::format("incomplete utf-8 byte sequence from index {}", i)));
        if (scan.length == 0)
            return std::unexpected(AssetError::format(
                fmt::format("invalid utf-8 sequence of {} bytes from index {}", scan.bad_length, i)));
        i += scan.length;
    }
    return {};
}

bool is_valid_utf8(std::span<const std::uint8_t> bytes) { return check_utf8(bytes).has_value(); }

bool is_valid_utf8(std::string_view text) {
    return is_valid_utf8(std::span{reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

std::string truncate_chars(std::string_view text, std::size_t n) {
    std::size_t end = 0;
    for (std::size_t count = 0; count < n && end < text.size(); ++count) {
        const auto c = utf8_char_at(text, end);
        end += c ? c->length : 1;
    }
    return std::string(text.substr(0, end));
}

std::string fit_text_columns(std::string_view text, std::size_t columns) {
    static constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
    std::string out;
    std::size_t at = 0;
    for (std::size_t used = 0; used < columns && at < text.size(); ++used) {
        if (const auto c = utf8_char_at(text, at)) {
            out.append(text.substr(at, c->length));
            at += c->length;
        } else {
            out.append(REPLACEMENT);
            ++at;
        }
    }
    return out;
}

}  // namespace ostwend::data
