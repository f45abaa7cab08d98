/*
 * Checks how a typed name is matched against an address book, how choosing a recipient or a
 * channel changes the chat log, and which prefix the input line then shows. The books are plain
 * vectors filled through channel_address. find_tell_candidates returns pointers into the book it
 * is given, so the book has to outlive the result and stay unmodified while the pointers are read.
 * Hand-picked cases come first, then a table of books compared by index.
 */
#include "fieldui/chat/chat_channels.hpp"

#include "fieldui/lists/menu_entries.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ostwend;
using namespace ostwend::fieldui;

// The whole player id is filled with one byte, so two addresses differ in id whenever `id`
// differs. The parsed code is dereferenced unchecked, so `code` has to be a well-formed member
// code.
MemberAddress channel_address(std::string name, std::uint8_t id, std::string_view code = "1234-5678-C") {
    MemberAddress a;
    a.name = std::move(name);
    a.player_id.fill(id);
    a.member_code = *protocol::parse_member_code(code);
    return a;
}

std::vector<std::string> candidate_names(const ChatLog& log, const std::vector<MemberAddress>& addresses) {
    std::vector<std::string> names;
    for (const MemberAddress* a : find_tell_candidates(log, addresses)) names.push_back(a->name);
    return names;
}

TEST(ChatChannels, TellCandidatesMatchWordPrefixesExactFirst) {
    // "Okay" has "ka" only inside a word, so the query "ka" must leave it out, while "Big Kahuna"
    // matches through its second word.
    const std::vector<MemberAddress> people{channel_address("Okay", 1), channel_address("Big Kahuna", 2),
                                            channel_address("Kay", 3)};
    // KAY and kay differ only in case, so both are exact matches for "kay" and the member code
    // decides: 0000-0000-0 comes before ABCD-EFGH-G. Kayla, a mere prefix match, follows them.
    const std::vector<MemberAddress> kays{channel_address("Kayla", 1), channel_address("KAY", 2, "ABCD-EFGH-G"),
                                          channel_address("kay", 3, "0000-0000-0")};
    const struct {
        const char* name;
        std::optional<std::string> query;
        const std::vector<MemberAddress>* addresses;
        std::vector<std::string> offered;
    } cases[] = {
        {"later words match too", "ka", &people, {"Big Kahuna", "Kay"}},
        {"exact names first, by code", "kay", &kays, {"kay", "KAY", "Kayla"}},
        {"every word must match", "big ka", &people, {"Big Kahuna"}},
        {"no query offers everyone", std::nullopt, &people, {"Big Kahuna", "Kay", "Okay"}},
        {"nothing matches", "zed", &people, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChatLog log;
        log.tell_query = c.query;
        EXPECT_EQ(candidate_names(log, *c.addresses), c.offered);
    }
    EXPECT_TRUE(find_tell_candidates(ChatLog{}, {}).empty());
}

TEST(ChatChannels, RecipientAndChannelSelection) {
    const std::vector<MemberAddress> addresses{channel_address("Alexandria Grey", 4), channel_address("Bo", 5)};
    ChatLog log;
    log.tell_query = "al";
    log.channel_menu_open = true;
    log.candidate_index = 1;
    EXPECT_EQ(chat_input_prefix(log, false), "To: al");

    // An id that is not in the book must leave the typed query as it was.
    std::array<std::uint8_t, 16> gone{};
    gone.fill(9);
    select_tell_recipient(log, gone, addresses);
    EXPECT_EQ(log.tell_query, "al");

    select_tell_recipient(log, addresses[0].player_id, addresses);
    EXPECT_EQ(log.channel.channel, ChatChannel::Tell);
    EXPECT_EQ(log.channel.player_id, addresses[0].player_id);
    EXPECT_FALSE(log.tell_query.has_value());
    EXPECT_FALSE(log.channel_menu_open);
    EXPECT_EQ(log.candidate_index, 0u);
    EXPECT_EQ(chat_input_prefix(log, false), "Alexandria Grey: ");
    // The short form keeps eight characters of the name, here "Alexandr".
    EXPECT_EQ(chat_input_prefix(log, true), "Alexandr: ");

    log.channel_menu_open = true;
    set_chat_channel(log, {.channel = ChatChannel::Party, .player_id = addresses[0].player_id});
    EXPECT_EQ(log.channel.channel, ChatChannel::Party);
    EXPECT_FALSE(log.channel_menu_open);
    EXPECT_EQ(chat_input_prefix(log, true), "");
}


// The completion against the Python model of its rules on random books (tell_model.py, kept as tell_cases.inc).
TEST(ChatChannels, TellCandidatesAgreeWithTheModel) {
    struct Entry {
        const char* name;
        const char* code;
    };
    struct Case {
        std::vector<Entry> book;
        bool typed;
        const char* query;
        std::vector<std::size_t> offered;
    };
    const Case cases[] = {
#include "tell_cases.inc"
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        std::vector<MemberAddress> book;
        // The id is the size of the book before the push, so each entry's id equals its index as
        // long as a book has fewer than 256 entries.
        for (const Entry& e : c.book) book.push_back(channel_address(e.name, static_cast<std::uint8_t>(book.size()), e.code));
        ChatLog log;
        // Without `typed` the query stays absent, which offers everyone and is not the same state
        // as a typed query.
        if (c.typed) log.tell_query = c.query;
        const std::vector<const MemberAddress*> offered = find_tell_candidates(log, book);
        std::vector<std::size_t> indices;
        for (const MemberAddress* a : offered) {
            ASSERT_GE(a, book.data());  // candidates point into the book, never at copies
            ASSERT_LT(a, book.data() + book.size());
            indices.push_back(static_cast<std::size_t>(a - book.data()));
        }
        EXPECT_EQ(indices, c.offered);
    }
}

}  // namespace
