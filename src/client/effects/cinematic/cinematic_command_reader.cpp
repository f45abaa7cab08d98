/*
 * Decodes raw cinematic request bytes into typed combat-effect commands. The first byte selects
 * the kind, and for most kinds a second selector, whose place and width vary, picks the layout of
 * the remaining bytes. read_cinematic_command decodes one request; read_cinematic_commands runs
 * through a world's events, drops requests that do not decode and stops at the end command. Both
 * go through the same reader, so a layout changed there changes for both. No state is kept between
 * calls.
 */
#include "client/effects/cinematic/cinematic_command_reader.hpp"

#include <algorithm>

namespace ostwend::client {

namespace {

using data::CinematicRequest;
using data::CombatEffectCommand;
using data::NativeFloat;
using data::NativeVec4;
using data::request_quad;
using data::request_word;
namespace command = data::command;

// The offset here counts bytes, while the helpers below count 32-bit words. The low byte comes
// first: bytes 0x34, 0x12 give 0x1234.
std::uint16_t reader_u16(const CinematicRequest& r, std::size_t byte) {
    return static_cast<std::uint16_t>(r.bytes[byte] | (r.bytes[byte + 1] << 8));
}

std::int32_t reader_i32(const CinematicRequest& r, std::size_t word) {
    // The same 32 bits are read as signed, so 0xFFFFFFFF becomes −1.
    return static_cast<std::int32_t>(request_word(r, word));
}

std::uint8_t reader_low(const CinematicRequest& r, std::size_t word) {
    return static_cast<std::uint8_t>(request_word(r, word));
}

std::array<NativeFloat, 3> reader_point(const CinematicRequest& r, std::size_t word) {
    return {NativeFloat{request_word(r, word)}, NativeFloat{request_word(r, word + 1)},
            NativeFloat{request_word(r, word + 2)}};
}

std::array<std::uint32_t, 4> reader_words4(const CinematicRequest& r, std::size_t word) {
    return {request_word(r, word), request_word(r, word + 1), request_word(r, word + 2), request_word(r, word + 3)};
}

constexpr std::size_t READER_WORDS = sizeof(CinematicRequest{}.bytes) / 4;
// Words 0 to 9 belong to the kind byte and the named Burst2 fields; the tail starts right after
// word 9.
constexpr std::size_t READER_BURST_REST = 10;
constexpr std::size_t READER_BLOCK_START = 8;

std::optional<CombatEffectCommand> reader_command(const CinematicRequest& r) {
    // Takes the fields by value and moves them on, so the tail gathered for Burst2 need not be
    // copied.
    const auto c = [](auto fields) { return std::optional<CombatEffectCommand>{CombatEffectCommand{std::move(fields)}}; };
    // Unknown selectors are not treated alike: kinds 0, 6 and 7 keep them as idle commands, kind 9
    // reads them as values, kind 15 copies a raw block, and the other kinds that have a selector
    // return nothing.
    switch (r.bytes[0]) {
        case 0:
            switch (r.bytes[24]) {
                // The quad at word 2 fills bytes 8 to 23, which puts the selector in byte 24 and
                // the two byte fields directly behind it.
                case 0: return c(command::Impact0{r.bytes[1], request_word(r, 1), request_quad(r, 2), r.bytes[25], r.bytes[26]});
                case 2: return c(command::Tint0{reader_i32(r, 7)});
                default: return c(command::Idle0{r.bytes[24]});
            }
        case 1:
            switch (reader_u16(r, 4)) {
                case 1: return c(command::Sound1{reader_u16(r, 6), reader_u16(r, 8), request_quad(r, 3)});
                case 2: return c(command::Particle1{request_quad(r, 2)});
                case 3: return c(command::Flash1{});
                case 4: return c(command::Tint1{reader_i32(r, 2)});
                default: return std::nullopt;
            }
        case 2: {
            command::Burst2 burst{r.bytes[4], r.bytes[5], request_quad(r, 2),
                                  {request_word(r, 6), request_word(r, 7), request_word(r, 8)}, request_word(r, 9), {}};
            for (std::size_t k = READER_BURST_REST; k < READER_WORDS; ++k) burst.rest.push_back(request_word(r, k));
            return c(std::move(burst));
        }
        case 3:
            switch (request_word(r, 1)) {
                case 2: return c(command::Particle3{request_quad(r, 2)});
                case 3: return c(command::Sound3{request_word(r, 2), request_quad(r, 3), reader_low(r, 7), reader_low(r, 8)});
                default: return std::nullopt;
            }
        case 4:
            switch (r.bytes[8]) {
                case 1: return c(command::Sound4{request_quad(r, 3)});
                case 3: return c(command::Word4{request_word(r, 3), request_quad(r, 4)});
                case 4: return c(command::Tint4{reader_i32(r, 3)});
                // Selectors 6 and 7 share one layout, so the selector travels along to tell them
                // apart.
                case 6:
                case 7: return c(command::Action4{r.bytes[8], r.bytes[9], {}});
                // These two are known and yield an idle command, so they reach the output list,
                // unlike an unknown selector.
                case 2:
                case 5: return c(command::Idle4{r.bytes[8]});
                default: return std::nullopt;
            }
        case 5:
            switch (r.bytes[8]) {
                case 1: return c(command::Sound5{request_word(r, 3), request_quad(r, 4), reader_low(r, 8), reader_low(r, 9)});
                case 4: return c(command::Tint5{reader_i32(r, 3)});
                case 6:
                case 7: return c(command::Action5{r.bytes[8], r.bytes[9], request_word(r, 3), data::request_u64(r, 16)});
                default: return std::nullopt;
            }
        case 6:
            switch (data::command_sub_kind(r.bytes[131])) {
                case 4: return c(command::Shake6{request_word(r, 1)});
                case 2: return c(command::Sound6{request_quad(r, 1), reader_u16(r, 20), r.bytes[22]});
                // Idle6 keeps the raw byte 131, not the sub-kind derived from it.
                default: return c(command::Idle6{r.bytes[131], {}});
            }
        case 7:
            // Sub-kind numbers are not shared between kinds: 4 is a shake in kind 6 but a particle
            // here, where 5 is the shake.
            switch (data::command_sub_kind(r.bytes[131])) {
                case 5: return c(command::Shake7{request_word(r, 1), request_word(r, 2), data::request_u64(r, 12)});
                case 2: return c(command::Sound7{request_quad(r, 1), reader_u16(r, 20), r.bytes[22], r.bytes[23]});
                case 4: return c(command::Particle7{});
                default: return c(command::Idle7{r.bytes[131], {}});
            }
        case 8: return c(command::Owner8{});
        case 9:
            if (request_word(r, 1) == 2) return c(command::Sound9{request_quad(r, 2)});
            return c(command::Values9{request_word(r, 1), reader_words4(r, 2), reader_words4(r, 6)});
        case 10:
            // Word 1 is payload in this kind and the selector sits in word 2, unlike in kinds 12
            // to 14.
            switch (request_word(r, 2)) {
                case 0: return c(command::Sound10{request_word(r, 1), request_quad(r, 3)});
                case 1: return c(command::Impact10{request_word(r, 1), request_quad(r, 3), request_quad(r, 7)});
                default: return std::nullopt;
            }
        case 11:
            switch (r.bytes[20]) {
                case 0: return c(command::Cues11{r.bytes[1], request_quad(r, 1), request_quad(r, 6)});
                case 1: return c(command::Idle11{});
                case 2: return c(command::Particle11{request_quad(r, 6)});
                case 3: return c(command::Tint11{reader_i32(r, 6)});
                // These four bytes run from 21 to 24, so the last one lies in word 6, where
                // sub-kinds 0, 2 and 3 read other data.
                case 4: return c(command::Shake11{{r.bytes[21], r.bytes[22], r.bytes[23], r.bytes[24]}});
                default: return std::nullopt;
            }
        case 12:
            switch (request_word(r, 1)) {
                case 2: return c(command::Tint12{reader_i32(r, 2)});
                case 4:
                    return c(command::Impact12{request_word(r, 2), request_word(r, 3), request_word(r, 4),
                                               request_quad(r, 5), request_quad(r, 9)});
                case 6: return c(command::Sound12{request_word(r, 2), request_quad(r, 3)});
                default: return std::nullopt;
            }
        case 13:
            switch (request_word(r, 1)) {
                case 2: return c(command::Impact13{request_word(r, 2), request_word(r, 3), request_quad(r, 4), request_quad(r, 8)});
                case 3: return c(command::Sound13{request_word(r, 2), request_quad(r, 3), reader_low(r, 7), reader_low(r, 8)});
                default: return std::nullopt;
            }
        case 14:
            switch (request_word(r, 1)) {
                case 1: return c(command::Sound14{request_word(r, 2), request_quad(r, 3)});
                case 2: return c(command::Tint14{reader_i32(r, 2)});
                default: return std::nullopt;
            }
        case 15: {
            const std::uint16_t selector = reader_u16(r, 8);
            switch (selector) {
                case 0: return c(command::ElementSound15{request_word(r, 1), reader_point(r, 3)});
                case 1: return c(command::Sound15{reader_u16(r, 10), reader_u16(r, 12), reader_point(r, 4)});
                case 2: return c(command::Idle15{});
                case 5: return c(command::Particle15{request_quad(r, 3)});
                case 6: return c(command::TintShake15{reader_i32(r, 3), request_word(r, 4)});
                default: {
                    // Reached by 3, 4 and every selector from 7 up. The copy starts at the
                    // selector itself, byte 8, so the block repeats it; the block must fit between
                    // there and the end of the request.
                    command::Block15 block{selector, request_word(r, 1), r.bytes[1], {}};
                    std::copy_n(r.bytes.begin() + READER_BLOCK_START, block.block.size(), block.block.begin());
                    return c(block);
                }
            }
        }
        // End is a command of its own and not an empty result, so the list reader can tell
        // stopping from skipping.
        case data::COMBAT_COMMAND_END: return c(command::End{});
        default: return std::nullopt;
    }
}

}  // namespace

std::optional<data::CombatEffectCommand> read_cinematic_command(const data::CinematicRequest& request) {
    return reader_command(request);
}

void read_cinematic_commands(const data::CinematicWorld& world, std::vector<data::CinematicCommand>& out) {
    // Earlier contents are discarded even if the world has no events.
    out.clear();
    for (const data::CinematicEvent& event : world.events) {
        std::optional<CombatEffectCommand> command = reader_command(event.request);
        if (!command) continue;
        // Events Flash1, an unknown one, Tint1, End, Sound1 give two commands, Flash1 and Tint1;
        // nothing after End is decoded.
        if (std::holds_alternative<command::End>(command->fields)) break;
        out.push_back({event.owner, std::move(*command)});
    }
}

}  // namespace ostwend::client
