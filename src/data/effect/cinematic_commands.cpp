/*
 * Turns typed command and event records back into the numeric codes they stand for, and decides
 * which of them go further. A command stores no kind of its own: command_tag derives kind and
 * selector from the active variant alternative, and command_kind, command_selector and
 * command_reaches_frame rest on that. In the other direction cinematic_command makes a default
 * record from a kind, and lay_out_cinematic_commands builds lists with it. The readable functions
 * cut a list at its first end marker without copying. Two server event types do store their kind,
 * so server_cinematic_event_valid checks it against their fields.
 */
#include "data/effect/cinematic_commands.hpp"

#include "data/core/invariant.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <type_traits>

namespace ostwend::data {
namespace {

// The selector is 32 bits wide because Values9 stores one of that width; the narrower selector
// fields widen into it without loss.
struct CommandTag {
    std::uint8_t kind;
    std::uint32_t selector;
};

// The branch is picked at compile time for each record type. Types tied to one selector return
// constants, while those spanning several read it from the record, so an Idle4 holding 5 gives {4,
// 5}. Codes of Idle6 and Idle7 pass through command_sub_kind first: code 1 gives selector 0, code
// 3 gives 3.
template <typename T>
CommandTag command_tag_of(const T& f) {
    using namespace command;
    // Records that span several selectors keep theirs.
    if constexpr (std::is_same_v<T, Burst2>) return {2, f.flash};
    else if constexpr (std::is_same_v<T, Action4>) return {4, f.action};
    else if constexpr (std::is_same_v<T, Idle4>) return {4, f.selector};
    else if constexpr (std::is_same_v<T, Action5>) return {5, f.action};
    else if constexpr (std::is_same_v<T, Idle6>) return {6, command_sub_kind(f.code)};
    else if constexpr (std::is_same_v<T, Idle7>) return {7, command_sub_kind(f.code)};
    else if constexpr (std::is_same_v<T, Values9>) return {9, f.selector};
    else if constexpr (std::is_same_v<T, Block15>) return {15, f.selector};
    else if constexpr (std::is_same_v<T, Impact0>) return {0, 0};
    else if constexpr (std::is_same_v<T, Idle0>) return {0, f.selector};
    else if constexpr (std::is_same_v<T, Tint0>) return {0, 2};
    else if constexpr (std::is_same_v<T, Sound1>) return {1, 1};
    else if constexpr (std::is_same_v<T, Particle1>) return {1, 2};
    else if constexpr (std::is_same_v<T, Flash1>) return {1, 3};
    else if constexpr (std::is_same_v<T, Tint1>) return {1, 4};
    else if constexpr (std::is_same_v<T, Particle3>) return {3, 2};
    else if constexpr (std::is_same_v<T, Sound3>) return {3, 3};
    else if constexpr (std::is_same_v<T, Sound4>) return {4, 1};
    else if constexpr (std::is_same_v<T, Word4>) return {4, 3};
    else if constexpr (std::is_same_v<T, Tint4>) return {4, 4};
    else if constexpr (std::is_same_v<T, Sound5>) return {5, 1};
    else if constexpr (std::is_same_v<T, Tint5>) return {5, 4};
    else if constexpr (std::is_same_v<T, Shake6>) return {6, 4};
    else if constexpr (std::is_same_v<T, Sound6>) return {6, 2};
    else if constexpr (std::is_same_v<T, Shake7>) return {7, 5};
    else if constexpr (std::is_same_v<T, Sound7>) return {7, 2};
    else if constexpr (std::is_same_v<T, Particle7>) return {7, 4};
    else if constexpr (std::is_same_v<T, Owner8>) return {8, 0};
    else if constexpr (std::is_same_v<T, Sound9>) return {9, 2};
    else if constexpr (std::is_same_v<T, Sound10>) return {10, 0};
    else if constexpr (std::is_same_v<T, Impact10>) return {10, 1};
    else if constexpr (std::is_same_v<T, Cues11>) return {11, 0};
    else if constexpr (std::is_same_v<T, Idle11>) return {11, 1};
    else if constexpr (std::is_same_v<T, Particle11>) return {11, 2};
    else if constexpr (std::is_same_v<T, Tint11>) return {11, 3};
    else if constexpr (std::is_same_v<T, Shake11>) return {11, 4};
    else if constexpr (std::is_same_v<T, Tint12>) return {12, 2};
    else if constexpr (std::is_same_v<T, Impact12>) return {12, 4};
    else if constexpr (std::is_same_v<T, Sound12>) return {12, 6};
    else if constexpr (std::is_same_v<T, Impact13>) return {13, 2};
    else if constexpr (std::is_same_v<T, Sound13>) return {13, 3};
    else if constexpr (std::is_same_v<T, Sound14>) return {14, 1};
    else if constexpr (std::is_same_v<T, Tint14>) return {14, 2};
    else if constexpr (std::is_same_v<T, ElementSound15>) return {15, 0};
    else if constexpr (std::is_same_v<T, Sound15>) return {15, 1};
    else if constexpr (std::is_same_v<T, Idle15>) return {15, 2};
    else if constexpr (std::is_same_v<T, Particle15>) return {15, 5};
    else if constexpr (std::is_same_v<T, TintShake15>) return {15, 6};
    else {
        // Only End may land here, so a record type added to the variant without its own branch
        // stops the build instead of being tagged as an end marker.
        static_assert(std::is_same_v<T, End>);
        return {COMBAT_COMMAND_END, 0};
    }
}

CommandTag command_tag(const CombatEffectCommand& c) {
    return std::visit([](const auto& f) { return command_tag_of(f); }, c.fields);
}

}  // namespace

std::uint8_t command_kind(const CombatEffectCommand& command) { return command_tag(command).kind; }

std::uint32_t command_selector(const CombatEffectCommand& command) { return command_tag(command).selector; }

// The kind alone decides, so every selector of these kinds is covered, idle records such as Idle4
// included.
bool driver_command_kind(std::uint8_t kind) {
    return kind == 1 || kind == 3 || kind == 4 || kind == 5 || kind == 8 || kind == 14;
}

bool command_reaches_frame(const CombatEffectCommand& command) {
    using namespace command;
    const CombatEffectFields& f = command.fields;
    // Whole kinds are settled first, which is why the list below names no record of kinds 1, 3, 4,
    // 5, 8 or 14.
    if (driver_command_kind(command_kind(command))) return false;
    if (const auto* impact = std::get_if<Impact0>(&f)) return impact->ground < 2;
    // Only bit 0 counts: a flash of 2 passes, 1 and 3 do not.
    if (const auto* burst = std::get_if<Burst2>(&f)) return (burst->flash & 1u) == 0;
    // The list names what is held back, so a new record of a non-driver kind reaches the frame
    // unless it is added here. Of kind 15, for example, Particle15, TintShake15 and Block15 pass.
    return !(std::holds_alternative<Idle0>(f) || std::holds_alternative<Tint0>(f) || std::holds_alternative<Idle6>(f) ||
             std::holds_alternative<Sound6>(f) || std::holds_alternative<Idle7>(f) || std::holds_alternative<Sound7>(f) ||
             std::holds_alternative<Particle7>(f) || std::holds_alternative<Sound9>(f) ||
             std::holds_alternative<Sound10>(f) || std::holds_alternative<Cues11>(f) || std::holds_alternative<Idle11>(f) ||
             std::holds_alternative<Tint11>(f) || std::holds_alternative<Tint12>(f) || std::holds_alternative<Sound12>(f) ||
             std::holds_alternative<Sound13>(f) || std::holds_alternative<ElementSound15>(f) ||
             std::holds_alternative<Sound15>(f) || std::holds_alternative<Idle15>(f) || std::holds_alternative<End>(f));
}

// command_kind of the result gives the same kind back, but the selector is whatever the chosen
// record implies: kind 12 yields a Tint12, whose selector is 2, not 0.
CinematicCommand cinematic_command(std::uint8_t kind, std::uint64_t owner) {
    using namespace command;
    CombatEffectFields f;
    switch (kind) {
    case 0: f = Impact0{}; break;
    case 1: f = Sound1{}; break;
    case 2: f = Burst2{}; break;
    case 3: f = Particle3{}; break;
    case 4: f = Sound4{}; break;
    case 5: f = Sound5{}; break;
    case 6: f = Idle6{}; break;
    case 7: f = Idle7{}; break;
    case 8: f = Owner8{}; break;
    case 9: f = Values9{}; break;
    case 10: f = Sound10{}; break;
    case 11: f = Cues11{}; break;
    case 12: f = Tint12{}; break;
    case 13: f = Impact13{}; break;
    case 14: f = Sound14{}; break;
    case 15: f = ElementSound15{}; break;
    case COMBAT_COMMAND_END: f = End{}; break;
    // Kinds 16 to 254 end up here. Without this case f would keep its default first alternative
    // and pass for a kind 0 impact.
    default: invariant_failure("combat effect command kind out of range");
    }
    return {owner, {std::move(f)}};
}

std::vector<CinematicCommand> lay_out_cinematic_commands(std::span<const CinematicCommand> leading,
                                                         std::span<const std::uint64_t> values,
                                                         std::span<const CinematicCommand> trailing) {
    std::vector<CinematicCommand> out;
    // Each value becomes two commands, so 1 leading, 2 values and 1 trailing reserve 6 places and
    // the insertions below never reallocate.
    out.reserve(leading.size() + 2 * values.size() + trailing.size());
    // End markers are copied like any other command; one among the leading commands would make
    // readable_commands hide everything laid out after it.
    out.insert(out.end(), leading.begin(), leading.end());
    for (const std::uint64_t value : values) {
        // The value travels in the owner field, while the Idle6 and Idle7 records keep their
        // defaults. Values 5 and 9 give kind 6 owner 5, kind 7 owner 5, kind 6 owner 9, kind 7
        // owner 9.
        out.push_back(cinematic_command(CINEMATIC_VALUE_FIRST, value));
        out.push_back(cinematic_command(CINEMATIC_VALUE_SECOND, value));
    }
    out.insert(out.end(), trailing.begin(), trailing.end());
    return out;
}

// The result is a view into the caller's storage and must not outlive it. The marker itself is
// left out; with no marker the search stops at the end and the whole span comes back.
std::span<const CombatEffectCommand> readable_commands(std::span<const CombatEffectCommand> commands) {
    const auto end = std::ranges::find_if(
        commands, [](const CombatEffectCommand& c) { return std::holds_alternative<command::End>(c.fields); });
    return commands.first(static_cast<std::size_t>(end - commands.begin()));
}

// The same cut, with the marker sought inside the wrapped command. The owner plays no part, so a
// marker raised by one owner ends the list for all.
std::span<const CinematicCommand> readable_commands(std::span<const CinematicCommand> commands) {
    const auto end = std::ranges::find_if(commands, [](const CinematicCommand& c) {
        return std::holds_alternative<command::End>(c.command.fields);
    });
    return commands.first(static_cast<std::size_t>(end - commands.begin()));
}

std::span<const FieldSoundCue> readable_cues(std::span<const FieldSoundCue> cues) {
    // The marker is a tag on the cue itself, not a separate record type. Tags 0, 1, 2, 0 return
    // the first two cues.
    const auto end = std::ranges::find(cues, CUE_END, &FieldSoundCue::option_tag);
    return cues.first(static_cast<std::size_t>(end - cues.begin()));
}

namespace {

// Merges several lambdas into one overload set for std::visit. An event alternative that none of
// them accepts fails to compile.
template <typename... F>
struct CinematicEventVisit : F... {
    using F::operator()...;
};

bool cinematic_event_one_of(std::uint8_t kind, std::initializer_list<std::uint8_t> kinds) {
    return std::ranges::find(kinds, kind) != kinds.end();
}

}  // namespace

// The return types are spelled out because std::visit needs the same type from every alternative
// and a bare literal would give int. Part and Steer hand back their stored kind unchecked.
std::uint8_t server_cinematic_kind(const ServerCinematicEvent& event) {
    return std::visit(CinematicEventVisit{[](const cinematic_event::Start&) -> std::uint8_t { return 46; },
                                          [](const cinematic_event::Steer47&) -> std::uint8_t { return 47; },
                                          [](const cinematic_event::PointPart&) -> std::uint8_t { return 48; },
                                          [](const cinematic_event::Part& p) { return p.kind; },
                                          [](const cinematic_event::Animation&) -> std::uint8_t { return 60; },
                                          [](const cinematic_event::Steer& s) { return s.kind; },
                                          [](const cinematic_event::SteerPair&) -> std::uint8_t { return 55; },
                                          [](const cinematic_event::SteerSpawn&) -> std::uint8_t { return 61; }},
                      event);
}

std::uint64_t server_cinematic_owner(const ServerCinematicEvent& event) {
    // Compiles only while every event record has an owner of the same type.
    return std::visit([](const auto& e) { return e.owner; }, event);
}

bool server_cinematic_event_valid(const ServerCinematicEvent& event) {
    if (const auto* p = std::get_if<cinematic_event::Part>(&event)) {
        if (!cinematic_event_one_of(p->kind, {50, 52, 54, 56, 58, 63})) return false;
        // Only these two kinds may carry group words, though an empty list is accepted. Their part
        // index must fit a byte: 256 is refused for kind 54 but accepted for kind 52.
        const bool grouped = p->kind == 54 || p->kind == 63;
        if (!grouped && !p->group_words.empty()) return false;
        if (grouped && p->part_index > 0xFF) return false;
        // The comparison works both ways: kind 63 must have a part position, and the other kinds
        // must not.
        return p->part_position.has_value() == (p->kind == 63);
    }
    // Kinds 47, 55 and 61 have record types of their own and are therefore refused in a Steer.
    if (const auto* s = std::get_if<cinematic_event::Steer>(&event))
        return cinematic_event_one_of(s->kind, {49, 51, 53, 57, 59, 64});
    if (const auto* a = std::get_if<cinematic_event::Animation>(&event)) {
        constexpr std::array<std::uint16_t, 6> animations{203, 204, 251, 252, 283, 284};
        return std::ranges::find(animations, a->effect) != animations.end();
    }
    // The remaining types fix their kind by type alone, so no stored code can contradict their
    // fields.
    return true;
}

std::optional<std::uint64_t> server_cinematic_value(const ServerCinematicEvent& event) {
    // A value of 0 is still present, unlike nullopt. SteerSpawn has a value field too, but it is
    // not reported here.
    if (const auto* p = std::get_if<cinematic_event::Part>(&event)) return p->value;
    return std::nullopt;
}

}  // namespace ostwend::data
