#pragma once

// The records of the field's statues, symbol bodies and pond, as the server describes them and as the field keeps
// them.

#include "client/effects/pond/pond_figure.hpp"
#include "client/effects/statues/idol.hpp"
#include "client/field/id_set.hpp"
#include "data/native/native_matrix.hpp"
#include "world/collision/collision_types.hpp"
#include "world/model/scene_cache.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ostwend::client {

inline constexpr std::uint64_t FIELD_ENTRY_ABSENT = 0;
inline constexpr std::uint64_t FIELD_ENTRY_OWNED = 1;
inline constexpr std::uint64_t FIELD_ENTRY_LIST_END = 2;  // an entry list ends early here

struct StatueUpdate {
    std::uint64_t tag = 0;    // 1: `owner` holds the statue
    std::uint64_t owner = 0;
    std::uint64_t id = 0;
    std::array<std::uint8_t, 16> first_block{};
    std::array<std::uint8_t, 16> second_block{};
    std::uint8_t kind = 0;  // 38..44
    std::array<std::uint8_t, 7> tail{};
    friend bool operator==(const StatueUpdate&, const StatueUpdate&) = default;
};

struct SymbolUpdate {
    std::uint64_t tag = 0;
    std::uint64_t owner = 0;
    std::uint64_t id = 0;
    std::array<std::uint64_t, 4> placement{};
    std::uint16_t value = 0;
    std::uint8_t byte = 0;
    std::uint32_t word = 0;
    std::uint8_t last = 0;
    friend bool operator==(const SymbolUpdate&, const SymbolUpdate&) = default;
};

/// The model, pose and effect state that a statue or symbol builder keeps for its body.
class FieldBody {
public:
    virtual ~FieldBody() = default;
    /// Drops the body's animation state (a symbol reset).
    virtual void clear_animation() {}
};

inline constexpr std::uint8_t STATUE_FIRST_KIND = 38;
inline constexpr std::uint8_t STATUE_LAST_KIND = 44;

struct FieldStatue {
    StatueUpdate update;
    std::uint32_t emitter_state = 0;  // 1 while the statue owns a particle emitter
    std::uint64_t emitter = 0;        // the emitter's generation
    std::unique_ptr<FieldBody> body;
    std::uint32_t phase = 0;
    std::uint32_t phase_word = 0;
    std::uint32_t trigger_word = 0;
    std::uint8_t kind = STATUE_FIRST_KIND;
    std::array<std::uint8_t, 3> kind_bytes{};
    world::SharedScene scene;
    std::uint64_t clip = 0;
    std::uint64_t clip_time = 0;
    std::uint32_t clip_rate = 0;
    std::array<std::uint8_t, 2> trigger_bytes{};  // the second set keeps a statue from resetting
    std::uint8_t triggered = 0;
    std::optional<Idol> idol;  // the statue's figure, from the statue builder
};

struct FieldSymbol {
    SymbolUpdate update;
    std::unique_ptr<FieldBody> body;
    std::array<std::uint64_t, 2> animation_words{};
    std::uint64_t phase = 0;
    std::uint64_t phase_word = 0;
    std::uint8_t armed = 0;
    std::uint8_t hold = 0;
    std::uint8_t active = 0;
    std::uint8_t cleared = 0;
    std::optional<world::DynamicCollider> collider;
    std::uint8_t used = 0;
};

inline constexpr std::uint8_t POND_SLOT_ITEM = 2;
inline constexpr std::uint8_t POND_SLOT_END = 254;
inline constexpr std::uint8_t POND_SLOT_EMPTY = 255;

struct PondRewardSlot {
    std::uint8_t kind = POND_SLOT_EMPTY;
    std::uint8_t byte = 0;
    std::uint16_t item = 0;
    std::uint8_t count = 0;
    std::array<std::uint8_t, 15> rest{};
    friend bool operator==(const PondRewardSlot&, const PondRewardSlot&) = default;
};

inline constexpr std::uint32_t POND_FLAG_CLOSE = 1u << 0;
inline constexpr std::uint32_t POND_FLAG_FIRST = 1u << 1;
inline constexpr std::uint32_t POND_FLAG_SECOND = 1u << 2;

struct PondState {
    std::array<PondRewardSlot, 8> rewards{};
    std::uint64_t sequence = 0;
    std::array<float, 4> camera_point{};
    std::uint8_t dialogue_byte = 0;
    std::uint8_t choice = 0;  // 0 none, else the choice number + 1
    std::uint32_t flags = 0;
    std::uint32_t actor = 0;  // the player the state concerns
    std::array<std::uint8_t, POND_SNAPSHOT_BYTES> record{};  // the whole record, as the water figure reads it
    friend bool operator==(const PondState&, const PondState&) = default;
};

struct PondReceipt {
    std::uint16_t item = 0;
    std::uint8_t count = 0;
    friend bool operator==(const PondReceipt&, const PondReceipt&) = default;
};

struct PondUpdate {
    std::uint32_t spring = 0;
    std::uint32_t actor = 0;
    std::optional<PondState> state;
    std::uint64_t sequence = 0;
    std::optional<PondReceipt> receipt;
    std::uint8_t ripple_request = 0;
    std::uint8_t leave = 0;
    std::uint8_t notice = 0;  // 1 queues a pond notice
    friend bool operator==(const PondUpdate&, const PondUpdate&) = default;
};

/// The pond's visual record.
struct FieldPond {
    data::NativeVec4 position{};
    std::uint8_t busy = 0;
    std::uint8_t visible = 0;  // labelled only while set
    std::shared_ptr<FieldBody> models;
    std::shared_ptr<PondFigure> figure;  // the spring's water figure
};

/// The dialogue record the pond window receives with each state of the local player.
struct PondDialogue {
    std::int32_t word = -1;
    bool has_choice = false;
    std::uint8_t choice = 0;  // the choice number, meaningful with `has_choice`
    std::uint16_t zero = 0;
    bool close = false;
    std::array<std::uint8_t, 2> bytes{0x00, 0xFF};
    std::uint8_t dialogue_byte = 0;
    std::uint32_t value = 4;
    friend bool operator==(const PondDialogue&, const PondDialogue&) = default;
};

/// Where the pond's sounds are heard from: the local player's position, valid on a surface field only.
struct PondListener {
    data::NativeVec4 position{};
    bool valid = false;
    data::ViewFrame view;  // the view and space the figure's tests use
};

}  // namespace ostwend::client
