/*
 * Binds a weapon's dummy points to the hands that hold it, records where they travel and draws the
 * trail as blended triangles. bind_player_ribbon builds the hands, and rebind_player_ribbon moves
 * running trails into a new binding. Each step update_player_ribbon poses the avatar, stores a
 * sample per hand and lets the quad builder project and age the trail, leaving a strip on the
 * hand. draw_player_ribbon only reads those strips, so it has to follow the update.
 */
#include "client/effects/overlays/ribbon_binding.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "data/core/invariant.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/scene_resource.hpp"
#include "desktop/layers.hpp"
#include "world/character/avatar.hpp"
#include "world/model/body.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <span>
#include <string_view>

namespace ostwend::client {
namespace {

constexpr std::int16_t RIBBIND_LAYER = 20;
// Strips add their colour over what is drawn and test depth without writing it.
constexpr draw::Blend RIBBIND_BLEND{0, 2, 0, 1, 0};
constexpr draw::Depth RIBBIND_DEPTH{false, 2};

// Dummy numbers are zero-based here and gain one when the name is formatted, so 0 looks up w01.
// Only the first width entries are used.
struct RibbindHandSpec {
    std::uint64_t side = 0;
    std::array<std::uint8_t, 3> dummies{};
    std::size_t width = 2;
};

// The hands of each class: (side, dummy numbers).
constexpr std::array<std::array<RibbindHandSpec, 2>, 6> RIBBIND_CLASS_HANDS{{
    {{{0, {0, 2, 0}, 2}, {1, {1, 3, 0}, 2}}},
    {{{0, {1, 0, 0}, 2}, {}}},
    {{{0, {1, 0, 0}, 2}, {}}},
    {{{1, {1, 0, 0}, 2}, {}}},
    {{{0, {0, 1, 2}, 3}, {}}},
    {{{0, {1, 0, 0}, 2}, {}}},
}};
// Only the first class has two hands; the second entry of the others is a blank filler that this
// count keeps from being read.
constexpr std::array<std::size_t, 6> RIBBIND_HAND_COUNTS{2, 1, 1, 1, 1, 1};

std::string ribbind_error(std::string_view text) { return fmt::format("Lathrim ribbon: {}", text); }

std::string_view ribbind_hand_name(std::uint64_t side) { return side == 0 ? "OBJ_t0 r hand" : "OBJ_t0 l hand"; }

bool ribbind_excluded_motion(std::uint32_t motion, bool no_24) {
    return motion == 12 || motion == 13 || motion == 14 || (motion == 24 && no_24);
}

// The source matrix is flat and row-major: row 3, column 1 is element 13.
data::NativeMat4 ribbind_native(const world::Matrix4& m) {
    data::NativeMat4 out{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) out[r][c] = data::native_word(m[r * 4 + c]);
    return out;
}

// Stores one posed sample in front of the trail. From an empty ring at slot 5, newest becomes 4
// and oldest stays 5, and the sample goes into both slots, so the trail starts with zero length
// instead of reaching back to stale points.
void ribbind_sample(RibbonHand& hand, const data::NativeMat4& matrix) {
    RibbonHistory& t = hand.trail;
    RibbonSample sample{.written = 1};
    for (std::size_t e = 0; e < 3; ++e) sample.ends[e] = data::native_vec4_mul_mat4(matrix, hand.endpoints[e]);
    // This test must come before newest moves, because equal indices mean an empty ring only until
    // then.
    if (t.newest == t.oldest) t.first = 1;
    t.newest = (t.newest + 15) & 15;
    // Here equality means newest has run round the whole ring, so the oldest sample is given up.
    if (t.newest == t.oldest) t.oldest = (t.oldest + 15) & 15;
    t.timers[t.newest] = RIBBON_AGE;
    // The sixteenth sample sets ready, after which counting stops and taken cannot overflow. A
    // trail restart leaves ready set, so later swings show without another wait.
    if (t.ready == 0 && ++t.taken > 15) t.ready = 1;
    t.samples[t.newest] = sample;
    if (t.first != 0) t.samples[t.oldest] = sample;
}

// Undoes the 12.4 format around the screen centre: x 0x7010 becomes 1.0. Negative depth is raised
// to 0 because the unsigned cast would otherwise turn it into a huge value.
draw::Vertex ribbind_vertex(std::int32_t x, std::int32_t y, std::int32_t z, const RibbonQuad& q) {
    return {.x = static_cast<float>(x - 0x7000) / 16.0f,
            .y = static_cast<float>(y - 0x7200) / 16.0f,
            .z = static_cast<std::uint32_t>(std::max(z, 0)),
            .rgba = {static_cast<std::uint8_t>(q.r), static_cast<std::uint8_t>(q.g), static_cast<std::uint8_t>(q.b),
                     static_cast<std::uint8_t>(q.alpha)}};
}

}  // namespace

std::expected<PlayerRibbon, std::string> bind_player_ribbon(const world::Body& body, std::uint8_t player_class,
                                                            const data::Catalog& catalog, std::uint8_t category,
                                                            std::uint16_t entry) {
    const data::Equipment* weapon = data::catalog_equipment(catalog, category, entry);
    if (weapon == nullptr) return std::unexpected(ribbind_error("equipped weapon is missing from the catalog"));
    const auto aura = static_cast<std::uint16_t>(weapon->aura);
    // The 16-bit sum wraps, so 0xFFFF (no aura) becomes 0 and passes along with 0 to 7, while 8
    // becomes 9 and fails.
    if (static_cast<std::uint16_t>(aura + 1) > 8) return std::unexpected(ribbind_error(fmt::format("invalid weapon aura {}", aura)));
    if (player_class >= 6) return std::unexpected(ribbind_error("invalid player class"));

    PlayerRibbon ribbon;
    ribbon.aura = aura;
    std::size_t admitted = 0;
    for (std::size_t h = 0; h < RIBBIND_HAND_COUNTS[player_class]; ++h) {
        const RibbindHandSpec& spec = RIBBIND_CLASS_HANDS[player_class][h];
        const std::string_view hand_name = ribbind_hand_name(spec.side);
        const std::optional<std::uint32_t> hand =
            body.scene ? world::scene_object_index(*body.scene, hand_name) : std::nullopt;
        // The name must resolve in the body's scene and also belong to this body's own objects.
        if (!hand || std::ranges::find(body.objects, *hand) == body.objects.end())
            return std::unexpected(ribbind_error(fmt::format("missing {}", hand_name)));
        const auto part = std::ranges::find(body.parts, *hand, &world::BodyPart::object);
        if (part == body.parts.end() || !part->scene)
            return std::unexpected(ribbind_error(fmt::format("missing equipped model on {}", hand_name)));

        RibbonHand out;
        out.side = spec.side;
        out.hand_object = *hand;
        out.trail.endpoints = spec.width;
        std::size_t found = 0;
        for (std::size_t d = 0; d < spec.width; ++d) {
            const std::string name = fmt::format("DMY_xdummy_w{:02}", spec.dummies[d] + 1);
            const std::optional<std::uint32_t> object = world::scene_object_index(*part->scene, name);
            if (!object) continue;
            const auto dummy = part->scene->metadata.dummies.find(*object);
            if (dummy == part->scene->metadata.dummies.end()) continue;
            const auto& p = dummy->second.position;
            out.endpoints[found++] = {p[0], p[1], p[2], data::NATIVE_ONE};
        }
        // A weapon has all of its dummies or none. None is accepted and leaves the hand
        // unadmitted; a partial set would leave endpoints at their default values.
        if (found != 0 && found != spec.width)
            return std::unexpected(
                ribbind_error(fmt::format("incomplete dummy endpoints in {}", weapon->english_name)));
        out.endpoints_admitted = found == spec.width;
        if (out.endpoints_admitted) ++admitted;
        ribbon.hands.push_back(std::move(out));
    }
    // The hands must agree as well: a two-handed class with dummies on one weapon model only is an
    // error, while none on either gives a valid but inactive ribbon.
    if (admitted != 0 && admitted != ribbon.hands.size())
        return std::unexpected(ribbind_error("incomplete hand dummy endpoints"));
    ribbon.active = admitted != 0;
    return ribbon;
}

// Hands are matched by side, not by position. A matched hand keeps its samples, timers and ready
// flag, so the ribbon goes on without a new 16-sample wait; an unmatched one starts empty. Strips
// are not carried over, so nothing draws until the next update.
void rebind_player_ribbon(PlayerRibbon& ribbon, PlayerRibbon fresh) {
    for (RibbonHand& hand : fresh.hands) {
        const auto old = std::ranges::find(ribbon.hands, hand.side, &RibbonHand::side);
        if (old == ribbon.hands.end()) continue;
        std::swap(hand.trail, old->trail);
        std::swap(hand.reset, old->reset);
    }
    ribbon = std::move(fresh);
}

void update_player_ribbon(PlayerRibbon& ribbon, const world::Avatar& avatar, const RibbonPlayer& player,
                          const data::NativeMat4& projection, const RibbonWrap& wrap) {
    // Strips go before any early return, otherwise a stopped ribbon would keep drawing its last
    // one.
    for (RibbonHand& hand : ribbon.hands) hand.strip.reset();
    if (player.flags[0] == 0 || !ribbon.active) return;
    const std::uint32_t motion = player.motion & 0xFFFFu;
    const bool any_aura = ((player.motion >> 27) & 1u) != 0;
    // The trail is only marked here and is emptied when sampling resumes, so a new swing never
    // joins up with the end of the previous one.
    if (player.flags[1] != 1 || player.flags[2] == 0 || ribbind_excluded_motion(motion, player.flags[3] != 0)) {
        for (RibbonHand& hand : ribbon.hands) hand.reset = 1;
        return;
    }
    const std::uint16_t kind = ribbon.aura;
    std::optional<world::ObjectTransformMap> posed;
    // Without a pose no sample is added, but the loop below still builds and ages the trail, so
    // what is left of it fades out.
    if (any_aura || kind != RIBBON_NO_AURA)
        posed = world::pose_chara_motion(avatar, static_cast<std::int16_t>(motion), player.pose, player.position,
                                         player.angles);
    // The 0x8000 bound leaves out RIBBON_NO_AURA. When the kind is not stored, the trail keeps its
    // earlier colour.
    const bool store_kind = kind < 0x8000 && !(any_aura && player.kind_gate != 1);
    if (store_kind && kind >= 8) data::invariant_failure("assertion failed: kind < 8");
    for (RibbonHand& hand : ribbon.hands) {
        RibbonHistory& t = hand.trail;
        // Emptying the ring has to precede the sample, which then sees equal indices and starts
        // afresh.
        if (hand.reset != 0) {
            t.timers = {};
            t.oldest = t.newest;
            hand.reset = 0;
        }
        if (posed) {
            const auto matrix = posed->find(hand.hand_object);
            if (matrix == posed->end()) data::invariant_failure("bound player ribbon hand has no posed matrix");
            if (!hand.endpoints_admitted) data::invariant_failure("admitted weapon dummy endpoints");
            ribbind_sample(hand, ribbind_native(matrix->second));
            if (store_kind) t.colour_kind = kind;
        }
        RibbonDraw draw;
        const auto built = build_ribbon_quads_into(t, projection, wrap, draw);
        if (!built) data::invariant_failure(built.error().c_str());
        if (*built) hand.strip = std::move(draw);
    }
}

void draw_player_ribbon(const PlayerRibbon& ribbon, desktop::Layers& layers) {
    for (const RibbonHand& hand : ribbon.hands) {
        // The endpoint check also protects the next division: one endpoint would divide by zero.
        if (!hand.strip || hand.trail.endpoints < 2) continue;
        const std::vector<RibbonQuad>& quads = hand.strip->quads;
        // Quads of both strips lie end to end: three endpoints over four samples give 8 quads and
        // a run of 4, so k = 4 starts the second strip.
        const std::size_t run = quads.size() / (hand.trail.endpoints - 1);
        if (run < 2) continue;
        draw::Prim prim{.vertices = {}, .state = {}, .gouraud = true, .kind = draw::PrimKind::Triangles};
        prim.state.tcc = false;
        prim.state.depth = RIBBIND_DEPTH;
        prim.state.blend = RIBBIND_BLEND;
        // A quad joins its sample to the newer one before it; the newest quad of a run only starts the strip.
        for (std::size_t k = 1; k < quads.size(); ++k) {
            if (k % run == 0) continue;
            const RibbonQuad& newer = quads[k - 1];
            const RibbonQuad& q = quads[k];
            // The first quad of a run is flagged hidden by the builder in every case, so its flag
            // is ignored for the segment at k % run == 1.
            if (q.hidden != 0 || (newer.hidden != 0 && k % run != 1)) continue;
            const draw::Vertex a = ribbind_vertex(newer.x0, newer.y0, newer.z0, newer);
            const draw::Vertex b = ribbind_vertex(newer.x1, newer.y1, newer.z1, newer);
            const draw::Vertex c = ribbind_vertex(q.x1, q.y1, q.z1, q);
            const draw::Vertex d = ribbind_vertex(q.x0, q.y0, q.z0, q);
            // Two triangles share the edge from a to c. Each corner takes the alpha of its own
            // sample, so the fade runs smoothly along the strip.
            for (const draw::Vertex& v : {a, b, c, a, c, d}) prim.vertices.push_back(v);
        }
        if (prim.vertices.size() == 0) continue;
        desktop::push_sorted_prim(layers, RIBBIND_LAYER, hand.strip->depth, std::move(prim));
    }
}

}  // namespace ostwend::client
