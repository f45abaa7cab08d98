// Town and field state reports built from arbitrary bytes (every field, carried or not): the encoder refuses the
// report, or the account test server's decoder reads the message back and its values encode to the same bytes.
#include "protocol/admission/request.hpp"
#include "protocol/admission/state_report.hpp"
#include "support/account_server_messages.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

using namespace ostwend::protocol;

// Takes bytes from the input, zeros once it runs out.
struct StateReportFuzzInput {
    // What is still unread. Each take shortens it from the front, so the order of the calls
    // decides which field gets which bytes.
    std::span<const std::uint8_t> rest;
    std::uint8_t u8() {
        if (rest.empty()) return 0;
        const std::uint8_t v = rest.front();
        rest = rest.subspan(1);
        return v;
    }
    std::uint16_t u16() { return static_cast<std::uint16_t>(u8() << 8 | u8()); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(u16()) << 16 | u16(); }
    std::uint64_t u64() { return static_cast<std::uint64_t>(u32()) << 32 | u32(); }
    // Any bit pattern is let through, so NaNs, infinities and negative zero reach the encoder.
    float f32() { return std::bit_cast<float>(u32()); }
    template <std::size_t N>
    std::array<std::uint8_t, N> bytes() {
        std::array<std::uint8_t, N> out{};
        for (auto& b : out) b = u8();
        return out;
    }
    // The argument is evaluated before the call, so the value's bytes are taken first and the
    // deciding byte after them, even when the value is then dropped: 07 01 gives 7, 07 00 gives
    // nothing.
    template <typename T>
    std::optional<T> maybe(T value) {
        return u8() % 2 ? std::optional<T>(value) : std::nullopt;
    }
    Position position() { return {f32(), f32(), f32()}; }
};

UiRequest state_report_fuzz_ui(StateReportFuzzInput& in) {
    UiRequest r;
    const std::uint8_t kind = in.u8();
    // Bytes from 200 up mean no request; the rest fold into 0 to 25, so 199 becomes 17.
    r.kind = kind >= 200 ? UI_REQUEST_NONE : static_cast<std::uint8_t>(kind % 26);
    r.bytes = in.bytes<16>();
    r.kind2.form = in.u8() % 8;
    r.kind2.bytes = in.bytes<16>();
    r.kind2.first = in.u64(), r.kind2.second = in.u64(), r.kind2.word = in.u32(), r.kind2.value = in.u8();
    for (auto& slot : r.kind2.slots) slot = in.maybe(UiItemSlot{{static_cast<std::uint8_t>(in.u8() % 16), in.u16()}, in.u8()});
    r.area_server = in.u16();
    for (auto& w : r.words) w = in.u32();
    r.value = in.u8() % 6;
    // This reader works on its own position over the unread bytes and does not advance the input,
    // so the chat text below starts from the same bytes. If decoding fails, the shortcut keeps its
    // default.
    BodyReader slot_reader(in.rest, 0);
    if (auto slot = decode_shortcut_slot(slot_reader)) r.shortcut = *slot;
    // The text's bytes are used up even if they are refused, in which case the chat keeps its
    // default.
    const auto chat = in.bytes<CHAT_TEXT_BYTES>();
    if (auto text = chat_text_from_wire(chat)) r.chat = *text;
    // Again reads ahead without taking anything: the fields built after this request reuse the
    // card's bytes.
    BodyReader card_reader(in.rest, 0);
    if (auto card = read_card_description(card_reader)) r.card = *card;
    return r;
}

ItemUseRequest state_report_fuzz_item(StateReportFuzzInput& in) {
    ItemUseRequest u;
    // The remainder takes the sign of the signed byte, so forms run from -12 to 12: 0xFF is -1 and
    // stays -1. Negative forms are thus tried as well.
    u.form = static_cast<std::int8_t>(in.u8()) % 13;
    u.id = in.u64(), u.other = in.u64(), u.word = in.u32(), u.bytes = in.bytes<4>(), u.value = in.u16();
    u.second = in.maybe(in.u8());
    return u;
}

requests::TownStateReport state_report_fuzz_town(StateReportFuzzInput& in) {
    requests::TownStateReport r;
    r.player = in.u32(), r.sequence = in.u32(), r.position = in.position(), r.facing = in.f32();
    r.echo_a = in.u32(), r.echo_b = in.u32();
    r.request = state_report_fuzz_ui(in);
    r.item_use = state_report_fuzz_item(in);
    // One value in four leaves the transfer at its default.
    switch (in.u8() % 4) {
        case 1: r.transfer = TransferToServer{in.u16()}; break;
        case 2: r.transfer = TransferWithPayload{in.u16(), {in.u32(), in.u32(), in.u32()}}; break;
        case 3: r.transfer = TransferReturn{}; break;
        default: break;
    }
    return r;
}

requests::FieldStateReport state_report_fuzz_field(StateReportFuzzInput& in) {
    requests::FieldStateReport r;
    r.value_c = in.u32();
    // A remainder of 0 keeps the default scene; the other two fill in a dungeon or a holy ground
    // with small, bounded numbers.
    switch (in.u8() % 3) {
        case 1: r.location.scene = Dungeon{static_cast<std::uint8_t>(in.u8() % 4), static_cast<std::uint8_t>(in.u8() % 11),
                                           static_cast<std::uint8_t>(in.u8() % 16)}; break;
        case 2: r.location.scene = HolyGround{static_cast<std::uint8_t>(in.u8() % 3)}; break;
        default: break;
    }
    r.location.epoch = in.u32();
    r.sequence = in.u32(), r.position = in.position(), r.facing = in.f32();
    r.byte_d = in.u8(), r.byte_e = in.u8(), r.value_f = in.maybe(in.u32());
    r.echo_a = in.u32(), r.echo_b = in.u32(), r.value_g = in.u64();
    r.request = state_report_fuzz_ui(in);
    r.item_use = state_report_fuzz_item(in);
    r.second_position = in.position(), r.second_facing = in.f32();
    // The first byte decides whether there is a map point at all, the second which of the two
    // kinds it is.
    if (in.u8() % 2) {
        if (in.u8() % 2) r.map_point = SurfaceCell{in.u8(), static_cast<std::uint8_t>(in.u8() % 42), static_cast<std::uint8_t>(in.u8() % 42)};
        else r.map_point = DungeonRoomPlace{in.u32(), static_cast<std::uint8_t>(in.u8() % 4), static_cast<std::uint8_t>(in.u8() % 11),
                                            static_cast<std::uint8_t>(in.u8() % 16)};
    }
    // Ids are held to 0, 1 or 2, so zeros and equal ids are common, and each may also be absent.
    for (auto* id : {&r.id_h, &r.id_i, &r.id_j, &r.id_k}) *id = in.maybe(static_cast<std::uint64_t>(in.u8() % 3));
    switch (in.u8() % 6) {
        case 1: r.activity = ActivityTap{in.u8()}; break;
        case 2: r.activity = ActivityStop{}; break;
        case 3: r.activity = ActivityAim{in.u8(), in.u64(), static_cast<std::uint8_t>(in.u8() % 42),
                                         static_cast<std::uint8_t>(in.u8() % 11), in.u16()}; break;
        case 4: r.activity = ActivityChoice{static_cast<std::uint8_t>(in.u8() % 19), in.maybe(static_cast<std::uint8_t>(in.u8() % 30)),
                                            static_cast<std::uint8_t>(in.u8() % 4)}; break;
        case 5: r.activity = ActivityPick{static_cast<std::uint8_t>(in.u8() % 19), in.maybe(static_cast<std::uint8_t>(in.u8() % 30))}; break;
        default: break;
    }
    if (in.u8() % 2) {
        ReportTarget target{in.u64(), static_cast<std::uint16_t>(in.u16() % 400), PlayerId{in.u8() % 2u}};
        // The actor is set only in some targets, so targets with and without one are both encoded.
        if (in.u8() % 2) target.actor = EntityId{in.u8() % 2u};
        r.target = target;
    }
    return r;
}

// An empty result stands for a report the encoder refused; the caller relies on that to tell
// refusal from a message.
std::vector<std::uint8_t> state_report_fuzz_bytes(const AccountRequest& request) {
    auto message = encode_account_request(request);
    if (!message) return {};
    return {message->bytes().begin(), message->bytes().end()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    StateReportFuzzInput in{std::span(data + 1, size - 1)};
    // The first byte only picks the report, odd for field and even for town; the values are drawn
    // from the second byte on.
    const AccountRequest request = data[0] % 2 ? AccountRequest{state_report_fuzz_field(in)}
                                               : AccountRequest{state_report_fuzz_town(in)};
    const auto message = state_report_fuzz_bytes(request);
    // Many generated reports break the encoder's rules, and refusing them is an accepted outcome.
    if (message.empty()) return 0;
    const auto read = ostwend::support::decode_state_report_message(message);
    // From here on the encoder has vouched for the message, so a decoder that cannot read it is a
    // failure.
    if (!read) std::abort();
    // Wraps whichever report was read back into a request, so that it goes through the same
    // encoder as the first.
    const AccountRequest again = std::visit([](const auto& report) { return AccountRequest{report}; }, *read);
    if (state_report_fuzz_bytes(again) != message) std::abort();
    // The values the reports always carry, compared as they were given.
    if (const auto* town = std::get_if<requests::TownStateReport>(&*read)) {
        // Equal bytes alone would not show a value the encoder leaves out, as both messages would
        // lack it; hence the comparison with the report as built. std::get throws if the message
        // came back as the other kind of report, which also ends the run as a failure.
        const auto& sent = std::get<requests::TownStateReport>(request);
        // The facing is compared by its bits: a NaN is unequal to itself and would fail a correct
        // round trip, while 0.0 and -0.0 compare equal and would hide a changed sign.
        if (town->sequence != sent.sequence || town->echo_a != sent.echo_a || town->echo_b != sent.echo_b ||
            std::bit_cast<std::uint32_t>(town->facing) != std::bit_cast<std::uint32_t>(sent.facing))
            std::abort();
    } else {
        const auto& field = std::get<requests::FieldStateReport>(*read);
        const auto& sent = std::get<requests::FieldStateReport>(request);
        if (field.sequence != sent.sequence || field.echo_a != sent.echo_a || field.echo_b != sent.echo_b ||
            field.location != sent.location || field.target != sent.target || field.map_point != sent.map_point)
            std::abort();
    }
    return 0;
}
