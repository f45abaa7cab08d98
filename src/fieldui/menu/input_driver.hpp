#pragma once

// The one entry through which the pad reaches the field UI: each step walks the windows in a fixed order and lets
// exactly one take the input; the personal menu's own pages, lists and confirmations are handled here.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace ostwend::data {
struct Catalog;
}

namespace ostwend::fieldui {

class FieldActionEvaluator;
struct FieldUi;
struct UiRequest;

/// The step's pad words in the game's layout and the pointer values.
struct FrameInput {
    std::uint32_t held = 0;
    std::uint32_t pressed = 0;
    std::uint32_t repeat = 0;  // pressed plus the auto-repeat pulses
    std::int32_t pointer_x = 0;
    std::int32_t pointer_y = 0;
};

/// What the scene's handles give the windows; the town passes none. The field passes its action evaluator,
/// which every step asks about the actions the menu shows.
struct UiStepContext {
    const data::Catalog* catalog = nullptr;
    FieldActionEvaluator* evaluator = nullptr;
};

/// The pointer values and whether pointer input may act this step.
struct PointerGate {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool allowed = false;
    friend bool operator==(const PointerGate&, const PointerGate&) = default;
};

/// The step's record: all flags clear (nothing wanted the input), the three taken flags set, or only the
/// menu-closed flag, set on the step the menu closes with nothing else left open.
struct UiStepResult {
    PointerGate pointer;
    bool pad_taken = false;
    bool camera_taken = false;
    bool action_taken = false;
    bool menu_closed = false;
    friend bool operator==(const UiStepResult&, const UiStepResult&) = default;
};

/// The stages in the order they are asked; each passes or ends the step.
enum class DriverStage : std::uint8_t {
    PointerGate,
    ChatLineFade,
    Announcement,
    NotificationLog,
    ChatLog,
    PlayerTrade,
    ChatInputLine,
    InteractionMenu,
    DepartureAndTalk,
    ShopWindow,
    ReturnToFieldDialog,
    PendingItemUse,
    ShoulderState,
    IdolAndPond,
    AnnouncementSequenceAndTargetAction,
    ListPickerAndPages,
    TargetPicker,
    GateOutChoice,
    GateAndNotices,
    ShortcutChords,
    InventoryTools,
    PersonalMenu,
    WordListBookkeeping,
};
inline constexpr std::size_t DRIVER_STAGE_COUNT = 23;

/// The stages in their order.
std::span<const DriverStage> driver_stages();

/// One step of input handling; the stage that ended it is stored in `ended_at` when given.
UiStepResult update_field_ui(FieldUi& ui, const FrameInput& input, const UiStepContext& context,
                             DriverStage* ended_at = nullptr);

/// Whether pointer input may act this step, with the values when it may.
PointerGate pointer_gate(const FieldUi& ui, std::int32_t x, std::int32_t y);

/// Moves the current page's cursor, or the open list's, with wrap-around.
void move_menu_cursor(FieldUi& ui, bool down);
/// On a book of more than 10 addresses: the same row of the next or previous page of 10.
void page_address_list(FieldUi& ui, bool forward);
/// Opens `Confirm` with its message and the complete request it sets on "Yes"; the cursor on "Yes".
void open_confirm_prompt(FieldUi& ui, const UiRequest& request, std::string_view text);

/// The shortcut slot (0..15) of a held shoulder and a pressed face button; none for two of either.
std::optional<std::uint8_t> shortcut_chord(std::uint32_t held, std::uint32_t pressed);

/// The up/down movement of a list cursor in an 8-row window; whether anything moved or a highlight cleared.
bool step_list_cursor(std::uint64_t& cursor, std::uint64_t& top, bool& pointer_highlight, std::uint64_t rows,
                      std::uint32_t repeat);

}  // namespace ostwend::fieldui
