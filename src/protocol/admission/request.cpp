/*
 * Encodes an account request into one complete message and gives a short text for each request.
 * encode_account_request first has request_write_body lay the fields out in a scratch vector,
 * since the body's length must be known before the result buffer is allocated, and then writes the
 * header and copies the body behind it. The scratch vector and the result are both wiped when
 * released, because bodies can carry passwords. Dispatch goes by the variant's held type, while
 * the kind byte comes from that type's KIND constant.
 */
#include "protocol/admission/request.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace ostwend::protocol {
namespace {

// Merges several lambdas into one overload set for std::visit. A visitor without a generic lambda
// must cover every alternative, so a new request type fails to compile in request_write_body until
// its body is written there.
template <class... F>
struct RequestVisitor : F... {
    using F::operator()...;
};

// The scratch body is wiped on every way out.
struct RequestScratch {
    // The reserve matters because a growing vector frees its old block without clearing it. A
    // login body needs at most 2 + 64 + 2 + 256 = 324 bytes.
    std::vector<std::uint8_t> bytes;
    // No request body comes near this, so the buffer never moves and leaves no unwiped copy behind.
    RequestScratch() { bytes.reserve(1024); }
    ~RequestScratch() {
        // Growing the size to the full capacity brings every allocated byte into the span to be
        // wiped, and does not reallocate, since the capacity already suffices.
        bytes.resize(bytes.capacity());
        cleanse_bytes(bytes);
    }
    // Deleting the copies also rules out moves, so the plaintext stays in this one buffer.
    RequestScratch(const RequestScratch&) = delete;
    RequestScratch& operator=(const RequestScratch&) = delete;
};

// The shared body of Login, CreateAccount and ReplaceSession, which differ on the wire only in
// their kind byte. If the password is over its limit, the user name is already in out, so the
// caller must discard the buffer on an error.
std::expected<void, MessageError> request_write_login(std::vector<std::uint8_t>& out, std::string_view user,
                                                      const SecretBytes& password) {
    if (auto r = write_credential_text(out, user, CREDENTIAL_TEXT_LIMIT); !r) return r;
    return write_plain_text(out, password.bytes(), PASSWORD_TEXT_LIMIT);
}

// Appends only the body, without kind or header. The fixed-size fields carry no length prefix, so
// the order of the append calls is the format itself.
std::expected<void, MessageError> request_write_body(std::vector<std::uint8_t>& out, const AccountRequest& request) {
    using Result = std::expected<void, MessageError>;
    return std::visit(
        RequestVisitor{
            [&](const requests::Login& r) -> Result { return request_write_login(out, r.user_name, r.password); },
            [&](const requests::OpaqueCredential& r) -> Result {
                append_bytes(out, r.first);
                append_bytes(out, r.second);
                return {};
            },
            [&](const requests::CharacterOperation& r) -> Result {
                auto message = encode_identity_message(r.message);
                // Any failure of the inner encoder is reported as Oversized, the same as a message
                // over the limit. The size test stands before the narrowing to 16 bits below.
                if (!message || message->size() > IDENTITY_MESSAGE_LIMIT)
                    return std::unexpected(MessageError::Oversized);
                append_u16(out, static_cast<std::uint16_t>(message->size()));
                append_bytes(out, *message);
                return {};
            },
            [&](const requests::EmptyFour&) -> Result { return {}; },
            [&](const requests::AreaServerSwitch& r) -> Result {
                // Always 50 bytes: 8 + 16 + 16 + 8 + 2.
                append_u64(out, r.account_id);
                append_bytes(out, r.nonce);
                append_bytes(out, r.character);
                append_u64(out, r.character_value);
                append_u16(out, r.area_server);
                return {};
            },
            [&](const requests::AreaServerEntry& r) -> Result {
                append_bytes(out, r.ticket);
                append_u16(out, r.area_server);
                return {};
            },
            [&](const requests::EmptySeven&) -> Result { return {}; },
            [&](const requests::NamedValue& r) -> Result {
                // The user name is the only part of this body that can fail, and it goes first, so
                // a refusal leaves nothing written.
                if (auto w = write_credential_text(out, r.user_name, CREDENTIAL_TEXT_LIMIT); !w) return w;
                append_bytes(out, r.bytes);
                append_u16(out, r.value);
                return {};
            },
            [&](const requests::FieldTransfer& r) -> Result {
                append_u16(out, r.area_server);
                for (const std::uint32_t v : r.location) append_u32(out, v);
                return {};
            },
            [&](const requests::PreviousSessionQuery&) -> Result { return {}; },
            [&](const requests::PreviousSessionChoice& r) -> Result {
                append_u8(out, r.choice);
                return {};
            },
            [&](const requests::CreateAccount& r) -> Result {
                return request_write_login(out, r.user_name, r.password);
            },
            [&](const requests::SetPassword& r) -> Result {
                return write_plain_text(out, r.password.bytes(), PASSWORD_TEXT_LIMIT);
            },
            [&](const requests::RankingBoardQuery& r) -> Result {
                append_u16(out, r.board);
                return {};
            },
            [&](const requests::RankedPlayerQuery& r) -> Result {
                append_bytes(out, r.key);
                return {};
            },
            [&](const requests::ReplaceSession& r) -> Result {
                return request_write_login(out, r.user_name, r.password);
            },
            [&](const requests::ServerStatusQuery&) -> Result { return {}; },
            [&](const requests::TownStateReport& r) -> Result { return write_town_state_report(out, r); },
            [&](const requests::FieldStateReport& r) -> Result { return write_field_state_report(out, r); },
        },
        request);
}

}  // namespace

// Reads the constant of the held type instead of the variant's index, because the two do not run
// in step: FieldTransfer has index 8 but kind 10.
std::uint8_t account_request_kind(const AccountRequest& request) {
    return std::visit([](const auto& r) { return std::remove_cvref_t<decltype(r)>::KIND; }, request);
}

std::optional<requests::AreaServerSwitch> new_area_server_switch(std::uint64_t account_id, const Identity& character,
                                                                 std::uint64_t character_value,
                                                                 std::uint16_t area_server) {
    // Drawn anew on each call, so two switches with the same arguments still get their own random
    // nonces. Without random bytes no request is built at all.
    const auto nonce = random_nonce();
    if (!nonce) return std::nullopt;
    return requests::AreaServerSwitch{.account_id = account_id,
                                      .nonce = *nonce,
                                      .character = character,
                                      .character_value = character_value,
                                      .area_server = area_server};
}

std::expected<SecretBytes, MessageError> encode_account_request(const AccountRequest& request) {
    RequestScratch body;
    if (auto written = request_write_body(body.bytes, request); !written) return std::unexpected(written.error());
    // Keeps header and body together within ACCOUNT_MESSAGE_LIMIT, 17 + 16367 = 16384 bytes.
    if (body.bytes.size() > ACCOUNT_BODY_LIMIT) return std::unexpected(MessageError::Oversized);
    // SecretBytes cannot grow, so the exact total is allocated here and the rest only fills it in.
    SecretBytes message = SecretBytes::zeroed(ACCOUNT_HEADER_BYTES + body.bytes.size());
    const auto out = message.mutable_bytes();
    std::size_t at = 0;
    // The header fills offsets 0 to 16: 4 magic bytes, 2 constant bytes, the kind at 6, the text
    // length 9 at 7, then the 9 release characters.
    for (const char c : ACCOUNT_MAGIC) out[at++] = static_cast<std::uint8_t>(c);
    out[at++] = 0x00;
    out[at++] = 0xA0;
    out[at++] = account_request_kind(request);
    out[at++] = static_cast<std::uint8_t>(ACCOUNT_RELEASE.size());
    for (const char c : ACCOUNT_RELEASE) out[at++] = static_cast<std::uint8_t>(c);
    // The body starts at offset 17 only while the release text has 9 characters. With 10, at would
    // be 18 and the copy would run one byte past the buffer, so ACCOUNT_HEADER_BYTES must change
    // along with the text.
    std::ranges::copy(body.bytes, out.begin() + static_cast<std::ptrdiff_t>(at));
    return message;
}

std::string describe_account_request(const AccountRequest& request) {
    const std::uint8_t kind = account_request_kind(request);
    return std::visit(
        RequestVisitor{
            [&](const requests::Login& r) {
                // fmt prints a std::uint8_t as a number, giving for example "request 1 (login,
                // user name 5 bytes, password 8 bytes)".
                return fmt::format("request {} (login, user name {} bytes, password {} bytes)", kind,
                                   r.user_name.size(), r.password.size());
            },
            [&](const requests::CreateAccount& r) {
                return fmt::format("request {} (create account, user name {} bytes, password {} bytes)", kind,
                                   r.user_name.size(), r.password.size());
            },
            [&](const requests::ReplaceSession& r) {
                return fmt::format("request {} (replace session, user name {} bytes, password {} bytes)", kind,
                                   r.user_name.size(), r.password.size());
            },
            [&](const requests::SetPassword& r) {
                return fmt::format("request {} (set password, password {} bytes)", kind, r.password.size());
            },
            [&](const requests::CharacterOperation& r) {
                return fmt::format("request {} (character operation, identity kind {})", kind, r.message.kind());
            },
            [&](const requests::AreaServerSwitch& r) {
                return fmt::format("request {} (area server switch to {})", kind, r.area_server);
            },
            [&](const requests::AreaServerEntry& r) {
                // The ticket is left out; only the destination is named.
                return fmt::format("request {} (area server entry to {})", kind, r.area_server);
            },
            [&](const requests::FieldTransfer& r) {
                return fmt::format("request {} (field transfer from area server {})", kind, r.area_server);
            },
            [&](const requests::RankingBoardQuery& r) {
                return fmt::format("request {} (ranking board {})", kind, r.board);
            },
            [&](const requests::PreviousSessionChoice& r) {
                return fmt::format("request {} (previous session choice {})", kind, r.choice);
            },
            [&](const requests::TownStateReport& r) {
                return fmt::format("request {} (town state report, sequence {})", kind, r.sequence);
            },
            [&](const requests::FieldStateReport& r) {
                return fmt::format("request {} (field state report, sequence {})", kind, r.sequence);
            },
            [&](const auto&) { return fmt::format("request {}", kind); },
        },
        request);
}

}  // namespace ostwend::protocol
