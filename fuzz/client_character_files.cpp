// Reads arbitrary bytes as a notification feed and as inventory preferences of the all-zero character.
#include "client/records/inventory_preferences.hpp"
#include "client/records/notification_feed.hpp"
#include "data/archive/lathrim_catalog.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ostwend::data::Catalog catalog;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const ostwend::fieldui::CharacterIdentity identity{};
    (void)ostwend::client::notification_feed_from_bytes(bytes, identity, catalog);
    (void)ostwend::client::inventory_preferences_from_bytes(bytes, identity, catalog);
    return 0;
}
