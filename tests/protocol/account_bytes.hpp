/*
 * Builds protocol messages byte by byte, without the production encoders, so tests can compare
 * against bytes that do not depend on the code under test. WireBytes appends to one vector and
 * returns itself, so calls chain in wire order. Wider integers are split into halves down to u8,
 * high part first: u16(0x1234) gives 0x12, 0x34. The free functions put headers or records
 * together and return plain vectors.
 */
#pragma once

// Byte builders for hand-made account and identity messages.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace ostwend::protocol::account_test {

using Bytes = std::vector<std::uint8_t>;

struct WireBytes {
    Bytes bytes;
    WireBytes& u8(std::uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    WireBytes& u16(std::uint16_t v) { return u8(static_cast<std::uint8_t>(v >> 8)).u8(static_cast<std::uint8_t>(v)); }
    WireBytes& u32(std::uint32_t v) { return u16(static_cast<std::uint16_t>(v >> 16)).u16(static_cast<std::uint16_t>(v)); }
    WireBytes& u64(std::uint64_t v) { return u32(static_cast<std::uint32_t>(v >> 32)).u32(static_cast<std::uint32_t>(v)); }
    // The span must not view this object's own bytes, as the insert may reallocate them.
    WireBytes& raw(std::span<const std::uint8_t> b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    WireBytes& list(std::initializer_list<std::uint8_t> b) { return raw(std::span(b.begin(), b.size())); }
    WireBytes& chars(std::string_view s) {
        for (const char c : s) u8(static_cast<std::uint8_t>(c));
        return *this;
    }
    WireBytes& fill(std::size_t n, std::uint8_t v) {
        bytes.insert(bytes.end(), n, v);
        return *this;
    }
    // u16 length, then the characters
    WireBytes& text(std::string_view s) { return u16(static_cast<std::uint16_t>(s.size())).chars(s); }
};

// The header takes 17 bytes: kind at index 6, the text length 9 at index 7, the text at 8 to 16;
// the body starts at 17. Tests patch these positions by index.
inline Bytes account_message(std::uint8_t kind, const Bytes& body) {
    WireBytes w;
    w.chars("KVA2").u8(0x00).u8(0xA0).u8(kind).u8(9).chars("v0.1.423a").raw(body);
    return w.bytes;
}

inline constexpr std::uint64_t ACCOUNT_TEST_ID = 0x0102030405060708ull;

// The leading length leaves out its own 4 bytes: 4 + 2 + 1 + 8 + 16 = 31, plus the body.
inline Bytes identity_reply_bytes(std::uint8_t kind, const Bytes& body) {
    WireBytes w;
    w.u32(static_cast<std::uint32_t>(31 + body.size())).chars("KVI2").u16(5).u8(kind).u64(ACCOUNT_TEST_ID);
    for (std::uint8_t i = 0; i < 16; ++i) w.u8(static_cast<std::uint8_t>(0xA0 + i));
    w.raw(body);
    return w.bytes;
}

struct EntryFields {
    std::uint8_t state = 1;
    std::string_view code = "1234-5678-C";
    std::string_view name = "Ann";
    // Kept apart from name, so a test can write a length that disagrees with the characters.
    std::uint8_t name_length = 3;
    // An array, not an initializer list: a record returned by value would keep a view of a dead temporary.
    std::array<std::uint8_t, 4> appearance = {1, 9, 2, 5};
};

inline Bytes character_entry_bytes(const EntryFields& f = {}) {
    WireBytes w;
    w.u8(f.state).fill(16, 0x11).chars(f.code).u64(77).u8(f.name_length).chars(f.name).u16(300).raw(f.appearance);
    return w.bytes;
}

inline Bytes concat_bytes(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace ostwend::protocol::account_test
