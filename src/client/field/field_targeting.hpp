#pragma once

// Which thing the local character is turned to each step (an enemy, another character, a field object or food, a
// symbol, a statue or the pond), the lock held with the interact button, the action the interact button takes,
// and the blink of the target marker.

#include "data/native/native_matrix.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace ostwend::data {
struct Catalog;
}

namespace ostwend::client {

struct FieldScene;
struct FieldSymbol;
struct FieldStatue;

inline constexpr std::int32_t TARGET_KIND_NONE = -1;
inline constexpr std::int32_t TARGET_KIND_ENEMY = 0;
inline constexpr std::int32_t TARGET_KIND_CHARACTER = 1;
inline constexpr std::int32_t TARGET_KIND_OBJECT = 2;
inline constexpr std::int32_t TARGET_KIND_SYMBOL = 3;
inline constexpr std::int32_t TARGET_KIND_STATUE = 4;
inline constexpr std::int32_t TARGET_KIND_POND = 5;

inline constexpr std::uint8_t REQUEST_BREAK_PROP = 17;
inline constexpr std::uint8_t REQUEST_OPEN_CHEST = 21;

/// What the field context decided this step before the automatic choice.
struct TargetingRequest {
    std::array<std::uint32_t, 2> player_target{};  // flag, character id
    bool cancel_enemy = false;
    std::optional<std::uint64_t> enemy;  // an enemy the context asks for
};

/// The inputs every test of one step shares.
struct TargetingInput {
    data::NativeFloat facing;
    data::NativeFloat reach;  // the local character's reach radius
    bool view_mode_one = false;  // the follow camera's view mode is 1
    bool interact_held = false;     // bit 5 of the first button word
    bool interact_pressed = false;  // bit 5 of the second button word
    data::NativeVec4 camera{};      // the camera's eye, for the speech partner's distance
    TargetingRequest request;
};

/// The field UI's part in targeting: the member list, the partner marker and the windows the interact button opens.
class TargetingUi {
public:
    virtual ~TargetingUi() = default;
    virtual bool stick_idle() const = 0;
    /// The member the UI has selected while its pending-selection word is 1.
    virtual std::optional<std::uint32_t> pending_selection() const = 0;
    virtual bool member_visible(std::uint32_t player) const = 0;
    virtual bool pond_window_open() const = 0;
    virtual void set_speech_partner(bool shown, const std::array<float, 4>& anchor) = 0;
    /// True when the interaction menu opened.
    virtual bool open_player_interaction(std::uint32_t player) = 0;
    /// True when the idol window opened.
    virtual bool open_idol_window(std::uint64_t statue) = 0;
    virtual void reset_button_hold() = 0;
};
/// The field UI's part as the scene's UI keeps it: the stick-idle flag and waiting selection of its walking state,
/// its pond window, and the interaction menu and idol window of its state. A UI without a state of its own opens
/// no window.
class SceneTargetingUi final : public TargetingUi {
public:
    explicit SceneTargetingUi(FieldScene& scene) : scene_(scene) {}
    bool stick_idle() const override;
    std::optional<std::uint32_t> pending_selection() const override;
    bool member_visible(std::uint32_t player) const override;
    bool pond_window_open() const override;
    void set_speech_partner(bool shown, const std::array<float, 4>& anchor) override;
    bool open_player_interaction(std::uint32_t player) override;
    bool open_idol_window(std::uint64_t statue) override;
    void reset_button_hold() override;

private:
    FieldScene& scene_;
};

/// Runs the step's choice, lock, interaction and marker over the scene.
void update_field_targeting(FieldScene& scene, const data::Catalog& catalog, const TargetingInput& input,
                            TargetingUi& ui);

/// Where a symbol and a statue stand, and whether they can be targeted now.
data::NativeVec4 symbol_position(const FieldSymbol& symbol);
data::NativeVec4 statue_position(const FieldStatue& statue);
bool symbol_targetable(const FieldSymbol& symbol);
bool statue_targetable(const FieldStatue& statue);

}  // namespace ostwend::client
