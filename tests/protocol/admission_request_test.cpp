/*
 * Tests the encoder for account requests by decoding its output with a small reader written for
 * the tests alone, then comparing the result with the request that went in. One list of sample
 * requests feeds both the round trip and the check that printed descriptions leak no secret
 * values, so a new kind has to be added to the list and to the decoder. The remaining tests fix
 * exact bytes and sizes, text and password limits, the copy and move behaviour of the secret
 * buffer, and fresh nonces.
 */
#include "protocol/admission/request.hpp"

#include "protocol/admission/format.hpp"

#include "account_bytes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace ostwend::protocol {
namespace {

using account_test::Bytes;
using account_test::WireBytes;

// An independent reader of the request table, for round trips.
struct RequestTestCursor {
    std::span<const std::uint8_t> b;
    std::size_t at = 0;
    // Reads width bytes as one big-endian number, so 01 02 with width 2 gives 0x0102. Nothing
    // checks the end of the span: the cursor is meant for complete messages from the encoder, not
    // for cut ones.
    std::uint64_t n(int width) {
        std::uint64_t v = 0;
        for (int i = 0; i < width; ++i) v = (v << 8) | b[at++];
        return v;
    }
    template <std::size_t N>
    std::array<std::uint8_t, N> arr() {
        std::array<std::uint8_t, N> out{};
        std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(at), N, out.begin());
        at += N;
        return out;
    }
    // The two-byte length decides where the text ends, so zero bytes inside a password survive.
    std::string text() {
        const auto len = n(2);
        std::string s(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + len));
        at += len;
        return s;
    }
};

// Byte 6 selects the kind and the body starts at byte 17. Each read moves the cursor, so the
// fields must be read in wire order, whatever order the request type declares them in.
AccountRequest request_test_decode(std::span<const std::uint8_t> m) {
    RequestTestCursor c{m, 17};
    const auto u16 = [&] { return static_cast<std::uint16_t>(c.n(2)); };
    switch (m[6]) {
        case 1: { auto u = c.text(); return requests::Login{u, SecretBytes(c.text())}; }
        case 2: { auto a = c.arr<16>(); return requests::OpaqueCredential{a, c.arr<32>()}; }
        case 3: {
            const auto len = c.n(2);
            // The body holds a complete inner message behind a two-byte length. It gets a cursor
            // of its own, which skips the inner message's first 10 bytes and starts at its kind
            // byte.
            RequestTestCursor id{m.subspan(c.at, len), 10};
            IdentityRequest r;
            const auto kind = id.n(1);
            r.account_id = id.n(8);
            r.nonce = id.arr<16>();
            if (kind == 7) r.body = identity::ReleaseCharacter{id.n(8)};
            else if (kind == 3) { auto who = id.arr<16>(); r.body = identity::StartCharacter{who, id.n(8)}; }
            else if (kind == 2) {
                identity::SaveCharacter s;
                s.value = id.n(8);
                s.byte_value = static_cast<std::uint8_t>(id.n(1));
                // The name has a one-byte length here, unlike the two-byte length that text()
                // expects, so it is copied by hand.
                const auto name_len = id.n(1);
                s.name.assign(id.b.begin() + static_cast<std::ptrdiff_t>(id.at),
                              id.b.begin() + static_cast<std::ptrdiff_t>(id.at + name_len));
                id.at += name_len;
                // Wire order is class, model, variant, colour, while the struct declares colour
                // before variant and model. The sample values 1, 9, 2, 5 all differ, so a swapped
                // pair fails the round trip.
                s.appearance.character_class = static_cast<std::uint8_t>(id.n(1));
                s.appearance.model = static_cast<std::uint8_t>(id.n(1));
                s.appearance.variant = static_cast<std::uint8_t>(id.n(1));
                s.appearance.colour = static_cast<std::uint8_t>(id.n(1));
                s.number = static_cast<std::uint16_t>(id.n(2));
                s.tail = id.arr<8>();
                r.body = s;
            }
            c.at += len;
            return requests::CharacterOperation{r};
        }
        case 4: return requests::EmptyFour{};
        case 5: {
            requests::AreaServerSwitch r;
            r.account_id = c.n(8);
            r.nonce = c.arr<16>();
            r.character = c.arr<16>();
            r.character_value = c.n(8);
            r.area_server = u16();
            return r;
        }
        case 6: { auto t = c.arr<32>(); return requests::AreaServerEntry{t, u16()}; }
        case 7: return requests::EmptySeven{};
        case 8: {
            auto u = c.text();
            auto b = c.arr<16>();
            return requests::NamedValue{u, b, u16()};
        }
        case 10: {
            requests::FieldTransfer r;
            r.area_server = u16();
            for (auto& v : r.location) v = static_cast<std::uint32_t>(c.n(4));
            return r;
        }
        case 12: return requests::PreviousSessionQuery{};
        case 13: return requests::PreviousSessionChoice{static_cast<std::uint8_t>(c.n(1))};
        case 14: { auto u = c.text(); return requests::CreateAccount{u, SecretBytes(c.text())}; }
        case 15: return requests::SetPassword{SecretBytes(c.text())};
        case 16: return requests::RankingBoardQuery{u16()};
        case 17: return requests::RankedPlayerQuery{c.arr<16>()};
        case 18: { auto u = c.text(); return requests::ReplaceSession{u, SecretBytes(c.text())}; }
        // Kind 19 lands here, but so does any number without a case. The round trip test therefore
        // compares the kind byte separately.
        default: return requests::ServerStatusQuery{};
    }
}

std::vector<AccountRequest> request_test_every_kind() {
    Nonce nonce{};
    // The bytes count up from C0 to CF, so a shifted or reversed nonce would not compare equal.
    // The description test searches for the hex form of these fill patterns; change both together.
    for (std::uint8_t i = 0; i < 16; ++i) nonce[i] = static_cast<std::uint8_t>(0xC0 + i);
    Identity who{};
    who.fill(0x5A);
    Ticket ticket{};
    ticket.fill(0x7E);
    identity::SaveCharacter save{.value = 9, .byte_value = 2, .name = "Mira", .appearance = {.character_class = 1,
        .colour = 5, .variant = 2, .model = 9}, .number = 513, .tail = {1, 2, 3, 4, 5, 6, 7, 8}};
    // The first password contains a zero byte, so its length of 5 is given explicitly; without it
    // the text would end after "p". The 256-byte password is the longest one accepted.
    return {
        requests::Login{"player one", SecretBytes(std::string_view("p\0ss\xFF", 5))},
        requests::OpaqueCredential{who, ticket},
        requests::CharacterOperation{{.account_id = 42, .nonce = nonce, .body = save}},
        requests::CharacterOperation{{.account_id = 42, .nonce = nonce, .body = identity::StartCharacter{who, 3}}},
        requests::CharacterOperation{{.account_id = 42, .nonce = nonce, .body = identity::ReleaseCharacter{8}}},
        requests::EmptyFour{},
        requests::AreaServerSwitch{.account_id = 0x1122334455667788ull, .nonce = nonce, .character = who,
                                   .character_value = 99, .area_server = 3},
        requests::AreaServerEntry{ticket, 4},
        requests::EmptySeven{},
        requests::NamedValue{"name", who, 0xBEEF},
        requests::FieldTransfer{.area_server = 2, .location = {1, 0x80000000u, 7}},
        requests::PreviousSessionQuery{},
        requests::PreviousSessionChoice{1},
        requests::CreateAccount{"new", SecretBytes(std::string_view("secret"))},
        requests::SetPassword{SecretBytes(std::string(256, 'p'))},
        requests::RankingBoardQuery{0x0102},
        requests::RankedPlayerQuery{who},
        requests::ReplaceSession{"again", SecretBytes(std::string_view("pw"))},
        requests::ServerStatusQuery{},
    };
}

TEST(AccountRequestEncoding, EveryKindRoundTripsWithTheSameHeader) {
    // Only the 17 header bytes serve as reference. They must match for every request apart from
    // the kind at byte 6, whatever the body's length.
    const Bytes header = account_test::account_message(0, {});
    for (const auto& request : request_test_every_kind()) {
        const auto message = encode_account_request(request);
        ASSERT_TRUE(message) << describe_account_request(request);
        const auto bytes = message->bytes();
        ASSERT_GE(bytes.size(), 17u);
        for (std::size_t i = 0; i < 17; ++i)
            if (i != 6) {
                EXPECT_EQ(bytes[i], header[i]) << "byte " << i;
            }
        EXPECT_EQ(bytes[6], account_request_kind(request));
        EXPECT_EQ(request_test_decode(bytes), request) << describe_account_request(request);
    }
}

TEST(AccountRequestEncoding, SmallBodiesAreExact) {
    const auto choice = encode_account_request(requests::PreviousSessionChoice{1});
    EXPECT_EQ(std::vector(choice->bytes().begin(), choice->bytes().end()), account_test::account_message(13, {1}));
    const auto status = encode_account_request(requests::ServerStatusQuery{});
    EXPECT_EQ(std::vector(status->bytes().begin(), status->bytes().end()), account_test::account_message(19, {}));
    const auto release = encode_account_request(
        requests::CharacterOperation{{.account_id = 1, .body = identity::ReleaseCharacter{0x0A0B}}});
    ASSERT_TRUE(release);
    // Header 17, inner length 2, inner message 43: 10 leading bytes, 1 for the kind, 8 for the
    // account id, 16 for the nonce and 8 for the value, which makes 62.
    EXPECT_EQ(release->size(), 17u + 2 + 43);
}

TEST(AccountRequestEncoding, CredentialAndPasswordRules) {
    const auto login = [](std::string user, std::string password) {
        return encode_account_request(requests::Login{std::move(user), SecretBytes(password)});
    };
    // Names take 1 to 64 bytes, with control characters, 7F and high bytes refused; passwords take
    // 0 to 256 bytes of any value. The last case breaks both rules and expects the name's error,
    // which fixes the order of the checks.
    const struct {
        const char* name;
        std::string user;
        std::string password;
        std::optional<MessageError> error;
    } cases[] = {
        {"64-byte name", std::string(64, 'u'), "pw", std::nullopt},
        {"65-byte name", std::string(65, 'u'), "pw", MessageError::InvalidText},
        {"empty name", "", "pw", MessageError::InvalidText},
        {"tab in name", "a\tb", "pw", MessageError::InvalidText},
        {"delete in name", "ab\x7F", "pw", MessageError::InvalidText},
        {"high byte late in a long name", "abcdefghij\xC3\xA9", "pw", MessageError::InvalidText},
        {"256-byte password", "u", std::string(256, 'p'), std::nullopt},
        {"257-byte password", "u", std::string(257, 'p'), MessageError::Oversized},
        {"empty password", "u", "", std::nullopt},
        {"any password bytes", "u", std::string("\0\x80\xFF\n", 4), std::nullopt},
        {"bad name wins over a long password", "", std::string(300, 'p'), MessageError::InvalidText},
    };
    for (const auto& c : cases) {
        const auto message = login(c.user, c.password);
        ASSERT_EQ(message.has_value(), !c.error.has_value()) << c.name;
        if (c.error) {
            EXPECT_EQ(message.error(), *c.error) << c.name;
        } else {
            // The password is the last field of a login, so the final bytes must be exactly the
            // password. For an empty one this compares two empty ranges.
            const auto tail = message->bytes().last(c.password.size());
            // Where char is signed, FF is -1 and would not equal the byte 255 without the cast.
            EXPECT_TRUE(std::ranges::equal(tail, c.password, [](std::uint8_t a, char b) {
                return a == static_cast<std::uint8_t>(b);
            })) << c.name;
        }
    }
    // The same limit applies where a password is sent without a name.
    EXPECT_EQ(encode_account_request(requests::SetPassword{SecretBytes(std::string(257, 'p'))}).error(),
              MessageError::Oversized);
}

TEST(AccountRequestEncoding, IdentityTextsThatCannotFitAreRefused) {
    identity::SaveCharacter save;
    save.name = std::string(256, 'n');  // one length byte cannot hold it
    // The name's length sits in the inner message, so the refusal has to come out through the
    // encoding of the outer request.
    EXPECT_EQ(encode_account_request(requests::CharacterOperation{{.body = save}}).error(), MessageError::Oversized);
}

TEST(AccountRequestEncoding, DescriptionsHoldNoSecrets) {
    const std::string password = "Zq9!secretpw";
    std::vector<AccountRequest> all = request_test_every_kind();
    // This password contains "secret" in the middle, so the later search for that word also
    // catches a description that prints only part of it.
    all.push_back(requests::Login{"user", SecretBytes(password)});
    for (const auto& request : all) {
        const std::string text = fmt::format("{}", request);
        EXPECT_EQ(text.find(password), std::string::npos) << text;
        // The explicit length keeps the zero byte in the search text; otherwise it would search
        // for a lone "p".
        EXPECT_EQ(text.find(std::string_view("p\0ss", 4)), std::string::npos) << text;
        // Nonces, identities and tickets are runs of non-printing bytes; none of them reach the text.
        EXPECT_TRUE(std::ranges::all_of(text, [](char c) { return c >= 0x20 && c <= 0x7E; })) << text;
        EXPECT_EQ(text.find("secret"), std::string::npos) << text;
        // Two bytes are enough to catch a shortened hex dump, and both letter cases are tried.
        for (const char* hex : {"c0c1", "C0C1", "5a5a", "5A5A", "7e7e", "7E7E"})
            EXPECT_EQ(text.find(hex), std::string::npos) << text;
    }
}

TEST(SecretBytes, CopiesAndMovesKeepTheBytes) {
    SecretBytes a(std::string_view("abc"));
    SecretBytes b = a;
    EXPECT_EQ(a, b);
    SecretBytes c = std::move(a);
    // Holds only if b owns its own bytes: had it shared the buffer with a, the move would have
    // emptied or altered it.
    EXPECT_EQ(c, b);
    EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): the moved-from buffer is empty by contract
    // Assigning a shorter value must replace the old three bytes, size included, not just
    // overwrite the first two.
    b = SecretBytes(std::string_view("xy"));
    EXPECT_EQ(b.size(), 2u);
}

TEST(RandomNonce, EachServerSwitchGetsFreshBytes) {
    const Identity who{1, 2, 3};
    const auto first = new_area_server_switch(1, who, 2, 3);
    const auto second = new_area_server_switch(1, who, 2, 3);
    ASSERT_TRUE(first && second);
    // Both calls have the same arguments, so only the nonce can differ. Two random 16-byte values
    // are equal with a chance of 1 in 2^128, so the comparison does not fail by accident.
    EXPECT_NE(first->nonce, second->nonce);
    EXPECT_EQ(first->character, who);
}

}  // namespace
}  // namespace ostwend::protocol
