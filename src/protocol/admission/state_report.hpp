#pragma once

// The periodic town and field state reports (request kinds 9 and 11) and the encodings of the one-shot values
// they carry: the field UI's pending request, an item use, a transfer choice, a map point and a field activity.

#include "protocol/admission/field_events.hpp"
#include "protocol/admission/field_objects.hpp"
#include "protocol/admission/location.hpp"
#include "protocol/admission/message.hpp"
#include "protocol/admission/session_snapshot.hpp"
#include "protocol/chat.hpp"
#include "protocol/social.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <variant>
#include <vector>

namespace ostwend::protocol {

/// The next report sequence: one step on, skipping 0 after the wrap.
std::uint32_t next_report_sequence(std::uint32_t sequence);

inline constexpr std::uint8_t UI_REQUEST_NONE = 255;
inline constexpr std::uint8_t UI_REQUEST_KIND_LIMIT = 23;

struct UiItemSlot {
    ItemRef item;
    std::uint8_t value = 0;
    friend bool operator==(const UiItemSlot&, const UiItemSlot&) = default;
};

/// Forms 0..6; each form writes only its own fields.
struct UiRequestKind2 {
    std::uint8_t form = 0;
    Identity bytes{};                               // form 0
    std::uint64_t first = 0;                        // forms 1..6
    std::uint64_t second = 0;                       // forms 2, 3, 5
    std::uint32_t word = 0;                         // form 2
    std::uint8_t value = 0;                         // form 1
    std::array<std::optional<UiItemSlot>, 3> slots;  // form 2; an unset slot ends the payload
    friend bool operator==(const UiRequestKind2&, const UiRequestKind2&) = default;
};

/// The field UI's pending request: kind 0..23 or UI_REQUEST_NONE; each kind writes only its own fields.
struct UiRequest {
    std::uint8_t kind = UI_REQUEST_NONE;
    Identity bytes{};  // kinds 0, 11, 15, 21; the identity of kinds 12..14, 19, 20 and of a Tell (kind 9)
    UiRequestKind2 kind2;
    std::uint16_t area_server = 0;     // kinds 4, 5, 6, 22
    std::array<std::uint32_t, 3> words{};  // kinds 5, 6, 23
    std::uint8_t value = 0;  // the byte of kinds 5, 8, 12..14, 19, 20; the slot of 7; the channel of 9; the rule of 16
    ShortcutSlot shortcut;   // kind 7
    ChatText chat;           // kind 9
    CardDescription card;    // kind 10
    friend bool operator==(const UiRequest&, const UiRequest&) = default;
};

/// The pending item use: form -1 (none) or 0..10; each form writes only its own fields.
struct ItemUseRequest {
    std::int32_t form = -1;
    std::uint64_t id = 0;
    std::uint64_t other = 0;  // forms 1, 2, 3, 8
    std::uint32_t word = 0;   // form 0
    std::array<std::uint8_t, 4> bytes{};
    std::uint16_t value = 0;             // forms 3..6
    std::optional<std::uint8_t> second;  // form 6; 255 on the wire when absent
    friend bool operator==(const ItemUseRequest&, const ItemUseRequest&) = default;
};

struct TransferToServer {
    std::uint16_t value = 0;
    friend bool operator==(const TransferToServer&, const TransferToServer&) = default;
};
struct TransferWithPayload {
    std::uint16_t value = 0;
    std::array<std::uint32_t, 3> payload{};
    friend bool operator==(const TransferWithPayload&, const TransferWithPayload&) = default;
};
struct TransferReturn {
    friend bool operator==(const TransferReturn&, const TransferReturn&) = default;
};
using PendingTransfer = std::variant<std::monostate, TransferToServer, TransferWithPayload, TransferReturn>;

/// A surface cell or a dungeon room, the same form as an object's place.
using MapPoint = ObjectPlace;

struct ActivityTap {  // form 0
    std::uint8_t value = 0;
    friend bool operator==(const ActivityTap&, const ActivityTap&) = default;
};
struct ActivityStop {  // form 1
    friend bool operator==(const ActivityStop&, const ActivityStop&) = default;
};
struct ActivityAim {  // form 2
    std::uint8_t value = 0;
    std::uint64_t id = 0;
    std::uint8_t a = 0;  // at most 39
    std::uint8_t b = 0;  // at most 9
    std::uint16_t word = 0;
    friend bool operator==(const ActivityAim&, const ActivityAim&) = default;
};
struct ActivityChoice {  // form 3
    std::uint8_t a = 0;  // at most 17
    std::optional<std::uint8_t> c;  // at most 28
    std::uint8_t b = 0;  // at most 2
    friend bool operator==(const ActivityChoice&, const ActivityChoice&) = default;
};
struct ActivityPick {  // form 4
    std::uint8_t a = 0;  // at most 17
    std::optional<std::uint8_t> c;  // at most 28
    friend bool operator==(const ActivityPick&, const ActivityPick&) = default;
};
/// The index is the form + 1; index 0 is none.
using FieldActivityRequest =
    std::variant<std::monostate, ActivityTap, ActivityStop, ActivityAim, ActivityChoice, ActivityPick>;

inline constexpr std::uint16_t REPORT_TARGET_VALUE_MAX = 339;

struct ReportTarget {
    std::uint64_t id = 0;
    std::uint16_t value = 0;
    ActorRef actor;
    friend bool operator==(const ReportTarget&, const ReportTarget&) = default;
};

namespace requests {
struct TownStateReport {  // 9
    static constexpr std::uint8_t KIND = 9;
    std::uint32_t player = 0;
    std::uint32_t sequence = 0;
    Position position;
    float facing = 0.0f;
    std::uint32_t echo_a = 0;
    std::uint32_t echo_b = 0;
    UiRequest request;
    ItemUseRequest item_use;
    PendingTransfer transfer;
    friend bool operator==(const TownStateReport&, const TownStateReport&) = default;
};
struct FieldStateReport {  // 11
    static constexpr std::uint8_t KIND = 11;
    std::uint32_t value_c = 0;
    AreaLocation location;
    std::uint32_t sequence = 0;
    Position position;
    float facing = 0.0f;
    std::uint8_t byte_d = 0;
    std::uint8_t byte_e = 0;
    std::optional<std::uint32_t> value_f;
    std::uint32_t echo_a = 0;
    std::uint32_t echo_b = 0;
    std::uint64_t value_g = 0;
    UiRequest request;
    ItemUseRequest item_use;
    Position second_position;
    float second_facing = 0.0f;
    std::optional<MapPoint> map_point;
    std::optional<std::uint64_t> id_h;
    std::optional<std::uint64_t> id_i;
    std::optional<std::uint64_t> id_j;
    std::optional<std::uint64_t> id_k;
    FieldActivityRequest activity;
    std::optional<ReportTarget> target;
    friend bool operator==(const FieldStateReport&, const FieldStateReport&) = default;
};
}  // namespace requests

// Each writer appends its encoding or returns InvalidValue; a caller drops what was written on failure.
std::expected<void, MessageError> encode_ui_request(std::vector<std::uint8_t>& out, const UiRequest& request);
std::expected<void, MessageError> encode_ui_request_kind2(std::vector<std::uint8_t>& out, const UiRequestKind2& p);
std::expected<void, MessageError> encode_item_use(std::vector<std::uint8_t>& out, const ItemUseRequest& use);
void encode_pending_transfer(std::vector<std::uint8_t>& out, const PendingTransfer& transfer);
std::expected<void, MessageError> encode_map_point(std::vector<std::uint8_t>& out, const MapPoint& point);
std::expected<void, MessageError> encode_field_activity(std::vector<std::uint8_t>& out,
                                                        const FieldActivityRequest& activity);
void write_actor_ref(std::vector<std::uint8_t>& out, const ActorRef& actor);

std::expected<void, MessageError> write_town_state_report(std::vector<std::uint8_t>& out,
                                                          const requests::TownStateReport& report);
std::expected<void, MessageError> write_field_state_report(std::vector<std::uint8_t>& out,
                                                           const requests::FieldStateReport& report);

}  // namespace ostwend::protocol
