/*
 * Turns one account payload from the server into a typed AccountResponse, and gives the kind,
 * error text and printable summary of the result. Control starts in decode_account_response, which
 * checks the header, hands a reader placed after it to response_body, and finally rejects leftover
 * bytes. response_body picks a decoder by the kind byte. The decoders share that one reader, so
 * each must consume its fields in exact wire order. Two tables are indexed by position, the error
 * rows by AccountErrorKind and the kind bytes by variant index, and must stay in step with the
 * header's declarations.
 */
#include "protocol/admission/response.hpp"
#include "protocol/expected_try.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace ostwend::protocol {
namespace {

// One error reason. Lookups that start from the enum go by row position; kind is read only when
// searching by wire code.
struct AccountErrorRow {
    AccountErrorKind kind;
    std::uint8_t wire;
    std::string_view text;
};

// Shared by the twelve Unavailable rows, which differ only in kind and wire code.
constexpr std::string_view RESPONSE_UNAVAILABLE_TEXT = "Server unavailable.";

// Row order must equal the AccountErrorKind order, because the code and text lookups index by the
// enum's value. Unavailable11 is enumerator 18, so it sits in row 18, after Unavailable14, though
// its wire code is 11. The codes 0 to 19 each occur once, which keeps the search by code
// unambiguous.
constexpr std::array<AccountErrorRow, 20> ACCOUNT_ERROR_ROWS{{
    {AccountErrorKind::UsernameExists, 17, "Username already exists."},
    {AccountErrorKind::InvalidUsername, 18, "Invalid username."},
    {AccountErrorKind::IncorrectPassword, 0, "Incorrect Password."},
    {AccountErrorKind::UnknownUsername, 15, "Username does not exist."},
    {AccountErrorKind::AccountLocked, 16, "Account Locked."},
    {AccountErrorKind::RetryLater, 1, "Please wait before trying again."},
    {AccountErrorKind::AlreadyLoggedIn, 2, "Account currently logged in."},
    {AccountErrorKind::Unavailable3, 3, RESPONSE_UNAVAILABLE_TEXT},
    {AccountErrorKind::Unavailable4, 4, RESPONSE_UNAVAILABLE_TEXT},
    {AccountErrorKind::Unavailable5, 5, RESPONSE_UNAVAILABLE_TEXT},
    {AccountErrorKind::Unavailable6, 6, RESPONSE_UNAVAILABLE_TEXT},
    {AccountErrorKind::Unavailable7, 7, RESPONSE_UNAVAILABLE_TEXT},
    {AccountErrorKind::Unavailable8, 8, RESPONSE_UNAVAILABLE_TEXT},
    {AccountErrorKind::Unavailable9, 9, RESPONSE_UNAVAILABLE_TEXT},
    {AccountErrorKind::Unavailable10, 10, RESPONSE_UNAVAILABLE_TEXT},
    {AccountErrorKind::Unavailable12, 12, RESPONSE_UNAVAILABLE_TEXT},
    {AccountErrorKind::Unavailable13, 13, RESPONSE_UNAVAILABLE_TEXT},
    {AccountErrorKind::Unavailable14, 14, RESPONSE_UNAVAILABLE_TEXT},
    {AccountErrorKind::Unavailable11, 11, RESPONSE_UNAVAILABLE_TEXT},
    {AccountErrorKind::IncorrectVersion, 19, "Incorrect Version."},
}};

// Merges several lambdas into one callable for std::visit. The using declaration puts their call
// operators in one overload set; without it a call would be ambiguous among the bases.
template <class... F>
struct ResponseVisitor : F... {
    using F::operator()...;
};

// Reads the 72-byte session block, 16 + 8 + 32 + 8 + 8, that opens kinds 129 and 135. No value is
// judged here.
std::expected<responses::SessionValues, MessageError> response_read_session(BodyReader& in) {
    responses::SessionValues s;
    OSTWEND_PROTOCOL_TRY(session_id, in.read_array<16>());
    s.session_id = *session_id;
    OSTWEND_PROTOCOL_TRY(account_id, in.read_u64());
    s.account_id = *account_id;
    OSTWEND_PROTOCOL_TRY(session_data, in.read_array<32>());
    s.session_data = *session_data;
    OSTWEND_PROTOCOL_TRY(session_value, in.read_u64());
    s.session_value = *session_value;
    OSTWEND_PROTOCOL_TRY(account_serial, in.read_u64());
    s.account_serial = *account_serial;
    return s;
}

// A u16 length of at most 516 and an identity reply; any failure of the reply is Identity.
std::expected<IdentityReply, MessageError> response_read_identity(BodyReader& in) {
    OSTWEND_PROTOCOL_TRY(length, in.read_u16());
    // Tested before the bytes are taken, so a length of 517 gives Oversized even when the payload
    // also ends early.
    if (*length > IDENTITY_MESSAGE_LIMIT) return std::unexpected(MessageError::Oversized);
    OSTWEND_PROTOCOL_TRY(bytes, in.read_raw(*length));
    auto reply = decode_identity_reply(*bytes);
    if (!reply) return std::unexpected(MessageError::Identity);
    return std::move(*reply);
}

std::expected<Appearance, MessageError> response_read_appearance(BodyReader& in) {
    const auto rest = in.remaining();
    // With 2 bytes left this takes 2, not 4, so short input still reaches read_wire_appearance and
    // its fault decides the error.
    OSTWEND_PROTOCOL_TRY(head, in.read_raw(std::min<std::size_t>(rest, 4)));
    const auto appearance = read_wire_appearance(*head);
    // Only a Truncated fault keeps its meaning; every other fault becomes InvalidValue.
    if (!appearance)
        return std::unexpected(appearance.error() == AppearanceFault::Truncated ? MessageError::Truncated
                                                                                 : MessageError::InvalidValue);
    return *appearance;
}

// Used by kinds 141 and 143. Bytes that are present but refused by recovery_code_from_wire become
// InvalidCredential.
std::expected<RecoveryCode, MessageError> response_read_recovery_code(BodyReader& in) {
    OSTWEND_PROTOCOL_TRY(bytes, in.read_array<RECOVERY_CODE_BYTES>());
    auto code = recovery_code_from_wire(*bytes);
    if (!code) return std::unexpected(MessageError::InvalidCredential);
    return *code;
}

// True for 1 to 80 bytes of printable ASCII. A byte of 0x80 or more fails whether char is signed
// or not: it is either negative, so below 0x20, or above 0x7E.
bool response_printable_text(std::string_view text) {
    return !text.empty() && text.size() <= 80 &&
           std::ranges::all_of(text, [](char c) { return c >= 0x20 && c <= 0x7E; });
}

using ResponseResult = std::expected<AccountResponse, MessageError>;

// Kind 129 is the session block and a flag; kind 135 opens with the same block but has no flag
// after it.
ResponseResult response_authenticated(BodyReader& in) {
    OSTWEND_PROTOCOL_TRY(session, response_read_session(in));
    OSTWEND_PROTOCOL_TRY(flag, in.read_flag());
    return responses::Authenticated{.session = *session, .session_flag = *flag};
}

// Kind 131: a count byte, then 7 bytes per entry, so a full list of 6 takes 43 bytes. A count of 0
// gives an empty list.
ResponseResult response_entry_list(BodyReader& in) {
    OSTWEND_PROTOCOL_TRY(count, in.read_u8());
    if (*count > ENTRY_LIST_MAX_ENTRIES) return std::unexpected(MessageError::InvalidValue);
    responses::EntryList list;
    list.entries.reserve(*count);
    for (std::size_t i = 0; i < *count; ++i) {
        OSTWEND_PROTOCOL_TRY(first, in.read_u16());
        OSTWEND_PROTOCOL_TRY(second, in.read_u16());
        OSTWEND_PROTOCOL_TRY(third, in.read_u16());
        OSTWEND_PROTOCOL_TRY(flag, in.read_u8());
        // The flag byte is read as a plain number, so 0, 2 or 255 become false rather than an
        // error.
        list.entries.push_back({.first = *first, .second = *second, .third = *third, .flag = *flag == 1});
    }
    return list;
}

// Kind 132, 58 bytes in fixed order: 32 + 2 + 16 + 8. The expiry is carried along without being
// compared with a clock.
ResponseResult response_area_server_ticket(BodyReader& in) {
    OSTWEND_PROTOCOL_TRY(ticket, in.read_array<32>());
    OSTWEND_PROTOCOL_TRY(area_server, in.read_u16());
    OSTWEND_PROTOCOL_TRY(character, in.read_array<16>());
    OSTWEND_PROTOCOL_TRY(expires_at, in.read_u64());
    return responses::AreaServerTicket{
        .ticket = *ticket, .area_server = *area_server, .character = *character, .expires_at = *expires_at};
}

// Kind 135: the session block, a nested identity reply and four extra values. The reply must match
// the session's account serial and hold exactly one character, which is what lets the result store
// a single CharacterEntry.
ResponseResult response_authenticated_with_identity(BodyReader& in) {
    responses::AuthenticatedWithIdentity out;
    OSTWEND_PROTOCOL_TRY(session, response_read_session(in));
    out.session = *session;
    OSTWEND_PROTOCOL_TRY(reply, response_read_identity(in));
    const auto* list = std::get_if<identity::CharacterList>(&reply->body);
    // Identity replies have their own kind numbers: this 129 is not response kind 129. get_if
    // yields null when the body holds another alternative, so list must be tested before it is
    // used below.
    if (reply->kind != 129 || list == nullptr) return std::unexpected(MessageError::InvalidValue);
    if (list->value != out.session.account_serial) return std::unexpected(MessageError::InvalidValue);
    const auto filled = std::ranges::count_if(list->slots, [](const auto& slot) { return slot.has_value(); });
    // The filled slot may be at any position, but a list with none or with two is refused.
    if (filled != 1) return std::unexpected(MessageError::InvalidValue);
    out.reply_nonce = reply->nonce;
    // find_if cannot return the end here, because the count above proved that one slot is filled.
    // Without that check the dereference would be invalid.
    out.character = std::ranges::find_if(list->slots, [](const auto& slot) { return slot.has_value(); })->value();
    OSTWEND_PROTOCOL_TRY(extra_value, in.read_u64());
    out.extra_value = *extra_value;
    OSTWEND_PROTOCOL_TRY(extra_data, in.read_array<32>());
    out.extra_data = *extra_data;
    OSTWEND_PROTOCOL_TRY(extra_number, in.read_u16());
    out.extra_number = *extra_number;
    OSTWEND_PROTOCOL_TRY(extra_value_2, in.read_u64());
    out.extra_value_2 = *extra_value_2;
    return out;
}

// Kind 139: a false tag ends the body and leaves retained empty; a true tag is followed by the
// name, the penalty flag and the seconds.
ResponseResult response_previous_session(BodyReader& in) {
    OSTWEND_PROTOCOL_TRY(tag, in.read_tag());
    responses::PreviousSession out;
    if (!*tag) return out;
    OSTWEND_PROTOCOL_TRY(area_name, read_text(in, 64));
    OSTWEND_PROTOCOL_TRY(wipe_penalty, in.read_flag());
    OSTWEND_PROTOCOL_TRY(seconds, in.read_u16());
    // 120 is accepted, 121 refused.
    if (*seconds > 120) return std::unexpected(MessageError::InvalidValue);
    out.retained = responses::RetainedFieldInfo{
        .area_name = std::move(*area_name), .wipe_penalty = *wipe_penalty, .reconnect_seconds = *seconds};
    return out;
}

// Kind 144: the page's own fields, then the entries, whose key form is set once for the whole page
// by long_keys.
ResponseResult response_ranking_page(BodyReader& in) {
    responses::RankingPage page;
    OSTWEND_PROTOCOL_TRY(board, in.read_u16());
    page.board = *board;
    OSTWEND_PROTOCOL_TRY(title, read_text(in, 80));
    page.title = std::move(*title);
    OSTWEND_PROTOCOL_TRY(long_keys, in.read_flag());
    page.long_keys = *long_keys;
    OSTWEND_PROTOCOL_TRY(count, in.read_u8());
    // The count byte can reach 255, so the limit is applied before memory is reserved. An empty
    // page passes.
    if (*count > RANKING_PAGE_MAX_ENTRIES) return std::unexpected(MessageError::InvalidValue);
    page.entries.reserve(*count);
    for (std::size_t i = 0; i < *count; ++i) {
        responses::RankingEntry entry;
        // Entries do not mark their key's form, so reading the wrong width would shift the name
        // and all later entries. The type assigned also picks the variant alternative: u16 is
        // index 0, the array index 1.
        if (page.long_keys) {
            OSTWEND_PROTOCOL_TRY(key, in.read_array<16>());
            entry.key = *key;
        } else {
            OSTWEND_PROTOCOL_TRY(key, in.read_u16());
            entry.key = *key;
        }
        OSTWEND_PROTOCOL_TRY(name, read_text(in, 80));
        entry.name = std::move(*name);
        page.entries.push_back(std::move(entry));
    }
    // The assembled page once more.
    const bool page_valid =
        response_printable_text(page.title) && page.entries.size() <= RANKING_PAGE_MAX_ENTRIES &&
        std::ranges::all_of(page.entries, [&](const responses::RankingEntry& e) {
            // On a long-key page each key must be index 1, on a short-key page index 0. One empty
            // or unprintable name refuses the whole page.
            return response_printable_text(e.name) && (e.key.index() == 1) == page.long_keys;
        });
    if (!page_valid) return std::unexpected(MessageError::InvalidValue);
    return page;
}

// Kind 145. The appearance sits in the middle of the body, so response_read_appearance must stop
// after its 4 bytes or the value that follows would be misread.
ResponseResult response_ranked_player(BodyReader& in) {
    responses::RankedPlayer out;
    OSTWEND_PROTOCOL_TRY(key, in.read_array<16>());
    out.key = *key;
    OSTWEND_PROTOCOL_TRY(name, read_text(in, 48));
    out.name = std::move(*name);
    OSTWEND_PROTOCOL_TRY(appearance, response_read_appearance(in));
    out.appearance = *appearance;
    OSTWEND_PROTOCOL_TRY(value, in.read_i16());
    // The number is signed, so the bits 0xFFFF mean -1 and are refused; 1 to 32767 remain.
    if (*value <= 0) return std::unexpected(MessageError::InvalidValue);
    out.value = *value;
    OSTWEND_PROTOCOL_TRY(description, read_card_description(in));
    out.description = *description;
    OSTWEND_PROTOCOL_TRY(flag, in.read_flag());
    out.flag = *flag;
    return out;
}

// Kind 140: a false tag gives an empty field, otherwise all parts of the entry follow. They are
// gathered in a local entry, which is moved into the result only after the last check.
ResponseResult response_retained_field(BodyReader& in) {
    OSTWEND_PROTOCOL_TRY(tag, in.read_tag());
    responses::RetainedField out;
    if (!*tag) return out;
    responses::RetainedFieldEntry e;
    OSTWEND_PROTOCOL_TRY(reply, response_read_identity(in));
    // Both the reply's kind and its body type must match; either alone is not enough.
    if (reply->kind != 131 || !std::holds_alternative<identity::RetainedCharacter>(reply->body))
        return std::unexpected(MessageError::InvalidValue);
    e.reply = std::move(*reply);
    OSTWEND_PROTOCOL_TRY(area, decode_generated_area(in));
    e.area = *area;
    OSTWEND_PROTOCOL_TRY(room, read_optional_room_admission(in));
    e.room = std::move(*room);
    OSTWEND_PROTOCOL_TRY(record, decode_character_record(in));
    e.record = std::move(*record);
    OSTWEND_PROTOCOL_TRY(sheet, read_character_sheet(in));
    e.sheet = *sheet;
    OSTWEND_PROTOCOL_TRY(holdings, decode_holdings(in));
    e.holdings = std::move(*holdings);
    OSTWEND_PROTOCOL_TRY(description, read_card_description(in));
    e.description = *description;
    OSTWEND_PROTOCOL_TRY(flag_a, in.read_flag());
    e.flag_a = *flag_a;
    OSTWEND_PROTOCOL_TRY(flag_b, in.read_flag());
    e.flag_b = *flag_b;
    // Takes the whole entry, so it has to run after the last part is read.
    if (!is_consistent_retained_field(e)) return std::unexpected(MessageError::InvalidValue);
    out.field = std::move(e);
    return out;
}

// Kind 255: a code byte and a u32 wait, 5 bytes in all, with the wait present whatever the reason.
ResponseResult response_error(std::span<const std::uint8_t> payload, BodyReader& in) {
    // The length is tested first, so a short body with an unknown code is Truncated, not
    // InvalidValue.
    if (payload.size() < ACCOUNT_HEADER_BYTES + 5) return std::unexpected(MessageError::Truncated);
    OSTWEND_PROTOCOL_TRY(code, in.read_u8());
    const auto kind = account_error_from_wire(*code);
    if (!kind) return std::unexpected(MessageError::InvalidValue);
    OSTWEND_PROTOCOL_TRY(wait, in.read_u32());
    // A wait sent with another reason is dropped: RetryLater with 30 keeps 30, IncorrectPassword
    // with 30 stores 0.
    return responses::Error{.error = {.kind = *kind, .wait = *kind == AccountErrorKind::RetryLater ? *wait : 0}};
}

// The case numbers must agree with the table in account_response_kind, or a response would report
// another kind than it arrived with. payload is passed along only for the error case's length
// test.
ResponseResult response_body(std::uint8_t kind, std::span<const std::uint8_t> payload, BodyReader& in) {
    switch (kind) {
        case 129: return response_authenticated(in);
        case 130: {
            OSTWEND_PROTOCOL_TRY(reply, response_read_identity(in));
            return responses::IdentityReply{.reply = std::move(*reply)};
        }
        case 131: return response_entry_list(in);
        case 132: return response_area_server_ticket(in);
        case 133: return decode_root_town_admission(in);
        // Kinds 134, 142 and 146 have no body, so nothing is read and any byte after the header
        // ends as TrailingData.
        case 134: return responses::SessionEnded{};
        case 135: return response_authenticated_with_identity(in);
        case 136: return decode_town_state(in);
        case 137: return decode_generated_field_admission(in);
        case 138: return decode_field_state(in);
        case 139: return response_previous_session(in);
        case 140: return response_retained_field(in);
        case 141: {
            OSTWEND_PROTOCOL_TRY(code, response_read_recovery_code(in));
            return responses::AccountCreated{.code = *code};
        }
        case 142: return responses::NewPasswordRequired{};
        case 143: {
            OSTWEND_PROTOCOL_TRY(code, response_read_recovery_code(in));
            return responses::PasswordChanged{.code = *code};
        }
        case 144: return response_ranking_page(in);
        case 145: return response_ranked_player(in);
        case 146: return responses::SessionReplaced{};
        case 147: {
            OSTWEND_PROTOCOL_TRY(status, in.read_u32());
            return responses::ServerStatus{.status = *status};
        }
        case 255: return response_error(payload, in);
        default: return std::unexpected(MessageError::UnknownKind);
    }
}

}  // namespace

// Searches, since the rows are in enum order: code 0 is found in row 2, IncorrectPassword.
std::optional<AccountErrorKind> account_error_from_wire(std::uint8_t code) {
    for (const auto& row : ACCOUNT_ERROR_ROWS)
        if (row.wire == code) return row.kind;
    return std::nullopt;
}

// A direct index, so kind must be a declared enumerator. RetryLater has the value 5, and row 5
// gives code 1.
std::uint8_t account_error_wire_code(AccountErrorKind kind) {
    return ACCOUNT_ERROR_ROWS[static_cast<std::size_t>(kind)].wire;
}

// The view points at a string literal, so it stays valid for the whole program.
std::string_view account_error_text(AccountErrorKind kind) {
    return ACCOUNT_ERROR_ROWS[static_cast<std::size_t>(kind)].text;
}

std::expected<AccountResponse, MessageError> decode_account_response(std::span<const std::uint8_t> payload) {
    const auto kind = check_response_header(payload);
    if (!kind) return std::unexpected(kind.error());
    BodyReader in(payload, ACCOUNT_HEADER_BYTES);
    auto response = response_body(*kind, payload, in);
    if (!response) return response;
    // Runs after the body is decoded, so an error inside the body takes precedence. A ServerStatus
    // with a fifth body byte fails here.
    if (!in.at_end()) return std::unexpected(MessageError::TrailingData);
    return response;
}

// Listed in the order of the AccountResponse alternatives, not by number, which is why 133 follows
// 255. The array takes its size from the variant, so an alternative added without a number here
// still compiles and yields 0.
std::uint8_t account_response_kind(const AccountResponse& response) {
    constexpr std::array<std::uint8_t, std::variant_size_v<AccountResponse>> kinds{
        129, 130, 131, 132, 134, 135, 139, 141, 142, 143, 144, 145, 146, 147, 255, 133, 137, 140, 136, 138};
    return kinds[response.index()];
}

// Types with a lambda of their own get some detail. The generic lambda at the end takes the rest,
// such as Authenticated and AccountCreated, and prints only the kind; a new response type also
// lands there until it gets its own.
std::string describe_account_response(const AccountResponse& response) {
    const std::uint8_t kind = account_response_kind(response);
    return std::visit(
        ResponseVisitor{
            [&](const responses::IdentityReply& r) {
                return fmt::format("response {} (identity reply {})", kind, r.reply.kind);
            },
            [&](const responses::EntryList& r) {
                return fmt::format("response {} ({} entries)", kind, r.entries.size());
            },
            [&](const responses::AreaServerTicket& r) {
                return fmt::format("response {} (ticket for area server {})", kind, r.area_server);
            },
            [&](const responses::PreviousSession& r) {
                return r.retained ? fmt::format("response {} (retained field, {} seconds)", kind,
                                                r.retained->reconnect_seconds)
                                  : fmt::format("response {} (no retained field)", kind);
            },
            [&](const responses::RankingPage& r) {
                return fmt::format("response {} (board {}, {} entries)", kind, r.board, r.entries.size());
            },
            [&](const responses::RankedPlayer& r) {
                // Gives the name's length, not the name.
                return fmt::format("response {} (ranked player, name {} bytes)", kind, r.name.size());
            },
            [&](const responses::TownState& r) {
                return fmt::format("response {} ({} town players)", kind, r.players.size());
            },
            [&](const responses::FieldState& r) {
                return fmt::format("response {} ({} characters, {} events)", kind, r.characters.size(),
                                   r.events.size());
            },
            [&](const responses::ServerStatus& r) { return fmt::format("response {} (status {})", kind, r.status); },
            [&](const responses::Error& r) {
                return fmt::format("response {} (error code {})", kind, account_error_wire_code(r.error.kind));
            },
            [&](const auto&) { return fmt::format("response {}", kind); },
        },
        response);
}

}  // namespace ostwend::protocol
