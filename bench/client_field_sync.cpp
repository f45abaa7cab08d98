// One world page's field syncs: 16 known portals, 8 statues, 8 symbols and a pond update with its state. The goal:
// under 8 us on one core and no allocation once warm.

#include <benchmark/benchmark.h>

#include "client/field/field_scene.hpp"
#include "client/field/pond_state.hpp"
#include "client/field/portal_states.hpp"
#include "client/field/statues_symbols.hpp"
#include "protocol/admission/location.hpp"

#include "support/archive_fixture.hpp"
#include "support/magic_circle_scene.hpp"
#include "support/bare_field_builders.hpp"
#include "support/refusing_field_ui.hpp"

#include "warm_steps.hpp"

namespace ostwend::client {
namespace {

std::vector<PortalRecord> portal_page() {
    std::vector<PortalRecord> page;
    for (std::uint8_t i = 0; i < 16; ++i) {
        PortalRecord r;
        // The index is in the key, so the 16 portals stay distinct. Portal 15, for example, holds
        // 15, 30 and 24 in bytes one to three, counting from zero.
        r.key = {0, i, static_cast<std::uint8_t>(i * 2), static_cast<std::uint8_t>(39 - i), 0, 0, 0, 0};
        r.position = {1000.0f * i, 2000.0f, 0.0f, 1.0f};
        // Mixes the states 0 to 5 over the page: 0 to 3 occur three times each, 4 and 5 twice.
        r.state = static_cast<std::uint16_t>(i % 6);
        page.push_back(r);
    }
    return page;
}

void BM_FieldSyncPage(benchmark::State& state) {
    const auto archive = support::scanned_archive(
        "bench-field-sync", {{"xmagcir", support::magic_circle_scene({.closed_clip = true, .open_clip = true})}});
    if (!archive) {
        state.SkipWithError("no circle archive");
        return;
    }
    const std::vector<PortalRecord> portals = portal_page();
    auto made = new_portal_state(*archive, portal_scene_word(protocol::Surface{}), portals);
    if (!made) {
        state.SkipWithError(made.error().c_str());
        return;
    }
    FieldScene scene;
    // The portal state stays in this function and is passed to its update directly; the scene's
    // own portals are not used here.
    PortalState& portal_state = *made;
    std::vector<StatueUpdate> statues;
    std::vector<SymbolUpdate> symbols;
    for (std::uint64_t i = 0; i < 8; ++i) {
        // Kinds run from 38 to 44, and the eighth statue wraps round to 38.
        const auto kind = static_cast<std::uint8_t>(38 + i % 7);
        statues.push_back(StatueUpdate{.tag = 1, .owner = 3, .id = 100 + i, .kind = kind});
        symbols.push_back(SymbolUpdate{.tag = 1, .owner = 3, .id = 200 + i, .placement = {i, 1, 2, 3}});
    }
    scene.player_id = 7;
    scene.ui = std::make_unique<support::RefusingFieldUi>();
    support::install_bare_builders(scene);
    // The pond has to be in the scene before the pages run. The update names actor 7, the same
    // number as the scene's player.
    scene.pond = FieldPond{};
    PondState pond{.sequence = 0, .flags = POND_FLAG_FIRST, .actor = 7};
    pond.rewards[0] = PondRewardSlot{.kind = POND_SLOT_ITEM, .item = 12, .count = 1};
    PondUpdate update{.spring = 4, .actor = 7, .state = pond, .sequence = 0};

    const auto page = [&] {
        // Both copies of the sequence number rise together, and the first page sends 1, so each
        // pond update is newer than the last.
        ++update.sequence;
        update.state->sequence = update.sequence;
        bool ok = update_portal_states(portal_state, false, true, portals).has_value();
        // With &= the later syncs still run after a failure, so each page does the same work.
        ok &= sync_field_symbols(scene, true, true, false, symbols).has_value();
        ok &= sync_field_statues(scene, true, true, false, statues).has_value();
        sync_field_pond(scene, update, false, false);
        // Nothing else here drains the queue; without this, codes queued by the syncs would build
        // up from page to page.
        scene.code_queue.clear();
        return ok;
    };
    state.counters["allocs_per_page"] = time_warm_steps(state, page);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FieldSyncPage);

}  // namespace
}  // namespace ostwend::client
