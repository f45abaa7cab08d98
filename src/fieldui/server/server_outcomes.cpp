#include "fieldui/server/server_outcomes.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "fieldui/notices/item_receipts.hpp"
#include "fieldui/state/field_ui.hpp"

namespace ostwend::fieldui {

namespace {

// Codes 0 and 1 are one variant: a claim with or without its item.
std::uint16_t outcome_variant(std::uint16_t code) { return code == 1 ? 0 : code; }

}  // namespace

bool outcome_eq(const protocol::ServerOutcome& a, const protocol::ServerOutcome& b) {
    if (outcome_variant(a.kind) != outcome_variant(b.kind)) return false;
    switch (outcome_variant(a.kind)) {
        case 0:
            return a.outcome_value == b.outcome_value && a.flag_a == b.flag_a && a.flag_b == b.flag_b &&
                   a.item == b.item && a.blob == b.blob;
        case 5:
        case 6: return a.outcome_value == b.outcome_value;
        case 9:
        case 16:
        case 17: return a.item == b.item;
        case 18: return a.item == b.item && a.route == b.route;
        case 19:
        case 20: return a.outcome_value == b.outcome_value && a.outcome_code == b.outcome_code;
        case 21:
            return a.outcome_value == b.outcome_value && a.item == b.item && a.item_2 == b.item_2 &&
                   a.item_3 == b.item_3;
        case 23:
            return a.outcome_value == b.outcome_value && a.outcome_code == b.outcome_code && a.item == b.item &&
                   a.item_2 == b.item_2;
        case 24: return a.blob == b.blob && a.item == b.item;
        default: return true;
    }
}

std::optional<std::string> catalog_entry_name(const data::Catalog& catalog, std::uint16_t item_id,
                                              std::uint8_t category) {
    if (category > 9) {
        const data::Item* item = data::catalog_item(catalog, category, item_id);
        return item ? std::optional(item->english_name) : std::nullopt;
    }
    const data::Equipment* equipment = data::catalog_equipment(catalog, category, item_id);
    return equipment ? std::optional(equipment->english_name) : std::nullopt;
}

void push_field_notice(FieldUi& ui, const FieldNotice& notice) {
    if (notice.kind == NoticeKind::ItemObtained || notice.kind == NoticeKind::MemberReceived) {
        route_item_receipt(ui, notice, ReceiptKind::Chest, false);
        return;
    }
    ui.field_notices.queue.push_back(notice);
}

void queue_carry_limit_notice(FieldUi& ui, std::uint16_t item_id, std::uint8_t category) {
    if (ui.catalog == nullptr) return;
    std::optional<std::string> name = catalog_entry_name(*ui.catalog, item_id, category);
    if (!name) return;
    ui.field_notices.queue.push_back(FieldNotice{.kind = NoticeKind::CarryLimit, .first = std::move(name)});
}

std::optional<std::string> find_member_name(const FieldUi& ui, const std::array<std::uint8_t, 16>& player_id) {
    if (ui.social.party) {
        for (const PlayerCard& member : *ui.social.party) {
            if (member.player_id == player_id) return member.name;
        }
    }
    if (ui.local_identity && *ui.local_identity == player_id && ui.player) return ui.player->name;
    return std::nullopt;
}

}  // namespace ostwend::fieldui
