/*
 * Checks that the stream decoder yields the same frames and the same failure however the bytes are
 * cut up. A helper feeds the bytes in pieces, drains the stream after each and writes the result
 * as one string, which the tests compare.
 */
#include "protocol/codec/town_stream.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostwend::protocol {
namespace {

using TownStreamBytes = std::vector<std::uint8_t>;

// Feeds bytes in pieces of the given size and lists what came out: sequences, then the failure text.
std::string town_stream_feed(const TownStreamBytes& bytes, std::size_t piece) {
    // The piece size must be above zero, or the loop would not advance. The last piece is
    // shortened to what is left.
    TownStream stream;
    std::string seen;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        stream.append(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)));
        // One append can complete several frames, so the stream is drained until it asks for more.
        // An error ends the feed at once.
        for (;;) {
            auto frame = stream.next();
            if (!frame) return seen + std::string(frame.error().describe());
            if (!*frame) break;
            seen += std::to_string((*frame)->sequence) + " ";
        }
    }
    return seen + "rest " + std::to_string(stream.buffered());
}

TownStreamBytes town_stream_join(std::initializer_list<TownStreamBytes> parts) {
    TownStreamBytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(TownStream, FramesSurviveAnySplit) {
    const auto three = town_stream_join({encode_town_frame(1, town::Hello{}),
                                         encode_town_frame(2, town::Roster{1, 2, {{5, Pose{}}, {6, Pose{}}}}),
                                         encode_town_frame(3, town::AssignId{9})});
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{17}, three.size()}) {
        EXPECT_EQ(town_stream_feed(three, piece), "1 2 3 rest 0") << piece;
    }
    // The AssignId frame has 20 bytes. Without its last two, 18 stay buffered and no error is
    // raised.
    const auto cut = TownStreamBytes(three.begin(), three.end() - 2);
    EXPECT_EQ(town_stream_feed(cut, 5), "1 2 rest 18");
}

TEST(TownStream, BadFramesEndTheStream) {
    const struct {
        const char* name;
        TownStreamBytes bytes;
        std::string expected;
    } cases[] = {
        {"length 600 fails on its prefix", town_stream_join({encode_town_frame(1, town::Hello{}), {0, 0, 2, 0x58}}),
         "1 invalid frame length"},
        {"length 11", {0, 0, 0, 11}, "invalid frame length"},
        {"length 0", {0, 0, 0, 0}, "invalid frame length"},
        {"decode failure", [] {
             // The encoder accepts reason 7; the decoder is what refuses it.
             auto f = encode_town_frame(4, town::Rejected{7});
             return f;
         }(), "invalid rejection"},
        {"version", [] {
             auto f = encode_town_frame(4, town::Hello{});
             // Byte 9 belongs to the version field.
             f[9] = 2;
             return f;
         }(), "protocol version mismatch"},
    };
    for (const auto& c : cases) {
        // Fed byte by byte and then whole, with one expected text for both.
        EXPECT_EQ(town_stream_feed(c.bytes, 1), c.expected) << c.name;
        EXPECT_EQ(town_stream_feed(c.bytes, c.bytes.size()), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace ostwend::protocol
