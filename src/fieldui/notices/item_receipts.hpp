#pragma once

// How received items reach the player: the routing options, the receipt dialog's state machine, the timed
// notices, and the small timed records kept beside them: the speech texts of nearby speakers and the field
// banner's animation. Also the item-stack capacity test of the shop and storage windows.

#include "data/native/native_float.hpp"
#include "fieldui/cells/cell_batch.hpp"
#include "fieldui/chat/chat_types.hpp"
#include "fieldui/notices/notification_log.hpp"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ostwend::data {
struct Catalog;
}
namespace ostwend::desktop {
struct Layers;
struct MessageWindow;
struct NameSubstitution;
struct UiSound;
}  // namespace ostwend::desktop

namespace ostwend::fieldui {

struct FieldNotice;
struct FieldUi;
struct WindowSkins;

/// The "Alternative Notification Routing" options, in the settings' order.
struct NoticeRouting {
    bool chests = false;
    bool breakables = false;
    bool key_items = false;
    bool hald_rewards = false;
    bool party = false;
    bool personal = false;
    bool filter_system = false;

    bool operator==(const NoticeRouting&) const = default;
};
/// The routing of the settings' option bytes (the first seven; a short list leaves the rest off).
NoticeRouting notice_routing_from_bytes(std::span<const std::uint8_t> bytes);

/// Where received items came from; each kind but 4 has a routing option that turns its dialog into a notice.
enum class ReceiptKind : std::uint8_t { Chest = 0, Breakable = 1, KeyItem = 2, HaldReward = 3, Other = 4 };
/// Whether the kind's routing option is on (never for Other).
bool receipt_kind_routed(const NoticeRouting& routing, ReceiptKind kind);

inline constexpr std::uint16_t TIMED_NOTICE_FRAMES = 180;

struct TimedNotice {
    std::string text;
    std::uint16_t frames = TIMED_NOTICE_FRAMES;

    bool operator==(const TimedNotice&) const = default;
};

struct ReceiptItem {
    std::uint16_t id = 0;
    std::uint8_t category = 0;

    bool operator==(const ReceiptItem&) const = default;
};

/// The receipt dialog: items waiting, and the state 0 (idle) .. 4 it cycles through.
struct ItemReceiptState {
    std::deque<ReceiptItem> items;
    std::uint16_t counter = 0;
    std::uint8_t state = 0;

    bool operator==(const ItemReceiptState&) const = default;
};

struct SpeechSlot {
    std::optional<std::string> text;
    std::array<std::uint8_t, 16> speaker{};
    std::uint16_t frames = 0;

    bool operator==(const SpeechSlot&) const = default;
};
using SpeechSlots = std::array<SpeechSlot, 4>;

inline constexpr std::uint16_t SPEECH_FRAMES = 120;

/// The field banner: a two-strip announcement that flies in, stands, grows and fades; the steady strip's pulse.
struct BannerState {
    std::vector<CellItem> cells;  // rebuilt every frame, presented by the hub
    bool active = false;
    std::uint32_t timer = 0;
    NativeFloat scale;
    NativeFloat rise;
    std::int32_t source_row = 0;  // texel row of the upper strip in the banner sheet
    std::int32_t x_offset = 0;
    std::uint32_t pulse_counter = 0;  // 0..48
    std::uint32_t pulse = 0;          // 0..96

    bool operator==(const BannerState&) const = default;
};

/// Starts a banner: 90 frames from scale 2 at its resting height.
void start_banner(BannerState& banner, std::int32_t source_row, std::int32_t x_offset);

/// A local NPC's talk: the speaker and its pages of up to three lines each.
using LocalNpcPage = std::array<std::optional<std::string>, 3>;
struct LocalNpcConversation {
    std::string speaker;
    std::vector<LocalNpcPage> pages;

    bool operator==(const LocalNpcConversation&) const = default;
};

/// The group of the field UI these records live in.
struct ReceiptNotices {
    ItemReceiptState receipts;
    std::deque<TimedNotice> timed_notices;
    SpeechSlots speech{};
    BannerState banner;
};

/// What a presenter call did: whether the dialog is idle afterwards and whether it took items.
struct ReceiptProgress {
    bool idle = false;
    bool worked = false;

    bool operator==(const ReceiptProgress&) const = default;
};

/// Where the presenter writes: the dialog window and its names, the pad, and the logs and queues it feeds.
struct ReceiptTargets {
    desktop::MessageWindow& window;
    const desktop::NameSubstitution& names;
    std::vector<desktop::UiSound>& sounds;
    ChatLog& chat_log;
    NotificationLog& notification_log;
    std::deque<TimedNotice>& timed_notices;
};
struct ReceiptPad {
    std::uint32_t pressed = 0;
    std::uint32_t repeating = 0;
};

/// The catalogue's English name of a received item (items from category 10 on, equipment below); none, with a log
/// line naming it, when the catalogue lacks it.
std::optional<std::string> receipt_name(const data::Catalog& catalog, const ReceiptItem& item);

/// One frame of the receipt presenter. An item the catalogue lacks (the server names it) is skipped with a
/// log line naming it.
ReceiptProgress show_item_receipt(ItemReceiptState& state, const ReceiptTargets& targets, const ReceiptPad& pad,
                                  const data::Catalog& catalog, const NoticeRouting& routing, ReceiptKind kind);

/// Routes one received item (an ItemObtained notice, logged first) or a party member's receipt (MemberReceived,
/// put in the chat log): a 180-frame notice when the routing options ask for one, else the notice waits in the
/// field notice queue. Other kinds are logged and dropped.
void route_item_receipt(FieldUi& ui, const FieldNotice& notice, ReceiptKind kind, bool is_key_item);

/// Opens the menu message window as a panel at (39, 328) on the current page of the conversation at hand, the
/// speaker's name as its title. A missing conversation or a page past its end stops ("validated local NPC page").
void show_local_npc_page(FieldUi& ui, const desktop::NameSubstitution& names);

/// The speaker's new text in its own slot (or the first free one) for 120 frames; dropped when four others talk.
void set_speech_text(SpeechSlots& slots, const std::array<std::uint8_t, 16>& speaker, std::string_view text);
/// One frame of every speech text; a text whose frames run out is removed.
void tick_speech_texts(SpeechSlots& slots);

/// One frame of the banner: the steady strip's pulse, then the announcement's two strips as cells.
void step_banner(BannerState& banner, std::int32_t kind, std::int32_t arg, bool allowed);

/// The number right-aligned in `width` columns of a fixed 12-unit pitch, each character its own text of the
/// skins' small font on layer 242, in the colour word's RGB (R in the low byte) at the alpha.
void draw_digit_string(const WindowSkins& skins, desktop::Layers& layers, std::uint8_t alpha, float x, float y,
                       std::int32_t width, std::uint64_t number, std::uint32_t colour);

/// A row of an inventory or storage list as the capacity test reads it.
struct StackRow {
    std::uint8_t category = 0;
    std::uint16_t id = 0;
    std::optional<std::uint8_t> quantity;  // none: a row that does not stack

    bool operator==(const StackRow&) const = default;
};
inline constexpr std::uint8_t MAX_STACK = 99;
inline constexpr std::size_t MAX_INVENTORY_KINDS = 40;

/// Whether one more unit of the candidate would not fit: into the inventory (its second list searched first,
/// at most 40 kinds), or into a storage of `limit` rows.
bool stack_is_full(std::span<const StackRow> inventory_first, std::span<const StackRow> inventory_second,
                   std::size_t inventory_kinds, std::span<const StackRow> storage, std::size_t storage_count,
                   std::size_t limit, bool into_inventory, const StackRow& candidate);

}  // namespace ostwend::fieldui
