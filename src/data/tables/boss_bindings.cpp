/*
 * Reads the texts and event data tied to the encounter and refuses an image whose checked fields
 * differ from the expected values. The three binding groups go through boss_binding_text, which
 * supplies the UTF-8 check, while the caller supplies the message that tells the groups apart. The
 * event reader follows the global event table to a condition record and then calls
 * read_scene_request for two fixed addresses. Reads through ProgramWords are made in batches, and
 * words.error() must be tested before their values are trusted or stored in a returned result.
 */
#include "data/tables/boss_bindings.hpp"

#include "data/core/utf8.hpp"
#include "data/disc/exe.hpp"
#include "data/disc/program_words.hpp"

namespace ostwend::data {
namespace {

std::expected<std::string, AssetError> boss_binding_text(const ProgramImage& image, std::uint32_t address,
                                                         const char* not_utf8) {
    auto text = read_program_cstring(image, address);
    if (!text) return std::unexpected(std::move(text.error()));
    if (!is_valid_utf8(*text)) return std::unexpected(AssetError::format(not_utf8));
    return std::string(text->begin(), text->end());
}

// N comes from the address array, so the result has one text per address in the same order. The
// reader passed in decides the error message, and the first failure ends the group.
template <std::size_t N, class Read>
std::expected<std::array<std::string, N>, AssetError> boss_binding_group(const ProgramImage& image,
                                                                         const std::array<std::uint32_t, N>& addresses,
                                                                         Read read) {
    std::array<std::string, N> names;
    for (std::size_t k = 0; k < N; ++k) {
        auto name = read(image, addresses[k]);
        if (!name) return std::unexpected(std::move(name.error()));
        names[k] = std::move(*name);
    }
    return names;
}

std::unexpected<AssetError> boss_binding_failure(const char* text) { return std::unexpected(AssetError::format(text)); }

}  // namespace

std::expected<std::string, AssetError> read_expanding_effect_binding(const ProgramImage& image, std::uint32_t address) {
    return boss_binding_text(image, address, "invalid Lathrim expanding-effect binding");
}

std::expected<std::string, AssetError> read_column_binding(const ProgramImage& image, std::uint32_t address) {
    return boss_binding_text(image, address, "invalid Lathrim column binding");
}

std::expected<std::string, AssetError> read_ending_effect_binding(const ProgramImage& image, std::uint32_t address) {
    return boss_binding_text(image, address, "invalid Lathrim ending-effect binding");
}

std::expected<std::array<std::string, 3>, AssetError> read_expanding_effect_bindings(const ProgramImage& image) {
    return boss_binding_group(image, std::array<std::uint32_t, 3>{BOSS_SHARED_BINDING, 0x6C22F0, 0x6C2300},
                              read_expanding_effect_binding);
}

// The last two addresses are deliberately kept out of ascending order: the result's index follows
// this list, so sorting it would swap two bindings.
std::expected<std::array<std::string, 4>, AssetError> read_column_bindings(const ProgramImage& image) {
    return boss_binding_group(image, std::array<std::uint32_t, 4>{BOSS_SHARED_BINDING, 0x6C2500, 0x6C2520, 0x6C2510},
                              read_column_binding);
}

// This group cannot use boss_binding_group, because its second address is known only after the
// pointer word has been read.
std::expected<std::array<std::string, 2>, AssetError> read_ending_effect_bindings(const ProgramImage& image) {
    auto first = read_ending_effect_binding(image, BOSS_SHARED_BINDING);
    if (!first) return std::unexpected(std::move(first.error()));
    auto pointer = read_program_u32(image, BOSS_ENDING_BINDING_POINTER);
    if (!pointer) return std::unexpected(std::move(pointer.error()));
    auto second = read_ending_effect_binding(image, *pointer);
    if (!second) return std::unexpected(std::move(second.error()));
    return std::array<std::string, 2>{std::move(*first), std::move(*second)};
}

std::expected<SceneRequest, AssetError> read_scene_request(const ProgramImage& image, std::uint32_t address) {
    auto opcode = read_program_u16(image, address);
    if (!opcode) return std::unexpected(std::move(opcode.error()));
    // Tested before the operands are read, so a different opcode is reported as such even if the
    // words behind it cannot be read.
    if (*opcode != 11) return boss_binding_failure("Lathrim boss13 scene request opcode changed");
    ProgramWords words{image};
    SceneRequest request{.address = address};
    request.binding = words.u16(address + 2);
    const std::uint16_t template_number = words.u16(address + 4);
    request.first_value = words.u16(address + 6);
    request.second_value = words.u16(address + 8);
    if (words.error()) return words.failure();
    // Only the low five bits are compared, while request.binding keeps all sixteen. For example,
    // 0x0027 passes because 0x27 & 0x1F is 7, and 0x0028 fails with 8. The template number needs
    // no copying: the field's default is the 17 demanded here.
    if ((request.binding & 0x1F) != 7 || template_number != 17)
        return boss_binding_failure("Lathrim boss13 scene request binding changed");
    return request;
}

std::expected<Event20Condition, AssetError> read_event20_condition(const ProgramImage& image) {
    ProgramWords words{image};
    const std::uint32_t table = words.u32(GLOBAL_EVENT_TABLE_POINTER);
    // Offset 160 is where entry 20 starts if entries are eight bytes long (20 * 8); the condition
    // address comes first and the name address four bytes later.
    const std::uint32_t condition = words.u32(table + 160);
    const std::uint32_t name_address = words.u32(table + 164);
    if (words.error()) return words.failure();
    Event20Condition event;
    // The name is read before the condition is compared, so a bad name is reported ahead of a
    // changed condition.
    auto name = boss_binding_text(image, name_address, "invalid Lathrim event20 name");
    if (!name) return std::unexpected(std::move(name.error()));
    event.name = std::move(*name);
    constexpr const char* changed = "Lathrim boss13 global event condition changed";
    // The table must still point to the known record, because the reads below use the constant
    // address and not the one found.
    if (condition != EVENT20_CONDITION_ADDRESS) return boss_binding_failure(changed);
    const std::uint16_t head = words.u16(EVENT20_CONDITION_ADDRESS);
    if (words.error()) return words.failure();
    if (head != 1) return boss_binding_failure(changed);
    // The record is three halfwords: 1, the value, then 0. The two fixed ones are checked before
    // the value between them is taken.
    const std::uint16_t tail = words.u16(EVENT20_CONDITION_ADDRESS + 4);
    if (words.error()) return words.failure();
    if (tail != 0) return boss_binding_failure(changed);
    event.condition_value = words.u16(EVENT20_CONDITION_ADDRESS + 2);
    if (words.error()) return words.failure();
    for (std::size_t k = 0; k < EVENT20_SCENE_REQUESTS.size(); ++k) {
        auto request = read_scene_request(image, EVENT20_SCENE_REQUESTS[k]);
        if (!request) return std::unexpected(std::move(request.error()));
        event.scene_requests[k] = *request;
    }
    return event;
}

}  // namespace ostwend::data
