/*
 * Defines one plain struct per account request and gathers them in the AccountRequest variant,
 * which the encoder and the describer take. Each struct carries its wire kind as a static
 * constant, so the kind follows from the type and cannot disagree with the fields. Building a
 * struct checks nothing: text and length limits are applied when encode_account_request runs, so
 * callers must handle its error. A switch to another area server is best built through
 * new_area_server_switch, which fills in the nonce.
 */
#pragma once

// The client's account requests and their KVA2 encoding.

#include "protocol/admission/message.hpp"
#include "protocol/admission/state_report.hpp"
#include "protocol/identity/message.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>

namespace ostwend::protocol {

namespace requests {
// The encoder wants 1 to 64 printable ASCII bytes as user name and at most 256 bytes of any value
// as password.
struct Login {  // 1
    static constexpr std::uint8_t KIND = 1;
    std::string user_name;
    // Every copy of the request holds its own password bytes, and each copy wipes them on release;
    // the user name is an ordinary string and is not wiped.
    SecretBytes password;
    friend bool operator==(const Login&, const Login&) = default;
};
// The encoder still supports it, writing both arrays back to back as 48 bytes without lengths.
struct OpaqueCredential {  // 2, never sent
    static constexpr std::uint8_t KIND = 2;
    std::array<std::uint8_t, 16> first{};
    std::array<std::uint8_t, 32> second{};
    friend bool operator==(const OpaqueCredential&, const OpaqueCredential&) = default;
};
struct CharacterOperation {  // 3
    static constexpr std::uint8_t KIND = 3;
    // Encoded by the identity layer into a message of its own, which becomes this body behind a
    // 16-bit length.
    IdentityRequest message;
    friend bool operator==(const CharacterOperation&, const CharacterOperation&) = default;
};
// Has no body, so its message is the 17 header bytes alone.
struct EmptyFour {  // 4, never sent
    static constexpr std::uint8_t KIND = 4;
    friend bool operator==(const EmptyFour&, const EmptyFour&) = default;
};
struct AreaServerSwitch {  // 5
    static constexpr std::uint8_t KIND = 5;
    std::uint64_t account_id = 0;
    // Starts as zeros when the struct is built by hand; new_area_server_switch fills it or returns
    // no request.
    Nonce nonce{};  // from random_nonce
    Identity character{};
    std::uint64_t character_value = 0;
    std::uint16_t area_server = 0;
    friend bool operator==(const AreaServerSwitch&, const AreaServerSwitch&) = default;
};
// The body is the 32 ticket bytes and the 16-bit server number, 34 bytes in all.
struct AreaServerEntry {  // 6
    static constexpr std::uint8_t KIND = 6;
    Ticket ticket{};
    std::uint16_t area_server = 0;
    friend bool operator==(const AreaServerEntry&, const AreaServerEntry&) = default;
};
struct EmptySeven {  // 7, never sent
    static constexpr std::uint8_t KIND = 7;
    friend bool operator==(const EmptySeven&, const EmptySeven&) = default;
};
struct NamedValue {  // 8, never sent
    static constexpr std::uint8_t KIND = 8;
    // Held to the same rule as a login name, 1 to 64 printable bytes.
    std::string user_name;
    std::array<std::uint8_t, 16> bytes{};
    std::uint16_t value = 0;
    friend bool operator==(const NamedValue&, const NamedValue&) = default;
};
// The kinds skip from 8 to 10 here and go on with gaps, so a kind must never be taken from the
// position in the variant.
struct FieldTransfer {  // 10
    static constexpr std::uint8_t KIND = 10;
    std::uint16_t area_server = 0;
    // Sent as three 32-bit values in array order after the server number, for a body of 14 bytes.
    std::array<std::uint32_t, 3> location{};
    friend bool operator==(const FieldTransfer&, const FieldTransfer&) = default;
};
struct PreviousSessionQuery {  // 12
    static constexpr std::uint8_t KIND = 12;
    friend bool operator==(const PreviousSessionQuery&, const PreviousSessionQuery&) = default;
};
struct PreviousSessionChoice {  // 13
    static constexpr std::uint8_t KIND = 13;
    std::uint8_t choice = 0;  // 1 reconnect, 0 cancel
    friend bool operator==(const PreviousSessionChoice&, const PreviousSessionChoice&) = default;
};
// Same fields and same body as Login. It is a type of its own because the type alone selects the
// kind byte.
struct CreateAccount {  // 14
    static constexpr std::uint8_t KIND = 14;
    std::string user_name;
    SecretBytes password;
    friend bool operator==(const CreateAccount&, const CreateAccount&) = default;
};
struct SetPassword {  // 15
    static constexpr std::uint8_t KIND = 15;
    // Sent without any user name. The encoder checks only the upper limit of 256 bytes, so an
    // empty password is encoded too.
    SecretBytes password;
    friend bool operator==(const SetPassword&, const SetPassword&) = default;
};
struct RankingBoardQuery {  // 16
    static constexpr std::uint8_t KIND = 16;
    std::uint16_t board = 0;
    friend bool operator==(const RankingBoardQuery&, const RankingBoardQuery&) = default;
};
struct RankedPlayerQuery {  // 17
    static constexpr std::uint8_t KIND = 17;
    // Written raw, without a length, and left out of the text from describe_account_request, which
    // gives only the kind.
    std::array<std::uint8_t, 16> key{};
    friend bool operator==(const RankedPlayerQuery&, const RankedPlayerQuery&) = default;
};
// Shares its body layout with Login and CreateAccount, so a change to that layout in the encoder
// affects all three.
struct ReplaceSession {  // 18
    static constexpr std::uint8_t KIND = 18;
    std::string user_name;
    SecretBytes password;
    friend bool operator==(const ReplaceSession&, const ReplaceSession&) = default;
};
struct ServerStatusQuery {  // 19
    static constexpr std::uint8_t KIND = 19;
    friend bool operator==(const ServerStatusQuery&, const ServerStatusQuery&) = default;
};
}  // namespace requests

/// One request of the account session.
using AccountRequest =
    std::variant<requests::Login, requests::OpaqueCredential, requests::CharacterOperation, requests::EmptyFour,
                 requests::AreaServerSwitch, requests::AreaServerEntry, requests::EmptySeven, requests::NamedValue,
                 requests::FieldTransfer, requests::PreviousSessionQuery, requests::PreviousSessionChoice,
                 requests::CreateAccount, requests::SetPassword, requests::RankingBoardQuery,
                 requests::RankedPlayerQuery, requests::ReplaceSession, requests::ServerStatusQuery,
                 requests::TownStateReport, requests::FieldStateReport>;

// Works for each alternative through its KIND member, so a type added to the variant must define
// one as std::uint8_t: std::visit needs the same result type from all of them.
std::uint8_t account_request_kind(const AccountRequest& request);

/// A server switch request with a fresh nonce, or none when no random bytes could be drawn.
std::optional<requests::AreaServerSwitch> new_area_server_switch(std::uint64_t account_id, const Identity& character,
                                                                 std::uint64_t character_value,
                                                                 std::uint16_t area_server);

/// The whole KVA2 message, in a buffer wiped on release, or the first failing rule with nothing written.
std::expected<SecretBytes, MessageError> encode_account_request(const AccountRequest& request);

/// Kinds and lengths only: never passwords, nonces, tickets or identities.
std::string describe_account_request(const AccountRequest& request);

}  // namespace ostwend::protocol
