/*
 * Defines a value type for each account response, gathers them in the AccountResponse variant and
 * declares the functions that decode, classify and summarise it. A caller passes a payload to
 * decode_account_response and gets either one filled alternative or a MessageError. The number
 * beside a struct is its kind byte on the wire. Order matters in two places: the enumerators of
 * AccountErrorKind and the alternatives of the variant both serve as table indexes in
 * response.cpp.
 */
#pragma once

// The server's account responses, validated whole before any of them is used.

#include "protocol/admission/admission_response.hpp"
#include "protocol/admission/appearance.hpp"
#include "protocol/admission/message.hpp"
#include "protocol/identity/message.hpp"
#include "protocol/recovery.hpp"
#include "protocol/social.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ostwend::protocol {

/// The reason of an error response, in the client's order (not the wire code's).
enum class AccountErrorKind : std::uint8_t {
    // The value of each enumerator is its row in ACCOUNT_ERROR_ROWS, so adding or moving one means
    // changing the same row there.
    UsernameExists,
    InvalidUsername,
    IncorrectPassword,
    UnknownUsername,
    AccountLocked,
    RetryLater,
    AlreadyLoggedIn,
    // The twelve Unavailable kinds share one text and are told apart by wire code, which is the
    // number in the name.
    Unavailable3,
    Unavailable4,
    Unavailable5,
    Unavailable6,
    Unavailable7,
    Unavailable8,
    Unavailable9,
    Unavailable10,
    Unavailable12,
    Unavailable13,
    Unavailable14,
    // Declared after Unavailable14, so its value is 18 while its wire code is 11.
    Unavailable11,
    IncorrectVersion,
};

// The decoder stores a wait of 0 for the other kinds, so two such errors compare equal even if
// different waits were sent.
struct AccountError {
    AccountErrorKind kind = AccountErrorKind::IncorrectPassword;
    std::uint32_t wait = 0;  // the value of RetryLater only
    friend bool operator==(const AccountError&, const AccountError&) = default;
};

/// None for a wire code above 19.
std::optional<AccountErrorKind> account_error_from_wire(std::uint8_t code);
// The inverse of account_error_from_wire for every declared kind.
std::uint8_t account_error_wire_code(AccountErrorKind kind);
/// The login screen's text.
std::string_view account_error_text(AccountErrorKind kind);

namespace responses {
// The part common to kinds 129 and 135. For 135, account_serial must equal the value of the
// character list that comes with it.
struct SessionValues {
    Identity session_id{};
    std::uint64_t account_id = 0;
    std::array<std::uint8_t, 32> session_data{};
    std::uint64_t session_value = 0;
    std::uint64_t account_serial = 0;
    friend bool operator==(const SessionValues&, const SessionValues&) = default;
};
struct Authenticated {  // 129
    SessionValues session;
    bool session_flag = false;
    friend bool operator==(const Authenticated&, const Authenticated&) = default;
};
struct IdentityReply {  // 130
    // The qualifier is needed: inside responses the plain name means this struct itself.
    protocol::IdentityReply reply;
    friend bool operator==(const IdentityReply&, const IdentityReply&) = default;
};
struct ListEntry {
    std::uint16_t first = 0;
    std::uint16_t second = 0;
    std::uint16_t third = 0;
    bool flag = false;  // exactly 1 reads as true
    friend bool operator==(const ListEntry&, const ListEntry&) = default;
};
// Holds 0 to 6 entries, in wire order.
struct EntryList {  // 131
    std::vector<ListEntry> entries;
    friend bool operator==(const EntryList&, const EntryList&) = default;
};
struct AreaServerTicket {  // 132
    Ticket ticket{};
    std::uint16_t area_server = 0;
    Identity character{};
    std::uint64_t expires_at = 0;  // Unix milliseconds
    friend bool operator==(const AreaServerTicket&, const AreaServerTicket&) = default;
};
// No body: the kind byte is the whole message.
struct SessionEnded {  // 134
    friend bool operator==(const SessionEnded&, const SessionEnded&) = default;
};
// Built only when the identity reply lists exactly one character, which is copied to character;
// reply_nonce comes from that same reply.
struct AuthenticatedWithIdentity {  // 135
    SessionValues session;
    Nonce reply_nonce{};
    CharacterEntry character;
    std::uint64_t extra_value = 0;
    std::array<std::uint8_t, 32> extra_data{};
    std::uint16_t extra_number = 0;
    std::uint64_t extra_value_2 = 0;
    friend bool operator==(const AuthenticatedWithIdentity&, const AuthenticatedWithIdentity&) = default;
};
struct RetainedFieldInfo {
    std::string area_name;
    bool wipe_penalty = false;
    std::uint16_t reconnect_seconds = 0;  // at most 120
    friend bool operator==(const RetainedFieldInfo&, const RetainedFieldInfo&) = default;
};
struct PreviousSession {  // 139
    // Empty when the tag on the wire is false.
    std::optional<RetainedFieldInfo> retained;
    friend bool operator==(const PreviousSession&, const PreviousSession&) = default;
};
// The code has already passed recovery_code_from_wire; a refused one fails the whole response.
struct AccountCreated {  // 141
    RecoveryCode code;
    friend bool operator==(const AccountCreated&, const AccountCreated&) = default;
};
struct NewPasswordRequired {  // 142
    friend bool operator==(const NewPasswordRequired&, const NewPasswordRequired&) = default;
};
struct PasswordChanged {  // 143
    RecoveryCode code;
    friend bool operator==(const PasswordChanged&, const PasswordChanged&) = default;
};
struct RankingEntry {
    // The order of the alternatives matters: the decoder's page check takes index 1 to be the long
    // form.
    std::variant<std::uint16_t, std::array<std::uint8_t, 16>> key;  // the long form when the page says so
    std::string name;
    friend bool operator==(const RankingEntry&, const RankingEntry&) = default;
};
// After decoding, the title and every name are 1 to 80 bytes of printable ASCII, and every key has
// the form long_keys states.
struct RankingPage {  // 144
    std::uint16_t board = 0;
    std::string title;
    bool long_keys = false;
    std::vector<RankingEntry> entries;
    friend bool operator==(const RankingPage&, const RankingPage&) = default;
};
struct RankedPlayer {  // 145
    std::array<std::uint8_t, 16> key{};
    std::string name;
    Appearance appearance;
    // Starts at 1 so that a default object also keeps the rule.
    std::int16_t value = 1;  // above 0
    CardDescription description;
    bool flag = false;
    friend bool operator==(const RankedPlayer&, const RankedPlayer&) = default;
};
struct SessionReplaced {  // 146
    friend bool operator==(const SessionReplaced&, const SessionReplaced&) = default;
};
struct ServerStatus {  // 147
    std::uint32_t status = 0;
    friend bool operator==(const ServerStatus&, const ServerStatus&) = default;
};
struct Error {  // 255
    // Named by the enum, not the raw code; account_error_wire_code gives the byte back.
    AccountError error;
    friend bool operator==(const Error&, const Error&) = default;
};
}  // namespace responses

/// One decoded response; new kinds join at the end, so the indexes of the others stay.
using AccountResponse =
    std::variant<responses::Authenticated, responses::IdentityReply, responses::EntryList,
                 responses::AreaServerTicket, responses::SessionEnded, responses::AuthenticatedWithIdentity,
                 responses::PreviousSession, responses::AccountCreated, responses::NewPasswordRequired,
                 responses::PasswordChanged, responses::RankingPage, responses::RankedPlayer,
                 responses::SessionReplaced, responses::ServerStatus, responses::Error,
                 responses::RootTownAdmission, responses::GeneratedFieldAdmission, responses::RetainedField,
                 responses::TownState, responses::FieldState>;

// Below the 255 a count byte can express, so the decoder has to test it; exactly 100 is accepted.
inline constexpr std::size_t RANKING_PAGE_MAX_ENTRIES = 100;
// Tested in the same way: a count of 6 passes, 7 gives InvalidValue.
inline constexpr std::size_t ENTRY_LIST_MAX_ENTRIES = 6;

/// One received secure frame's payload, validated whole; the first failing rule decides.
std::expected<AccountResponse, MessageError> decode_account_response(std::span<const std::uint8_t> payload);

/// The response's kind byte.
std::uint8_t account_response_kind(const AccountResponse& response);

/// Kinds, lengths and counts only: never session values, tickets, nonces or recovery codes.
std::string describe_account_response(const AccountResponse& response);

}  // namespace ostwend::protocol
