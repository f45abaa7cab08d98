/*
 * Turns the bytes of the offline overlay into plain route data that the town can hold on its own.
 * check_offline_overlay first tests the file by digest, name and load address, because the later
 * reads go to fixed absolute addresses that have a meaning only in that one program. It then
 * follows the pointers found there to the landmarks, the route records and the spawn words. Each
 * stage gives its result or an error text, and the first failure ends the load, so a caller never
 * gets partly filled data.
 */
#include "client/town/town_route_data.hpp"

#include "client/settings/utf8.hpp"
#include "data/core/byte_read.hpp"
#include "data/core/sha256.hpp"
#include "data/disc/exe.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/scene/wbx_records.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace ostwend::client {

namespace {

// An address past 32 bits is past console memory too; the text a read there would give.
std::string beyond_memory() {
    return data::AssetError::format("Lathrim program: address exceeds supported Lathrim memory").text();
}

// T is the success type of the calling function and has to be spelled out, since the argument
// gives nothing to deduce it from.
template <typename T>
std::expected<T, std::string> read_failure(const data::AssetError& error) {
    return std::unexpected(error.text());
}

// Needs at least 36 bytes and does not check the length itself; read_landmarks asks for exactly
// that many. The fields fill the span without gaps: position at 0 to 15, word at 16, the raw bytes
// at 20 to 27, values at 28 and 32. The coordinates keep their 32-bit patterns, with no conversion
// to a host float.
RouteLandmark decode_landmark(data::Bytes b) {
    RouteLandmark landmark;
    for (std::size_t i = 0; i < 4; ++i) landmark.position[i] = data::NativeFloat{data::load_le_u32(b, 4 * i)};
    landmark.word = data::load_le_u32(b, 16);
    std::memcpy(landmark.bytes.data(), b.data() + 20, landmark.bytes.size());
    landmark.values = {data::load_le_u32(b, 28), data::load_le_u32(b, 32)};
    return landmark;
}

// Reads landmarks 0 to last inclusive, so a last of 3 gives four entries. A zero or negative last
// still gives landmark 0.
std::expected<std::vector<RouteLandmark>, std::string> read_landmarks(const data::ProgramImage& image,
                                                                      const data::SceneResource& scene,
                                                                      std::int32_t last) {
    const auto table = data::read_program_u32(image, ROUTE_LANDMARK_TABLE);
    if (!table) return read_failure<std::vector<RouteLandmark>>(table.error());
    std::vector<RouteLandmark> landmarks;
    landmarks.reserve(static_cast<std::size_t>(std::max(last, 0)) + 1);
    for (std::int32_t i = 0; i <= std::max(last, 0); ++i) {
        // Entries are 48 bytes apart though only 36 are decoded, so entry 2 starts 96 bytes past
        // the table. The sum is made in 64 bits so that the check below sees an overflow instead
        // of a wrapped, low address.
        const std::uint64_t address = std::uint64_t{*table} + std::uint64_t{ROUTE_LANDMARK_STRIDE} * i;
        if (address > UINT32_MAX) return std::unexpected(beyond_memory());
        const auto bytes = data::read_program_bytes(image, static_cast<std::uint32_t>(address), ROUTE_LANDMARK_BYTES);
        if (!bytes) return read_failure<std::vector<RouteLandmark>>(bytes.error());
        RouteLandmark landmark = decode_landmark(*bytes);
        // Landmark 0 keeps its stored position; from 1 on the scene may replace it. Index 3 looks
        // for "DMY_marker03".
        if (i >= 1) {
            const std::string marker = fmt::format("DMY_marker{:02}", i);
            const auto found = data::find_wbx_object(
                scene.index, data::Bytes(reinterpret_cast<const std::uint8_t*>(marker.data()), marker.size()));
            if (found.found) {
                // An object that the scene lacks or does not place is no error: the overlay's own
                // position stays. The scene gives three coordinates, so the fourth is set to one.
                if (const auto placed = find_marker_position(scene.metadata.dummies, found.position)) {
                    landmark.position = {(*placed)[0], (*placed)[1], (*placed)[2], data::NATIVE_ONE};
                }
            }
        }
        landmarks.push_back(landmark);
    }
    return landmarks;
}

// The two constants are where the table's bounds are stored, not the bounds themselves. The end is
// exclusive, so bounds 0x40 apart give 16 entries.
std::expected<std::vector<std::vector<std::uint8_t>>, std::string> read_route_records(
    const data::ProgramImage& image) {
    using Records = std::vector<std::vector<std::uint8_t>>;
    const auto start = data::read_program_u32(image, ROUTE_TABLE_START);
    if (!start) return read_failure<Records>(start.error());
    const auto end = data::read_program_u32(image, ROUTE_TABLE_END);
    if (!end) return read_failure<Records>(end.error());
    // An end below the start would wrap into a huge count; refuse it before anything is reserved.
    if (*end < *start || (*end - *start) % 4 != 0) {
        return std::unexpected(fmt::format("Lathrim route table from 0x{:08x} to 0x{:08x} is not a list of 4-byte "
                                           "addresses",
                                           *start, *end));
    }
    // The whole table is read first, so that its count is bounded by what the image holds.
    const auto table = data::read_program_bytes(image, *start, *end - *start);
    if (!table) return read_failure<Records>(table.error());
    Records records;
    records.reserve(table->size() / 4);
    for (std::size_t at = 0; at < table->size(); at += 4) {
        const std::uint32_t address = data::load_le_u32(*table, at);
        if (address == 0) {
            // A null entry still takes its place, so that index i here stays index i of the
            // overlay's table.
            records.emplace_back();
            continue;
        }
        const auto header = data::read_program_bytes(image, address, 4);
        if (!header) return read_failure<Records>(header.error());
        // A record's length follows from two counts inside it. With k = 3 and m = 5, m is read at
        // offset 3 + 6 = 9 and the record is 4 + 6 + 5 = 15 bytes long. With k = 0, m is the last
        // byte of the header.
        const std::uint64_t k = (*header)[2];
        const std::uint64_t m_address = std::uint64_t{address} + 3 + 2 * k;
        if (m_address > UINT32_MAX) return std::unexpected(beyond_memory());
        const auto m = data::read_program_u8(image, static_cast<std::uint32_t>(m_address));
        if (!m) return read_failure<Records>(m.error());
        auto record = data::read_program_bytes(image, address, 4 + 2 * k + *m);
        if (!record) return read_failure<Records>(record.error());
        records.push_back(std::move(*record));
    }
    return records;
}

}  // namespace

TownRouteData empty_route_data() {
    TownRouteData data;
    for (auto& word : data.spawn_words) word.fill(0xFF);
    return data;
}

std::optional<std::array<data::NativeFloat, 3>> find_marker_position(
    const std::unordered_map<std::uint32_t, data::Dummy>& placements, std::uint32_t object) {
    const auto found = placements.find(object);
    if (found == placements.end()) return std::nullopt;
    return found->second.position;
}

std::expected<TownRouteData, std::string> check_offline_overlay(std::vector<std::uint8_t> file,
                                                                const data::SceneResource& scene,
                                                                std::string_view expected_digest) {
    // The hash has to be taken before the vector is moved into load_program_overlay. The
    // comparison is exact, so expected_digest must use the letter case that sha256_hex gives.
    const std::string digest = data::sha256_hex(file);
    if (digest != expected_digest) return std::unexpected(fmt::format("unsupported Lathrim GCMNF.PRG fingerprint {}", digest));
    auto overlay = data::load_program_overlay(std::move(file));
    if (!overlay) return std::unexpected(fmt::format("Lathrim GCMNF overlay: {}", overlay.error().text()));
    if (!equals_ignoring_ascii_case(overlay->name, "gcmnf.prg") || overlay->load_address != OFFLINE_OVERLAY_LOAD_ADDRESS) {
        return std::unexpected(
            fmt::format("unexpected Lathrim offline overlay {} at 0x{:08x}", overlay->name, overlay->load_address));
    }
    const data::ProgramImage& image = overlay->image;

    TownRouteData data;
    const auto last = data::read_program_u16(image, ROUTE_LANDMARK_LAST);
    if (!last) return read_failure<TownRouteData>(last.error());
    // The cast gives the stored 16 bits their sign: 0xFFFF becomes -1, for which read_landmarks
    // returns landmark 0 alone.
    data.destination_count = static_cast<std::int16_t>(*last);
    auto landmarks = read_landmarks(image, scene, data.destination_count);
    if (!landmarks) return std::unexpected(std::move(landmarks.error()));
    data.landmarks = std::move(*landmarks);

    auto records = read_route_records(image);
    if (!records) return std::unexpected(std::move(records.error()));
    data.route_records = std::move(*records);

    // Two reads per word: the table holds addresses, and each leads to the four bytes wanted. The
    // last address, j = 15, is at ROUTE_SPAWN_TABLE + 60. The bytes are copied in stored order,
    // without forming an integer.
    for (std::uint32_t j = 0; j < data.spawn_words.size(); ++j) {
        const auto address = data::read_program_u32(image, ROUTE_SPAWN_TABLE + 4 * j);
        if (!address) return read_failure<TownRouteData>(address.error());
        const auto word = data::read_program_bytes(image, *address, 4);
        if (!word) return read_failure<TownRouteData>(word.error());
        std::copy(word->begin(), word->end(), data.spawn_words[j].begin());
    }
    return data;
}

}  // namespace ostwend::client
