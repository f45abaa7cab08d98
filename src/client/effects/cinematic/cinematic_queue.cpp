/*
 * Advances the spell cinematics by one step and turns what they raise into sound cues, particle
 * requests and commands for the caller. A call feeds the steering events into the world, steps it,
 * then reads the commands it raised and routes each by its type. Only after that does it go
 * through the events again to start new cinematics, so an owner registered now is first stepped by
 * the next call. Spells sent in parts collect in group maps on the shared state, across calls,
 * until they can be built. Data that does not fit its table or group is dropped, for many cases
 * with a warning.
 */
#include "client/effects/cinematic/cinematic_queue.hpp"

#include "client/effects/cinematic/cinematic_command_reader.hpp"
#include "client/effects/cinematic/cinematic_constructors.hpp"
#include "client/effects/cinematic/cinematic_registrations.hpp"
#include "client/effects/cinematic/homing_draw.hpp"
#include "client/effects/cinematic/homing_fx.hpp"
#include "client/effects/cinematic/world_callbacks.hpp"
#include "data/effect/cinematic/delayed_owners.hpp"
#include "data/effect/particles/particle_definitions.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/scene_resource.hpp"
#include "platform/logging.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <string_view>
#include <utility>

namespace ostwend::client {

namespace {

using data::NATIVE_ONE;
using data::NativeFloat;
using data::NativeVec4;
namespace ce = data::cinematic_event;
namespace command = data::command;

constexpr std::uint64_t QUEUE_CUE_START = 56;
// Option values like this one travel in a cue's option_value, next to the CUE_WITH_OPTION tag; the
// cue numbers go into its sound field.
constexpr std::uint8_t QUEUE_OPTION_START = 0x48;
constexpr std::uint64_t QUEUE_CUE_WORD = 67;
constexpr std::uint64_t QUEUE_CUE_FALL = 57;
constexpr std::uint64_t QUEUE_CUE_THUNDER = 41;
constexpr std::uint8_t QUEUE_OPTION_THUNDER = 0x43;
constexpr std::uint64_t QUEUE_CUE_THUNDER_TAIL = 68;
// Stored as a ground owner's source_mode when a steer event for it carries no position.
constexpr std::uint8_t QUEUE_POINT_STEER_NONE = 2;
// The two flash colours differ only in the top byte, which runs from 0x80 to 0x00; the other three
// bytes hold still over the flash.
constexpr std::uint32_t QUEUE_FLASH_START = 0x80E0FFFFu;
constexpr std::uint32_t QUEUE_FLASH_END = 0x00E0FFFFu;
constexpr std::uint16_t QUEUE_FLASH_FLAGS = 3;
constexpr std::int16_t QUEUE_FLASH_STEPS = 15;

// The kinds of dropped server data, each logged once a visit.
enum QueueNote : std::uint32_t {
    // Each value is both a bit number in the logged mask and an index into the texts of
    // queue_drop, so a new entry needs its text at the same place and a larger array, and the
    // 32-bit mask limits the list to 32 entries.
    NOTE_EVENT_KIND,
    NOTE_VALUE_LEFT,
    NOTE_ELEMENT,
    NOTE_SELECTOR,
    NOTE_CORNER,
    NOTE_PART_INDEX,
    NOTE_PART_WORD,
    NOTE_EMITTER,
    NOTE_VALUES_UNUSED,
    NOTE_CLIP,
    NOTE_BOLT_WORDS,
    NOTE_PART_BYTE,
    NOTE_CLUMP_WORDS,
};

// Returns void so that a caller can drop and leave in one return statement. Only the first drop of
// a kind reaches the log, so the owner and value printed belong to that first case and later ones
// stay silent.
void queue_drop(HomingCinematicFx& state, QueueNote note, std::uint64_t owner, std::uint32_t value) {
    const std::uint32_t bit = 1u << note;
    if ((state.queue_notes.logged & bit) != 0) return;
    state.queue_notes.logged |= bit;
    static constexpr std::array<const char*, 13> texts{
        "an event kind outside the cinematic queue",
        "a transported value no program took",
        "an element outside the command's set",
        "a selector the command table does not list",
        "a corner index above 3",
        "a part index outside its group",
        "a part word above 3",
        "a dark emitter whose particle the definition table does not hold",
        "transported values its constructor left over",
        "a cinematic whose clip the homing state did not load",
        "a wave whose bolt words are out of range",
        "a falling piece whose model byte is above 3",
        "a homing spell whose model word names no model",
    };
    static const platform::Logger log{"ostwend::client::cinematic_queue"};
    log.warn("cinematic queue: dropped {} (owner {:#x}, value {}); logged once this visit", texts[note], owner, value);
}

// Without the last two arguments the cue carries no option. The position is copied into the cue,
// so the caller's vector need not outlive the call.
void queue_cue(std::vector<FieldSoundCue>& cues, std::uint64_t sound, const NativeVec4& at,
               std::uint8_t tag = CUE_NO_OPTION, std::uint8_t value = 0) {
    cues.push_back({.sound = sound, .position = at, .option_tag = tag, .option_value = value, .emitter_mode = 0});
}

// Some commands carry a point as three floats; w is set to 1 to make it a position.
NativeVec4 queue_point(const std::array<NativeFloat, 3>& p) { return {p[0], p[1], p[2], NATIVE_ONE}; }

// The low bit of the view's space kind marks a plain space. There the local points and origins are
// left empty; in the other spaces they are filled from the event.
bool queue_plain(const CinematicQueueFrame& frame) { return (frame.view.space.kind & 1u) != 0; }

// 1. Steering, and the spawn values kind 61 carries.
void queue_steer(HomingCinematicFx& state, std::span<const data::ServerCinematicEvent> events, bool plain,
                 TransportedValues& transported) {
    data::CinematicWorld& world = state.world;
    // The first field of a steering input is the optional local point. It stays empty in a plain
    // space, while the second field holds the target in both cases.
    const auto local = [plain](const NativeVec4& p) { return plain ? std::nullopt : std::optional<NativeVec4>{p}; };
    for (const data::ServerCinematicEvent& event : events) {
        if (const auto* s = std::get_if<ce::Steer>(&event)) {
            set_cinematic_input(world, s->owner, {local(s->target), s->target, s->steer});
        } else if (const auto* p = std::get_if<ce::SteerPair>(&event)) {
            // A pair event differs from a single one only here: its local point comes from the
            // second position, not from the target.
            set_cinematic_input(world, p->owner, {local(p->second), p->target, p->steer});
        } else if (const auto* v = std::get_if<ce::SteerSpawn>(&event)) {
            // The spawn value is kept only when the world accepts the input for this owner. A
            // second event for the same owner overwrites the first value, and value_present 0 is
            // stored as an entry that is not present.
            if (set_cinematic_input(world, v->owner, {local(v->target), v->target, v->steer}))
                transported[v->owner] = TransportedValue{v->value_present != 0, v->value};
        } else if (const auto* k = std::get_if<ce::Steer47>(&event)) {
            // This kind steers the ground owners, which live in their own map, and changes the
            // source directly instead of going through set_cinematic_input. An owner the map does
            // not hold is skipped without a log entry.
            const auto it = world.ground_owners.find(k->owner);
            if (it == world.ground_owners.end()) continue;
            if (k->steer) {
                it->second.source = k->steer->position;
                it->second.source_mode = k->steer->flag;
            } else {
                // Only the mode changes; the last source position stays in the record.
                it->second.source_mode = QUEUE_POINT_STEER_NONE;
            }
        }
    }
}

// 2. and 3. The world's step over the pool taken out, then the spawn values left over.
void queue_step_world(HomingCinematicFx& state, const CinematicQueueFrame& frame, TransportedValues& transported) {
    data::CinematicWorld& world = state.world;
    // Cleared before the step so that both lists hold only what this step raises.
    world.outputs.clear();
    world.events.clear();
    // The step takes the pool and the world as separate arguments, so the pool is moved out and an
    // empty one left in its place. The assignment after the step overwrites world.pool, so an
    // object put there during the step would be lost.
    data::CinematicPool pool = std::exchange(world.pool, data::CinematicPool{});
    // Gives the step access to both the values sent by the server and the frame's generator; the
    // source works on the caller's map, which is why leftovers can be found there afterwards.
    SpawnValueSource source(transported, frame.generator);
    data::CinematicStepContext context{world, source, frame.view, state.return_store, frame.view};
    data::step_cinematic_world(pool, context);
    world.pool = pool;
    // An entry still marked present after the step was not used. The map lives for one call of
    // run_cinematic_queue, so such a value is not carried into the next step.
    for (const auto& [owner, value] : transported)
        if (value.present) queue_drop(state, NOTE_VALUE_LEFT, owner, value.value);
}

// 4. Where the dark spells' emitters move.
void queue_lead_points(HomingCinematicFx& state) {
    // One move request is queued for each listed part, with the part number in the emitter field,
    // so a spell with three parts listed gives three requests under the same owner.
    std::vector<data::DelayedPart> parts;
    data::list_delayed_parts(state.world, parts);
    for (const data::DelayedPart& part : parts)
        state.pending.push_back({.kind = PARTICLE_REQUEST_DARK_MOVE, .effect = part.owner, .position = part.point,
                                 .emitters = {}, .emitter = part.part, .action = 0, .value = 0});
}

// For requests that act on particles already started: they are found by owner, and by emitter
// where one is given, so the position stays zero and the emitter list empty.
ParticleRequest queue_action_request(std::uint32_t kind, std::uint64_t owner, std::uint8_t action,
                                     std::uint8_t value, std::uint64_t emitter = 0) {
    return {.kind = kind, .effect = owner, .position = {}, .emitters = {}, .emitter = emitter, .action = action,
            .value = value};
}

// 5. One command of the world: carried out here, handed on, or dropped.
void queue_command(HomingCinematicFx& state, std::vector<FieldSoundCue>& cues, std::uint64_t owner,
                   data::CombatEffectCommand& raised, std::vector<data::CombatEffectCommand>& out) {
    // Moves the whole command, including the fields that f refers to. A branch that also needs f
    // must read it first, which is why cues and tints come before hand_on below.
    const auto hand_on = [&] { out.push_back(std::move(raised)); };
    const auto request = [&](std::uint32_t kind, const NativeVec4& at) {
        state.pending.push_back(
            {.kind = kind, .effect = owner, .position = at, .emitters = {}, .emitter = 0, .action = 0, .value = 0});
    };
    // The visitor returns nothing, so a plain return inside a branch drops the command. The type
    // tests run at compile time, so each alternative compiles only its own branch and may name
    // fields the others lack.
    std::visit(
        [&](auto& f) {
            using T = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<T, command::Impact0>) {
                // A ground value of 2 or more is dropped without a log entry, while a corner above
                // 3 counts as bad data and is logged.
                if (f.ground >= 2) return;
                if (f.corner > 3) return queue_drop(state, NOTE_CORNER, owner, f.corner);
                hand_on();
            } else if constexpr (std::is_same_v<T, command::Tint0> || std::is_same_v<T, command::Tint1> ||
                                 std::is_same_v<T, command::Tint4> || std::is_same_v<T, command::Tint5> ||
                                 std::is_same_v<T, command::Tint11> || std::is_same_v<T, command::Tint12> ||
                                 std::is_same_v<T, command::Tint14>) {
                // These variants have no other effect here: the hold changes the shared tint and
                // the command is not handed on.
                apply_cinematic_tint(state, f.hold);
            } else if constexpr (std::is_same_v<T, command::Sound1> || std::is_same_v<T, command::Sound15>) {
                NativeVec4 at{};
                // The two variants name their place differently: one has a full position, the
                // other three floats that need a w.
                if constexpr (std::is_same_v<T, command::Sound1>) at = f.position;
                else at = queue_point(f.point);
                // The option packs two bytes, the tag in the low one and the value in the next. An
                // option of 0x4801 gives tag 0x01 and value 0x48.
                queue_cue(cues, f.sound, at, static_cast<std::uint8_t>(f.option), static_cast<std::uint8_t>(f.option >> 8));
            } else if constexpr (std::is_same_v<T, command::Particle1>) {
                request(PARTICLE_REQUEST_POINT, f.position);
            } else if constexpr (std::is_same_v<T, command::Flash1>) {
                // The command's fields are not read; the flash has fixed colours and length and
                // covers a fixed rectangle.
                start_cinematic_flash(state);
            } else if constexpr (std::is_same_v<T, command::Burst2>) {
                // A burst with the low flash bit set ends here without a log entry.
                if ((f.flash & 1u) == 0) hand_on();
            } else if constexpr (std::is_same_v<T, command::Particle3>) {
                request(PARTICLE_REQUEST_SPARKLE, f.position);
            } else if constexpr (std::is_same_v<T, command::Sound3> || std::is_same_v<T, command::Sound5> ||
                                 std::is_same_v<T, command::Sound13>) {
                queue_cue(cues, f.sound, f.position, f.option_tag, f.option_value);
            } else if constexpr (std::is_same_v<T, command::Sound4> || std::is_same_v<T, command::Sound9>) {
                // Here the start cue goes out without an option, unlike the one sent when a value
                // group is built.
                queue_cue(cues, QUEUE_CUE_START, f.position);
            } else if constexpr (std::is_same_v<T, command::Word4>) {
                queue_cue(cues, QUEUE_CUE_WORD, f.position);
            } else if constexpr (std::is_same_v<T, command::Action4>) {
                state.pending.push_back(queue_action_request(PARTICLE_REQUEST_WOOD_ACTION, owner, f.action, f.value));
            } else if constexpr (std::is_same_v<T, command::Action5>) {
                state.pending.push_back(
                    queue_action_request(PARTICLE_REQUEST_DARK_ACTION, owner, f.action, f.value, f.emitter));
            } else if constexpr (std::is_same_v<T, command::Sound6>) {
                // This variant has no tag field of its own, so the tag that marks a valid option
                // is supplied here.
                queue_cue(cues, f.sound, f.position, CUE_WITH_OPTION, f.option_value);
            } else if constexpr (std::is_same_v<T, command::Sound7>) {
                queue_cue(cues, f.sound, f.position, f.option_tag, f.option_value);
            } else if constexpr (std::is_same_v<T, command::Particle7>) {
                // Sends the wood particles the value 0; queue_animation sends them the value 1
                // through the same action when it starts a tier-4 wood burst.
                state.pending.push_back(queue_action_request(PARTICLE_REQUEST_WOOD_ACTION, owner, PARTICLE_ACTION_VALUE, 0));
            } else if constexpr (std::is_same_v<T, command::Owner8>) {
                append_owner_requests(state.pending, owner);
            } else if constexpr (std::is_same_v<T, command::Values9>) {
                // Selectors 0 and 1 pass; a higher one is logged and the command goes no further.
                if (f.selector > 1) return queue_drop(state, NOTE_SELECTOR, owner, f.selector);
                hand_on();
            } else if constexpr (std::is_same_v<T, command::Sound10>) {
                queue_cue(cues, QUEUE_CUE_FALL, f.a);
            } else if constexpr (std::is_same_v<T, command::Impact10>) {
                // The 0 at the end of the chain means that no sound belongs to the element.
                // Element 16 gives 35; element 8 gives 0, so the command is logged and neither
                // heard nor handed on.
                const std::uint64_t sound = f.element == 4 ? 65 : f.element == 16 ? 35 : f.element == 128 ? 69 : 0;
                if (sound == 0) return queue_drop(state, NOTE_ELEMENT, owner, f.element);
                queue_cue(cues, sound, f.a);
                hand_on();
            } else if constexpr (std::is_same_v<T, command::Cues11>) {
                // The start cue at the first point is added only for parameter 4; the other two
                // cues, at the second point, are sent in both cases.
                if (f.parameter == 4) queue_cue(cues, QUEUE_CUE_START, f.a, CUE_WITH_OPTION, QUEUE_OPTION_START);
                queue_cue(cues, QUEUE_CUE_THUNDER, f.b, CUE_WITH_OPTION, QUEUE_OPTION_THUNDER);
                queue_cue(cues, QUEUE_CUE_THUNDER_TAIL, f.b);
            } else if constexpr (std::is_same_v<T, command::Sound12> || std::is_same_v<T, command::Sound14>) {
                queue_cue(cues, f.sound, f.position);
            } else if constexpr (std::is_same_v<T, command::ElementSound15>) {
                // A different set of elements from the impact above: 16, 32 and 64 are accepted
                // here, and 16 is the only one in both.
                const std::uint64_t sound = f.element == 16 ? 35 : f.element == 32 ? 67 : f.element == 64 ? 68 : 0;
                if (sound == 0) return queue_drop(state, NOTE_ELEMENT, owner, f.element);
                queue_cue(cues, sound, queue_point(f.point));
            } else if constexpr (std::is_same_v<T, command::TintShake15>) {
                // The tint is applied to the shared state first, then the command still goes to
                // the caller, which needs its remaining fields.
                apply_cinematic_tint(state, f.hold);
                hand_on();
            } else if constexpr (std::is_same_v<T, command::Shake6> || std::is_same_v<T, command::Shake7> ||
                                 std::is_same_v<T, command::Particle11> || std::is_same_v<T, command::Shake11> ||
                                 std::is_same_v<T, command::Impact12> || std::is_same_v<T, command::Impact13> ||
                                 std::is_same_v<T, command::Particle15> || std::is_same_v<T, command::Block15>) {
                // These types pass unchanged and unchecked to the caller, in the order in which
                // the world raised them.
                hand_on();
            }
            // The idle variants and the end marker are dropped.
        },
        raised.fields);
}

// 6. New cinematics.
struct QueueFamily {
    // One row ties an effect id to the number of parts that complete its group and to the tier its
    // constructor receives. The part count also bounds the part index, so index 47 is the last for
    // effect 207.
    std::uint16_t effect;
    std::uint16_t parts;
    std::uint8_t tier;
};

constexpr std::array<QueueFamily, 2> QUEUE_FAMILY_50{{{207, 48, 3}, {208, 96, 4}}};
constexpr std::array<QueueFamily, 2> QUEUE_FAMILY_52{{{239, 10, 3}, {240, 40, 4}}};
// The rows fall into three pairs with different constructors: 255 and 256, then 271 and 272, then
// 287 and 288. The two limits below split them by comparing ids, so a new row must fit that order.
constexpr std::array<QueueFamily, 6> QUEUE_FAMILY_54{
    {{255, 8, 3}, {256, 96, 4}, {271, 20, 3}, {272, 28, 4}, {287, 16, 3}, {288, 18, 4}}};
constexpr std::uint16_t QUEUE_X406_TIER_4 = 256;
constexpr std::uint16_t QUEUE_POINT_LIST_TIER_3 = 287;
constexpr std::array<QueueFamily, 2> QUEUE_FAMILY_58{{{219, 32, 3}, {220, 128, 4}}};
constexpr std::string_view QUEUE_CLIP_DARK = "ANM_x603";

// Kind 48's falling spells and kind 63's homing spells fill their slots from the events' own fields.
struct QueueElementFamily {
    // Adds the element to the row, since one table here covers several elements whose groups have
    // the same sizes.
    std::uint16_t effect;
    std::uint16_t parts;
    std::uint8_t tier;
    std::uint32_t element;
};
// Each element in this table is a single bit from 8 to 128; queue_falling_part depends on that
// when it turns the bit into an index from 0 to 4.
constexpr std::array<QueueElementFamily, 10> QUEUE_FAMILY_48{{{215, 8, 3, 8},
                                                              {216, 24, 4, 8},
                                                              {235, 8, 3, 16},
                                                              {236, 24, 4, 16},
                                                              {247, 8, 3, 32},
                                                              {248, 24, 4, 32},
                                                              {267, 8, 3, 64},
                                                              {268, 24, 4, 64},
                                                              {279, 8, 3, 128},
                                                              {280, 24, 4, 128}}};
constexpr std::array<QueueElementFamily, 6> QUEUE_FAMILY_CLUMP{
    {{195, 8, 3, 4}, {196, 15, 4, 4}, {227, 8, 3, 16}, {228, 15, 4, 16}, {275, 8, 3, 128}, {276, 15, 4, 128}}};
// A projectile's model kind by its spell's element: the earth models (kind 2, one of four by the index), the
// element-16 clip (1) and the dark clip (4).
constexpr std::uint8_t queue_clump_asset(std::uint32_t element) { return element == 4 ? 2 : element == 16 ? 1 : 4; }
constexpr NativeFloat QUEUE_CLUMP_SCALE{0x3FC00000u};        // 1.5
constexpr NativeFloat QUEUE_CLUMP_SCALE_DARK_3{0x40800000u}; // 4.0
constexpr NativeFloat QUEUE_CLUMP_SCALE_DARK_4{0x41000000u}; // 8.0
// Part bytes 0 to 3 are valid for the element that reads them.
constexpr std::uint8_t QUEUE_FALLING_MODELS = 4;
constexpr std::array<QueueFamily, 2> QUEUE_FAMILY_WAVE{{{259, 3, 3}, {260, 8, 4}}};
constexpr std::uint64_t QUEUE_CUE_WAVE = 41;
constexpr std::uint8_t QUEUE_OPTION_WAVE = 0x43;

// Kind 60 starts whole: a wood burst (251, 252) or an earth or dark burst (203, 204; 283, 284).
struct QueueAnimationFamily {
    std::uint16_t effect;
    std::uint8_t tier;
    std::uint32_t element;  // 0: the wood burst
};
constexpr std::array<QueueAnimationFamily, 6> QUEUE_FAMILY_60{
    {{251, 3, 0}, {252, 4, 0}, {203, 3, 4}, {204, 4, 4}, {283, 3, 128}, {284, 4, 128}}};
// Clips are looked up by these names in the state's clip map, so a spell that needs one cannot
// start until the map holds it.
constexpr std::string_view QUEUE_CLIP_WOOD = "ANM_x403";
constexpr std::string_view QUEUE_CLIP_BURST = "ANM_x605";
constexpr NativeFloat QUEUE_WOOD_LIFT{0x43C80000u};  // 400.0
// Part counts for the kind 56 values of effects 223 and 224. The geometry parts of 223 are counted
// by GATHERED_TRACK_PARTS instead.
constexpr std::uint16_t QUEUE_GATHERED_VALUE_PARTS_223 = 4;
constexpr std::uint16_t QUEUE_GATHERED_VALUE_PARTS_224 = 40;
constexpr std::uint8_t QUEUE_PART_WORD_LAST = 3;

template <std::size_t N>
const QueueFamily* queue_family(const std::array<QueueFamily, N>& table, std::uint16_t effect) {
    // The pointer leads into one of the constant tables, so it stays valid for the whole run; null
    // means that the table has no such effect.
    const auto it = std::ranges::find(table, effect, &QueueFamily::effect);
    return it == table.end() ? nullptr : &*it;
}

std::optional<NativeVec4> queue_origin(bool plain, const NativeVec4& origin) {
    return plain ? std::nullopt : std::optional<NativeVec4>{origin};
}

// Starts at once from a single event, with no group to collect. An effect outside the five ranges
// falls through the loop and starts nothing.
void queue_start_point(HomingCinematicFx& state, const ce::Start& start) {
    static constexpr std::array<std::pair<std::uint16_t, std::uint32_t>, 5> bases{
        {{197, 4}, {209, 8}, {229, 16}, {241, 32}, {261, 64}}};
    // Each base opens a range of four ids. Effect 211 falls in the range from 209, which gives
    // tier 211 - 209 + 1 = 3 and element 8. The ranges do not overlap, so the first match is the
    // only one.
    for (const auto& [base, element] : bases) {
        if (start.effect < base || start.effect > base + 3) continue;
        const auto tier = static_cast<std::uint8_t>(start.effect - base + 1);
        if (tier < 3) return;  // the first two ids of each group start nothing
        // A repeated start event must not replace a cinematic that is already running for the
        // owner.
        if (data::cinematic_owner_registered(state.world, start.owner)) return;
        register_point_cinematic(state.world, start.owner, start.anchor, tier, element);
        return;
    }
}

// Declared ahead because the group builders below use it before its definition.
std::optional<data::CinematicClip> queue_clip(HomingCinematicFx& state, std::string_view name, std::uint64_t owner);

// Kind 54's optional target: the group's three words, when it repeats them.
std::optional<NativeVec4> queue_group_target(const CinematicGroup& group) {
    // The words are float bit patterns and are taken over unconverted. With fewer than three there
    // is no target; words after the third are not read here.
    if (group.group_words.size() < 3) return std::nullopt;
    return NativeVec4{NativeFloat{group.group_words[0]}, NativeFloat{group.group_words[1]},
                      NativeFloat{group.group_words[2]}, NATIVE_ONE};
}

// Kind 58's water burst: every value goes to its constructor, and it sends no cue.
void queue_build_water(HomingCinematicFx& state, std::uint64_t owner, const QueueFamily& family,
                       const CinematicGroup& group) {
    CinematicValues values(group.slots);
    std::optional<data::WaterOwner> program = spawn_x203_cinematic(family.tier, {group.anchor, group.origin}, values);
    if (!program) return;
    // The constructor must use up the values exactly. Leftovers mean that the group and the
    // program disagree, so nothing is registered.
    if (values.left() != 0) return queue_drop(state, NOTE_VALUES_UNUSED, owner, static_cast<std::uint32_t>(values.left()));
    // The local point is given only when the group has an origin, which is the case outside plain
    // spaces; the same rule applies in the other builders.
    const SteeringInput input{group.origin ? std::optional<NativeVec4>{group.anchor} : std::nullopt, group.anchor, 0};
    register_x203_cinematic(state.world, owner, std::move(*program), input);
}

// Kind 54's point list: its emitters go to the particle state as one dark request, the emitters whose particle
// the table lacks left out (logged), then the program takes the values left and plays the dark clip.
void queue_build_point_list(HomingCinematicFx& state, const CinematicQueueFrame& frame, std::uint64_t owner,
                            const QueueFamily& family, const CinematicGroup& group);

// A complete value group: its constructor, its registration with the sparks, its start cue.
void queue_build_group(HomingCinematicFx& state, const CinematicQueueFrame& frame, std::uint8_t kind,
                       std::uint64_t owner, const QueueFamily& family, const CinematicGroup& group) {
    // Two families leave early because they read their values and register in their own way: the
    // water burst sends no cue, and the point list keeps part of its values for registration.
    if (kind == 58) return queue_build_water(state, owner, family, group);
    if (kind == 54 && family.effect >= QUEUE_POINT_LIST_TIER_3)
        return queue_build_point_list(state, frame, owner, family, group);
    CinematicValues values(group.slots);
    const CinematicAnchor anchor{group.anchor, group.origin};
    // Within kind 54 this picks effects 255 and 256. With 287 and 288 already gone, the remaining
    // 271 and 272 take the ring constructor.
    const bool x406 = kind == 54 && family.effect <= QUEUE_X406_TIER_4;
    std::optional<DelayedProgram> program;
    switch (kind) {
        case 50: program = spawn_x102_cinematic(family.tier, anchor, values); break;
        case 52: program = build_track_cinematic(family.tier, anchor, values); break;
        default:
            program = x406 ? spawn_x406_cinematic(family.tier, anchor, queue_group_target(group), values)
                           : build_ring_cinematic(family.tier, anchor, values);
            break;
    }
    if (!program) return;  // the tiers of the table are 3 and 4
    // Checked before a particle request or a registration is made, so a group whose values do not
    // add up leaves no trace but the log entry.
    if (values.left() != 0) return queue_drop(state, NOTE_VALUES_UNUSED, owner, static_cast<std::uint32_t>(values.left()));
    const SteeringInput input{group.origin ? std::optional<NativeVec4>{group.anchor} : std::nullopt, group.anchor, 0};
    bool registered = false;
    if (x406) {
        // The clip is looked up before the wood request is queued; a missing clip would otherwise
        // leave particles without a cinematic.
        const std::optional<data::CinematicClip> clip = queue_clip(state, QUEUE_CLIP_WOOD, owner);
        if (!clip) return;
        // Only the particles start 400 above the anchor; the steering input and the start cue keep
        // the anchor itself.
        NativeVec4 lifted = group.anchor;
        lifted[2] = data::native_plus(lifted[2], QUEUE_WOOD_LIFT);
        state.pending.push_back({.kind = PARTICLE_REQUEST_WOOD, .effect = owner, .position = lifted, .emitters = {},
                                 .emitter = 0, .action = 0, .value = 0});
        registered = register_x406_cinematic(state.world, owner, std::move(program->owner), input,
                                             std::make_shared<const data::CinematicClip>(*clip));
    } else {
        registered = register_x102_cinematic(state.world, owner, std::move(program->owner), input);
    }
    // The sparks go into the pool only for a registered owner. The registration moved just the
    // owner out of the program, so the spark list is still intact here.
    if (registered)
        for (data::CinematicObject& spark : data::make_flash_objects(program->sparks))
            data::insert_cinematic_object(state.world.globals, state.world.pool, std::move(spark));
    queue_cue(frame.cues, QUEUE_CUE_START, group.anchor, CUE_WITH_OPTION, QUEUE_OPTION_START);
}

void queue_build_point_list(HomingCinematicFx& state, const CinematicQueueFrame& frame, std::uint64_t owner,
                            const QueueFamily& family, const CinematicGroup& group) {
    // The constructor reads the emitters and stops; the same reader then goes to the registration,
    // which continues from that place. For this reason leftovers are not an error here, and the
    // reader must not be rebuilt in between.
    CinematicValues values(group.slots);
    std::optional<PointListProgram> program =
        build_point_list_cinematic(family.tier, {group.anchor, group.origin}, queue_group_target(group), values);
    if (!program) return;
    // Tested before the emitters are handled, so without the clip neither a particle request nor a
    // cue goes out.
    const std::optional<data::CinematicClip> clip = queue_clip(state, QUEUE_CLIP_DARK, owner);
    if (!clip) return;
    ParticleRequest request{.kind = PARTICLE_REQUEST_DARK, .effect = owner, .position = {}, .emitters = {},
                            .emitter = 0, .action = 0, .value = 0};
    for (const PointListEmitter& emitter : program->emitters) {
        // A missing definition costs only its own emitter. The loop goes on, and the rest of the
        // spell still starts.
        const data::ParticleDefinition definition = data::particle_resource_for(emitter.particle);
        if (definition.none()) {
            queue_drop(state, NOTE_EMITTER, owner, emitter.particle);
            continue;
        }
        request.emitters.push_back({emitter.key, definition, emitter.point});
    }
    // With no usable emitter the request is left out, but the program is registered and the cue
    // sent all the same.
    if (!request.emitters.empty()) state.pending.push_back(std::move(request));
    const SteeringInput input{group.origin ? std::optional<NativeVec4>{group.anchor} : std::nullopt, group.anchor, 0};
    register_point_list_cinematic(state.world, owner, std::move(program->owner), values, input,
                                  std::make_shared<const data::CinematicClip>(*clip));
    queue_cue(frame.cues, QUEUE_CUE_START, group.anchor, CUE_WITH_OPTION, QUEUE_OPTION_START);
}

// What every part of a group repeats.
struct QueueGroupFields {
    // The anchor and the words are references into the event or to a static vector, so this record
    // is meant to live for one call and must not be stored. A new group copies both.
    std::uint16_t effect;
    const NativeVec4& anchor;
    bool plain;
    std::optional<NativeVec4> origin;
    const std::vector<std::uint32_t>& words;
};

// The group the part joins, opened by its first part (with a point per part when `with_points`); none when the
// part disagrees with the group it would join.
CinematicGroup* open_cinematic_group(HomingCinematicFx& state, const CinematicGroupKey& key, const QueueGroupFields& f,
                                     std::size_t parts, bool with_points) {
    // The key joins kind and owner, so parts of different kinds for one owner collect in separate
    // groups.
    auto it = state.cinematic_groups.find(key);
    if (it == state.cinematic_groups.end()) {
        // The slots start empty, one per expected part, and a filled slot marks a part that has
        // arrived. The point list stays empty for the kinds whose parts have no position.
        CinematicGroup fresh{f.effect, f.anchor, f.plain, f.origin, f.words,
                             std::vector<std::optional<std::uint64_t>>(parts),
                             with_points ? std::vector<NativeVec4>(parts) : std::vector<NativeVec4>{}};
        it = state.cinematic_groups.emplace(key, std::move(fresh)).first;
    }
    CinematicGroup& group = it->second;
    // A part that differs in one of these fields is refused and the group stays as it was. The
    // plain flag is compared too, so parts that arrive after the space changed do not join. The
    // origin is compared only outside plain spaces, where one is stored.
    if (group.effect != f.effect || group.anchor != f.anchor || group.plain != f.plain || group.group_words != f.words ||
        (!f.plain && group.origin != f.origin))
        return nullptr;
    return &group;
}

CinematicGroup* open_cinematic_group(HomingCinematicFx& state, const ce::Part& part, bool plain, std::size_t parts,
                                     bool with_points) {
    // Takes the key and the repeated fields from the part, and drops the origin in a plain space
    // before the comparison.
    return open_cinematic_group(state, {part.kind, part.owner},
                                {part.effect, part.anchor, plain, queue_origin(plain, part.origin), part.group_words},
                                parts, with_points);
}

bool queue_group_whole(const CinematicGroup& group) {
    // Slots are tested for presence, not for their value, so a part that carries 0 still counts as
    // arrived.
    return std::ranges::none_of(group.slots, [](const auto& s) { return !s.has_value(); });
}

// Takes the whole group out of its map.
CinematicGroup queue_take_group(HomingCinematicFx& state, const CinematicGroupKey& key) {
    // The key must be in the map, as the result is used without a test; the callers have just
    // opened the group. The entry is erased, so pointers obtained from open_cinematic_group for it
    // are dead afterwards.
    const auto it = state.cinematic_groups.find(key);
    CinematicGroup complete = std::move(it->second);
    state.cinematic_groups.erase(it);
    return complete;
}

void queue_value_part(HomingCinematicFx& state, const CinematicQueueFrame& frame, const ce::Part& part,
                      const QueueFamily& family) {
    // The index must be tested before it reaches the slot vector, which is not bounds-checked. For
    // effect 239 with 10 parts, 0 to 9 pass.
    if (part.part_index >= family.parts) return queue_drop(state, NOTE_PART_INDEX, part.owner, part.part_index);
    // Late or repeated parts of a spell that already runs are ignored; they would otherwise open a
    // new group for the same owner.
    if (data::cinematic_owner_registered(state.world, part.owner)) return;
    const bool plain = queue_plain(frame);
    CinematicGroup* found = open_cinematic_group(state, part, plain, family.parts, false);
    if (found == nullptr) return;
    CinematicGroup& group = *found;
    std::optional<std::uint64_t>& slot = group.slots[part.part_index];
    // Kind 54 keeps the first value for a slot and ignores a repeat. The other kinds that come
    // through here let a later value replace the earlier one until the group is complete.
    if (part.kind == 54 && slot) return;
    slot = part.value;
    if (std::ranges::any_of(group.slots, [](const auto& s) { return !s.has_value(); })) return;
    // The contents are moved out and the map entry erased before the build. The references to the
    // group and its slot point into that entry and must not be used from here on.
    const CinematicGroup complete = std::move(group);
    state.cinematic_groups.erase(CinematicGroupKey{part.kind, part.owner});
    queue_build_group(state, frame, part.kind, part.owner, family, complete);
}

// Effects 223 and 224: the value parts (kind 56) and 223's geometry parts (kind 63) into the gathered groups.
void queue_gathered_part(HomingCinematicFx& state, const CinematicQueueFrame& frame, const ce::Part& part) {
    // Effect 223 arrives as two kinds of parts that share one group, found by owner alone, while
    // 224 has value parts only. The two kinds may come in either order.
    const bool geometry = part.kind == 63;
    const std::uint16_t parts = geometry ? GATHERED_TRACK_PARTS
                                : part.effect == GATHERED_TRACK_EFFECT ? QUEUE_GATHERED_VALUE_PARTS_223
                                                                        : QUEUE_GATHERED_VALUE_PARTS_224;
    if (part.part_index >= parts) return queue_drop(state, NOTE_PART_INDEX, part.owner, part.part_index);
    // The low half of the 64-bit value. For geometry the high half is a separate signed number:
    // 0x0000000500000002 gives the word 2 and the number 5.
    const auto word = static_cast<std::uint32_t>(part.value);
    // Tested on the full 32 bits, so the later narrowing to a byte cannot turn a large word into a
    // valid one.
    if (geometry && word > QUEUE_PART_WORD_LAST) return queue_drop(state, NOTE_PART_WORD, part.owner, word);
    if (data::cinematic_owner_registered(state.world, part.owner)) return;
    const bool plain = queue_plain(frame);
    auto it = state.gathered_groups.find(part.owner);
    if (it == state.gathered_groups.end()) {
        GatheredGroup fresh;
        fresh.anchor = part.anchor;
        // Empty in a plain space; the check below uses this to tell which sort of space the group
        // was opened in.
        fresh.reference = queue_origin(plain, part.origin);
        fresh.effect = part.effect;
        it = state.gathered_groups.emplace(part.owner, std::move(fresh)).first;
    }
    GatheredGroup& group = it->second;
    // A group has a reference exactly when it was opened outside a plain space, so equality of the
    // two flags means that the space has changed since, and the part is refused. The short-circuit
    // leaves the reference compared only where it exists.
    if (group.effect != part.effect || group.anchor != part.anchor || group.reference.has_value() == plain ||
        (!plain && group.reference != part.origin))
        return;
    if (geometry) {
        // A repeated part replaces the earlier one. A part without a position is stored with a
        // zero vector.
        group.parts[part.part_index] = {static_cast<std::uint8_t>(word), part.part_position.value_or(NativeVec4{}),
                                        static_cast<std::int32_t>(part.value >> 32)};
    } else {
        // Created by the first value part, so a group that has received only geometry has no slots
        // at all, which differs from having empty ones.
        if (!group.slots) group.slots.emplace(parts);
        if (group.slots->size() != parts) return;
        group.slots->at(part.part_index) = {true, {static_cast<std::uint32_t>(part.value),
                                                   static_cast<std::uint32_t>(part.value >> 32)}};
    }
    // Called after each stored part, with no count taken here; whether the group can start is left
    // to that function.
    start_gathered_group(state, part.owner, frame.cues);
}

// The frame count and loop flag of a clip the homing state loaded; none (logged) when it holds no such clip.
std::optional<data::CinematicClip> queue_clip(HomingCinematicFx& state, std::string_view name, std::uint64_t owner) {
    const auto it = state.clips.find(name);
    // Three cases count as missing: an unknown name, no loaded scene, and an index past the
    // scene's clip list. The order matters, as the last test reads through the iterator and the
    // scene pointer.
    if (it == state.clips.end() || !state.scene || it->second.clip >= state.scene->clips.size()) {
        queue_drop(state, NOTE_CLIP, owner, 0);
        return std::nullopt;
    }
    const data::AnimationClip& clip = state.scene->clips[it->second.clip];
    return data::CinematicClip{.frame_count = clip.frame_count, .loop = clip.ends_with_minus_two};
}

SteeringInput queue_start_input(const CinematicAnchor& anchor) {
    // The anchor serves as the first steering target until events bring another; the local point
    // exists only for an anchor with an origin.
    return {anchor.origin ? std::optional<NativeVec4>{anchor.anchor} : std::nullopt, anchor.anchor, 0};
}

// Kind 60: the program is built here from the event alone.
void queue_animation(HomingCinematicFx& state, const CinematicQueueFrame& frame, const ce::Animation& event) {
    // An effect outside the table is ignored without a log entry, as is an event for an owner that
    // is already registered.
    const auto family = std::ranges::find(QUEUE_FAMILY_60, event.effect, &QueueAnimationFamily::effect);
    if (family == QUEUE_FAMILY_60.end()) return;
    if (data::cinematic_owner_registered(state.world, event.owner)) return;
    const CinematicAnchor anchor{event.anchor, queue_origin(queue_plain(frame), event.origin)};
    const bool wood = family->element == 0;
    // Element 0 in the table marks the wood burst and so also picks its clip.
    const std::optional<data::CinematicClip> clip =
        queue_clip(state, wood ? QUEUE_CLIP_WOOD : QUEUE_CLIP_BURST, event.owner);
    if (!clip) return;
    if (!wood) {
        register_x605_cinematic(state.world, event.owner, build_x605_program(family->tier, family->element, anchor),
                                queue_start_input(anchor), *clip);
        return;
    }
    const bool four = family->tier == 4;
    // Only tier 4 of the wood burst has particles. Their start request is queued before the
    // action, because the action refers to particles the first one creates.
    if (four) {
        NativeVec4 lifted = event.anchor;
        lifted[2] = data::native_plus(lifted[2], QUEUE_WOOD_LIFT);
        state.pending.push_back({.kind = PARTICLE_REQUEST_WOOD, .effect = event.owner, .position = lifted,
                                 .emitters = {}, .emitter = 0, .action = 0, .value = 0});
        state.pending.push_back(queue_action_request(PARTICLE_REQUEST_WOOD_ACTION, event.owner, PARTICLE_ACTION_VALUE, 1));
    }
    // Registration may fail to find a slot, which is seen only by asking for the owner afterwards.
    register_x403_cinematic(state.world, event.owner, build_x403_program(family->tier, anchor),
                            queue_start_input(anchor), *clip);
    // Without a slot the wood particles just started are ended again.
    if (four && !data::cinematic_owner_registered(state.world, event.owner))
        append_owner_requests(state.pending, event.owner);
}

// Kind 63's waves: each part brings one bolt from the anchor to its position; the first part for a slot stays.
void queue_wave_part(HomingCinematicFx& state, const CinematicQueueFrame& frame, const ce::Part& part,
                     const QueueFamily& family) {
    // The index is checked first, since it later addresses both the slots and the points of the
    // group.
    if (part.part_index >= family.parts) return queue_drop(state, NOTE_PART_INDEX, part.owner, part.part_index);
    // Both words are optional: without them the count is 0 and the bolt is growing.
    const std::uint32_t count = part.group_words.size() > 0 ? part.group_words[0] : 0;
    const std::uint32_t bolt_state = part.group_words.size() > 1 ? part.group_words[1] : data::THUNDER_GROWING;
    // The count may reach THUNDER_SEGMENTS but not pass it, and just two bolt states are known.
    // The count is what the log shows, even when the state word was the bad one.
    if (count > data::THUNDER_SEGMENTS || (bolt_state != data::THUNDER_GROWING && bolt_state != data::THUNDER_FADING))
        return queue_drop(state, NOTE_BOLT_WORDS, part.owner, count);
    if (data::cinematic_owner_registered(state.world, part.owner)) return;
    const bool plain = queue_plain(frame);
    CinematicGroup* found = open_cinematic_group(state, part, plain, family.parts, true);
    if (found == nullptr) return;
    CinematicGroup& group = *found;
    std::optional<std::uint64_t>& slot = group.slots[part.part_index];
    if (slot) return;
    // A part without a position falls back to the anchor, so its bolt has the anchor at both ends.
    const NativeVec4 point = part.part_position.value_or(part.anchor);
    slot = part.value;
    group.part_points[part.part_index] = point;
    // Odd parts are heard as they arrive, before the group is complete. With 3 parts only index 1
    // sounds; with 8 parts it is 1, 3, 5 and 7, four cues. The test for a filled slot above keeps
    // a repeated part from sounding twice.
    if (part.part_index % 2 == 1) queue_cue(frame.cues, QUEUE_CUE_WAVE, point, CUE_WITH_OPTION, QUEUE_OPTION_WAVE);
    if (std::ranges::any_of(group.slots, [](const auto& s) { return !s.has_value(); })) return;
    const CinematicGroup complete = std::move(group);
    state.cinematic_groups.erase(CinematicGroupKey{part.kind, part.owner});
    std::vector<data::FallingThunder> bolts;
    bolts.reserve(family.parts);
    // The count and state come from the part that completed the group, yet hold for every bolt,
    // because a part joins only when its words equal the group's. The points are read in slot
    // order, whatever the order of arrival.
    for (std::uint16_t i = 0; i < family.parts; ++i)
        bolts.push_back(wave_bolt(complete.anchor, complete.part_points[i], count, bolt_state, i));
    const CinematicAnchor anchor{complete.anchor, complete.origin};
    register_wave_cinematic(state.world, part.owner, build_wave_program(family.tier, anchor, bolts),
                            queue_start_input(anchor));
}

// Kind 48: each part is one falling piece, kept by its slot (a later part for the slot replaces it); the group
// holds the element and the anchor, and in a field-ring space the anchor is also the ring's origin.
void queue_falling_part(HomingCinematicFx& state, const CinematicQueueFrame& frame, const ce::PointPart& part) {
    const auto family = std::ranges::find(QUEUE_FAMILY_48, part.effect, &QueueElementFamily::effect);
    if (family == QUEUE_FAMILY_48.end()) return;
    // A tier-3 effect accepts 0 to 7 and a tier-4 effect 0 to 23.
    if (part.part_index >= family->parts) return queue_drop(state, NOTE_PART_INDEX, part.owner, part.part_index);
    // Element 8 draws one of four models by the part byte; the other elements' models do not read it.
    if (family->element == 8 && part.part_byte >= QUEUE_FALLING_MODELS)
        return queue_drop(state, NOTE_PART_BYTE, part.owner, part.part_byte);
    if (data::cinematic_owner_registered(state.world, part.owner)) return;
    const bool plain = queue_plain(frame);
    const CinematicGroupKey key{48, part.owner};
    // The group fields hold a reference to the word list, so the empty list must outlive the call;
    // these parts have no words to compare.
    static const std::vector<std::uint32_t> no_words;
    CinematicGroup* group = open_cinematic_group(
        state, key, {part.effect, part.anchor, plain, queue_origin(plain, part.anchor), no_words}, family->parts, true);
    if (group == nullptr) return;
    // The part byte is kept in the slot as the piece's model and at the same time marks the slot
    // as filled.
    group->slots[part.part_index] = part.part_byte;
    group->part_points[part.part_index] = {NativeFloat{part.part_point[0]}, NativeFloat{part.part_point[1]},
                                           NativeFloat{part.part_point[2]}, NATIVE_ONE};
    if (!queue_group_whole(*group)) return;
    const CinematicGroup complete = queue_take_group(state, key);
    // Turns the element bit into an index from 0: element 8 is bit 3 and gives 0, element 128 is
    // bit 7 and gives 4.
    const auto element_index = static_cast<std::uint8_t>(std::countr_zero(family->element) - 3);
    // A tier-4 group sends 24 parts; the record has places for the first 15.
    std::vector<data::FallingPiece> pieces;
    // The group still waits for its full number of parts before this point, even though pieces
    // past the limit are not built. Each slot can be read without a test because the group is
    // whole.
    for (std::size_t i = 0; i < complete.slots.size() && i < data::FALLING_PIECES; ++i)
        pieces.push_back(data::build_falling_piece(element_index, static_cast<std::uint8_t>(*complete.slots[i]),
                                                   static_cast<std::uint8_t>(i), complete.anchor, complete.origin,
                                                   complete.part_points[i]));
    const CinematicAnchor anchor{complete.anchor, complete.origin};
    register_falling_cinematic(state.world, part.owner,
                               build_falling_program(family->element, anchor, pieces, state.world.clip),
                               queue_start_input(anchor));
}

// Kind 63's homing spells: each part places one projectile, whose model kind follows the element and whose
// model index is the group's first word; a later part for a slot replaces it.
void queue_clump_part(HomingCinematicFx& state, const CinematicQueueFrame& frame, const ce::Part& part,
                      const QueueElementFamily& family) {
    if (part.part_index >= family.parts) return queue_drop(state, NOTE_PART_INDEX, part.owner, part.part_index);
    const std::uint8_t kind = queue_clump_asset(family.element);
    // A group without words uses model 0; words after the first are not read here.
    const std::uint32_t index = part.group_words.empty() ? 0 : part.group_words[0];
    // The range test comes before the cast to a byte; without it an index of 256 would be taken
    // for model 0.
    if (index > 0xFF || !clump_asset_known(kind, static_cast<std::uint8_t>(index)))
        return queue_drop(state, NOTE_CLUMP_WORDS, part.owner, index);
    if (data::cinematic_owner_registered(state.world, part.owner)) return;
    const bool plain = queue_plain(frame);
    CinematicGroup* group = open_cinematic_group(state, part, plain, family.parts, true);
    if (group == nullptr) return;
    group->slots[part.part_index] = part.value;
    // Without a position of its own the projectile starts at the anchor.
    group->part_points[part.part_index] = part.part_position.value_or(part.anchor);
    if (!queue_group_whole(*group)) return;
    const CinematicGroup complete = queue_take_group(state, {part.kind, part.owner});
    // Only element 128 depends on the tier, with 4.0 for tier 3 and 8.0 for tier 4; elements 4 and
    // 16 use 1.5 in both.
    const NativeFloat scale = family.element != 128 ? QUEUE_CLUMP_SCALE
                              : family.tier == 3     ? QUEUE_CLUMP_SCALE_DARK_3
                                                     : QUEUE_CLUMP_SCALE_DARK_4;
    const CinematicAnchor anchor{complete.anchor, complete.origin};
    std::vector<data::HomingProjectile> projectiles;
    projectiles.reserve(family.parts);
    // One model index serves the whole group, since parts with other words were refused. The loop
    // number follows the slot, not the order of arrival.
    for (std::uint16_t i = 0; i < family.parts; ++i)
        projectiles.push_back(clump_projectile(anchor, complete.part_points[i], kind, static_cast<std::uint8_t>(index),
                                               scale, i));
    register_clump_cinematic(state.world, part.owner, build_clump_program(family.tier, family.element, anchor, projectiles),
                             queue_start_input(anchor), state.world.clip);
}

// The kind picks the table and the effect then picks the row. An effect its kind does not list
// leaves the family null and the part is ignored without a log entry.
void queue_part(HomingCinematicFx& state, const CinematicQueueFrame& frame, const ce::Part& part) {
    const QueueFamily* family = nullptr;
    switch (part.kind) {
        case 50: family = queue_family(QUEUE_FAMILY_50, part.effect); break;
        case 52: family = queue_family(QUEUE_FAMILY_52, part.effect); break;
        case 54: family = queue_family(QUEUE_FAMILY_54, part.effect); break;
        case 56:
            // These values do not go through queue_value_part, as their group is shared with the
            // geometry parts of kind 63.
            if (part.effect == GATHERED_TRACK_EFFECT || part.effect == GATHERED_BURST_EFFECT)
                queue_gathered_part(state, frame, part);
            return;
        case 58: family = queue_family(QUEUE_FAMILY_58, part.effect); break;
        case 63:
            // Kind 63 carries three sorts of parts, told apart by effect alone. The tables for the
            // waves and the homing spells have no effect in common, so the order of the tests does
            // not change the result.
            if (part.effect == GATHERED_TRACK_EFFECT) return queue_gathered_part(state, frame, part);
            if (const QueueFamily* wave = queue_family(QUEUE_FAMILY_WAVE, part.effect))
                return queue_wave_part(state, frame, part, *wave);
            if (const auto clump = std::ranges::find(QUEUE_FAMILY_CLUMP, part.effect, &QueueElementFamily::effect);
                clump != QUEUE_FAMILY_CLUMP.end())
                queue_clump_part(state, frame, part, *clump);
            return;
        default: return;
    }
    if (family) queue_value_part(state, frame, part, *family);
}

void queue_new_cinematics(HomingCinematicFx& state, std::span<const data::ServerCinematicEvent> events,
                          const CinematicQueueFrame& frame) {
    for (const data::ServerCinematicEvent& event : events) {
        const std::uint8_t kind = data::server_cinematic_kind(event);
        // Each event passes this test before a field is used to start something. A bad one is
        // logged with its kind as the value, and the loop goes on with the next.
        if (!data::queued_cinematic_kind(kind) || !data::server_cinematic_event_valid(event)) {
            queue_drop(state, NOTE_EVENT_KIND, data::server_cinematic_owner(event), kind);
            continue;
        }
        // Events that do not start a cinematic, such as the steering ones, are skipped in silence;
        // queue_steer has already read those.
        if (!data::starting_cinematic_kind(kind)) continue;
        if (const auto* start = std::get_if<ce::Start>(&event)) {
            queue_start_point(state, *start);
        } else if (const auto* part = std::get_if<ce::Part>(&event)) {
            queue_part(state, frame, *part);
        } else if (const auto* point = std::get_if<ce::PointPart>(&event)) {
            queue_falling_part(state, frame, *point);
        } else if (const auto* animation = std::get_if<ce::Animation>(&event)) {
            queue_animation(state, frame, *animation);
        }
    }
}

}  // namespace

// Lets other code send one command through the same routing. The command is taken by value because
// the routing may move it into the output, which is appended to and not cleared here.
void route_cinematic_command(HomingCinematicFx& state, std::vector<FieldSoundCue>& cues, std::uint64_t owner,
                             data::CombatEffectCommand command, std::vector<data::CombatEffectCommand>& out) {
    queue_command(state, cues, owner, command, out);
}

void apply_cinematic_tint(HomingCinematicFx& state, std::int32_t hold) {
    // A positive hold restarts the whole tint with its fade and colour. Zero ends only the hold
    // and leaves the fade and colour as they are, and a negative value changes nothing.
    if (hold > 0) state.tint = {hold, CINEMATIC_TINT_FADE, CINEMATIC_TINT_COLOUR};
    else if (hold == 0) state.tint.hold = 0;
}

void start_cinematic_flash(HomingCinematicFx& state) {
    // Takes the first channel whose flags are 0, the mark of a free one. When none is free the
    // flash is left out and the running ones go on.
    for (data::ScreenEffectChannel& channel : state.flash_channels.channels) {
        if (channel.flags != 0) continue;
        // Resets the channel first, so that fields not set below do not keep values from its last
        // use.
        channel = data::ScreenEffectChannel{};
        channel.rect = {NativeFloat{0}, NativeFloat{0}, data::native_word(512.0f), data::native_word(384.0f)};
        channel.start_colour = QUEUE_FLASH_START;
        channel.target_colour = QUEUE_FLASH_END;
        channel.flags = QUEUE_FLASH_FLAGS;
        channel.counter = 0;
        channel.duration = QUEUE_FLASH_STEPS;
        return;
    }
}

void run_cinematic_queue(HomingCinematicFx& state, std::span<const data::ServerCinematicEvent> events,
                         const CinematicQueueFrame& frame, std::vector<data::CombatEffectCommand>& out) {
    // The caller's list is emptied, so after the call it holds only commands from this run. The
    // frame's cues and the pending requests are appended to instead.
    out.clear();
    TransportedValues transported;
    // Steering must come before the step, which is to see this frame's targets and spawn values.
    queue_steer(state, events, queue_plain(frame), transported);
    queue_step_world(state, frame, transported);
    queue_lead_points(state);
    read_cinematic_commands(state.world, state.queue_commands);
    // Each command may be moved out of the list here, so the entries are not to be read again and
    // the list is cleared right after.
    for (data::CinematicCommand& raised : state.queue_commands)
        queue_command(state, frame.cues, raised.owner, raised.command, out);
    state.queue_commands.clear();
    // Goes through the same events a second time, now for the starting kinds. It comes after the
    // step and the routing, so steering sent in the same batch as an owner's start was applied
    // before that owner existed.
    queue_new_cinematics(state, events, frame);
}

}  // namespace ostwend::client
