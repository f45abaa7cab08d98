/*
 * Loads the assets the homing cinematics draw with, and empties their running state. A loader
 * walks fixed name tables over one scene and fills a state object step by step; the first name
 * that cannot be resolved ends the load with a message, so a caller gets a complete state or none.
 * Palette swaps are kept as pairs of scene indices, base first, instead of names. The reset clears
 * what changes between frames and leaves the loaded tables alone, so it does not read the
 * container again.
 */
#include "client/effects/cinematic/homing_fx.hpp"

#include "client/effects/assets/effect_assets.hpp"
#include "client/effects/spells/family_clump.hpp"
#include "data/scene/animation.hpp"
#include "data/scene/animation_pose.hpp"
#include "data/scene/scene_resource.hpp"
#include "world/model/pose.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>

namespace ostwend::client {

namespace {

constexpr std::array<std::string_view, 29> HOMING_CLUMPS{
    "CMP_x012",    "CMP_x101a",   "CMP_x101b",   "CMP_x101c",   "CMP_x101d", "CMP_x102a", "CMP_x102b", "CMP_x102c",
    "CMP_x102d",   "CMP_x604",    "CMP_x100",    "CMP_x203a",   "CMP_x202a", "CMP_x202b", "CMP_x202c", "CMP_x202d",
    "CMP_x401a_1", "CMP_x401b_1", "CMP_x401c_1", "CMP_x401d_1", "CMP_x407_1", "CMP_x406a", "CMP_x406b", "CMP_x406c",
    "CMP_x406e",   "CMP_x030",    "CMP_x031",    "CMP_x037",    "CMP_x038"};

constexpr std::array<std::string_view, 6> HOMING_CLIPS{"ANM_x300", "ANM_x502", "ANM_x603",
                                                       "ANM_x305", "ANM_x605", "ANM_x403"};

// All three also stand in HOMING_CLIPS, so clips() has already resolved them when they are shared.
// Their order is the index order of shared_clips.
constexpr std::array<std::string_view, 3> HOMING_SHARED_CLIPS{"ANM_x300", "ANM_x502", "ANM_x603"};

struct HomingSpriteName {
    std::string_view object;
    std::optional<std::string_view> palette;
};

// The position is the sprite's index in the state: entry 2 is HOMING_SPRITE_CENTRE and entry 5 is
// HOMING_SPRITE_DROP, so reordering means changing those constants too.
constexpr std::array<HomingSpriteName, HOMING_SPRITES> HOMING_SPRITE_NAMES{{
    {"EFF_x005", "CLT_x005c2"},
    {"EFF_x005", "CLT_x005c3"},
    {"EFF_x000", "CLT_x000c7"},
    {"EFF_x005", "CLT_x005c4"},
    {"EFF_x005", "CLT_x005"},
    {"EFF_x006", std::nullopt},
    {"EFF_x005", "CLT_x005c1"},
    {"EFF_x005", "CLT_x005c6"},
    {"EFF_x005", "CLT_x005c5"},
}};

constexpr std::uint16_t HOMING_SUBTRACTIVE_BLEND = 2;

struct HomingElementSuffix {
    std::uint32_t element;
    std::string_view suffix;
};
// Element 4 with suffix c5 names the variants CLT_x048c5 to CLT_x051c5. The element values become
// the keys of element_palettes.
constexpr std::array<HomingElementSuffix, 6> HOMING_ELEMENT_SUFFIXES{
    {{4, "c5"}, {8, "c1"}, {16, ""}, {32, "c3"}, {64, "c2"}, {128, "c4"}}};

// Loading stops at the first failure; each step hands back the message.
using HomingStep = std::expected<void, std::string>;

// Holds references to the scene and the state, so both must outlive it. A failing step leaves what
// it has already written in place; the load function then drops the whole state.
class HomingLoader {
public:
    HomingLoader(const data::SceneResource& scene, HomingCinematicFx& out) : scene_(scene), out_(out) {}

    HomingStep clumps() {
        for (const std::string_view name : HOMING_CLUMPS) {
            auto objects =
                load_spell_clump(scene_, name, SpellClumpCheck::SomeDrawable,
                                 {"missing Lathrim {}", "missing Lathrim {} clump", "unresolved Lathrim {} models"});
            if (!objects) return std::unexpected(std::move(objects.error()));
            out_.clumps.insert_or_assign(std::string{name}, std::move(*objects));
        }
        return {};
    }

    // A clip passes when the pose at its fresh cursor has at least one object with a linked model.
    // Single objects without a model are no failure, but a pose with no linked model, or an empty
    // pose, is.
    HomingStep clips() {
        for (const std::string_view name : HOMING_CLIPS) {
            auto cursor = animation_cursor_by_name(scene_, name);
            if (!cursor) return std::unexpected(std::move(cursor.error()));
            const std::vector<world::PosedObject> pose = world::evaluate_clip_pose(*cursor, scene_, world::IDENTITY_MATRIX);
            const bool drawn = std::ranges::any_of(pose, [&](const world::PosedObject& posed) {
                return data::scene_object_model(scene_, posed.object_id).link != nullptr;
            });
            if (!drawn) return std::unexpected(fmt::format("unresolved Lathrim {} objects", name));
            out_.clips.insert_or_assign(std::string{name}, *cursor);
        }
        return {};
    }

    // Slot n serves flash code 161 + n. Slot 0 pairs the base with itself, so code 161 leaves the
    // palette unchanged; code 163 takes slot 2, built with suffix number 2.
    HomingStep flash_palettes() {
        const auto base = spell_name_index(scene_, "CLT_x030");
        if (!base) return std::unexpected(std::string{"missing Lathrim CLT_x030"});
        out_.flash_palettes[0] = {*base, *base};
        for (std::uint32_t i = 1; i <= 6; ++i) {
            const auto variant = spell_name_index(scene_, spell_suffixed_name("CLT_x030", i));
            if (!variant) return std::unexpected(std::string{"missing Lathrim homing flash palette"});
            out_.flash_palettes[i] = {*base, *variant};
        }
        return {};
    }

    // The swaps and sprites in the container's own order; the first palette pair names "Lathrim", the later
    // ones do not.
    HomingStep swaps_and_sprites() {
        HomingPaletteSwaps& s = out_.swaps;
        // The order decides which missing name is reported first, so it differs from the slot
        // order: x031 is filled as 0, 2, 4, 3, 5. The sprite ranges are half-open, and 0-1, 1-2,
        // 2-4 and 4-9 together load each sprite once.
        const std::function<HomingStep()> steps[] = {
            [&] { return pair("missing Lathrim ", "CLT_x003", "CLT_x003c5", s.x003[1]); },
            [&] { return pair("missing ", "CLT_x031", "CLT_x031c6", s.x031[0]); },
            [&] { return pair("missing ", "CLT_x037", "CLT_x037c6", s.x037[4]); },
            [&] { return pair("missing ", "CLT_x031", "CLT_x031c1", s.x031[2]); },
            [&] { return pair("missing ", "CLT_x037", "CLT_x037c1", s.x037[1]); },
            [&] { return sprites(0, 1); },
            [&] { return pair("missing ", "CLT_x031", "CLT_x031c2", s.x031[4]); },
            [&] { return pair("missing ", "CLT_x037", "CLT_x037c5", s.x037[3]); },
            [&] { return pair("missing ", "CLT_x003", "CLT_x003c3", s.x003[0]); },
            [&] { return sprites(1, 2); },
            [&] { return pair("missing ", "CLT_x031", "CLT_x031c3", s.x031[3]); },
            [&] { return sprites(2, 4); },
            [&] { return pair("missing ", "CLT_x031", "CLT_x031c4", s.x031[5]); },
            [&] { return pair("missing ", "CLT_x037", "CLT_x037c4", s.x037[2]); },
            [&] { return sprites(4, HOMING_SPRITES); },
        };
        for (const auto& step : steps)
            if (auto done = step(); !done) return done;
        // The unchanged swaps of element 8 and code 190; both bases were found above.
        s.x031[1] = {s.x031[0][0], s.x031[0][0]};
        // Slot 0 has no step of its own in the table. Any filled slot of x037 would do as the
        // source, since they all hold the index of CLT_x037 first.
        s.x037[0] = {s.x037[4][0], s.x037[4][0]};
        return {};
    }

    HomingStep element_palettes() {
        for (const auto& [element, suffix] : HOMING_ELEMENT_SUFFIXES) {
            std::vector<draw::WordPair> pairs;
            for (std::uint32_t n = 48; n <= 51; ++n) {
                const std::string base = fmt::format("CLT_x{:03}", n);
                const std::string variant = base + std::string{suffix};
                const auto b = spell_name_index(scene_, base);
                if (!b) return std::unexpected(fmt::format("missing Lathrim {}", base));
                const auto v = spell_name_index(scene_, variant);
                if (!v) return std::unexpected(fmt::format("missing Lathrim {}", variant));
                pairs.push_back({*b, *v});
            }
            out_.element_palettes.insert_or_assign(element, std::move(pairs));
        }
        return {};
    }

private:
    // The base is tried before the variant, and the message is the prefix plus the name that was
    // not found. On failure the target pair keeps its old value.
    HomingStep pair(std::string_view prefix, std::string_view base, std::string_view variant, draw::WordPair& into) {
        const auto b = spell_name_index(scene_, base);
        if (!b) return std::unexpected(fmt::format("{}{}", prefix, base));
        const auto v = spell_name_index(scene_, variant);
        if (!v) return std::unexpected(fmt::format("{}{}", prefix, variant));
        into = {*b, *v};
        return {};
    }

    HomingStep sprites(std::size_t first, std::size_t end) {
        for (std::size_t i = first; i < end; ++i) {
            auto sprite = load_eff_resource(scene_.index, HOMING_SPRITE_NAMES[i].object, HOMING_SPRITE_NAMES[i].palette);
            if (!sprite) return std::unexpected(std::move(sprite.error()));
            // This has to come before the sprite is wrapped as const below. Only the low three
            // bits change: a blend of 0x25 is masked to 0x20 and becomes 0x22.
            if (i == HOMING_SPRITE_CENTRE)
                sprite->object.blend = static_cast<std::uint16_t>((sprite->object.blend & ~7u) | HOMING_SUBTRACTIVE_BLEND);
            out_.sprites[i] = std::make_shared<const EffSprite>(std::move(*sprite));
        }
        return {};
    }

    const data::SceneResource& scene_;
    HomingCinematicFx& out_;
};

}  // namespace

std::expected<HomingCinematicFx, std::string> load_homing_cinematic_assets(const world::SceneSource& source) {
    auto loaded = source("particle");
    if (!loaded) return std::unexpected(loaded.error().text());
    // The indices the steps store refer to this scene, which is why the state keeps it alongside
    // them.
    auto scene = std::make_shared<const data::SceneResource>(std::move(*loaded));

    HomingCinematicFx state;
    HomingLoader loader{*scene, state};
    if (auto step = loader.clumps(); !step) return std::unexpected(std::move(step.error()));
    if (auto step = loader.clips(); !step) return std::unexpected(std::move(step.error()));
    if (auto step = loader.flash_palettes(); !step) return std::unexpected(std::move(step.error()));
    auto pairs = data::read_object_pair_map(scene->index);
    if (!pairs) return std::unexpected(pairs.error().text());
    state.object_pairs = std::move(*pairs);
    if (auto step = loader.swaps_and_sprites(); !step) return std::unexpected(std::move(step.error()));
    if (auto step = loader.element_palettes(); !step) return std::unexpected(std::move(step.error()));
    state.shared_clips = share_scene_clips(HOMING_SHARED_CLIPS, *scene);

    // The world's clip is read from the member fetched once more.
    auto again = source("particle");
    if (!again) return std::unexpected(again.error().text());
    auto clip = data::member_animation(again->index, again->metadata, "particle", "ANM_x305");
    if (!clip) return std::unexpected(clip.error().text());
    // Of the second read only the frame count and the loop flag survive, the flag being set when
    // the clip ends with minus two.
    state.world = data::new_cinematic_world(std::make_shared<const data::CinematicClip>(
        data::CinematicClip{.frame_count = clip->frame_count, .loop = clip->ends_with_minus_two}));
    // Moving the pointer leaves the scene object where it is, so the loader's reference does not
    // dangle.
    state.scene = std::move(scene);
    return state;
}

// The two noted flags keep their values along with the assets, so an entrance does not rearm them.
void reset_homing_cinematics(HomingCinematicFx& state) {
    state.pending.clear();  // a dark request's emitter list goes with it, never run
    state.screen_rects.clear();
    state.screen_quad.reset();
    state.flash_channels = data::ScreenEffect{};
    state.tint = HomingTint{};
    // Reset in place, not replaced by a default one like its neighbours, because the world must
    // keep the clip it was built over.
    data::reset_cinematic_world(state.world);
    state.gathered_groups.clear();
    state.cinematic_groups.clear();
    state.return_store = data::ReturnAddressStore{};
    state.queue_notes = CinematicQueueNotes{};
    state.queue_commands.clear();
}

}  // namespace ostwend::client
