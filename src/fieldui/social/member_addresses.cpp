#include "fieldui/social/member_addresses.hpp"

#include "fieldui/state/field_ui.hpp"

#include <algorithm>

namespace ostwend::fieldui {

namespace {

bool holds_id(const std::vector<PlayerId>& ids, const PlayerId& id) { return std::ranges::find(ids, id) != ids.end(); }

bool card_from(const std::vector<PlayerCard>& cards, const PlayerId& id) {
    return std::ranges::any_of(cards, [&](const PlayerCard& c) { return c.player_id == id; });
}

std::vector<std::string> names_or(const std::vector<std::string>& names, const char* placeholder) {
    if (names.empty()) return {placeholder};
    return names;
}

std::vector<std::string> card_names(const std::vector<PlayerCard>& cards) {
    std::vector<std::string> names;
    names.reserve(cards.size());
    for (const PlayerCard& c : cards) names.push_back(c.name);
    return names;
}

}  // namespace

std::strong_ordering member_address_order(const MemberAddress& a, const MemberAddress& b) {
    const bool fa = a.favourite == 1;
    const bool fb = b.favourite == 1;
    if (fa != fb) return fa ? std::strong_ordering::less : std::strong_ordering::greater;
    if (!fa) {
        const bool oa = a.online == 1;
        const bool ob = b.online == 1;
        if (oa != ob) return oa ? std::strong_ordering::less : std::strong_ordering::greater;
        return std::strong_ordering::equal;
    }
    if (const auto by_name = lower_ascii(a.name) <=> lower_ascii(b.name); by_name != 0) return by_name;
    return a.player_id <=> b.player_id;
}

std::vector<const MemberAddress*> addresses_in_display_order(const FieldUi& ui) {
    std::vector<const MemberAddress*> order;
    order.reserve(ui.member_addresses.size());
    for (const MemberAddress& a : ui.member_addresses) order.push_back(&a);
    std::ranges::stable_sort(order, [](const MemberAddress* a, const MemberAddress* b) {
        return member_address_order(*a, *b) < 0;
    });
    return order;
}

void open_social_list(FieldUi& ui, SocialList list) {
    if (list.kind == SocialListKind::PartyRequests) ui.social.unseen_party_requests.clear();
    if (list.kind == SocialListKind::CardRequests) ui.social.unseen_card_requests.clear();
    ui.windows.social_list = std::move(list);
    ui.social_cursor = 0;
    ui.social_cursor_trail = CursorTrail{};
}

std::vector<const PlayerCard*> card_recipients(const FieldUi& ui) {
    std::vector<const PlayerCard*> out;
    if (ui.windows.engaged_count != 0) return out;
    for (const PlayerCard& p : ui.social.players) {
        if (p.online != 1) continue;
        if (find_member_address(ui, p.player_id) || holds_id(ui.social.sent_card_ids, p.player_id) ||
            card_from(ui.social.card_requests, p.player_id)) {
            continue;
        }
        out.push_back(&p);
    }
    return out;
}

std::vector<std::string> social_list_rows(const FieldUi& ui) {
    const SocialList& list = ui.windows.social_list;
    switch (list.kind) {
        case SocialListKind::None:
        case SocialListKind::EditCard: return {};
        case SocialListKind::SendCard: {
            std::vector<std::string> names;
            for (const PlayerCard* p : card_recipients(ui)) names.push_back(p->name);
            return names_or(names, "No players available");
        }
        case SocialListKind::CardRequests: return names_or(card_names(ui.social.card_requests), "No Card Requests");
        case SocialListKind::MemberAddresses: {
            std::vector<std::string> names;
            for (const MemberAddress* a : addresses_in_display_order(ui)) names.push_back(a->name);
            return names_or(names, "No Member Addresses");
        }
        case SocialListKind::MemberActions: {
            const MemberAddress* a = find_member_address(ui, list.member);
            return {"Invite", "Remove", a && a->favourite == 1 ? "Favorite (Remove)" : "Favorite (Add)"};
        }
        case SocialListKind::PartyRequests:
            return names_or(card_names(ui.social.party_requests), "No Party Requests");
        case SocialListKind::PartyRemoval: {
            std::vector<std::string> names;
            if (ui.social.role != PARTY_ROLE_NONE && ui.social.party) {
                for (std::size_t i = 1; i < ui.social.party->size(); ++i) names.push_back((*ui.social.party)[i].name);
            }
            return names_or(names, "No players available");
        }
        case SocialListKind::LootSettings: return {"Round Robin", "Random", "Each Take"};
        case SocialListKind::Confirm: return {"Yes", "No"};
    }
    return {};
}

bool can_remove_address(const FieldUi& ui, const PlayerId& id) {
    return ui.social.role == PARTY_ROLE_NONE && !holds_id(ui.social.invited_ids, id) &&
           !card_from(ui.social.party_requests, id);
}

const MemberAddress* find_member_address(const FieldUi& ui, const PlayerId& id) {
    const auto it = std::ranges::find(ui.member_addresses, id, &MemberAddress::player_id);
    return it == ui.member_addresses.end() ? nullptr : &*it;
}

}  // namespace ostwend::fieldui
