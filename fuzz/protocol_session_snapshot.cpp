// Session snapshots and holdings read from arbitrary bytes; the first byte picks the reader. What is read keeps
// every list within its maximum, passes the trade and storage checks and orders the departures it carries.
#include "protocol/admission/session_snapshot.hpp"
#include "protocol/admission/snapshot_departures.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

void session_snapshot_fuzz_check_holdings(const ostwend::protocol::Holdings& h) {
    using namespace ostwend::protocol;
    if (h.items.size() > HOLDINGS_ITEM_LIMIT || h.store.size() > HOLDINGS_STORE_LIMIT ||
        h.equipment.size() > HOLDINGS_EQUIPMENT_LIMIT || h.values.size() > HOLDINGS_VALUE_LIMIT)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostwend::protocol;
    if (size == 0) return 0;
    BodyReader reader(std::span<const std::uint8_t>(data + 1, size - 1), 0);
    if (data[0] % 2 == 1) {
        const auto holdings = decode_holdings(reader);
        if (holdings) session_snapshot_fuzz_check_holdings(*holdings);
        return 0;
    }
    const auto s = decode_session_snapshot(reader);
    if (!s) return 0;
    if (s->known_words.size() > SNAPSHOT_KNOWN_WORD_LIMIT || s->cards_a.size() > SNAPSHOT_CARDS_A_LIMIT ||
        s->addresses.size() > SNAPSHOT_ADDRESS_LIMIT || s->chat.size() > SNAPSHOT_CHAT_LIMIT ||
        s->notices.size() > SNAPSHOT_NOTICE_LIMIT)
        std::abort();
    if (s->status) session_snapshot_fuzz_check_holdings(s->status->holdings);
    if (s->trade && (!is_valid_trade_offer(s->trade->offer_a) || !is_valid_trade_offer(s->trade->offer_b)))
        std::abort();
    if (s->storage && !is_valid_storage(s->storage->entries)) std::abort();
    if (snapshot_field_warp(*s).has_value() != s->extra_values.has_value() ||
        snapshot_server_switch(*s) != s->party_value)
        std::abort();
    return 0;
}
