/*
 * Builds the bytes of identity requests and decodes identity replies; both carry a length prefix,
 * magic, version, kind, account id and nonce before a body laid out by kind. A request gets its
 * nonce in new_identity_request, and encode_identity_message writes its body first so that the
 * size is known for the prefix. decode_identity_reply checks the start of the header at fixed
 * offsets, then passes one IdentityReader through the remaining fields. Each successful read
 * advances that shared position, so reads must stay in wire order, and the first error ends the
 * decode.
 */
#include "protocol/identity/message.hpp"
#include "protocol/expected_try.hpp"

#include "data/core/utf8.hpp"

#include <algorithm>

namespace ostwend::protocol {
namespace {

// Merges the lambdas into one overload set for std::visit, so a body alternative that no lambda
// accepts fails to compile.
template <class... F>
struct IdentityVisitor : F... {
    using F::operator()...;
};

// Refuses a text over 255 bytes before writing anything, since its length would not fit the single
// prefix byte.
bool identity_append_short_text(std::vector<std::uint8_t>& out, std::string_view text) {
    if (text.size() > 0xFF) return false;
    out.push_back(static_cast<std::uint8_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    return true;
}

// Copies the N bytes out, so the result does not depend on the lifetime of the reply's buffer.
template <std::size_t N>
std::expected<std::array<std::uint8_t, N>, IdentityError> identity_read_array(IdentityReader& reader) {
    auto raw = reader.read_raw(N);
    if (!raw) return std::unexpected(raw.error());
    std::array<std::uint8_t, N> out{};
    std::ranges::copy(*raw, out.begin());
    return out;
}

// Result codes 12..15 arrive in a swapped order.
std::uint8_t identity_result_value(std::uint8_t wire) {
    // Swaps 12 with 14 and 13 with 15, so applying it twice gives the wire value back.
    switch (wire) {
        case 12: return 14;
        case 13: return 15;
        case 14: return 12;
        case 15: return 13;
        default: return wire;
    }
}

// Three tagged slots follow the value: tag 0 leaves a slot empty and tag 1 is followed by an
// entry. Empty slots keep their place, so tags 0, 1, 0 fill only slots[1].
std::expected<identity::CharacterList, IdentityError> identity_read_character_list(IdentityReader& in) {
    identity::CharacterList out;
    OSTWEND_PROTOCOL_TRY(value, in.read_u64_be());
    out.value = *value;
    for (auto& slot : out.slots) {
        OSTWEND_PROTOCOL_TRY(tag, in.read_u8());
        if (*tag > 1) return std::unexpected(IdentityError::InvalidValue);
        if (*tag == 0) continue;
        OSTWEND_PROTOCOL_TRY(entry, read_character_entry(in));
        slot = std::move(*entry);
    }
    return out;
}

// Serves two reply kinds with the same layout; afterwards only the reply's kind field tells them
// apart.
std::expected<identity::CharacterWithValue, IdentityError> identity_read_character_with_value(IdentityReader& in) {
    OSTWEND_PROTOCOL_TRY(entry, read_character_entry(in));
    OSTWEND_PROTOCOL_TRY(value, in.read_u64_be());
    return identity::CharacterWithValue{.character = std::move(*entry), .value = *value};
}

std::expected<identity::RetainedCharacter, IdentityError> identity_read_retained(IdentityReader& in) {
    OSTWEND_PROTOCOL_TRY(entry, read_character_entry(in));
    OSTWEND_PROTOCOL_TRY(value, in.read_u64_be());
    OSTWEND_PROTOCOL_TRY(data, identity_read_array<32>(in));
    OSTWEND_PROTOCOL_TRY(slot, in.read_u16_be());
    if (*slot < 1 || *slot > 6) return std::unexpected(IdentityError::InvalidValue);
    return identity::RetainedCharacter{.character = std::move(*entry), .value = *value, .data = *data, .slot = *slot};
}

std::expected<identity::IdentityData, IdentityError> identity_read_identity_data(IdentityReader& in) {
    OSTWEND_PROTOCOL_TRY(who, identity_read_array<16>(in));
    OSTWEND_PROTOCOL_TRY(data, identity_read_array<32>(in));
    OSTWEND_PROTOCOL_TRY(value, in.read_u64_be());
    return identity::IdentityData{.identity = *who, .data = *data, .value = *value};
}

std::expected<identity::IdentityValue, IdentityError> identity_read_identity_value(IdentityReader& in) {
    OSTWEND_PROTOCOL_TRY(byte_value, in.read_u8());
    OSTWEND_PROTOCOL_TRY(who, identity_read_array<16>(in));
    OSTWEND_PROTOCOL_TRY(value, in.read_u64_be());
    return identity::IdentityValue{.byte_value = *byte_value, .identity = *who, .value = *value};
}

std::expected<identity::OperationResult, IdentityError> identity_read_result(IdentityReader& in) {
    OSTWEND_PROTOCOL_TRY(result, in.read_u8());
    // Checked before the mapping, which only rearranges values within 0..15, so the stored result
    // keeps that range.
    if (*result > 15) return std::unexpected(IdentityError::InvalidValue);
    identity::OperationResult out{.result = identity_result_value(*result), .value = std::nullopt};
    // The tag decides the body's size: 0 ends it after 2 bytes, 1 adds a u64 for 10 in all.
    OSTWEND_PROTOCOL_TRY(tag, in.read_u8());
    if (*tag > 1) return std::unexpected(IdentityError::InvalidValue);
    if (*tag == 1) {
        OSTWEND_PROTOCOL_TRY(value, in.read_u64_be());
        out.value = *value;
    }
    return out;
}

}  // namespace

std::optional<IdentityRequest> new_identity_request(std::uint64_t account_id, decltype(IdentityRequest::body) body) {
    const auto nonce = random_nonce();
    if (!nonce) return std::nullopt;
    return IdentityRequest{.account_id = account_id, .nonce = *nonce, .body = std::move(body)};
}

std::optional<std::vector<std::uint8_t>> encode_identity_message(const IdentityRequest& request) {
    std::vector<std::uint8_t> body;
    body.reserve(IDENTITY_MESSAGE_LIMIT);
    const bool ok = std::visit(
        IdentityVisitor{
            [](const identity::ListCharacters&) { return true; },
            [&](const identity::SaveCharacter& r) {
                append_u64(body, r.value);
                append_u8(body, r.byte_value);
                if (!identity_append_short_text(body, r.name)) return false;
                append_bytes(body, appearance_wire_bytes(r.appearance));
                append_u16(body, r.number);
                append_bytes(body, r.tail);
                return true;
            },
            [&](const identity::StartCharacter& r) {
                append_bytes(body, r.character);
                append_u64(body, r.value);
                return true;
            },
            [&](const identity::NamedCharacterValue& r) {
                append_bytes(body, r.character);
                append_u64(body, r.value);
                return identity_append_short_text(body, r.text);
            },
            [&](const identity::DeleteCharacter& r) {
                append_bytes(body, r.character);
                append_u64(body, r.value);
                return true;
            },
            [&](const identity::OpaqueBlock& r) {
                append_bytes(body, r.bytes);
                return true;
            },
            [&](const identity::ReleaseCharacter& r) {
                append_u64(body, r.value);
                return true;
            },
            [&](const identity::OpaquePair& r) {
                append_bytes(body, r.first);
                append_bytes(body, r.second);
                return true;
            },
        },
        request.body);
    // A visitor that returned false may have left a partly written body, which is dropped here.
    if (!ok) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(IDENTITY_HEADER_BYTES + body.size());
    // The prefix does not count its own four bytes: a ListCharacters request has an empty body and
    // announces 35 - 4 + 0 = 31.
    append_u32(out, static_cast<std::uint32_t>(IDENTITY_HEADER_BYTES - 4 + body.size()));
    out.insert(out.end(), IDENTITY_MAGIC.begin(), IDENTITY_MAGIC.end());
    append_u16(out, IDENTITY_VERSION);
    // This byte comes from the variant index, so reordering the body's alternatives would change
    // the wire format; SaveCharacter, at index 1, writes 2.
    append_u8(out, request.kind());
    append_u64(out, request.account_id);
    append_bytes(out, request.nonce);
    append_bytes(out, body);
    return out;
}

std::string_view identity_error_name(IdentityError error) {
    switch (error) {
        case IdentityError::Oversized: return "Oversized";
        case IdentityError::Truncated: return "Truncated";
        case IdentityError::BadMagic: return "BadMagic";
        case IdentityError::WrongVersion: return "WrongVersion";
        case IdentityError::UnknownKind: return "UnknownKind";
        case IdentityError::InvalidValue: return "InvalidValue";
        case IdentityError::InvalidText: return "InvalidText";
        case IdentityError::TrailingData: return "TrailingData";
    }
    // Reached only by a value outside the enumerators, since the switch handles each of them.
    return "InvalidValue";
}

// Like the other reads, leaves position_ unchanged on failure. The subtraction relies on position_
// never exceeding the size: the constructor's caller must ensure that at the start, and each read
// then preserves it.
std::expected<std::uint8_t, IdentityError> IdentityReader::read_u8() {
    if (bytes_.size() - position_ < 1) return std::unexpected(IdentityError::Truncated);
    return bytes_[position_++];
}

std::expected<std::uint16_t, IdentityError> IdentityReader::read_u16_be() {
    if (bytes_.size() - position_ < 2) return std::unexpected(IdentityError::Truncated);
    const auto v = static_cast<std::uint16_t>((bytes_[position_] << 8) | bytes_[position_ + 1]);
    position_ += 2;
    return v;
}

std::expected<std::uint64_t, IdentityError> IdentityReader::read_u64_be() {
    if (bytes_.size() - position_ < 8) return std::unexpected(IdentityError::Truncated);
    std::uint64_t v = 0;
    // The first byte ends up most significant: six zero bytes followed by 0x01 0x02 give 258.
    for (std::size_t i = 0; i < 8; ++i) v = (v << 8) | bytes_[position_ + i];
    position_ += 8;
    return v;
}

// Returns a view into the reader's bytes, valid only while they live. Comparing count with what
// remains, not adding it to position_, keeps a huge count from overflowing.
std::expected<std::span<const std::uint8_t>, IdentityError> IdentityReader::read_raw(std::size_t count) {
    if (count > bytes_.size() - position_) return std::unexpected(IdentityError::Truncated);
    const auto out = bytes_.subspan(position_, count);
    position_ += count;
    return out;
}

std::expected<std::string, IdentityError> read_short_name(IdentityReader& reader) {
    OSTWEND_PROTOCOL_TRY(length, reader.read_u8());
    // Tested before the text is read, so a length of 49 gives InvalidText even when the input ends
    // right after it.
    if (*length > CHARACTER_NAME_LIMIT) return std::unexpected(IdentityError::InvalidText);
    OSTWEND_PROTOCOL_TRY(bytes, reader.read_raw(*length));
    if (!data::is_valid_utf8(*bytes)) return std::unexpected(IdentityError::InvalidText);
    return std::string(bytes->begin(), bytes->end());
}

std::expected<Appearance, IdentityError> read_appearance(IdentityReader& reader) {
    // The decoder gets only a view of the unread bytes and cannot move the reader. The four
    // appearance bytes are therefore skipped separately below; without that the next read would
    // start on them again.
    const auto appearance = read_wire_appearance(reader.rest());
    if (!appearance)
        return std::unexpected(appearance.error() == AppearanceFault::Truncated ? IdentityError::Truncated
                                                                                 : IdentityError::InvalidValue);
    (void)reader.read_raw(4);
    return *appearance;
}

// Only the name varies in size: the other fields and its length byte take 43 bytes, so an entry
// spans 43 to 91.
std::expected<CharacterEntry, IdentityError> read_character_entry(IdentityReader& reader) {
    CharacterEntry entry;
    OSTWEND_PROTOCOL_TRY(state, reader.read_u8());
    if (*state > 2) return std::unexpected(IdentityError::InvalidValue);
    entry.state = *state;
    OSTWEND_PROTOCOL_TRY(who, identity_read_array<16>(reader));
    entry.identity = *who;
    OSTWEND_PROTOCOL_TRY(code_bytes, reader.read_raw(MEMBER_CODE_TEXT_BYTES));
    // Malformed UTF-8 gives InvalidText, while well-formed text that is no member code gives
    // InvalidValue below.
    if (!data::is_valid_utf8(*code_bytes)) return std::unexpected(IdentityError::InvalidText);
    const auto code = parse_member_code(
        std::string_view(reinterpret_cast<const char*>(code_bytes->data()), code_bytes->size()));
    if (!code) return std::unexpected(IdentityError::InvalidValue);
    entry.code = *code;
    OSTWEND_PROTOCOL_TRY(value, reader.read_u64_be());
    entry.value = *value;
    OSTWEND_PROTOCOL_TRY(name, read_short_name(reader));
    entry.name = std::move(*name);
    OSTWEND_PROTOCOL_TRY(number, reader.read_u16_be());
    entry.number = *number;
    OSTWEND_PROTOCOL_TRY(appearance, read_appearance(reader));
    entry.appearance = *appearance;
    return entry;
}

// The order of the checks decides which error a reply with several faults gets, and each size
// check comes before the bytes it covers are indexed.
std::expected<IdentityReply, IdentityError> decode_identity_reply(std::span<const std::uint8_t> bytes) {
    const std::size_t n = bytes.size();
    if (n > IDENTITY_MESSAGE_LIMIT) return std::unexpected(IdentityError::Oversized);
    if (n < 4) return std::unexpected(IdentityError::Truncated);
    const std::uint32_t length = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                                 (std::uint32_t{bytes[2]} << 8) | bytes[3];
    // A prefix above 512 is Oversized however few bytes came with it.
    if (length > IDENTITY_MESSAGE_LIMIT - 4) return std::unexpected(IdentityError::Oversized);
    // The prefix must match exactly, so bytes beyond the announced length also give Truncated
    // here, not TrailingData. The second test makes sure the four magic bytes exist.
    if (n != std::size_t{length} + 4 || n < 8) return std::unexpected(IdentityError::Truncated);
    if (!std::equal(IDENTITY_MAGIC.begin(), IDENTITY_MAGIC.end(), bytes.begin() + 4,
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }))
        return std::unexpected(IdentityError::BadMagic);
    if (n < 10) return std::unexpected(IdentityError::Truncated);
    if (bytes[8] != 0x00 || bytes[9] != 0x05) return std::unexpected(IdentityError::WrongVersion);
    if (n < IDENTITY_HEADER_BYTES) return std::unexpected(IdentityError::Truncated);
    const std::uint8_t kind = bytes[10];
    if (kind < 129 || kind > 136) return std::unexpected(IdentityError::UnknownKind);
    // The fixed-length kinds are judged on the whole length.
    const std::size_t fixed = kind == 133 ? 91 : kind == 134 ? 60 : kind == 135 ? 35 : 0;
    if (fixed != 0 && n < fixed) return std::unexpected(IdentityError::Truncated);
    if (fixed != 0 && n > fixed) return std::unexpected(IdentityError::TrailingData);

    // Offset 11 lies just past the length, magic, version and kind checked above; the account id
    // and nonce fill the remaining 24 header bytes.
    IdentityReader in(bytes, 11);
    IdentityReply reply;
    reply.kind = kind;
    OSTWEND_PROTOCOL_TRY(account_id, in.read_u64_be());
    reply.account_id = *account_id;
    OSTWEND_PROTOCOL_TRY(nonce, identity_read_array<16>(in));
    reply.nonce = *nonce;
    const auto fail = [](IdentityError e) { return std::unexpected(e); };
    switch (kind) {
        case 129: {
            auto body = identity_read_character_list(in);
            if (!body) return fail(body.error());
            reply.body = std::move(*body);
            break;
        }
        case 130:
        case 132: {
            auto body = identity_read_character_with_value(in);
            if (!body) return fail(body.error());
            reply.body = std::move(*body);
            break;
        }
        case 131: {
            auto body = identity_read_retained(in);
            if (!body) return fail(body.error());
            reply.body = std::move(*body);
            break;
        }
        case 133: {
            auto body = identity_read_identity_data(in);
            if (!body) return fail(body.error());
            reply.body = *body;
            break;
        }
        case 134: {
            auto body = identity_read_identity_value(in);
            if (!body) return fail(body.error());
            reply.body = *body;
            break;
        }
        case 135: reply.body = identity::Acknowledged{}; break;
        // Only 136 gets here, because the range check above has refused kinds outside 129..136.
        default: {
            auto body = identity_read_result(in);
            if (!body) return fail(body.error());
            reply.body = *body;
            break;
        }
    }
    // Catches surplus bytes in kinds without a fixed length, whose end is known only after their
    // name lengths and tags have been read.
    if (!in.at_end()) return std::unexpected(IdentityError::TrailingData);
    return reply;
}

}  // namespace ostwend::protocol
