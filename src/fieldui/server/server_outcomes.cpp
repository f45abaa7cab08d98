#include "fieldui/server/server_outcomes.hpp"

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

}  // namespace ostwend::fieldui
