/*
 * Pins the wire form of identity requests and the decoding of replies. Requests are encoded and
 * compared byte by byte at fixed offsets; replies are built by the shared byte helpers, sometimes
 * damaged, and passed to decode_identity_reply. Both directions share a 35-byte header: length,
 * magic, version, kind, account id and nonce. The error table also fixes the order of the
 * decoder's checks, because several of its inputs break more than one rule.
 */
#include "protocol/identity/message.hpp"

#include "account_bytes.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ostwend::protocol {
namespace {

using account_test::Bytes;
using account_test::character_entry_bytes;
using account_test::concat_bytes;
using account_test::EntryFields;
using account_test::identity_reply_bytes;
using account_test::WireBytes;

// Folds a reply into one string, either "ok" with the kind number or the error's name, so that a
// table row needs a single expected value.
std::string identity_test_result(const Bytes& bytes) {
    const auto reply = decode_identity_reply(bytes);
    if (!reply) return std::string(identity_error_name(reply.error()));
    return "ok " + std::to_string(reply->kind);
}

// Builds a kind 129 reply: an eight-byte value, then the slots as given. A slot is tag 0 when
// empty, or tag 1 followed by an entry. The number of slots isn't checked, which lets rows send
// too few or too many.
Bytes identity_test_slots(std::initializer_list<Bytes> slots) {
    WireBytes w;
    w.u64(9);
    for (const auto& s : slots) w.raw(s);
    return identity_reply_bytes(129, w.bytes);
}

TEST(IdentityMessageEncoding, HeaderAndBodies) {
    Nonce nonce{};
    nonce.fill(0x42);
    const IdentityRequest list{.account_id = 0x1122334455667788ull, .nonce = nonce};
    const auto listed = encode_identity_message(list);
    ASSERT_TRUE(listed);
    WireBytes expected;
    // The length field leaves out its own four bytes: 4 magic + 2 version + 1 kind + 8 account id
    // + 16 nonce = 31. Numbers are big-endian.
    expected.u32(31).chars("KVI2").u16(5).u8(1).u64(0x1122334455667788ull).fill(16, 0x42);
    EXPECT_EQ(*listed, expected.bytes);

    const auto release = encode_identity_message({.nonce = nonce, .body = identity::ReleaseCharacter{0x0102}});
    // 35 header bytes plus an eight-byte value. The kind sits at offset 10, after 4 length, 4
    // magic and 2 version bytes.
    ASSERT_EQ(release->size(), 43u);
    EXPECT_EQ((*release)[10], 7);
    EXPECT_EQ(Bytes(release->end() - 8, release->end()), (Bytes{0, 0, 0, 0, 0, 0, 1, 2}));

    identity::SaveCharacter save{.appearance = {.character_class = 3, .colour = 2, .variant = 8, .model = 4},
                                 .tail = {1, 2, 3, 4, 5, 6, 7, 8}};
    const auto saved = encode_identity_message({.body = save});
    // 59 is 35 for the header, 8, 1, then 1 for the empty name's length, 4 for the appearance, 2,
    // and 8 for the tail. The appearance travels as class, model, variant, colour, which isn't the
    // order of the struct's fields, so 3, 2, 8, 4 becomes 3, 4, 8, 2.
    ASSERT_EQ(saved->size(), 59u);
    EXPECT_EQ((*saved)[35 + 8 + 1], 0);  // the empty name's length
    EXPECT_EQ(Bytes(saved->begin() + 45, saved->begin() + 49), (Bytes{3, 4, 8, 2}));  // wire order
    EXPECT_EQ(Bytes(saved->end() - 8, saved->end()), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(IdentityMessageEncoding, NoncesDifferPerMessage) {
    // Same account and same body twice, so the nonce is the one thing that can make the encoded
    // messages differ.
    const auto first = new_identity_request(5, identity::DeleteCharacter{.value = 2});
    const auto second = new_identity_request(5, identity::DeleteCharacter{.value = 2});
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->nonce, second->nonce);
    EXPECT_NE(*encode_identity_message(*first), *encode_identity_message(*second));
    EXPECT_EQ(first->kind(), 5);
}

TEST(IdentityReplyDecoding, ChecksHeaderThenBody) {
    // The valid base for the damaged copies below: 35 + 8 + 3 = 46 bytes, with 42 in the length
    // field. Each copy changes the length, the magic or the version and leaves the rest intact, so
    // the reported error can come from that field alone.
    const Bytes empty_list = identity_test_slots({{0}, {0}, {0}});
    Bytes wrong_length = empty_list;
    wrong_length[3] -= 1;
    Bytes length_513 = empty_list;
    // Bytes 2 and 3 are the low half of the length, so 0x02 and 0x01 make 0x0201 = 513, one more
    // than the longest accepted length.
    length_513[2] = 0x02;
    length_513[3] = 0x01;
    Bytes bad_magic = empty_list;
    bad_magic[7] = '3';
    Bytes version_4 = empty_list;
    version_4[9] = 4;
    const Bytes entry = character_entry_bytes();
    WireBytes retained;
    retained.raw(entry).u64(1).fill(32, 0);
    // Works on a copy of retained, so one call's slot number isn't left in the buffer for the
    // next. The rows give 0, 6 and 7, where 6 is the highest slot accepted.
    const auto retained_with = [&](std::uint16_t slot) {
        return identity_reply_bytes(131, WireBytes{retained}.u16(slot).bytes);
    };
    const auto code_bytes = [](std::string_view code) { return EntryFields{.code = code}; };
    // Where an input breaks two rules, the row shows which one is reported. 517 zero bytes are
    // Oversized although the magic is wrong too. The rows for state 3 and the 49-byte name send
    // one slot instead of three, yet give the entry's own error, so an entry is judged before the
    // missing slots are noticed. The 34-byte header has a length field of 30 that agrees with its
    // size, so it fails for being one byte short of a header.
    const struct {
        const char* name;
        Bytes bytes;
        std::string_view result;
    } cases[] = {
        {"three empty slots", empty_list, "ok 129"},
        {"517 bytes", Bytes(517, 0), "Oversized"},
        {"length field 513", length_513, "Oversized"},
        {"length field one short", wrong_length, "Truncated"},
        {"3 bytes", {0, 0, 0}, "Truncated"},
        {"bad magic", bad_magic, "BadMagic"},
        {"version 4", version_4, "WrongVersion"},
        {"kind 128", identity_reply_bytes(128, {}), "UnknownKind"},
        {"kind 137", identity_reply_bytes(137, {}), "UnknownKind"},
        {"header of 34 bytes", WireBytes{}.u32(30).chars("KVI2").u16(5).fill(24, 0).bytes, "Truncated"},
        {"list missing the first tag", identity_reply_bytes(129, WireBytes{}.u64(1).bytes), "Truncated"},
        {"slot tag 2", identity_test_slots({{2}, {0}, {0}}), "InvalidValue"},
        {"one filled slot", identity_test_slots({concat_bytes({{1}, entry}), {0}, {0}}), "ok 129"},
        {"list with a byte more", identity_test_slots({{0}, {0}, {0}, {0}}), "TrailingData"},
        {"entry state 3", identity_test_slots({concat_bytes({{1}, character_entry_bytes({.state = 3})})}),
         "InvalidValue"},
        {"entry code fails its check",
         identity_test_slots({concat_bytes({{1}, character_entry_bytes(code_bytes("1234-5678-D"))}), {0}, {0}}),
         "InvalidValue"},
        {"entry code not UTF-8",
         identity_test_slots({concat_bytes({{1}, character_entry_bytes(code_bytes("1234-5678-\xFF"))}), {0}, {0}}),
         "InvalidText"},
        {"entry name of 49",
         identity_test_slots({concat_bytes(
             {{1}, character_entry_bytes({.name = std::string_view("nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"),
                                          .name_length = 49})})}),
         "InvalidText"},
        {"entry name accented",
         identity_test_slots({concat_bytes({{1}, character_entry_bytes({.name = "Zo\xC3\xAB", .name_length = 4})}),
                              {0}, {0}}),
         "ok 129"},
        {"entry name broken UTF-8",
         identity_test_slots({concat_bytes({{1}, character_entry_bytes({.name = "Zo\xC3", .name_length = 3})}), {0},
                              {0}}),
         "InvalidText"},
        {"entry empty name",
         identity_test_slots({concat_bytes({{1}, character_entry_bytes({.name = "", .name_length = 0})}), {0}, {0}}),
         "ok 129"},
        {"entry class 3 model 5",
         identity_test_slots({concat_bytes({{1}, character_entry_bytes({.appearance = {3, 5, 0, 0}})}), {0}, {0}}),
         "InvalidValue"},
        {"entry colour 6",
         identity_test_slots({concat_bytes({{1}, character_entry_bytes({.appearance = {0, 0, 0, 6}})}), {0}, {0}}),
         "InvalidValue"},
        {"saved", identity_reply_bytes(130, WireBytes{}.raw(entry).u64(4).bytes), "ok 130"},
        {"started without its value", identity_reply_bytes(132, entry), "Truncated"},
        {"retained slot 6", retained_with(6), "ok 131"},
        {"retained slot 0", retained_with(0), "InvalidValue"},
        {"retained slot 7", retained_with(7), "InvalidValue"},
        {"kind 133", identity_reply_bytes(133, Bytes(56, 1)), "ok 133"},
        {"kind 133 of 90 bytes", identity_reply_bytes(133, Bytes(55, 1)), "Truncated"},
        {"kind 133 of 92 bytes", identity_reply_bytes(133, Bytes(57, 1)), "TrailingData"},
        {"kind 134", identity_reply_bytes(134, Bytes(25, 1)), "ok 134"},
        {"kind 135", identity_reply_bytes(135, {}), "ok 135"},
        {"kind 135 with a byte", identity_reply_bytes(135, {0}), "TrailingData"},
        {"result absent", identity_reply_bytes(136, {3, 0}), "ok 136"},
        {"result present", identity_reply_bytes(136, WireBytes{}.u8(15).u8(1).u64(8).bytes), "ok 136"},
        {"result 16", identity_reply_bytes(136, {16, 0}), "InvalidValue"},
        {"result tag 2", identity_reply_bytes(136, {1, 2}), "InvalidValue"},
        {"result tag 1 without the value", identity_reply_bytes(136, {1, 1}), "Truncated"},
    };
    for (const auto& c : cases) EXPECT_EQ(identity_test_result(c.bytes), c.result) << c.name;
}

TEST(IdentityReplyDecoding, KeepsTheDecodedValues) {
    // The entry goes in the middle slot, so a decoder that packed filled slots to the front would
    // fail.
    const auto reply = decode_identity_reply(identity_test_slots({{0}, concat_bytes({{1}, character_entry_bytes()}), {0}}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->account_id, account_test::ACCOUNT_TEST_ID);
    // The last of the sixteen nonce bytes, which would be wrong if the nonce were cut short or
    // read from a shifted offset.
    EXPECT_EQ(reply->nonce[15], 0xAF);
    const auto& list = std::get<identity::CharacterList>(reply->body);
    ASSERT_FALSE(list.slots[0]);
    ASSERT_TRUE(list.slots[1]);
    const CharacterEntry& entry = *list.slots[1];
    EXPECT_EQ(entry.state, 1);
    EXPECT_EQ(format_member_code(entry.code), "1234-5678-C");
    EXPECT_EQ(entry.name, "Ann");
    EXPECT_EQ(entry.number, 300);
    EXPECT_EQ(entry.appearance, (Appearance{.character_class = 1, .colour = 5, .variant = 2, .model = 9}));

    // Wire results 12 to 15 are renumbered on decoding: 12 and 13 become 14 and 15, while 14 and
    // 15 become 12 and 13. The 0 and 11 rows keep their value, so a plain copy would pass those
    // two and fail the rest.
    const struct {
        std::uint8_t wire;
        std::uint8_t value;
    } results[] = {{0, 0}, {11, 11}, {12, 14}, {13, 15}, {14, 12}, {15, 13}};
    for (const auto& r : results) {
        const auto decoded = decode_identity_reply(identity_reply_bytes(136, {r.wire, 0}));
        ASSERT_TRUE(decoded);
        // The cast makes a failure print the wire value as a number; a uint8_t would be streamed
        // as a character.
        EXPECT_EQ(std::get<identity::OperationResult>(decoded->body).result, r.value) << int(r.wire);
    }
}

}  // namespace
}  // namespace ostwend::protocol
