/*
 * Builds account responses byte by byte and checks what decode_account_response makes of them: the
 * kind it accepts, or the name of the error it reports. Small builders produce the body pieces,
 * account_message puts the header in front, and response_test_result turns the outcome into a
 * string that a table row can compare. The tables also fix which error is reported when a message
 * breaks more than one rule, so the order of the decoder's checks is part of what is tested. The
 * later tests look at decoded values, the error code table and the formatted text of a response.
 */
#include "protocol/admission/response.hpp"

#include "protocol/admission/format.hpp"

#include "account_bytes.hpp"
#include "support/account_records.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace ostwend::protocol {
namespace {

using account_test::account_message;
using account_test::Bytes;
using account_test::character_entry_bytes;
using account_test::concat_bytes;
using account_test::identity_reply_bytes;
using account_test::WireBytes;

// A session record of 16 + 8 + 32 + 8 + 8 = 72 bytes, with the serial last. The fills 0xE1 and
// 0xE2 are the byte runs that ShowsNoSecrets looks for in the formatted text, so changing them
// here means changing the search strings there.
Bytes response_test_session(std::uint64_t serial = 500) {
    WireBytes w;
    w.fill(16, 0xE1).u64(0x0A0B0C0D).fill(32, 0xE2).u64(7).u64(serial);
    return w.bytes;
}

// Wraps a reply the way kinds 130 and 135 carry it: a two-byte length, then the bytes. The cast
// keeps the low 16 bits, so the prefix is right for replies of up to 65535 bytes.
Bytes response_test_embedded(const Bytes& reply) {
    WireBytes w;
    w.u16(static_cast<std::uint16_t>(reply.size())).raw(reply);
    return w.bytes;
}

// A 64-bit value and then three slots, each either a 1 with a character entry or a single 0.
// Filled slots come first, so filled = 2 gives entry, entry, 0. Kind 135 compares the value with
// the session's serial, which is why callers pass 500 for a match and 501 for a mismatch.
Bytes response_test_list_reply(std::uint64_t value, int filled) {
    WireBytes w;
    w.u64(value);
    for (int slot = 0; slot < 3; ++slot) {
        if (slot < filled) w.u8(1).raw(character_entry_bytes());
        else w.u8(0);
    }
    // This 129 is a kind of the embedded identity reply, separate from the account response kind
    // 129.
    return identity_reply_bytes(129, w.bytes);
}

// The appearance bytes go out as class, model, variant, colour. The description is a length byte
// and a fixed 60-byte area, here 2 characters plus 58 zeros, so a longer text needs a shorter fill
// to keep the last byte in place.
Bytes response_test_ranked(std::initializer_list<std::uint8_t> appearance, std::uint16_t value = 5) {
    WireBytes w;
    w.fill(16, 0x33).text("Top").list(appearance).u16(value).u8(2).chars("hi").fill(58, 0).u8(1);
    return w.bytes;
}

// Kinds 141 and 143 carry the code as bare characters with no length in front; the codes that pass
// have 16 of them.
Bytes response_test_code(std::string_view code) { return WireBytes{}.chars(code).bytes; }

// The length byte is written as given and not taken from the text, so a row can announce 33
// characters and supply two. The extra zeros pad a message so that it does not also run short.
Bytes response_test_with_release(std::uint8_t length, std::string_view release, std::size_t extra = 0) {
    WireBytes w;
    w.chars("KVA2").u8(0).u8(0xA0).u8(147).u8(length).chars(release).fill(extra, 0);
    return w.bytes;
}

// Folds success and failure into one string, for example "ok 147" or "Truncated". Because the kind
// is included, a message decoded as the wrong alternative fails its row too.
std::string response_test_result(std::span<const std::uint8_t> payload) {
    const auto response = decode_account_response(payload);
    if (!response) return std::string(message_error_name(response.error()));
    return "ok " + std::to_string(account_response_kind(*response));
}

TEST(AccountResponseDecoding, HeaderChecksRunInTheirOrder) {
    Bytes full = account_message(147, {0, 0, 0, 1});
    // An empty entry list is complete after one body byte, so everything added up to the limit is
    // surplus. TrailingData therefore proves that 16384 bytes got past the size check; one byte
    // more gives Oversized.
    Bytes at_limit = account_message(131, {0});
    at_limit.resize(16384, 0);  // passes the size check, then has bytes left over
    Bytes over_limit = at_limit;
    over_limit.push_back(0);
    Bytes bad_magic = full;
    bad_magic[3] = '3';
    Bytes bad_version = full;
    bad_version[5] = 0xA1;
    Bytes last_release_char = full;
    // Index 16 is the last release character: seven bytes up to the kind, one length byte at index
    // 7, then nine characters at 8 to 16. The rows that cut the message at 16 and 17 bytes rely on
    // the same layout.
    last_release_char[16] = 'b';
    // Several rows break two rules at once to pin the order. Seven bytes with a wrong magic give
    // BadMagic although the release is missing, while six bytes are Truncated. A release length of
    // 33 with two characters present gives WrongRelease, so the length is judged before the
    // characters are read.
    const struct {
        const char* name;
        Bytes message;
        std::string_view result;
    } cases[] = {
        {"valid", full, "ok 147"},
        {"16384 bytes", at_limit, "TrailingData"},
        {"16385 bytes", over_limit, "Oversized"},
        {"6 bytes", Bytes(full.begin(), full.begin() + 6), "Truncated"},
        {"bad magic in a short message", {'K', 'V', 'A', '3', 0, 0xA0, 1}, "BadMagic"},
        {"bad magic", bad_magic, "BadMagic"},
        {"bad version", bad_version, "WrongVersion"},
        {"exactly 7 bytes", Bytes(full.begin(), full.begin() + 7), "Truncated"},
        {"release length 0", response_test_with_release(0, ""), "WrongRelease"},
        {"release length 33 in a short message", response_test_with_release(33, "v0"), "WrongRelease"},
        {"release cut short", Bytes(full.begin(), full.begin() + 16), "Truncated"},
        {"release with nothing after it", Bytes(full.begin(), full.begin() + 17), "Truncated"},
        {"release length 10 that fits", response_test_with_release(10, "v0.1.423ab", 4), "WrongRelease"},
        {"last release character differs", last_release_char, "WrongRelease"},
        {"kind 128", account_message(128, {}), "UnknownKind"},
        {"kind 200", account_message(200, {}), "UnknownKind"},
        {"kind 1", account_message(1, {}), "UnknownKind"},
    };
    for (const auto& c : cases) EXPECT_EQ(response_test_result(c.message), c.result) << c.name;
}

TEST(AccountResponseDecoding, BodiesFollowTheirRules) {
    const Bytes session = response_test_session();
    WireBytes entry_list;
    // Each entry is three 16-bit numbers and a flag byte, seven bytes in all. The second flag is 2
    // on purpose: this flag is not limited to 0 and 1, unlike the one that ends kind 129.
    entry_list.u8(2).u16(1).u16(2).u16(3).u8(1).u16(4).u16(5).u16(6).u8(2);
    WireBytes previous;
    // 120 is accepted here, and a row below shows that 121 is not.
    previous.u8(1).text("Cave").u8(1).u16(120);
    WireBytes ranking;
    // The byte after the title chooses the key size: 0 means a two-byte number before each name, 1
    // means 16 bytes, as in ranking_long. The next byte is the number of rows.
    ranking.u16(3).text("Best").u8(0).u8(2).u16(1).text("Ann").u16(2).text("Bo");
    WireBytes ranking_long;
    ranking_long.u16(3).text("Best").u8(1).u8(1).fill(16, 0x44).text("Ann");
    const Bytes two_slots = response_test_list_reply(500, 2);
    const Bytes one_slot = response_test_list_reply(500, 1);
    // The 8 + 32 + 2 + 8 = 50 bytes that follow the embedded reply in kind 135. They are well
    // formed, so the failing rows that use them fail because of the reply.
    const Bytes tail_135 = WireBytes{}.u64(1).fill(32, 0).u16(2).u64(3).bytes;
    // Rows whose bytes are all present but whose count or length is too large show which limit
    // decides: seven entries with their 49 bytes give InvalidValue, and an identity length of
    // 0x0205 = 517 with 517 bytes gives Oversized. Kind 135 accepts a list with exactly one filled
    // slot whose value equals the session serial. A ranked appearance is judged after its four
    // bytes are read, so class 0 with model 9 and nothing more is Truncated.
    const struct {
        const char* name;
        Bytes message;
        std::string_view result;
    } cases[] = {
        {"authenticated", account_message(129, concat_bytes({session, {1}})), "ok 129"},
        {"authenticated flag 2", account_message(129, concat_bytes({session, {2}})), "InvalidValue"},
        {"authenticated one byte more", account_message(129, concat_bytes({session, {0, 0}})), "TrailingData"},
        {"authenticated short", account_message(129, Bytes(session.begin(), session.begin() + 40)), "Truncated"},
        {"identity reply", account_message(130, response_test_embedded(one_slot)), "ok 130"},
        {"identity length 517", account_message(130, concat_bytes({{0x02, 0x05}, Bytes(517, 0)})), "Oversized"},
        {"identity length past the end", account_message(130, {0x00, 0x30, 1, 2}), "Truncated"},
        {"identity garbage", account_message(130, concat_bytes({{0, 10}, Bytes(10, 0x55)})), "Identity"},
        {"entry list", account_message(131, entry_list.bytes), "ok 131"},
        {"entry list empty", account_message(131, {0}), "ok 131"},
        {"entry list of 7", account_message(131, concat_bytes({{7}, Bytes(49, 0)})), "InvalidValue"},
        {"ticket", account_message(132, Bytes(58, 1)), "ok 132"},
        {"ticket short", account_message(132, Bytes(57, 1)), "Truncated"},
        {"admission of 10 bytes", account_message(133, Bytes(10, 0)), "Truncated"},
        {"session ended", account_message(134, {}), "ok 134"},
        {"session ended with a byte", account_message(134, {0}), "TrailingData"},
        {"with identity", account_message(135, concat_bytes({session, response_test_embedded(one_slot), tail_135})),
         "ok 135"},
        {"with identity, two slots",
         account_message(135, concat_bytes({session, response_test_embedded(two_slots), tail_135})), "InvalidValue"},
        {"with identity, no slot",
         account_message(135, concat_bytes({session, response_test_embedded(response_test_list_reply(500, 0)),
                                            tail_135})),
         "InvalidValue"},
        {"with identity, other serial",
         account_message(135, concat_bytes({session, response_test_embedded(response_test_list_reply(501, 1)),
                                            tail_135})),
         "InvalidValue"},
        {"with identity, not a list",
         account_message(135, concat_bytes({session, response_test_embedded(identity_reply_bytes(135, {})),
                                            tail_135})),
         "InvalidValue"},
        {"town state, empty", account_message(136, {}), "Truncated"},
        {"generated field, empty", account_message(137, {}), "Truncated"},
        {"field state, empty", account_message(138, {}), "Truncated"},
        {"retained field, empty", account_message(140, {}), "Truncated"},
        {"previous session none", account_message(139, {0}), "ok 139"},
        {"previous session", account_message(139, previous.bytes), "ok 139"},
        {"previous session 121 s", account_message(139, WireBytes{}.u8(1).text("Cave").u8(0).u16(121).bytes),
         "InvalidValue"},
        {"previous session empty name", account_message(139, WireBytes{}.u8(1).u16(0).u8(0).u16(1).bytes),
         "InvalidText"},
        {"previous session tag 2", account_message(139, {2}), "InvalidValue"},
        {"account created", account_message(141, response_test_code("ABCDEFGHJKLMN234")), "ok 141"},
        {"account created with O", account_message(141, response_test_code("ABCDEFGHJKLMNO34")),
         "InvalidCredential"},
        {"account created with I", account_message(141, response_test_code("IBCDEFGHJKLMN234")),
         "InvalidCredential"},
        {"account created with 0", account_message(141, response_test_code("ABCDEFGHJKLMN230")),
         "InvalidCredential"},
        {"password changed with 1", account_message(143, response_test_code("ABCDEFGHJKLMN231")),
         "InvalidCredential"},
        {"password changed", account_message(143, response_test_code("ZZZZ2222YYYY9999")), "ok 143"},
        {"new password", account_message(142, {}), "ok 142"},
        {"ranking page", account_message(144, ranking.bytes), "ok 144"},
        {"ranking page long keys", account_message(144, ranking_long.bytes), "ok 144"},
        {"ranking page empty", account_message(144, WireBytes{}.u16(1).text("T").u8(0).u8(0).bytes), "ok 144"},
        {"ranking page of 101", account_message(144, WireBytes{}.u16(1).text("T").u8(0).u8(101).bytes),
         "InvalidValue"},
        {"ranking title of 81", account_message(144, WireBytes{}.u16(1).text(std::string(81, 't')).bytes),
         "Oversized"},
        {"ranking long flag 2", account_message(144, WireBytes{}.u16(1).text("T").u8(2).bytes), "InvalidValue"},
        {"ranked player", account_message(145, response_test_ranked({1, 9, 2, 5})), "ok 145"},
        {"ranked class 6", account_message(145, response_test_ranked({6, 0, 0, 0})), "InvalidValue"},
        {"ranked class 3 model 5", account_message(145, response_test_ranked({3, 5, 0, 0})), "InvalidValue"},
        {"ranked variant 9", account_message(145, response_test_ranked({0, 0, 9, 0})), "InvalidValue"},
        {"ranked colour 6", account_message(145, response_test_ranked({0, 0, 0, 6})), "InvalidValue"},
        {"ranked ends after a bad model", account_message(145, WireBytes{}.fill(16, 0).text("A").list({0, 9}).bytes),
         "Truncated"},
        {"ranked value 0", account_message(145, response_test_ranked({0, 0, 0, 0}, 0)), "InvalidValue"},
        {"ranked value 0x8000", account_message(145, response_test_ranked({0, 0, 0, 0}, 0x8000)), "InvalidValue"},
        {"ranked name of 49", account_message(145, WireBytes{}.fill(16, 0).text(std::string(49, 'n')).bytes),
         "Oversized"},
        {"ranked card length 61",
         account_message(145, WireBytes{}.fill(16, 0).text("A").list({0, 0, 0, 0}).u16(1).u8(61).fill(61, 0).bytes),
         "InvalidText"},
        {"session replaced", account_message(146, {}), "ok 146"},
        {"status", account_message(147, {0, 0, 0, 2}), "ok 147"},
        {"status of 3 bytes", account_message(147, {0, 0, 2}), "Truncated"},
        {"error", account_message(255, {0, 0, 0, 0, 0}), "ok 255"},
        {"error of 21 bytes", account_message(255, {0, 0, 0, 0}), "Truncated"},
        {"error without a body", account_message(255, {}), "Truncated"},
        {"error code 20", account_message(255, {20, 0, 0, 0, 0}), "InvalidValue"},
        {"error of 23 bytes", account_message(255, {0, 0, 0, 0, 0, 0}), "TrailingData"},
    };
    for (const auto& c : cases) EXPECT_EQ(response_test_result(c.message), c.result) << c.name;
}

TEST(AccountResponseDecoding, KeepsTheDecodedValues) {
    // The body is one code byte and a 32-bit wait, most significant byte first, so 00 00 00 1E is
    // 30.
    const auto retry = decode_account_response(account_message(255, {1, 0, 0, 0, 0x1E}));
    ASSERT_TRUE(retry);
    const auto& error = std::get<responses::Error>(*retry).error;
    EXPECT_EQ(error.kind, AccountErrorKind::RetryLater);
    EXPECT_EQ(error.wait, 30u);
    EXPECT_EQ(account_error_text(error.kind), "Please wait before trying again.");

    // Code 17 has no use for a wait. The four 9 bytes must be present but are dropped, so the
    // result equals an error whose wait was left at its default.
    const auto other = decode_account_response(account_message(255, {17, 9, 9, 9, 9}));
    EXPECT_EQ(std::get<responses::Error>(*other).error, (AccountError{.kind = AccountErrorKind::UsernameExists}));

    WireBytes entries;
    // A flag byte of 2 is accepted and reads as false.
    entries.u8(1).u16(1).u16(2).u16(3).u8(2);
    const auto list = decode_account_response(account_message(131, entries.bytes));
    EXPECT_FALSE(std::get<responses::EntryList>(*list).entries.at(0).flag);

    const auto ranked = decode_account_response(account_message(145, response_test_ranked({1, 9, 2, 5})));
    ASSERT_TRUE(ranked);
    const auto& player = std::get<responses::RankedPlayer>(*ranked);
    // The wire bytes 1, 9, 2, 5 are class, model, variant and colour, while the struct declares
    // colour second and model last. Four different values make a swapped pair visible.
    EXPECT_EQ(player.appearance, (Appearance{.character_class = 1, .colour = 5, .variant = 2, .model = 9}));
    EXPECT_EQ(card_description_as_str(player.description), "hi");

    // The character comes from the single filled slot of the embedded list, so its name is the one
    // character_entry_bytes writes.
    const auto with_identity = decode_account_response(account_message(
        135, concat_bytes({response_test_session(), response_test_embedded(response_test_list_reply(500, 1)),
                           WireBytes{}.u64(1).fill(32, 0).u16(2).u64(3).bytes})));
    ASSERT_TRUE(with_identity);
    EXPECT_EQ(std::get<responses::AuthenticatedWithIdentity>(*with_identity).character.name, "Ann");
}

// The wire code and the enum value are separate numberings, so a cast between them gives the wrong
// error. Conversions have to go through account_error_from_wire and account_error_wire_code.
TEST(AccountErrorTable, EveryWireCodeHasOnePlace) {
    const struct {
        std::uint8_t wire;
        AccountErrorKind kind;
        std::string_view text;
    } cases[] = {
        {17, AccountErrorKind::UsernameExists, "Username already exists."},
        {18, AccountErrorKind::InvalidUsername, "Invalid username."},
        {0, AccountErrorKind::IncorrectPassword, "Incorrect Password."},
        {15, AccountErrorKind::UnknownUsername, "Username does not exist."},
        {16, AccountErrorKind::AccountLocked, "Account Locked."},
        {2, AccountErrorKind::AlreadyLoggedIn, "Account currently logged in."},
        {11, AccountErrorKind::Unavailable11, "Server unavailable."},
        {19, AccountErrorKind::IncorrectVersion, "Incorrect Version."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(account_error_from_wire(c.wire), c.kind) << int(c.wire);
        EXPECT_EQ(account_error_text(c.kind), c.text);
    }
    // Wire code 11 stands at enum value 18, which shows the two numberings apart.
    EXPECT_EQ(static_cast<int>(AccountErrorKind::Unavailable11), 18);
    // Going there and back must return each code from 0 to 19. If two codes shared a kind, at
    // least one of them would come back as the other.
    for (std::uint8_t wire = 0; wire <= 19; ++wire)
        EXPECT_EQ(account_error_wire_code(*account_error_from_wire(wire)), wire);
    EXPECT_FALSE(account_error_from_wire(20));
}

// Formats one response of each kind and checks that the text leaves out codes and key-like bytes.
// Secret inputs use recognisable patterns, so a leak shows up as a plain substring.
TEST(AccountResponseDescription, ShowsNoSecrets) {
    const Bytes session = response_test_session();
    // Keep one message for each alternative of AccountResponse here. The counter below counts
    // messages, so a new alternative needs its own row and a second row for a kind would upset the
    // total.
    const std::vector<Bytes> messages = {
        account_message(129, concat_bytes({session, {1}})),
        account_message(130, response_test_embedded(response_test_list_reply(500, 1))),
        account_message(131, {0}),
        account_message(132, WireBytes{}.fill(32, 0xE3).u16(1).fill(16, 0xE4).u64(5).bytes),
        account_message(134, {}),
        account_message(135, concat_bytes({session, response_test_embedded(response_test_list_reply(500, 1)),
                                           WireBytes{}.u64(1).fill(32, 0xE5).u16(2).u64(3).bytes})),
        account_message(139, WireBytes{}.u8(1).text("Cave").u8(1).u16(10).bytes),
        account_message(141, response_test_code("ABCDEFGHJKLMN234")),
        account_message(142, {}),
        account_message(143, response_test_code("ZZZZ2222YYYY9999")),
        account_message(144, WireBytes{}.u16(1).text("T").u8(0).u8(0).bytes),
        account_message(145, response_test_ranked({1, 9, 2, 5})),
        account_message(146, {}),
        account_message(147, {0, 0, 0, 2}),
        account_message(255, {1, 0, 0, 0, 9}),
        account_message(133, support::encode_root_town_admission_body(support::sample_root_town_admission(0))),
        account_message(137, support::encode_generated_field_admission_body(
                                 support::sample_generated_field_admission(Dungeon{}))),
        account_message(140, {0}),
        account_message(136, support::encode_town_state_body(support::sample_town_state(1, 2))),
        account_message(138, support::encode_field_state_body(
                                 support::sample_field_state(2, {Dungeon{1, 2, 3}, 9}, 2, 2))),
    };
    std::size_t kinds_seen = 0;
    for (const auto& message : messages) {
        const auto response = decode_account_response(message);
        ASSERT_TRUE(response) << response_test_result(message);
        ++kinds_seen;
        const std::string text = fmt::format("{}", *response);
        // Only the characters 0x20 to 0x7E may appear, so a line break or a raw payload byte in
        // the text fails.
        EXPECT_TRUE(std::ranges::all_of(text, [](char c) { return c >= 0x20 && c <= 0x7E; })) << text;
        // A fill such as 0xE1 printed as hex would read e1e1 or E1E1, so both cases are searched.
        // ABCD and ZZZZ are the beginnings of the two codes above.
        for (const char* secret : {"ABCD", "ZZZZ", "e1e1", "E1E1", "e2e2", "E2E2", "e3e3", "E3E3", "a0a1", "A0A1"})
            EXPECT_EQ(text.find(secret), std::string::npos) << text;
    }
    EXPECT_EQ(kinds_seen, std::variant_size_v<AccountResponse>);
}

}  // namespace
}  // namespace ostwend::protocol
