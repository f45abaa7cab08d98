#pragma once

// KVA2 messages: the header, the failure codes, the body reader and the body writers, and the byte buffer that
// wipes itself for plaintext that must not outlive its use.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::protocol {

inline constexpr std::size_t ACCOUNT_HEADER_BYTES = 17;
inline constexpr std::size_t ACCOUNT_BODY_LIMIT = 16367;
inline constexpr std::size_t ACCOUNT_MESSAGE_LIMIT = ACCOUNT_HEADER_BYTES + ACCOUNT_BODY_LIMIT;
// The texts are named arrays, so every translation unit's view refers to the one linked object: views of a bare
// literal may each hold their own unit's copy, and a loop whose start one unit folded and whose end it read from
// the linked view ran past the text (under AddressSanitizer, which keeps the copies apart).
inline constexpr char ACCOUNT_MAGIC_TEXT[] = "KVA2";
inline constexpr char ACCOUNT_RELEASE_TEXT[] = "v0.1.423a";
inline constexpr std::string_view ACCOUNT_MAGIC = ACCOUNT_MAGIC_TEXT;
inline constexpr std::string_view ACCOUNT_RELEASE = ACCOUNT_RELEASE_TEXT;
inline constexpr std::size_t CREDENTIAL_TEXT_LIMIT = 64;
inline constexpr std::size_t PASSWORD_TEXT_LIMIT = 256;

/// The failure of every account-message decoder; the names are its text form.
enum class MessageError : std::uint8_t {
    Oversized,
    Truncated,
    BadMagic,
    WrongVersion,
    WrongRelease,
    UnknownKind,
    InvalidCredential,
    InvalidText,
    InvalidValue,
    TrailingData,
    Identity,
};

std::string_view message_error_name(MessageError error);

using Identity = std::array<std::uint8_t, 16>;
using Nonce = std::array<std::uint8_t, 16>;
using Ticket = std::array<std::uint8_t, 32>;

/// Overwrites bytes with zeros in a way the optimiser keeps.
void cleanse_bytes(std::span<std::uint8_t> bytes);

/// Fresh random bytes for a nonce, or none when the system's generator fails.
std::optional<Nonce> random_nonce();
/// Fills `out` from the system's secure generator; false, leaving nothing promised of `out`, when it fails.
bool fill_secure_random(std::span<std::uint8_t> out);

/// An owned byte buffer, sized once, wiped before its memory is released: passwords and message plaintext.
class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(std::span<const std::uint8_t> bytes);
    explicit SecretBytes(std::string_view text);
    static SecretBytes zeroed(std::size_t size);
    SecretBytes(const SecretBytes& other);
    SecretBytes& operator=(const SecretBytes& other);
    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    ~SecretBytes();

    std::span<const std::uint8_t> bytes() const { return {data_.get(), size_}; }
    std::span<std::uint8_t> mutable_bytes() { return {data_.get(), size_}; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    friend bool operator==(const SecretBytes& a, const SecretBytes& b);

private:
    void release();
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_ = 0;
};

/// The header checks of a received message in their order; the kind byte of a response on success.
std::expected<std::uint8_t, MessageError> check_response_header(std::span<const std::uint8_t> message);

/// A cursor over one received message: every read tests the bytes it needs before it moves.
class BodyReader {
public:
    BodyReader(std::span<const std::uint8_t> message, std::size_t position) : message_(message), position_(position) {}

    std::expected<std::uint8_t, MessageError> read_u8();
    std::expected<std::uint16_t, MessageError> read_u16();
    std::expected<std::int16_t, MessageError> read_i16();
    std::expected<std::uint32_t, MessageError> read_u32();
    std::expected<std::uint64_t, MessageError> read_u64();
    std::expected<float, MessageError> read_f32();
    /// A byte 0 or 1; any other is InvalidValue.
    std::expected<bool, MessageError> read_flag();
    /// An optional field's tag: 0 absent, 1 present, any other InvalidValue.
    std::expected<bool, MessageError> read_tag() { return read_flag(); }
    std::expected<std::span<const std::uint8_t>, MessageError> read_raw(std::size_t count);

    template <std::size_t N>
    std::expected<std::array<std::uint8_t, N>, MessageError> read_array() {
        auto raw = read_raw(N);
        if (!raw) return std::unexpected(raw.error());
        std::array<std::uint8_t, N> out{};
        for (std::size_t i = 0; i < N; ++i) out[i] = (*raw)[i];
        return out;
    }

    std::size_t position() const { return position_; }
    std::size_t remaining() const { return message_.size() - position_; }
    bool at_end() const { return position_ == message_.size(); }

private:
    std::span<const std::uint8_t> message_;
    std::size_t position_ = 0;
};

/// A catalogue reference: category below 15, any entry.
struct ItemRef {
    std::uint8_t category = 0;
    std::uint16_t entry = 0;
    friend bool operator==(const ItemRef&, const ItemRef&) = default;
};
inline constexpr std::uint8_t ITEM_CATEGORY_LIMIT = 15;

/// Category byte then entry: Truncated below 3 bytes, then InvalidValue for a category of 15 or more.
std::expected<ItemRef, MessageError> read_item_ref(BodyReader& reader);

/// A u16-length bounded text: over max is Oversized, empty or a byte outside 0x20..0x7E is InvalidText.
std::expected<std::string, MessageError> read_text(BodyReader& reader, std::size_t max);
/// A u16-length byte field, unchecked: over max is Oversized.
std::expected<std::span<const std::uint8_t>, MessageError> read_bytes(BodyReader& reader, std::size_t max);

void append_u8(std::vector<std::uint8_t>& out, std::uint8_t value);
void append_u16(std::vector<std::uint8_t>& out, std::uint16_t value);
void append_u32(std::vector<std::uint8_t>& out, std::uint32_t value);
void append_u64(std::vector<std::uint8_t>& out, std::uint64_t value);
void append_f32(std::vector<std::uint8_t>& out, float value);
void append_bytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes);

/// 1..limit bytes of 0x20..0x7E with a u16 length, else InvalidText and nothing written.
std::expected<void, MessageError> write_credential_text(std::vector<std::uint8_t>& out, std::string_view text,
                                                        std::size_t limit);
/// At most limit bytes, written unchanged with a u16 length, else Oversized and nothing written.
std::expected<void, MessageError> write_plain_text(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> text,
                                                   std::size_t limit);

}  // namespace ostwend::protocol
