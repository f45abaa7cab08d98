/*
 * Appends a town or field state report to a byte buffer in wire order. Both write functions run
 * their body through report_write_or_drop, which notes the buffer's length and cuts back to it
 * when a value is refused. The bodies write their leading fields, then call the shared UI request
 * and item use encoders, then add what is particular to the report. Many checks sit between the
 * writes, so an encoder called directly can fail with part of its output already appended. The
 * report's own KIND number is not written here.
 */
#include "protocol/admission/state_report.hpp"

#include "protocol/codec/pose.hpp"

#include <algorithm>

namespace ostwend::protocol {

namespace {

using ReportResult = std::expected<void, MessageError>;

ReportResult report_invalid() { return std::unexpected(MessageError::InvalidValue); }

// Both ends of the range are accepted, so a facing of exactly POSE_FACING_LIMIT passes.
bool report_facing_ok(float facing) {
    return is_finite_bits(facing) && facing >= -POSE_FACING_LIMIT && facing <= POSE_FACING_LIMIT;
}

bool report_coordinates_ok(const Position& p) {
    return is_bounded_coordinate(p.x) && is_bounded_coordinate(p.y) && is_bounded_coordinate(p.z);
}

// Every shortcut takes SHORTCUT_SLOT_BYTES on the wire, whichever alternative it holds. The array
// starts zeroed, so bytes that a branch leaves alone travel as 0.
void report_shortcut_entry(std::vector<std::uint8_t>& out, const ShortcutSlot& slot) {
    std::array<std::uint8_t, SHORTCUT_SLOT_BYTES> entry{};
    if (std::holds_alternative<ShortcutEmpty>(slot)) {
        entry[0] = 255;
    } else if (const auto* label = std::get_if<ShortcutLabel>(&slot)) {
        // The text starts at offset 4 and the four bytes before it stay 0, so a label's first byte
        // differs from the 255 of an empty slot.
        std::ranges::copy(label->text.bytes(), entry.begin() + 4);
    } else {
        const auto& action = std::get<ShortcutAction>(slot);
        entry[0] = action.kind;
        // The index is sent for kinds 2 and 4; for other kinds a leftover index is replaced by 0.
        entry[1] = (action.kind == 2 || action.kind == 4) ? action.index : 0;
        // High byte first: a value of 0x1234 gives 0x12 here and 0x34 in the next byte.
        entry[2] = static_cast<std::uint8_t>(action.value >> 8);
        entry[3] = static_cast<std::uint8_t>(action.value);
    }
    append_bytes(out, entry);
}

// A presence byte comes first, so an absent value costs one byte and a present 0 stays distinct
// from absent.
void report_optional_u64(std::vector<std::uint8_t>& out, const std::optional<std::uint64_t>& v) {
    append_u8(out, v ? 1 : 0);
    if (v) append_u64(out, *v);
}

bool report_actor_nonzero(const ActorRef& actor) {
    if (const auto* p = std::get_if<PlayerId>(&actor)) return static_cast<std::uint32_t>(*p) != 0;
    return static_cast<std::uint64_t>(std::get<EntityId>(actor)) != 0;
}

}  // namespace

// 0 is skipped because both report writers refuse a sequence of 0: 0xFFFFFFFF is followed by 1,
// and 1 by 2.
std::uint32_t next_report_sequence(std::uint32_t sequence) { return sequence == 0xFFFFFFFFu ? 1 : sequence + 1; }

ReportResult encode_ui_request_kind2(std::vector<std::uint8_t>& out, const UiRequestKind2& p) {
    if (p.form > 6) return report_invalid();
    append_u8(out, p.form);
    switch (p.form) {
        case 0: append_bytes(out, p.bytes); break;
        case 1:
            append_u64(out, p.first);
            append_u8(out, p.value);
            break;
        case 2:
            append_u64(out, p.first);
            append_u64(out, p.second);
            append_u32(out, p.word);
            // An unset slot is written as its 0 presence byte and ends the payload.
            for (const auto& slot : p.slots) {
                append_u8(out, slot ? 1 : 0);
                if (!slot) break;
                // By now the form, the numbers and this slot's presence byte are in the buffer, so
                // a refusal here leaves a partial encoding for the caller to drop.
                if (slot->item.category >= ITEM_CATEGORY_LIMIT) return report_invalid();
                append_u8(out, slot->item.category);
                append_u16(out, slot->item.entry);
                append_u8(out, slot->value);
            }
            break;
        case 3:
        case 5:
            append_u64(out, p.first);
            append_u64(out, p.second);
            break;
        // Forms 4 and 6 share this layout and differ on the wire by the form byte alone.
        default: append_u64(out, p.first); break;
    }
    return {};
}

// Writes one tag byte and then the fields of that kind. Apart from kind 2, which can fail inside
// its own encoder, the refusals come before the tag, so they leave the buffer untouched.
ReportResult encode_ui_request(std::vector<std::uint8_t>& out, const UiRequest& r) {
    // Wire tag of each request kind 0..23.
    static constexpr std::array<std::uint8_t, 24> tags{24, 22, 19, 16, 20, 21, 15, 13, 14, 17, 10, 1,
                                                      2,  3,  4,  5,  18, 6,  7,  8,  23, 9,  11, 12};
    // This must come before the range check, since 255 would fail it. Tag 0 is free for "no
    // request" because the table uses 1 to 24, once each.
    if (r.kind == UI_REQUEST_NONE) {
        append_u8(out, 0);
        return {};
    }
    // Also keeps the index into the tag table within its 24 entries.
    if (r.kind > UI_REQUEST_KIND_LIMIT) return report_invalid();
    if (r.kind == 16 && r.value > 2) return report_invalid();
    if (r.kind == 9 && r.value > CHAT_CHANNEL_TELL) return report_invalid();
    append_u8(out, tags[r.kind]);
    switch (r.kind) {
        case 0:
        case 11:
        case 15:
        case 21: append_bytes(out, r.bytes); break;
        case 1:
        case 3:
        case 17:
        case 18: break;
        case 2: return encode_ui_request_kind2(out, r.kind2);
        case 4:
        case 22: append_u16(out, r.area_server); break;
        case 5:
        case 6:
            append_u16(out, r.area_server);
            for (const auto w : r.words) append_u32(out, w);
            // Kinds 5 and 6 have the same server and words; kind 5 adds this closing byte.
            if (r.kind == 5) append_u8(out, r.value);
            break;
        case 7:
            append_u8(out, r.value);
            report_shortcut_entry(out, r.shortcut);
            break;
        case 8:
        case 16: append_u8(out, r.value); break;
        case 9:
            append_u8(out, r.value);
            // A Tell puts the identity between the channel and the text; on other channels r.bytes
            // is ignored and not sent.
            if (r.value == CHAT_CHANNEL_TELL) append_bytes(out, r.bytes);
            append_bytes(out, r.chat.bytes());
            break;
        case 10:
            append_u8(out, r.card.length());
            append_bytes(out, r.card.bytes());
            break;
        case 23:
            for (const auto w : r.words) append_u32(out, w);
            break;
        default:  // 12, 13, 14, 19, 20
            append_bytes(out, r.bytes);
            append_u8(out, r.value);
            break;
    }
    return {};
}

// Writes a tag, the id and then the fields of the form. The sole refusal comes before any write,
// so a failure leaves the buffer as it was.
ReportResult encode_item_use(std::vector<std::uint8_t>& out, const ItemUseRequest& u) {
    static constexpr std::array<std::uint8_t, 11> tags{3, 3, 10, 9, 8, 7, 6, 5, 4, 1, 2};
    // Form -1 is sent as a lone 0 byte, without the id that follows every other tag.
    if (u.form == -1) {
        append_u8(out, 0);
        return {};
    }
    // The form is signed, so both ends are checked before it becomes an index: 10 is the last
    // entry of the table.
    if (u.form < -1 || u.form > 10) return report_invalid();
    append_u8(out, tags[static_cast<std::size_t>(u.form)]);
    append_u64(out, u.id);
    const auto& b = u.bytes;
    switch (u.form) {
        case 0:
            append_u8(out, b[0]);
            // Forms 0 and 1 share tag 3; this byte, 0 here and 1 in form 1, tells a reader whether
            // a 32-bit word or a 64-bit number follows.
            append_u8(out, 0);
            append_u32(out, u.word);
            break;
        case 1:
            append_u8(out, b[0]);
            append_u8(out, 1);
            append_u64(out, u.other);
            break;
        case 2:
        case 8:
            append_u8(out, b[0]);
            append_u64(out, u.other);
            break;
        case 3:
            // After this number the layout is that of form 5: three bytes, the 16-bit value, then
            // the fourth byte.
            append_u64(out, u.other);
            append_u8(out, b[0]), append_u8(out, b[1]), append_u8(out, b[2]);
            append_u16(out, u.value);
            append_u8(out, b[3]);
            break;
        case 4:
            append_u8(out, b[0]), append_u8(out, b[1]);
            append_u16(out, u.value);
            append_u8(out, b[2]);
            break;
        case 5:
            append_u8(out, b[0]), append_u8(out, b[1]), append_u8(out, b[2]);
            append_u16(out, u.value);
            append_u8(out, b[3]);
            break;
        case 6:
            append_u8(out, b[0]);
            append_u8(out, u.second.value_or(255));
            append_u8(out, b[1]);
            append_u16(out, u.value);
            append_u8(out, b[2]);
            break;
        default: append_u8(out, b[0]); break;  // 7, 9, 10
    }
    return {};
}

// The tags are not the variant's indexes: TransferWithPayload is alternative 2 but tag 3, and
// TransferReturn is alternative 3 but tag 2. Reordering the variant would not change the wire.
void encode_pending_transfer(std::vector<std::uint8_t>& out, const PendingTransfer& t) {
    if (const auto* s = std::get_if<TransferToServer>(&t)) {
        append_u8(out, 1);
        append_u16(out, s->value);
    } else if (const auto* p = std::get_if<TransferWithPayload>(&t)) {
        append_u8(out, 3);
        append_u16(out, p->value);
        for (const auto w : p->payload) append_u32(out, w);
    } else if (std::holds_alternative<TransferReturn>(t)) {
        append_u8(out, 2);
    } else {
        append_u8(out, 0);
    }
}

// Each branch checks its ranges before its first byte, so a refusal writes nothing. Cells run 0 to
// 39, and a dungeon place allows index 0 to 2, floor 0 to 9 and room 0 to 14.
ReportResult encode_map_point(std::vector<std::uint8_t>& out, const MapPoint& point) {
    if (const auto* c = std::get_if<SurfaceCell>(&point)) {
        if (c->cell_x > 39 || c->cell_y > 39) return report_invalid();
        append_u8(out, 0), append_u8(out, c->cell_area), append_u8(out, c->cell_x), append_u8(out, c->cell_y);
        return {};
    }
    const auto& d = std::get<DungeonRoomPlace>(point);
    if (d.index > 2 || d.floor > 9 || d.room > 14) return report_invalid();
    append_u8(out, 1);
    append_u32(out, d.epoch);
    append_u8(out, d.index), append_u8(out, d.floor), append_u8(out, d.room);
    return {};
}

ReportResult encode_field_activity(std::vector<std::uint8_t>& out, const FieldActivityRequest& activity) {
    // Folds an optional into one byte: absent is 0, 0 becomes 1 and 28 becomes 29. The callers
    // refuse values above 28 first, so the sum fits.
    const auto optional_c = [](const std::optional<std::uint8_t>& c) {
        return static_cast<std::uint8_t>(c ? *c + 1 : 0);
    };
    // The tags differ from the variant's indexes: tap is 4, stop 5, aim 1, choice 2 and pick 3,
    // with 0 for none. Branches with limits check them before writing.
    if (const auto* t = std::get_if<ActivityTap>(&activity)) {
        append_u8(out, 4), append_u8(out, t->value);
    } else if (std::holds_alternative<ActivityStop>(activity)) {
        append_u8(out, 5);
    } else if (const auto* a = std::get_if<ActivityAim>(&activity)) {
        if (a->a > 39 || a->b > 9) return report_invalid();
        append_u8(out, 1), append_u8(out, a->value), append_u64(out, a->id);
        append_u8(out, a->a), append_u8(out, a->b), append_u16(out, a->word);
    } else if (const auto* c = std::get_if<ActivityChoice>(&activity)) {
        if (c->a > 17 || c->b > 2 || (c->c && *c->c > 28)) return report_invalid();
        append_u8(out, 2), append_u8(out, c->a), append_u8(out, optional_c(c->c)), append_u8(out, c->b);
    } else if (const auto* p = std::get_if<ActivityPick>(&activity)) {
        if (p->a > 17 || (p->c && *p->c > 28)) return report_invalid();
        append_u8(out, 3), append_u8(out, p->a), append_u8(out, optional_c(p->c));
    } else {
        append_u8(out, 0);
    }
    return {};
}

// The leading byte tells the reader the width of the id: 0 for a 32-bit player, 1 for a 64-bit
// entity. A zero id is written as it is; the field report refuses it beforehand.
void write_actor_ref(std::vector<std::uint8_t>& out, const ActorRef& actor) {
    if (const auto* p = std::get_if<PlayerId>(&actor)) {
        append_u8(out, 0);
        append_u32(out, static_cast<std::uint32_t>(*p));
    } else {
        append_u8(out, 1);
        append_u64(out, static_cast<std::uint64_t>(std::get<EntityId>(actor)));
    }
}

namespace {

// Whatever a refused report wrote is wiped and dropped, so the buffer is as it was.
template <typename Write>
ReportResult report_write_or_drop(std::vector<std::uint8_t>& out, Write write) {
    const std::size_t start = out.size();
    auto written = write();
    if (!written) {
        // The wipe must come before the resize, because shrinking a vector leaves the old bytes in
        // its spare capacity.
        cleanse_bytes(std::span(out).subspan(start));
        out.resize(start);
    }
    return written;
}

// The report's own values are checked before the first byte. After that only the UI request and
// the item use can refuse; the transfer has no failure case.
ReportResult report_write_town(std::vector<std::uint8_t>& out, const requests::TownStateReport& r) {
    if (r.sequence == 0 || !report_coordinates_ok(r.position) || !report_facing_ok(r.facing)) return report_invalid();
    append_u32(out, r.player);
    append_u32(out, r.sequence);
    append_f32(out, r.position.x), append_f32(out, r.position.y), append_f32(out, r.position.z);
    append_f32(out, r.facing);
    append_u32(out, r.echo_a);
    append_u32(out, r.echo_b);
    if (auto w = encode_ui_request(out, r.request); !w) return w;
    if (auto w = encode_item_use(out, r.item_use); !w) return w;
    encode_pending_transfer(out, r.transfer);
    return {};
}

ReportResult report_write_field(std::vector<std::uint8_t>& out, const requests::FieldStateReport& r) {
    // The position is judged against the scene of the report's own location, so the two must be
    // set together.
    if (r.sequence == 0 || !validate_location_position(r.location.scene, r.position) || !report_facing_ok(r.facing))
        return report_invalid();
    append_u32(out, r.value_c);
    append_area_location(out, r.location);
    append_u32(out, r.sequence);
    append_f32(out, r.position.x), append_f32(out, r.position.y), append_f32(out, r.position.z);
    append_f32(out, r.facing);
    append_u8(out, r.byte_d);
    append_u8(out, r.byte_e);
    append_u8(out, r.value_f ? 1 : 0);
    if (r.value_f) append_u32(out, *r.value_f);
    append_u32(out, r.echo_a);
    append_u32(out, r.echo_b);
    append_u64(out, r.value_g);
    if (auto w = encode_ui_request(out, r.request); !w) return w;
    if (auto w = encode_item_use(out, r.item_use); !w) return w;

    // The second pose is checked only now, after much of the report is written; the surrounding
    // report_write_or_drop takes those bytes back. It uses the same scene as the first position.
    if (!validate_location_position(r.location.scene, r.second_position) || !report_facing_ok(r.second_facing))
        return report_invalid();
    const auto& s = r.second_position;
    append_f32(out, s.x), append_f32(out, s.y), append_f32(out, s.z);
    append_f32(out, r.second_facing);

    append_u8(out, r.map_point ? 1 : 0);
    if (r.map_point)
        if (auto w = encode_map_point(out, *r.map_point); !w) return w;

    // Absent is accepted but a present 0 is refused, here and for id_j and id_k below. id_i has no
    // such check, so a present 0 is sent.
    if (r.id_h && *r.id_h == 0) return report_invalid();
    report_optional_u64(out, r.id_h);
    if ((r.id_k && *r.id_k == 0) || (r.id_j && *r.id_j == 0)) return report_invalid();
    report_optional_u64(out, r.id_i);
    report_optional_u64(out, r.id_j);
    report_optional_u64(out, r.id_k);

    if (auto w = encode_field_activity(out, r.activity); !w) return w;

    // Without a target the report ends with this single 0 byte.
    if (!r.target) {
        append_u8(out, 0);
        return {};
    }
    // Both checks precede the presence byte. The value may be at most 339, and the actor's id must
    // not be 0 whether it is a player or an entity.
    if (r.target->value > REPORT_TARGET_VALUE_MAX || !report_actor_nonzero(r.target->actor)) return report_invalid();
    append_u8(out, 1);
    append_u64(out, r.target->id);
    append_u16(out, r.target->value);
    write_actor_ref(out, r.target->actor);
    return {};
}

}  // namespace

// On failure the buffer has its earlier contents and length, so a caller may have put a header in
// it first.
ReportResult write_town_state_report(std::vector<std::uint8_t>& out, const requests::TownStateReport& report) {
    return report_write_or_drop(out, [&] { return report_write_town(out, report); });
}

ReportResult write_field_state_report(std::vector<std::uint8_t>& out, const requests::FieldStateReport& report) {
    return report_write_or_drop(out, [&] { return report_write_field(out, report); });
}

}  // namespace ostwend::protocol
