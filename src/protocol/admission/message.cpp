/*
 * The byte-level base of the account messages: wiped storage for secrets, the check of a response
 * header, and big-endian reading and writing. The header check yields the message kind, while
 * BodyReader steps through a message with a position that moves only when a read has enough bytes.
 * The readers for byte strings, item references and text are built on it, and the append functions
 * produce the same byte order. Failures come back as MessageError values that the caller has to
 * pass on.
 */
#include "protocol/admission/message.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace ostwend::protocol {

std::string_view message_error_name(MessageError error) {
    switch (error) {
        case MessageError::Oversized: return "Oversized";
        case MessageError::Truncated: return "Truncated";
        case MessageError::BadMagic: return "BadMagic";
        case MessageError::WrongVersion: return "WrongVersion";
        case MessageError::WrongRelease: return "WrongRelease";
        case MessageError::UnknownKind: return "UnknownKind";
        case MessageError::InvalidCredential: return "InvalidCredential";
        case MessageError::InvalidText: return "InvalidText";
        case MessageError::InvalidValue: return "InvalidValue";
        case MessageError::TrailingData: return "TrailingData";
        case MessageError::Identity: return "Identity";
    }
    // Reached only by a value outside the enumerators, for example one made by a cast. With no
    // default case above, compilers can warn when a new enumerator lacks a name.
    return "InvalidValue";
}

void cleanse_bytes(std::span<std::uint8_t> bytes) {
    // A plain memset right before memory is freed may be optimised away as a dead store;
    // OPENSSL_cleanse is made not to be.
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
}

bool fill_secure_random(std::span<std::uint8_t> out) {
    if (out.empty()) return true;
    // RAND_bytes reports success only as 1; its failures can be 0 or -1, so a test for nonzero
    // would be wrong. The length is passed as an int, so the span must not exceed that range.
    return RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

std::optional<Nonce> random_nonce() {
    Nonce nonce{};
    // Without random bytes there is no nonce at all, so a caller cannot go on with the zeroed
    // array by mistake.
    if (!fill_secure_random(nonce)) return std::nullopt;
    return nonce;
}

SecretBytes::SecretBytes(std::span<const std::uint8_t> bytes) : size_(bytes.size()) {
    // An empty secret owns no buffer: a null pointer and size 0 belong together throughout the
    // class. Returning here also keeps a null source away from memcpy.
    if (size_ == 0) return;
    data_ = std::make_unique<std::uint8_t[]>(size_);
    std::memcpy(data_.get(), bytes.data(), size_);
}

// Copies the characters; the caller's text stays as it is and is not wiped by this object.
SecretBytes::SecretBytes(std::string_view text)
    : SecretBytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) {}

SecretBytes SecretBytes::zeroed(std::size_t size) {
    SecretBytes out;
    if (size == 0) return out;
    // make_unique for an array value-initialises its elements, which is what makes the bytes zero.
    out.data_ = std::make_unique<std::uint8_t[]>(size);
    out.size_ = size;
    return out;
}

SecretBytes::SecretBytes(const SecretBytes& other) : SecretBytes(other.bytes()) {}

SecretBytes& SecretBytes::operator=(const SecretBytes& other) {
    if (this != &other) {
        // The copy is made before the old bytes are touched, so if the allocation throws, this
        // object keeps its value. The move then wipes the old buffer.
        SecretBytes copy(other);
        *this = std::move(copy);
    }
    return *this;
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept : data_(std::move(other.data_)), size_(other.size_) {
    // Moving the pointer nulls it but leaves the size, and a null buffer with a nonzero size would
    // break the class's invariant.
    other.size_ = 0;
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
        // The old bytes must be wiped first, because assigning the pointer frees the buffer
        // without clearing it.
        release();
        data_ = std::move(other.data_);
        size_ = other.size_;
        other.size_ = 0;
    }
    return *this;
}

SecretBytes::~SecretBytes() { release(); }

// Wipe, free, then reset the size: the wipe still needs both the pointer and the size. The object
// is left empty and can be released again, as happens when a moved-from secret is destroyed.
void SecretBytes::release() {
    if (data_) cleanse_bytes({data_.get(), size_});
    data_.reset();
    size_ = 0;
}

bool operator==(const SecretBytes& a, const SecretBytes& b) { return std::ranges::equal(a.bytes(), b.bytes()); }

// The magic stands at the start, the version at bytes 4 and 5, the kind at 6, the release length
// at 7 and the release text from 8. The order of the tests decides which error a message with
// several faults reports.
std::expected<std::uint8_t, MessageError> check_response_header(std::span<const std::uint8_t> message) {
    const std::size_t n = message.size();
    if (n > ACCOUNT_MESSAGE_LIMIT) return std::unexpected(MessageError::Oversized);
    if (n < 7) return std::unexpected(MessageError::Truncated);
    if (!std::equal(ACCOUNT_MAGIC.begin(), ACCOUNT_MAGIC.end(), message.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }))
        return std::unexpected(MessageError::BadMagic);
    if (message[4] != 0x00 || message[5] != 0xA0) return std::unexpected(MessageError::WrongVersion);
    // The length byte is the eighth, so seven bytes are too few. This is tested only now so that a
    // seven-byte message with a wrong magic still reports BadMagic.
    if (n == 7) return std::unexpected(MessageError::Truncated);
    const std::size_t release_length = message[7];
    if (release_length == 0 || release_length > 32) return std::unexpected(MessageError::WrongRelease);
    // n - 7 counts the length byte as well, so the text may take at most n - 8 bytes. With n = 12,
    // a length of 4 ends on the last byte and 5 is Truncated.
    if (release_length >= n - 7) return std::unexpected(MessageError::Truncated);
    if (release_length != ACCOUNT_RELEASE.size() ||
        !std::equal(ACCOUNT_RELEASE.begin(), ACCOUNT_RELEASE.end(), message.begin() + 8,
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }))
        return std::unexpected(MessageError::WrongRelease);
    const std::uint8_t kind = message[6];
    // Kinds 129 to 147 and 255 pass. The test comes last, so a foreign release is reported before
    // an unknown kind.
    if (kind < 129 || (kind >= 148 && kind <= 254)) return std::unexpected(MessageError::UnknownKind);
    return kind;
}

// The result is a view into the message, not a copy, and is valid only as long as the message's
// bytes are.
std::expected<std::span<const std::uint8_t>, MessageError> BodyReader::read_raw(std::size_t count) {
    if (count > remaining()) return std::unexpected(MessageError::Truncated);
    const auto out = message_.subspan(position_, count);
    position_ += count;
    return out;
}

std::expected<std::uint8_t, MessageError> BodyReader::read_u8() {
    if (remaining() < 1) return std::unexpected(MessageError::Truncated);
    return message_[position_++];
}

std::expected<std::uint16_t, MessageError> BodyReader::read_u16() {
    if (remaining() < 2) return std::unexpected(MessageError::Truncated);
    // The shift is done in int and then narrowed; 01 2C gives 256 + 44 = 300.
    const std::uint16_t v = static_cast<std::uint16_t>((message_[position_] << 8) | message_[position_ + 1]);
    position_ += 2;
    return v;
}

std::expected<std::int16_t, MessageError> BodyReader::read_i16() {
    auto v = read_u16();
    if (!v) return std::unexpected(v.error());
    // Keeps the bits as two's complement: FF FE becomes -2.
    return static_cast<std::int16_t>(*v);
}

std::expected<std::uint32_t, MessageError> BodyReader::read_u32() {
    if (remaining() < 4) return std::unexpected(MessageError::Truncated);
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | message_[position_ + i];
    position_ += 4;
    return v;
}

std::expected<std::uint64_t, MessageError> BodyReader::read_u64() {
    if (remaining() < 8) return std::unexpected(MessageError::Truncated);
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < 8; ++i) v = (v << 8) | message_[position_ + i];
    position_ += 8;
    return v;
}

std::expected<float, MessageError> BodyReader::read_f32() {
    auto v = read_u32();
    if (!v) return std::unexpected(v.error());
    // Any bit pattern is accepted, NaN and infinity too; callers need their own check, such as
    // is_bounded_coordinate.
    return std::bit_cast<float>(*v);
}

std::expected<bool, MessageError> BodyReader::read_flag() {
    auto v = read_u8();
    if (!v) return std::unexpected(v.error());
    if (*v > 1) return std::unexpected(MessageError::InvalidValue);
    return *v == 1;
}

std::expected<std::span<const std::uint8_t>, MessageError> read_bytes(BodyReader& reader, std::size_t max) {
    auto length = reader.read_u16();
    if (!length) return std::unexpected(length.error());
    // Compared before the bytes are read, so a length above the maximum is Oversized even if the
    // message is also too short. The two length bytes are consumed by then.
    if (*length > max) return std::unexpected(MessageError::Oversized);
    return reader.read_raw(*length);
}

std::expected<ItemRef, MessageError> read_item_ref(BodyReader& reader) {
    // Covers both reads below, which are dereferenced without a test. A bad category is found only
    // after all three bytes are consumed.
    if (reader.remaining() < 3) return std::unexpected(MessageError::Truncated);
    const std::uint8_t category = *reader.read_u8();
    const std::uint16_t entry = *reader.read_u16();
    if (category >= ITEM_CATEGORY_LIMIT) return std::unexpected(MessageError::InvalidValue);
    return ItemRef{category, entry};
}

// Accepts only the ASCII characters 0x20 to 0x7E and at least one of them. The result is a copy,
// so it may outlive the message.
std::expected<std::string, MessageError> read_text(BodyReader& reader, std::size_t max) {
    auto bytes = read_bytes(reader, max);
    if (!bytes) return std::unexpected(bytes.error());
    if (bytes->empty()) return std::unexpected(MessageError::InvalidText);
    if (std::ranges::any_of(*bytes, [](std::uint8_t b) { return b >= 0x80; }))
        return std::unexpected(MessageError::InvalidText);
    if (std::ranges::any_of(*bytes, [](std::uint8_t b) { return b < 0x20 || b == 0x7F; }))
        return std::unexpected(MessageError::InvalidText);
    return std::string(bytes->begin(), bytes->end());
}

void append_u8(std::vector<std::uint8_t>& out, std::uint8_t value) { out.push_back(value); }

void append_u16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void append_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    // The narrowing cast keeps the low eight bits of each shift, highest byte first: 7 becomes 00
    // 00 00 07.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void append_u64(std::vector<std::uint8_t>& out, std::uint64_t value) {
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void append_f32(std::vector<std::uint8_t>& out, float value) { append_u32(out, std::bit_cast<std::uint32_t>(value)); }

void append_bytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// All tests run before the first append, so a refused text leaves the output unchanged. The
// accepted characters are those of read_text.
std::expected<void, MessageError> write_credential_text(std::vector<std::uint8_t>& out, std::string_view text,
                                                        std::size_t limit) {
    // The length prefix has 16 bits, so 0xFFFF caps the text even when the caller's limit is
    // higher.
    if (text.empty() || text.size() > limit || text.size() > 0xFFFF) return std::unexpected(MessageError::InvalidText);
    // Eight bytes at a time for the high bit, then the control characters.
    std::size_t i = 0;
    // The mask picks the top bit of each of the eight bytes, so the machine's byte order does not
    // matter, and memcpy allows any alignment. A text of 20 characters takes two rounds here and
    // leaves four for the next loop.
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, 8);
        if (word & 0x8080808080808080ull) return std::unexpected(MessageError::InvalidText);
    }
    for (; i < text.size(); ++i)
        if (static_cast<std::uint8_t>(text[i]) >= 0x80) return std::unexpected(MessageError::InvalidText);
    for (const char c : text)
        if (static_cast<std::uint8_t>(c) < 0x20 || c == 0x7F) return std::unexpected(MessageError::InvalidText);
    append_u16(out, static_cast<std::uint16_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    return {};
}

// Unlike credential text, the content is not examined and empty text is allowed; it is written as
// the length 00 00. A text that is too long is reported as Oversized, not InvalidText.
std::expected<void, MessageError> write_plain_text(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> text,
                                                   std::size_t limit) {
    if (text.size() > limit || text.size() > 0xFFFF) return std::unexpected(MessageError::Oversized);
    append_u16(out, static_cast<std::uint16_t>(text.size()));
    append_bytes(out, text);
    return {};
}

}  // namespace ostwend::protocol
