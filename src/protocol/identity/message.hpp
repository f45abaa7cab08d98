#pragma once

// KVI2 identity messages: the character operations the client sends inside account requests, and the server's
// replies inside account responses.

#include "protocol/admission/appearance.hpp"
#include "protocol/admission/message.hpp"
#include "protocol/identity/member_code.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ostwend::protocol {

inline constexpr std::size_t IDENTITY_HEADER_BYTES = 35;
inline constexpr std::size_t IDENTITY_MESSAGE_LIMIT = 516;
// A named array, so every translation unit's view refers to the one linked object (see ACCOUNT_MAGIC).
inline constexpr char IDENTITY_MAGIC_TEXT[] = "KVI2";
inline constexpr std::string_view IDENTITY_MAGIC = IDENTITY_MAGIC_TEXT;
inline constexpr std::uint16_t IDENTITY_VERSION = 5;
inline constexpr std::size_t CHARACTER_NAME_LIMIT = 48;

namespace identity {
struct ListCharacters {};
struct SaveCharacter {
    std::uint64_t value = 0;
    std::uint8_t byte_value = 0;
    std::string name;  // written with a one-byte length
    Appearance appearance;
    std::uint16_t number = 0;
    std::array<std::uint8_t, 8> tail{};  // copied as held
    friend bool operator==(const SaveCharacter&, const SaveCharacter&) = default;
};
struct StartCharacter {
    Identity character{};
    std::uint64_t value = 0;
    friend bool operator==(const StartCharacter&, const StartCharacter&) = default;
};
struct NamedCharacterValue {  // kind 4
    Identity character{};
    std::uint64_t value = 0;
    std::string text;  // written with a one-byte length
    friend bool operator==(const NamedCharacterValue&, const NamedCharacterValue&) = default;
};
struct DeleteCharacter {
    Identity character{};
    std::uint64_t value = 0;
    friend bool operator==(const DeleteCharacter&, const DeleteCharacter&) = default;
};
struct OpaqueBlock {  // kind 6
    std::array<std::uint8_t, 32> bytes{};
    friend bool operator==(const OpaqueBlock&, const OpaqueBlock&) = default;
};
struct ReleaseCharacter {
    std::uint64_t value = 0;
    friend bool operator==(const ReleaseCharacter&, const ReleaseCharacter&) = default;
};
struct OpaquePair {  // kind 8
    std::array<std::uint8_t, 16> first{};
    std::array<std::uint8_t, 32> second{};
    friend bool operator==(const OpaquePair&, const OpaquePair&) = default;
};
inline bool operator==(const ListCharacters&, const ListCharacters&) { return true; }
}  // namespace identity

/// The client's identity message before encoding; the kind is the body's index + 1.
struct IdentityRequest {
    std::uint64_t account_id = 0;
    Nonce nonce{};
    std::variant<identity::ListCharacters, identity::SaveCharacter, identity::StartCharacter,
                 identity::NamedCharacterValue, identity::DeleteCharacter, identity::OpaqueBlock,
                 identity::ReleaseCharacter, identity::OpaquePair>
        body;
    std::uint8_t kind() const { return static_cast<std::uint8_t>(body.index() + 1); }
    friend bool operator==(const IdentityRequest&, const IdentityRequest&) = default;
};

/// A request with a fresh nonce, or none when no random bytes could be drawn.
std::optional<IdentityRequest> new_identity_request(std::uint64_t account_id, decltype(IdentityRequest::body) body);

/// The message bytes; none only when a one-byte length cannot hold a text of the request.
std::optional<std::vector<std::uint8_t>> encode_identity_message(const IdentityRequest& request);

enum class IdentityError : std::uint8_t {
    Oversized,
    Truncated,
    BadMagic,
    WrongVersion,
    UnknownKind,
    InvalidValue,
    InvalidText,
    TrailingData,
};

std::string_view identity_error_name(IdentityError error);

struct CharacterEntry {
    std::uint8_t state = 0;  // 0..2
    Identity identity{};
    MemberCode code;
    std::uint64_t value = 0;
    std::string name;  // valid UTF-8, at most 48 bytes, may be empty
    std::uint16_t number = 0;
    Appearance appearance;
    friend bool operator==(const CharacterEntry&, const CharacterEntry&) = default;
};

namespace identity {
struct CharacterList {  // 129
    std::uint64_t value = 0;
    std::array<std::optional<CharacterEntry>, 3> slots;
    friend bool operator==(const CharacterList&, const CharacterList&) = default;
};
struct CharacterWithValue {  // 130 and 132
    CharacterEntry character;
    std::uint64_t value = 0;
    friend bool operator==(const CharacterWithValue&, const CharacterWithValue&) = default;
};
struct RetainedCharacter {  // 131
    CharacterEntry character;
    std::uint64_t value = 0;
    std::array<std::uint8_t, 32> data{};
    std::uint16_t slot = 1;  // 1..6
    friend bool operator==(const RetainedCharacter&, const RetainedCharacter&) = default;
};
struct IdentityData {  // 133
    Identity identity{};
    std::array<std::uint8_t, 32> data{};
    std::uint64_t value = 0;
    friend bool operator==(const IdentityData&, const IdentityData&) = default;
};
struct IdentityValue {  // 134
    std::uint8_t byte_value = 0;
    Identity identity{};
    std::uint64_t value = 0;
    friend bool operator==(const IdentityValue&, const IdentityValue&) = default;
};
struct Acknowledged {  // 135
    friend bool operator==(const Acknowledged&, const Acknowledged&) = default;
};
struct OperationResult {  // 136
    std::uint8_t result = 0;  // the mapped value
    std::optional<std::uint64_t> value;
    friend bool operator==(const OperationResult&, const OperationResult&) = default;
};
}  // namespace identity

struct IdentityReply {
    std::uint8_t kind = 129;  // 129..136
    std::uint64_t account_id = 0;
    Nonce nonce{};
    std::variant<identity::CharacterList, identity::CharacterWithValue, identity::RetainedCharacter,
                 identity::IdentityData, identity::IdentityValue, identity::Acknowledged, identity::OperationResult>
        body;
    friend bool operator==(const IdentityReply&, const IdentityReply&) = default;
};

/// A reply of kind 129..136, validated whole.
std::expected<IdentityReply, IdentityError> decode_identity_reply(std::span<const std::uint8_t> bytes);

/// The cursor of identity replies; its failures are IdentityError.
class IdentityReader {
public:
    IdentityReader(std::span<const std::uint8_t> bytes, std::size_t position) : bytes_(bytes), position_(position) {}
    std::expected<std::uint8_t, IdentityError> read_u8();
    std::expected<std::uint16_t, IdentityError> read_u16_be();
    std::expected<std::uint64_t, IdentityError> read_u64_be();
    std::expected<std::span<const std::uint8_t>, IdentityError> read_raw(std::size_t count);
    std::size_t position() const { return position_; }
    bool at_end() const { return position_ == bytes_.size(); }
    std::span<const std::uint8_t> rest() const { return bytes_.subspan(position_); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

std::expected<CharacterEntry, IdentityError> read_character_entry(IdentityReader& reader);
std::expected<std::string, IdentityError> read_short_name(IdentityReader& reader);
std::expected<Appearance, IdentityError> read_appearance(IdentityReader& reader);

}  // namespace ostwend::protocol
