/*
 * Finds what the player is close to and turned to in the town, and turns a facing in small steps.
 * The searches over shops, NPCs and party members share one pattern: candidates that fail the
 * range or facing test drop out, and the nearest of the rest by flat distance is returned, or
 * nothing. Gate and shops use facing_within, while NPCs and party members go through
 * world::within_facing_range. No state is kept between calls.
 */
#include "client/town/town_focus.hpp"

#include "client/town/town_values.hpp"
#include "client/effects/common/town_npcs.hpp"
#include "client/town/town_snapshots.hpp"
#include "data/core/invariant.hpp"
#include "data/native/host_single.hpp"
#include "world/character/facing_range.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace ostwend::client {

namespace {

constexpr float FACING_LIMIT = 1.2f;
constexpr float TURN_STEP = 0.15f;

struct ShopSpot {
    float x, y, z;
};

// Weapon shop, item shop, magic shop and storage of each town id.
constexpr std::array<std::array<ShopSpot, 4>, 6> SHOP_SPOTS{{
    {{{2400, -2450, 0}, {-2400, 2450, 0}, {-2400, -2450, 0}, {2400, 2450, 0}}},
    {{{-1550, 300, 0}, {3900, -3850, 0}, {-3900, -850, 0}, {1550, -2700, 0}}},
    {{{-6950, 6000, 0}, {-3600, 8150, 0}, {0, 10550, 0}, {-3600, 3850, 0}}},
    {{{6250, 0, -200}, {-5100, 9200, -400}, {5100, 9200, -400}, {-6250, 0, -200}}},
    {{{0, -12512, 2098.4f}, {-3467.52f, -11083.52f, 2098.4f}, {-4896, -7616, 2098.4f}, {4896, -7616, 2098.4f}}},
    {{{1350, 3000, 0}, {-3450, 3000, 0}, {-1800, 5000, 0}, {-300, 80, 0}}},
}};


// Non-finite angles become 0 first, because infinity would never leave the loops: taking a turn
// off it changes nothing.
float wrap_pi(float a) {
    if (!std::isfinite(a)) return 0.0f;
    while (a > TOWN_PI) a -= TOWN_TWO_PI;
    while (a < -TOWN_PI) a += TOWN_TWO_PI;
    return a;
}

/// Big-endian 128-bit order.
bool identity_less(const protocol::Identity& a, const protocol::Identity& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace

bool facing_within(float px, float py, float facing, float tx, float ty, float distance) {
    // Dot product of the look direction (sin f, -cos f) and the unit vector to the target, so
    // facing 0 looks along -y. Rounding can push it just past 1, where acos gives NaN, hence the
    // clamp. The distance must be above 0; both callers here ensure that by settling their inner
    // radius first.
    const float k = std::clamp(((tx - px) * std::sin(facing) - (ty - py) * std::cos(facing)) / distance, -1.0f, 1.0f);
    return std::acos(k) <= FACING_LIMIT;
}

bool near_gate(const std::optional<data::NativeVec4>& gate, const data::NativeVec4& player, float facing) {
    if (!gate) return false;
    const float px = host_float(player[0]), py = host_float(player[1]);
    const float gx = host_float((*gate)[0]), gy = host_float((*gate)[1]);
    const float d = std::hypot(gx - px, gy - py);
    if (d <= 165.0f) return true;
    return d <= 405.0f && facing_within(px, py, facing, gx, gy, d);
}

std::optional<std::uint8_t> shop_spot_focus(TownId town, const data::NativeVec4& player, float facing) {
    if (town.value < 1 || town.value > 6)
        data::invariant_failure(fmt::format("unsupported Lathrim Zere Dezezu {}", town.value).c_str());
    const bool homebrew = town.value == 5;
    // Town 5 has radii a third larger. outer_squared has to change together with outer: 445 * 445
    // = 198025.
    const float inner = homebrew ? 273.33334f : 205.0f;
    const float outer = homebrew ? 593.3334f : 445.0f;
    const float outer_squared = homebrew ? 352044.5f : 198025.0f;
    const float px = host_float(player[0]), py = host_float(player[1]), pz = host_float(player[2]);
    std::optional<std::uint8_t> chosen;
    float chosen_distance = 0.0f;
    const auto& spots = SHOP_SPOTS[town.value - 1];
    for (std::uint8_t i = 0; i < spots.size(); ++i) {
        const ShopSpot& s = spots[i];
        const float dx = s.x - px, dy = s.y - py, dz = s.z - pz;
        // Height counts only here: 446 straight above a spot, d would be 0, yet the smaller radii
        // drop the spot. The negated form drops a NaN distance too.
        if (!(dx * dx + dy * dy + dz * dz <= outer_squared)) continue;
        const float d = std::hypot(dx, dy);
        const bool passes = d <= inner || (d <= outer && facing_within(px, py, facing, s.x, s.y, d));
        if (passes && (!chosen || d < chosen_distance)) {
            chosen = i;
            chosen_distance = d;
        }
    }
    return chosen;
}

std::optional<std::uint32_t> npc_focus(std::span<const TownNpc> npcs, const data::NativeVec4& player, float facing) {
    std::optional<std::uint32_t> chosen;
    float chosen_distance = 0.0f;
    for (const TownNpc& npc : npcs) {
        if (!world::within_facing_range(world::FACING_PLAIN_GROUND, player, facing, npc.position)) continue;
        const float d = std::hypot(host_float(npc.position[0]) - host_float(player[0]), host_float(npc.position[1]) - host_float(player[1]));
        if (!chosen || d < chosen_distance) {
            chosen = npc.collider.id;
            chosen_distance = d;
        }
    }
    return chosen;
}

std::optional<protocol::Identity> party_member_focus(const std::unordered_map<std::uint32_t, RemotePlayer>& players,
                                                     const TownFocus& focus, const data::NativeVec4& player,
                                                     float facing) {
    if (focus.busy_word != 0 || !focus.interaction) return std::nullopt;
    const bool locked = focus.partner_state == 1;
    std::optional<protocol::Identity> chosen;
    float chosen_distance = 0.0f;
    for (const auto& [number, remote] : players) {
        if (remote.appearing || remote.leaving) continue;
        // With partner_state 1 only the partner can be chosen, and it must still pass the party
        // and facing tests below, so the result can be none.
        if (locked && remote.identity != focus.partner) continue;
        const bool member = std::any_of(focus.party.begin(), focus.party.end(), [&](const PartyMember& m) {
            return m.present && m.identity == remote.identity;
        });
        if (!member) continue;
        const data::NativeVec4 at{data::NativeFloat{std::bit_cast<std::uint32_t>(remote.shown.x)},
                                  data::NativeFloat{std::bit_cast<std::uint32_t>(remote.shown.y)},
                                  data::NativeFloat{std::bit_cast<std::uint32_t>(remote.shown.z)}, data::NATIVE_ONE};
        if (!world::within_facing_range(world::FACING_PLAIN_GROUND, player, facing, at)) continue;
        const float d = std::hypot(remote.shown.x - host_float(player[0]), remote.shown.y - host_float(player[1]));
        // The map's iteration order is unspecified, so the identity settles equal distances;
        // without it the same players could give different results.
        if (!chosen || d < chosen_distance || (d == chosen_distance && identity_less(remote.identity, *chosen))) {
            chosen = remote.identity;
            chosen_distance = d;
        }
    }
    return chosen;
}

float turn_towards(float current, float target) {
    // Wrapping the difference picks the short way: from 3.1 to -3.1 it is -6.2, wrapped to about
    // 0.083, which is below the step limit, so the target is reached at once across the seam. A
    // non-finite target gives a step of 0.
    const float step = std::clamp(wrap_pi(target - current), -TURN_STEP, TURN_STEP);
    return wrap_pi(current + step);
}

}  // namespace ostwend::client
