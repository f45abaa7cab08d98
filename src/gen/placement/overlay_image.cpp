/*
 * Turns the raw bytes of an MWo3 overlay into a view addressed by PS2 memory address, and decodes
 * the placement tables inside it. parse_overlay_image checks the header once and fixes the address
 * range; after that, record and name reads all go through read_overlay_bytes, which holds the
 * bounds check. Models and objects first come out as raw records with their kinds unchecked, so a
 * caller can look at the names before the convert functions check the kinds and build the final
 * records. The first failure ends a read and comes back as a message, without partial results.
 */
#include "gen/placement/overlay_image.hpp"

#include "data/core/byte_read.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace ostwend::gen {
namespace {

// The header belongs to the addressed image: the load address maps to byte 0 of the file, so the
// first stored part starts 64 bytes above it.
constexpr std::size_t OVERLAY_IMAGE_HEADER_SIZE = 64;
// 0xFFFFFFFF minus the 64 header bytes, the highest load address whose header still ends within 32
// bits.
constexpr std::uint32_t OVERLAY_IMAGE_MAX_LOAD = 0xFFFFFFBF;
// The window includes the terminator, so the longest name is 63 characters. The window is read
// whole and must therefore lie inside the image, even when the name is short.
constexpr std::uint64_t OVERLAY_NAME_WINDOW = 64;
// Strides in bytes, all multiples of the 4-byte word: 5 words for a model, 6 for an object, 2 for
// a light and 9 for a map icon. They must agree with the word numbers the readers below use.
constexpr std::uint64_t STATIC_MODEL_RECORD = 20;
constexpr std::uint64_t STATIC_OBJECT_RECORD = 24;
constexpr std::uint64_t STATIC_LIGHT_RECORD = 8;
constexpr std::uint64_t MAP_ICON_RECORD = 36;

// Reads count records one at a time, each with its own bounds check, and hands the bytes to
// read_record. A count of 0 gives an empty table without looking at the address.
template <typename Record, typename Read>
std::expected<std::vector<Record>, std::string> read_overlay_table(const OverlayImage& image, std::uint32_t address,
                                                                  std::uint32_t count, std::uint64_t stride,
                                                                  const Read& read_record) {
    std::vector<Record> out;
    for (std::uint32_t i = 0; i < count; ++i) {
        // With stride 20 and a table at 0x0063A3C0, record 2 lies 40 bytes in, at 0x0063A3E8.
        const auto at = static_cast<std::uint32_t>(address + i * static_cast<std::uint32_t>(stride));
        auto bytes = read_overlay_bytes(image, at, stride);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        auto record = read_record(*bytes);
        if (!record) return std::unexpected(std::move(record.error()));
        out.push_back(std::move(*record));
    }
    return out;
}

// Takes a word number, not a byte offset: word 3 is bytes 12 to 15. The signed form is for the
// kinds, so that a negative kind is still negative in the conversion's error message.
std::int32_t overlay_record_i32(const std::vector<std::uint8_t>& record, std::size_t word) {
    return static_cast<std::int32_t>(data::load_le_u32(record, 4 * word));
}

std::uint32_t overlay_record_u32(const std::vector<std::uint8_t>& record, std::size_t word) {
    return data::load_le_u32(record, 4 * word);
}

// For placement kind 0 the pointer is not followed at all, so whatever it holds cannot fail the
// read. Other kinds get their name here, and whether the kind itself is known is left to
// placement_from_kind.
std::expected<std::optional<std::string>, std::string> read_native_object(const OverlayImage& image,
                                                                         std::int32_t placement_kind, std::uint32_t pointer) {
    if (placement_kind == 0) return std::optional<std::string>{};
    return read_overlay_name(image, pointer);
}

}  // namespace

// Takes over the bytes and moves them into the result; the name is used only in messages. Words 2
// to 5 of the header give the load address, the two stored part sizes and the size of the
// zero-filled tail.
std::expected<OverlayImage, std::string> parse_overlay_image(std::vector<std::uint8_t> bytes, std::string_view name) {
    const std::uint8_t magic[] = {'M', 'W', 'o', '3'};
    // The size test must come first: both the magic comparison and the header loads below need
    // these 64 bytes.
    if (bytes.size() < OVERLAY_IMAGE_HEADER_SIZE || !std::equal(magic, magic + 4, bytes.begin()))
        return std::unexpected(fmt::format("{}: not an MWo3 overlay", name));
    const std::uint32_t load = data::load_le_u32(bytes, 8);
    const std::uint32_t first = data::load_le_u32(bytes, 12), second = data::load_le_u32(bytes, 16),
                        zero_fill = data::load_le_u32(bytes, 20);
    // The sums are made in 64 bits because two 32-bit sizes can exceed 32 bits; in 32 bits the sum
    // would wrap and a huge overlay would look small.
    const std::uint64_t stored = std::uint64_t{first} + second;
    const std::uint64_t sizes = stored + zero_fill;
    if (stored > 0xFFFFFFFFu || sizes > 0xFFFFFFFFu) return std::unexpected(fmt::format("{}: overlay size overflow", name));
    // The zero-filled tail is left out, since it takes up addresses but no bytes in the file.
    const std::uint64_t minimum = OVERLAY_IMAGE_HEADER_SIZE + stored;
    if (bytes.size() < minimum)
        return std::unexpected(fmt::format("{}: truncated MWo3 overlay ({} bytes, expected at least {})", name,
                                           bytes.size(), minimum));
    // The end address must fit in 32 bits too, or the narrowing cast below would drop its high
    // bits.
    if (load > OVERLAY_IMAGE_MAX_LOAD || std::uint64_t{load} + OVERLAY_IMAGE_HEADER_SIZE + sizes > 0xFFFFFFFFu)
        return std::unexpected(fmt::format("{}: overlay address overflow", name));
    // One past the last address. A load address of 0x00537600 with 0x1000 bytes of parts ends at
    // 0x00538640.
    const auto end = static_cast<std::uint32_t>(load + OVERLAY_IMAGE_HEADER_SIZE + sizes);
    return OverlayImage{std::move(bytes), load, end};
}

std::expected<std::vector<std::uint8_t>, std::string> read_overlay_bytes(const OverlayImage& image, std::uint32_t address,
                                                                        std::uint64_t length) {
    // Must precede the subtraction below, which is unsigned and would turn a lower address into a
    // very large offset.
    if (address < image.load_address)
        return std::unexpected(
            fmt::format("overlay address {:#010x} is below load base {:#010x}", address, image.load_address));
    const std::uint64_t offset = address - image.load_address;
    // The length is 64 bits wide, so offset + length could wrap and slip under the range check
    // that follows.
    if (length > UINT64_MAX - offset) return std::unexpected(std::string("overlay read size overflow"));
    // A read may end exactly at end_address. Passing this check also limits how much memory the
    // reserve below can ask for.
    if (offset + length > image.end_address - image.load_address)
        return std::unexpected(
            fmt::format("overlay read {:#010x}..+{:#x} exceeds {:#010x}", address, length, image.end_address));
    std::vector<std::uint8_t> out;
    out.reserve(length);
    // An offset past the stored bytes lies wholly in the zero tail; there is nothing to copy, and
    // the iterators would run past the end.
    if (offset < image.bytes.size()) {
        const std::uint64_t stored = std::min<std::uint64_t>(offset + length, image.bytes.size());
        out.insert(out.end(), image.bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                   image.bytes.begin() + static_cast<std::ptrdiff_t>(stored));
    }
    // Pads whatever the file did not supply. With 100 stored bytes, a read of 8 at offset 96
    // copies 4 bytes and gets 4 zeros here.
    out.resize(length, 0);
    return out;
}

// Has three outcomes that callers tell apart: an error, no name for a null pointer, and a name,
// which is empty when the pointer leads straight to a NUL.
std::expected<std::optional<std::string>, std::string> read_overlay_name(const OverlayImage& image, std::uint32_t pointer) {
    if (pointer == 0) return std::optional<std::string>{};
    if (pointer < image.load_address || pointer >= image.end_address)
        return std::unexpected(fmt::format("string pointer {:#010x} is outside the overlay", pointer));
    auto window = read_overlay_bytes(image, pointer, OVERLAY_NAME_WINDOW);
    if (!window) return std::unexpected(std::move(window.error()));
    const auto nul = std::ranges::find(*window, std::uint8_t{0});
    if (nul == window->end())
        return std::unexpected(fmt::format("string at {:#010x} has no terminator within 64 bytes", pointer));
    const auto length = static_cast<std::size_t>(nul - window->begin());
    return std::optional<std::string>{data::latin1_to_string(data::Bytes{*window}.first(length))};
}

// Record words: 0 draw kind, 1 name pointer, 2 placement kind, 3 native object pointer, 4 radius
// bits. The native object is resolved before the name, so its error is the one reported when both
// are bad.
std::expected<std::vector<RawStaticModel>, std::string> read_static_models(const OverlayImage& image, std::uint32_t address,
                                                                          std::uint32_t count) {
    return read_overlay_table<RawStaticModel>(
        image, address, count, STATIC_MODEL_RECORD,
        [&](const std::vector<std::uint8_t>& r) -> std::expected<RawStaticModel, std::string> {
            RawStaticModel model;
            model.draw_kind = overlay_record_i32(r, 0);
            model.placement_kind = overlay_record_i32(r, 2);
            model.radius_bits = overlay_record_u32(r, 4);
            auto native = read_native_object(image, model.placement_kind, overlay_record_u32(r, 3));
            if (!native) return std::unexpected(std::move(native.error()));
            model.native_object = std::move(*native);
            auto name = read_overlay_name(image, overlay_record_u32(r, 1));
            if (!name) return std::unexpected(std::move(name.error()));
            // A model must have a name, so a null pointer fails the whole table here. An empty
            // string still passes.
            if (!*name) return std::unexpected(std::string("null model name"));
            model.name = std::move(**name);
            return model;
        });
}

// Has one word more than a model: word 1 is the object name and word 2 the model name, which moves
// placement kind, native pointer and radius to words 3, 4 and 5. Either name may be null and is
// then kept as absent.
std::expected<std::vector<RawStaticObject>, std::string> read_static_objects(const OverlayImage& image,
                                                                            std::uint32_t address, std::uint32_t count) {
    return read_overlay_table<RawStaticObject>(
        image, address, count, STATIC_OBJECT_RECORD,
        [&](const std::vector<std::uint8_t>& r) -> std::expected<RawStaticObject, std::string> {
            RawStaticObject object;
            object.draw_kind = overlay_record_i32(r, 0);
            object.placement_kind = overlay_record_i32(r, 3);
            object.radius_bits = overlay_record_u32(r, 5);
            auto native = read_native_object(image, object.placement_kind, overlay_record_u32(r, 4));
            if (!native) return std::unexpected(std::move(native.error()));
            object.native_object = std::move(*native);
            auto object_name = read_overlay_name(image, overlay_record_u32(r, 1));
            if (!object_name) return std::unexpected(std::move(object_name.error()));
            object.object_name = std::move(*object_name);
            auto model_name = read_overlay_name(image, overlay_record_u32(r, 2));
            if (!model_name) return std::unexpected(std::move(model_name.error()));
            object.model_name = std::move(*model_name);
            return object;
        });
}

// The name pointer is word 1; word 0 is passed on undecoded as the light's second value. As with
// models, a null name is an error.
std::expected<std::vector<StaticLight>, std::string> read_static_lights(const OverlayImage& image, std::uint32_t address,
                                                                       std::uint32_t count) {
    return read_overlay_table<StaticLight>(
        image, address, count, STATIC_LIGHT_RECORD,
        [&](const std::vector<std::uint8_t>& r) -> std::expected<StaticLight, std::string> {
            auto name = read_overlay_name(image, overlay_record_u32(r, 1));
            if (!name) return std::unexpected(std::move(name.error()));
            if (!*name) return std::unexpected(std::string("null light object"));
            return StaticLight{std::move(**name), overlay_record_u32(r, 0)};
        });
}

std::expected<std::vector<MapIcon>, std::string> read_map_icons(const OverlayImage& image, std::uint32_t address,
                                                               std::uint32_t count) {
    return read_overlay_table<MapIcon>(image, address, count, MAP_ICON_RECORD,
                                       [](const std::vector<std::uint8_t>& r) -> std::expected<MapIcon, std::string> {
                                           MapIcon icon;
                                           // The record is 36 bytes, so words may have at most
                                           // nine entries; a larger array would need
                                           // MAP_ICON_RECORD raised with it.
                                           for (std::size_t k = 0; k < icon.words.size(); ++k)
                                               icon.words[k] = overlay_record_u32(r, k);
                                           return icon;
                                       });
}

// Kind 0 gives a default placement and ignores any name. For other kinds the name is tested before
// the kind, so kind 7 without a name reports the missing name, and with one reports the unknown
// kind.
std::expected<Placement, std::string> placement_from_kind(std::int32_t kind, const std::optional<std::string>& native_object) {
    if (kind == 0) return Placement{};
    if (!native_object || native_object->empty())
        return std::unexpected(std::string("position requires a native object name"));
    if (kind != 1 && kind != 2) return std::unexpected(fmt::format("unknown Lathrim placement kind {}", kind));
    return Placement{static_cast<std::uint8_t>(kind), *native_object};
}

namespace {

std::expected<std::uint8_t, std::string> static_draw_kind(std::int32_t kind) {
    // The unsigned cast catches negative kinds with the same comparison: -1 becomes 0xFFFFFFFF,
    // which is above 3.
    if (static_cast<std::uint32_t>(kind) > 3) return std::unexpected(fmt::format("unknown Lathrim draw kind {}", kind));
    return static_cast<std::uint8_t>(kind);
}

}  // namespace

// Takes the raw record by value so its strings can be moved out. The draw kind is checked before
// the placement, so it decides the message when both are wrong.
std::expected<StaticModel, std::string> convert_static_model(RawStaticModel raw) {
    const auto draw_kind = static_draw_kind(raw.draw_kind);
    if (!draw_kind) return std::unexpected(draw_kind.error());
    auto placement = placement_from_kind(raw.placement_kind, raw.native_object);
    if (!placement) return std::unexpected(std::move(placement.error()));
    return StaticModel{std::move(*placement), std::move(raw.name), data::NativeFloat{raw.radius_bits}, *draw_kind};
}

// Follows the same steps as convert_static_model, but passes absent object and model names through
// instead of requiring them.
std::expected<StaticObject, std::string> convert_static_object(RawStaticObject raw) {
    const auto draw_kind = static_draw_kind(raw.draw_kind);
    if (!draw_kind) return std::unexpected(draw_kind.error());
    auto placement = placement_from_kind(raw.placement_kind, raw.native_object);
    if (!placement) return std::unexpected(std::move(placement.error()));
    return StaticObject{std::move(*placement), std::move(raw.object_name), std::move(raw.model_name),
                        data::NativeFloat{raw.radius_bits}, *draw_kind};
}

}  // namespace ostwend::gen
