/*
 * Plays the server's half of the account messages for tests: it decodes the state reports a client
 * sends and encodes responses to send back. Decoding checks the header, then passes one BodyReader
 * through nested readers, so fields have to be read in exact wire order and a failed read leaves
 * the rest of the body unread. Those readers report a MessageError, which the public decoder
 * reduces to nullopt. Encoding builds the body first and then puts a header before it;
 * server_message_header supplies that header for both directions, except for the nested identity
 * reply, which has its own.
 */
#include "support/account_server_messages.hpp"

#include "protocol/expected_try.hpp"
#include "protocol/identity/member_code.hpp"
#include "support/account_records.hpp"

#include <algorithm>

namespace ostwend::support {

namespace {

using protocol::BodyReader;
using protocol::MessageError;

template <typename T>
using ServerRead = std::expected<T, MessageError>;

ServerRead<protocol::Position> server_read_position(BodyReader& in) {
    protocol::Position p;
    OSTWEND_PROTOCOL_TRY(x, in.read_f32());
    OSTWEND_PROTOCOL_TRY(y, in.read_f32());
    OSTWEND_PROTOCOL_TRY(z, in.read_f32());
    p = {*x, *y, *z};
    return p;
}

// No count precedes the words on the wire, so the caller fixes the length: server_read_words<3>
// takes exactly three u32 values, 12 bytes.
template <std::size_t N>
ServerRead<std::array<std::uint32_t, N>> server_read_words(BodyReader& in) {
    std::array<std::uint32_t, N> out{};
    for (auto& w : out) {
        OSTWEND_PROTOCOL_TRY(v, in.read_u32());
        w = *v;
    }
    return out;
}

// The form byte picks the layout of what follows. Fields that a form does not carry keep their
// defaults, and a form above 6 is refused.
ServerRead<protocol::UiRequestKind2> server_read_kind2(BodyReader& in) {
    protocol::UiRequestKind2 p;
    OSTWEND_PROTOCOL_TRY(form, in.read_u8());
    p.form = *form;
    switch (p.form) {
        case 0: {
            OSTWEND_PROTOCOL_TRY(bytes, in.read_array<16>());
            p.bytes = *bytes;
            break;
        }
        case 1: {
            OSTWEND_PROTOCOL_TRY(first, in.read_u64());
            OSTWEND_PROTOCOL_TRY(value, in.read_u8());
            p.first = *first, p.value = *value;
            break;
        }
        case 2: {
            OSTWEND_PROTOCOL_TRY(first, in.read_u64());
            OSTWEND_PROTOCOL_TRY(second, in.read_u64());
            OSTWEND_PROTOCOL_TRY(word, in.read_u32());
            p.first = *first, p.second = *second, p.word = *word;
            // Slots are filled from the front. The first false tag ends the list, and no bytes
            // follow for the remaining slots; when all slots are filled, no closing tag is read.
            // One item in a longer list is therefore a true tag, the item, its value byte and a
            // false tag.
            for (auto& slot : p.slots) {
                OSTWEND_PROTOCOL_TRY(present, in.read_tag());
                if (!*present) break;
                OSTWEND_PROTOCOL_TRY(item, protocol::read_item_ref(in));
                OSTWEND_PROTOCOL_TRY(value, in.read_u8());
                slot = protocol::UiItemSlot{*item, *value};
            }
            break;
        }
        case 3:
        case 5: {
            OSTWEND_PROTOCOL_TRY(first, in.read_u64());
            OSTWEND_PROTOCOL_TRY(second, in.read_u64());
            p.first = *first, p.second = *second;
            break;
        }
        case 4:
        case 6: {
            OSTWEND_PROTOCOL_TRY(first, in.read_u64());
            p.first = *first;
            break;
        }
        default: return std::unexpected(MessageError::InvalidValue);
    }
    return p;
}

// A tag byte is mapped to a request kind, and the kind decides which fields follow. Tag 0 means no
// request: one byte is consumed and the default request returned.
ServerRead<protocol::UiRequest> server_read_ui_request(BodyReader& in) {
    // Request kind of each wire tag 1..24.
    static constexpr std::array<std::uint8_t, 25> kinds{255, 11, 12, 13, 14, 15, 17, 18, 19, 21, 10, 22, 23,
                                                        7,   8,  6,  3,  9,  16, 2,  4,  5,  1,  20, 0};
    protocol::UiRequest r;
    OSTWEND_PROTOCOL_TRY(tag, in.read_u8());
    if (*tag == 0) return r;
    // Has to come before the lookup, since the tag is the index: 24 is the last valid one and 25
    // fails.
    if (*tag >= kinds.size()) return std::unexpected(MessageError::InvalidValue);
    // For example, tag 21 gives kind 5, whose body is a u16 server, three u32 words and a value
    // byte: 2 + 12 + 1 = 15 bytes after the tag.
    r.kind = kinds[*tag];
    // This helper and the three after it store straight into r and hand back only success or the
    // error, so the cases below can chain them in wire order.
    const auto read_bytes = [&]() -> ServerRead<void> {
        OSTWEND_PROTOCOL_TRY(bytes, in.read_array<16>());
        r.bytes = *bytes;
        return {};
    };
    const auto read_value = [&]() -> ServerRead<void> {
        OSTWEND_PROTOCOL_TRY(value, in.read_u8());
        r.value = *value;
        return {};
    };
    const auto read_words = [&]() -> ServerRead<void> {
        OSTWEND_PROTOCOL_TRY(words, server_read_words<3>(in));
        r.words = *words;
        return {};
    };
    const auto read_server = [&]() -> ServerRead<void> {
        OSTWEND_PROTOCOL_TRY(server, in.read_u16());
        r.area_server = *server;
        return {};
    };
    // Starts out as success, which is what lets the kinds without a body pass the check after the
    // switch.
    ServerRead<void> done;
    switch (r.kind) {
        case 0:
        case 11:
        case 15:
        case 21: done = read_bytes(); break;
        case 1:
        case 3:
        case 17:
        case 18: break;
        case 2: {
            OSTWEND_PROTOCOL_TRY(kind2, server_read_kind2(in));
            r.kind2 = *kind2;
            break;
        }
        case 4:
        case 22: done = read_server(); break;
        // Both kinds share the server and the words; kind 5 alone has a value byte after them.
        // Each read is guarded by done, so a failure is not overwritten by a later success.
        case 5:
        case 6:
            done = read_server();
            if (done) done = read_words();
            if (done && r.kind == 5) done = read_value();
            break;
        case 7: {
            done = read_value();
            if (!done) break;
            OSTWEND_PROTOCOL_TRY(slot, protocol::decode_shortcut_slot(in));
            r.shortcut = *slot;
            break;
        }
        case 8:
        case 16: done = read_value(); break;
        // The value is the chat channel. A tell carries 16 more bytes between the channel and the
        // text, so the channel has to be read first to know where the text begins.
        case 9: {
            done = read_value();
            if (done && r.value == protocol::CHAT_CHANNEL_TELL) done = read_bytes();
            if (!done) break;
            // The text takes a block of fixed size whatever its length. A block that cannot be
            // converted gives InvalidText, distinct from a body that is too short.
            OSTWEND_PROTOCOL_TRY(raw, in.read_raw(protocol::CHAT_TEXT_BYTES));
            const auto chat = protocol::chat_text_from_wire(raw->first<protocol::CHAT_TEXT_BYTES>());
            if (!chat) return std::unexpected(MessageError::InvalidText);
            r.chat = *chat;
            break;
        }
        case 10: {
            OSTWEND_PROTOCOL_TRY(card, protocol::read_card_description(in));
            r.card = *card;
            break;
        }
        case 23: done = read_words(); break;
        // Those five are the only kinds in the table without a case of their own. A kind added to
        // the table but not to the switch would land here and be read as 16 bytes and a value.
        default:  // 12, 13, 14, 19, 20
            done = read_bytes();
            if (done) done = read_value();
            break;
    }
    if (!done) return std::unexpected(done.error());
    return r;
}

// Tag 0 means no item use and takes one byte. Any other valid tag is followed by a u64 id and then
// by the fields of its form, which differ in order as well as in number.
ServerRead<protocol::ItemUseRequest> server_read_item_use(BodyReader& in) {
    // Form of each wire tag 1..10; tag 3 is form 0 or 1 by the byte after the first.
    static constexpr std::array<std::int32_t, 11> forms{-1, 9, 10, 0, 8, 7, 6, 5, 4, 3, 2};
    protocol::ItemUseRequest u;
    OSTWEND_PROTOCOL_TRY(tag, in.read_u8());
    if (*tag == 0) return u;
    if (*tag >= forms.size()) return std::unexpected(MessageError::InvalidValue);
    // Tag 4 gives form 8 and tag 10 gives form 2. Form 1 is not in the table, because tag 3 starts
    // as form 0 and may be changed to form 1 below.
    u.form = forms[*tag];
    OSTWEND_PROTOCOL_TRY(id, in.read_u64());
    u.id = *id;
    auto& b = u.bytes;
    const auto byte = [&](std::uint8_t& to) -> ServerRead<void> {
        OSTWEND_PROTOCOL_TRY(v, in.read_u8());
        to = *v;
        return {};
    };
    const auto value16 = [&]() -> ServerRead<void> {
        OSTWEND_PROTOCOL_TRY(v, in.read_u16());
        u.value = *v;
        return {};
    };
    const auto other = [&]() -> ServerRead<void> {
        OSTWEND_PROTOCOL_TRY(v, in.read_u64());
        u.other = *v;
        return {};
    };
    ServerRead<void> done = {};
    // Runs a step only while the earlier ones succeeded, so the cases can list their reads in wire
    // order and the first error survives to the check after the switch.
    const auto then = [&](auto step) {
        if (done) done = step();
    };
    switch (u.form) {
        case 0: {
            then([&] { return byte(b[0]); });
            std::uint8_t which = 0;
            then([&] { return byte(which); });
            // The test of done matters: after a failed read which is still 0, and without the test
            // that would be taken for form 0. A byte of 1 switches to form 1 with a u64, 0 keeps
            // form 0 with a u32, and anything else is refused.
            if (done && which == 1) {
                u.form = 1;
                then(other);
            } else if (done && which == 0) {
                OSTWEND_PROTOCOL_TRY(word, in.read_u32());
                u.word = *word;
            } else if (done) {
                return std::unexpected(MessageError::InvalidValue);
            }
            break;
        }
        case 2:
        case 8:
            then([&] { return byte(b[0]); });
            then(other);
            break;
        // Here the u64 comes before the single bytes, unlike in forms 2 and 8. The body after the
        // id is 8 + 3 + 2 + 1 = 14 bytes, and its last six are laid out as in form 5.
        case 3:
            then(other);
            for (std::size_t i = 0; i < 3; ++i) then([&] { return byte(b[i]); });
            then(value16);
            then([&] { return byte(b[3]); });
            break;
        case 4:
            then([&] { return byte(b[0]); });
            then([&] { return byte(b[1]); });
            then(value16);
            then([&] { return byte(b[2]); });
            break;
        case 5:
            for (std::size_t i = 0; i < 3; ++i) then([&] { return byte(b[i]); });
            then(value16);
            then([&] { return byte(b[3]); });
            break;
        case 6: {
            then([&] { return byte(b[0]); });
            std::uint8_t second = 0;
            then([&] { return byte(second); });
            // 255 on the wire stands for no second value and leaves the field at its default; a
            // byte of 7 stores 7. The byte is consumed either way, so the reads after it stay in
            // step.
            if (second != 255) u.second = second;
            then([&] { return byte(b[1]); });
            then(value16);
            then([&] { return byte(b[2]); });
            break;
        }
        default: then([&] { return byte(b[0]); }); break;  // 7, 9, 10
    }
    if (!done) return std::unexpected(done.error());
    return u;
}

// The bytes after the tag depend on it: none for tags 0 and 2, a u16 for tag 1, and a u16 with
// three u32 words for tag 3, which makes 14.
ServerRead<protocol::PendingTransfer> server_read_transfer(BodyReader& in) {
    OSTWEND_PROTOCOL_TRY(tag, in.read_u8());
    switch (*tag) {
        case 0: return protocol::PendingTransfer{};
        case 1: {
            OSTWEND_PROTOCOL_TRY(value, in.read_u16());
            return protocol::PendingTransfer{protocol::TransferToServer{*value}};
        }
        case 2: return protocol::PendingTransfer{protocol::TransferReturn{}};
        case 3: {
            OSTWEND_PROTOCOL_TRY(value, in.read_u16());
            OSTWEND_PROTOCOL_TRY(words, server_read_words<3>(in));
            return protocol::PendingTransfer{protocol::TransferWithPayload{*value, *words}};
        }
        default: return std::unexpected(MessageError::InvalidValue);
    }
}

// Two layers keep two outcomes apart: the outer one says whether the bytes could be read, the
// inner one whether a value was sent. An absent value takes just its tag.
ServerRead<std::optional<std::uint64_t>> server_read_optional_u64(BodyReader& in) {
    OSTWEND_PROTOCOL_TRY(tag, in.read_tag());
    if (!*tag) return std::optional<std::uint64_t>{};
    OSTWEND_PROTOCOL_TRY(v, in.read_u64());
    return std::optional<std::uint64_t>{*v};
}

ServerRead<protocol::FieldActivityRequest> server_read_activity(BodyReader& in) {
    // The byte is shifted by one so that 0 can mean absent: 1 gives 0 and 255 gives 254. A value
    // of 255 therefore cannot be expressed.
    const auto optional_c = [](std::uint8_t c) {
        return c == 0 ? std::optional<std::uint8_t>{} : std::optional<std::uint8_t>{static_cast<std::uint8_t>(c - 1)};
    };
    OSTWEND_PROTOCOL_TRY(tag, in.read_u8());
    switch (*tag) {
        case 0: return std::monostate{};
        case 1: {
            OSTWEND_PROTOCOL_TRY(value, in.read_u8());
            OSTWEND_PROTOCOL_TRY(id, in.read_u64());
            OSTWEND_PROTOCOL_TRY(a, in.read_u8());
            OSTWEND_PROTOCOL_TRY(b, in.read_u8());
            OSTWEND_PROTOCOL_TRY(word, in.read_u16());
            return protocol::FieldActivityRequest{protocol::ActivityAim{*value, *id, *a, *b, *word}};
        }
        case 2: {
            OSTWEND_PROTOCOL_TRY(a, in.read_u8());
            // The optional byte sits between the other two on the wire, so these reads cannot be
            // put in the order a, b, c.
            OSTWEND_PROTOCOL_TRY(c, in.read_u8());
            OSTWEND_PROTOCOL_TRY(b, in.read_u8());
            return protocol::FieldActivityRequest{protocol::ActivityChoice{*a, optional_c(*c), *b}};
        }
        case 3: {
            OSTWEND_PROTOCOL_TRY(a, in.read_u8());
            OSTWEND_PROTOCOL_TRY(c, in.read_u8());
            return protocol::FieldActivityRequest{protocol::ActivityPick{*a, optional_c(*c)}};
        }
        case 4: {
            OSTWEND_PROTOCOL_TRY(value, in.read_u8());
            return protocol::FieldActivityRequest{protocol::ActivityTap{*value}};
        }
        case 5: return protocol::FieldActivityRequest{protocol::ActivityStop{}};
        default: return std::unexpected(MessageError::InvalidValue);
    }
}

// The fixed part takes 32 bytes: two u32 values, a position of 12 bytes, the facing and two
// echoes. Three tagged parts follow, and with nothing to ask each is a single zero byte, which
// makes the shortest body 35 bytes.
ServerRead<protocol::requests::TownStateReport> server_read_town_report(BodyReader& in) {
    protocol::requests::TownStateReport r;
    OSTWEND_PROTOCOL_TRY(player, in.read_u32());
    OSTWEND_PROTOCOL_TRY(sequence, in.read_u32());
    OSTWEND_PROTOCOL_TRY(position, server_read_position(in));
    OSTWEND_PROTOCOL_TRY(facing, in.read_f32());
    OSTWEND_PROTOCOL_TRY(echo_a, in.read_u32());
    OSTWEND_PROTOCOL_TRY(echo_b, in.read_u32());
    r.player = *player, r.sequence = *sequence, r.position = *position, r.facing = *facing;
    r.echo_a = *echo_a, r.echo_b = *echo_b;
    OSTWEND_PROTOCOL_TRY(request, server_read_ui_request(in));
    r.request = *request;
    OSTWEND_PROTOCOL_TRY(item_use, server_read_item_use(in));
    r.item_use = *item_use;
    OSTWEND_PROTOCOL_TRY(transfer, server_read_transfer(in));
    r.transfer = *transfer;
    return r;
}

// Longer than the town report and with optional parts in between, so the place of a later field
// depends on the tags before it. An absent part leaves its field at the default.
ServerRead<protocol::requests::FieldStateReport> server_read_field_report(BodyReader& in) {
    protocol::requests::FieldStateReport r;
    OSTWEND_PROTOCOL_TRY(value_c, in.read_u32());
    r.value_c = *value_c;
    OSTWEND_PROTOCOL_TRY(location, protocol::read_area_location(in));
    r.location = *location;
    OSTWEND_PROTOCOL_TRY(sequence, in.read_u32());
    OSTWEND_PROTOCOL_TRY(position, server_read_position(in));
    OSTWEND_PROTOCOL_TRY(facing, in.read_f32());
    OSTWEND_PROTOCOL_TRY(byte_d, in.read_u8());
    OSTWEND_PROTOCOL_TRY(byte_e, in.read_u8());
    r.sequence = *sequence, r.position = *position, r.facing = *facing, r.byte_d = *byte_d, r.byte_e = *byte_e;
    OSTWEND_PROTOCOL_TRY(value_f_tag, in.read_tag());
    if (*value_f_tag) {
        OSTWEND_PROTOCOL_TRY(value_f, in.read_u32());
        r.value_f = *value_f;
    }
    OSTWEND_PROTOCOL_TRY(echo_a, in.read_u32());
    OSTWEND_PROTOCOL_TRY(echo_b, in.read_u32());
    OSTWEND_PROTOCOL_TRY(value_g, in.read_u64());
    r.echo_a = *echo_a, r.echo_b = *echo_b, r.value_g = *value_g;
    OSTWEND_PROTOCOL_TRY(request, server_read_ui_request(in));
    r.request = *request;
    OSTWEND_PROTOCOL_TRY(item_use, server_read_item_use(in));
    r.item_use = *item_use;
    // This second position comes after the request and the item use, not beside the first one.
    OSTWEND_PROTOCOL_TRY(second, server_read_position(in));
    OSTWEND_PROTOCOL_TRY(second_facing, in.read_f32());
    r.second_position = *second, r.second_facing = *second_facing;
    OSTWEND_PROTOCOL_TRY(map_tag, in.read_tag());
    if (*map_tag) {
        OSTWEND_PROTOCOL_TRY(point, protocol::read_object_place(in));
        r.map_point = *point;
    }
    // Four optional ids in fixed order, each with its own tag. The pointers let one loop fill the
    // fields in place; reordering the list would assign values to the wrong ids.
    for (auto* id : {&r.id_h, &r.id_i, &r.id_j, &r.id_k}) {
        OSTWEND_PROTOCOL_TRY(value, server_read_optional_u64(in));
        *id = *value;
    }
    OSTWEND_PROTOCOL_TRY(activity, server_read_activity(in));
    r.activity = *activity;
    OSTWEND_PROTOCOL_TRY(target_tag, in.read_tag());
    if (*target_tag) {
        // Built in a local and stored at the end, so r.target is set only when all three parts
        // were read.
        protocol::ReportTarget target;
        OSTWEND_PROTOCOL_TRY(id, in.read_u64());
        OSTWEND_PROTOCOL_TRY(value, in.read_u16());
        OSTWEND_PROTOCOL_TRY(actor, protocol::read_actor_ref(in));
        target.id = *id, target.value = *value, target.actor = *actor;
        r.target = target;
    }
    return r;
}

// Writes the magic, two fixed bytes, the kind, the length of the release text and the text itself.
// The decoder looks for the kind at index 6, so the magic has to stay four bytes long. The length
// has one byte, which limits the release text to 255 bytes.
void server_message_header(std::vector<std::uint8_t>& out, std::uint8_t kind) {
    for (const char c : protocol::ACCOUNT_MAGIC) out.push_back(static_cast<std::uint8_t>(c));
    out.insert(out.end(), {0x00, 0xA0, kind, static_cast<std::uint8_t>(protocol::ACCOUNT_RELEASE.size())});
    for (const char c : protocol::ACCOUNT_RELEASE) out.push_back(static_cast<std::uint8_t>(c));
}

}  // namespace

std::optional<StateReport> decode_state_report_message(std::span<const std::uint8_t> message) {
    // Guards both the access to byte 6 and the header view taken below.
    if (message.size() < protocol::ACCOUNT_HEADER_BYTES) return std::nullopt;
    std::vector<std::uint8_t> header;
    // The expected header is rebuilt with the kind found in the message, so the comparison tests
    // everything except the kind. An unknown kind passes it, but matches neither branch below and
    // ends as nullopt.
    server_message_header(header, message[6]);
    if (!std::ranges::equal(header, message.first(protocol::ACCOUNT_HEADER_BYTES))) return std::nullopt;
    BodyReader in(message, protocol::ACCOUNT_HEADER_BYTES);
    std::optional<StateReport> out;
    if (message[6] == protocol::requests::TownStateReport::KIND) {
        if (auto r = server_read_town_report(in)) out = *r;
    } else if (message[6] == protocol::requests::FieldStateReport::KIND) {
        if (auto r = server_read_field_report(in)) out = *r;
    }
    // A report that was read in full is still refused when bytes are left over, so a client that
    // appends extra fields does not go unnoticed.
    if (!in.at_end()) return std::nullopt;
    return out;
}

// Builds a complete message with its own length and header, ready to be embedded by
// encode_retained_field_body. The fields are appended in wire order, and nothing in the body marks
// where one ends, apart from the name's length.
std::vector<std::uint8_t> encode_retained_identity_reply(std::uint64_t account_id, const protocol::Nonce& nonce,
                                                         const protocol::identity::RetainedCharacter& retained) {
    std::vector<std::uint8_t> body;
    const auto& c = retained.character;
    protocol::append_u64(body, account_id);
    protocol::append_bytes(body, nonce);
    protocol::append_u8(body, c.state);
    protocol::append_bytes(body, c.identity);
    // The code goes out as its formatted text with no length before it, so a reader has to know
    // the width.
    for (const char ch : protocol::format_member_code(c.code)) body.push_back(static_cast<std::uint8_t>(ch));
    protocol::append_u64(body, c.value);
    // One byte holds the length, so the name may take at most 255 bytes.
    protocol::append_u8(body, static_cast<std::uint8_t>(c.name.size()));
    for (const char ch : c.name) body.push_back(static_cast<std::uint8_t>(ch));
    protocol::append_u16(body, c.number);
    body.insert(body.end(),
                {c.appearance.character_class, c.appearance.model, c.appearance.variant, c.appearance.colour});
    protocol::append_u64(body, retained.value);
    protocol::append_bytes(body, retained.data);
    protocol::append_u16(body, retained.slot);
    std::vector<std::uint8_t> out;
    // The length leaves out its own four bytes and counts the 4 + 2 + 1 = 7 header bytes and the
    // body. A body of 100 bytes gives 107, and the whole message is 111 bytes long.
    protocol::append_u32(out, static_cast<std::uint32_t>(7 + body.size()));
    for (const char ch : std::string_view("KVI2")) out.push_back(static_cast<std::uint8_t>(ch));
    out.insert(out.end(), {0x00, 0x05, 131});
    protocol::append_bytes(out, body);
    return out;
}

// One byte tells whether a field is retained; when none is, that zero byte is the whole body.
std::vector<std::uint8_t> encode_retained_field_body(const protocol::responses::RetainedField& field) {
    std::vector<std::uint8_t> out;
    protocol::append_u8(out, field.field ? 1 : 0);
    if (!field.field) return out;
    const auto& e = *field.field;
    // A reply body of another type is encoded as an empty reply, that is, a length of zero
    // followed directly by the area record.
    const auto* retained = std::get_if<protocol::identity::RetainedCharacter>(&e.reply.body);
    const auto reply = retained ? encode_retained_identity_reply(e.reply.account_id, e.reply.nonce, *retained)
                                : std::vector<std::uint8_t>{};
    // The length field is a u16, so the nested reply must stay within 65535 bytes.
    protocol::append_u16(out, static_cast<std::uint16_t>(reply.size()));
    protocol::append_bytes(out, reply);
    protocol::append_bytes(out, encode_generated_area_record(e.area));
    protocol::append_bytes(out, encode_optional_room_admission(e.room));
    protocol::append_bytes(out, encode_character_record_bytes(e.record));
    protocol::append_bytes(out, encode_character_sheet_record(e.sheet));
    protocol::append_bytes(out, encode_holdings_record(e.holdings));
    protocol::append_bytes(out, encode_card_text_record(e.description));
    protocol::append_u8(out, e.flag_a ? 1 : 0);
    protocol::append_u8(out, e.flag_b ? 1 : 0);
    return out;
}

// Picks the body encoder by the type the variant holds, and gives nullopt for a response that has
// no encoder here. The message carries no length in front; account_server_write_frame adds one
// when it is sent as a reply step.
std::optional<std::vector<std::uint8_t>> encode_area_response_message(const protocol::AccountResponse& response) {
    namespace r = protocol::responses;
    std::vector<std::uint8_t> body;
    if (const auto* a = std::get_if<r::RootTownAdmission>(&response)) body = encode_root_town_admission_body(*a);
    else if (const auto* t = std::get_if<r::TownState>(&response)) body = encode_town_state_body(*t);
    else if (const auto* g = std::get_if<r::GeneratedFieldAdmission>(&response))
        body = encode_generated_field_admission_body(*g);
    else if (const auto* f = std::get_if<r::FieldState>(&response)) body = encode_field_state_body(*f);
    else if (const auto* k = std::get_if<r::RetainedField>(&response)) body = encode_retained_field_body(*k);
    else return std::nullopt;
    std::vector<std::uint8_t> out;
    server_message_header(out, protocol::account_response_kind(response));
    protocol::append_bytes(out, body);
    return out;
}

// Cuts one sample town into pages of at most TOWN_PAGE_MAX_PLAYERS. The pages share all other
// fields of the sample, as well as the tick and the echo value, and keep the players in order.
std::vector<protocol::responses::TownState> town_snapshot_pages(std::uint32_t seed, std::size_t count,
                                                                std::uint32_t snapshot_tick, std::uint32_t echo_value) {
    const auto base = sample_town_state(seed, count);
    std::vector<protocol::responses::TownState> pages;
    // The test for zero makes an empty town yield one page, marked both first and last. An exact
    // multiple adds no empty page: a count equal to the maximum gives one page, and one more
    // player gives two, the second with a single player.
    for (std::size_t at = 0; at == 0 || at < count; at += protocol::TOWN_PAGE_MAX_PLAYERS) {
        auto page = base;
        const std::size_t end = std::min(count, at + protocol::TOWN_PAGE_MAX_PLAYERS);
        // Relies on the sample holding at least count players, since the range is computed from
        // count and not from the vector's size.
        page.players.assign(base.players.begin() + static_cast<std::ptrdiff_t>(at),
                            base.players.begin() + static_cast<std::ptrdiff_t>(end));
        page.page.snapshot_tick = snapshot_tick;
        page.page.echo_value = echo_value;
        page.page.first_page = at == 0;
        page.page.last_page = end == count;
        pages.push_back(std::move(page));
    }
    return pages;
}

}  // namespace ostwend::support
