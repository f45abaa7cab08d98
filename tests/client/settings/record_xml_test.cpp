/*
 * Tests the XML writer and reader for records through two small types, Feed and its list of Entry.
 * Writing goes through the write_record_fields overloads, and read_feed is the matching
 * hand-written reader: it receives a field's index from the reader and stores the value. The tests
 * fix the exact output text, the accepted and refused input forms, and the trip from value to text
 * and back. A last test hands the output to xmllint as an independent parser.
 */
#include "client/settings/record_xml.hpp"

#include "support/settings_xml.hpp"
#include "support/test_paths.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace ostwend::client;

// A record shaped like the per-character files: a required text, a list of records, a list of bytes,
// an optional float and an ignored field.
struct Entry {
    std::string name;
    std::uint32_t quantity = 0;
    // Absent and 0 are different values here, which is why this is an optional and not a plain
    // number.
    std::optional<std::uint8_t> keyword_server;
    bool operator==(const Entry&) const = default;
};

// The ignored field, note, has no member: it is accepted on reading and then dropped.
struct Feed {
    std::string character;
    std::vector<Entry> item;
    std::vector<std::uint8_t> sort;
    std::optional<float> level;
    bool operator==(const Feed&) const = default;
};

Entry entry(std::string name, std::uint32_t quantity, std::optional<std::uint8_t> keyword_server = std::nullopt) {
    Entry e;
    e.name = std::move(name);
    e.quantity = quantity;
    e.keyword_server = keyword_server;
    return e;
}

Feed feed_of(std::string character, std::vector<Entry> item = {}, std::vector<std::uint8_t> sort = {},
             std::optional<float> level = std::nullopt) {
    Feed f;
    f.character = std::move(character);
    f.item = std::move(item);
    f.sort = std::move(sort);
    f.level = level;
    return f;
}

// A field's position in this table is the index that read_feed's inner callback receives, so
// reordering the table means changing the callback too.
constexpr XmlField ENTRY_FIELDS[] = {
    {"name", XmlPresence::Required}, {"quantity", XmlPresence::Required}, {"keyword_server", XmlPresence::Optional}};
// The order matters twice: it gives the case numbers in read_feed and the order of names in the
// unknown-field message. Only character is required; the two lists may be absent and then stay
// empty.
constexpr XmlField FEED_FIELDS[] = {{"character", XmlPresence::Required},
                                    {"item", XmlPresence::Defaulted},
                                    {"sort", XmlPresence::Defaulted},
                                    {"level", XmlPresence::Optional},
                                    {"note", XmlPresence::Defaulted}};

// The names and their order must agree with ENTRY_FIELDS, or the reader would refuse what is
// written here. An absent keyword server is left out altogether, not written as a nil element.
void write_record_fields(RecordXmlWriter& out, const Entry& e) {
    out.text("name", e.name);
    out.unsigned_number("quantity", e.quantity);
    if (e.keyword_server) out.unsigned_number("keyword_server", *e.keyword_server);
}

void write_record_fields(RecordXmlWriter& out, const Feed& f) {
    out.text("character", f.character);
    // A list has no element around it: its entries are repeated elements standing directly in the
    // parent, and an empty list leaves no trace. Keep them together, because the reader refuses a
    // list that another field interrupts.
    for (const auto& e : f.item) {
        out.begin_record("item");
        write_record_fields(out, e);
        out.end_record();
    }
    for (const auto s : f.sort) out.unsigned_number("sort", s);
    if (f.level) out.float32("level", *f.level);
}

// Reads a whole document into a Feed or returns the first error. A value reader's error is
// returned from the callback and comes out of record_from_xml, and the partly filled feed is then
// thrown away.
std::expected<Feed, XmlReadError> read_feed(std::string_view doc) {
    Feed feed;
    auto ok = record_from_xml(doc, FEED_FIELDS, [&](std::size_t index, XmlValueReader& in) -> std::expected<void, XmlReadError> {
        switch (index) {
            case 0: {
                auto v = in.text();
                if (!v) return std::unexpected(v.error());
                feed.character = *v;
                return {};
            }
            case 1:
                // The inner callback runs once for each item element in the run.
                return in.list([&](XmlValueReader& item) -> std::expected<void, XmlReadError> {
                    // A fresh entry for each item, so a keyword server read for one cannot carry
                    // over to the next that lacks it.
                    Entry e;
                    auto r = item.record(ENTRY_FIELDS, [&](std::size_t f, XmlValueReader& v) -> std::expected<void, XmlReadError> {
                        if (f == 0) {
                            auto t = v.text();
                            if (!t) return std::unexpected(t.error());
                            e.name = *t;
                        } else if (f == 1) {
                            auto q = v.u32();
                            if (!q) return std::unexpected(q.error());
                            e.quantity = *q;
                        } else {
                            // Test for nil before reading the number: a nil element may be empty
                            // or hold anything, and an empty number is an error. Skipping leaves
                            // the optional unset.
                            if (v.is_nil()) return v.skip();
                            auto k = v.u8();
                            if (!k) return std::unexpected(k.error());
                            e.keyword_server = *k;
                        }
                        return {};
                    });
                    if (!r) return std::unexpected(r.error());
                    // Reached only after the record was read with its required fields, so the list
                    // never gets a half-filled entry.
                    feed.item.push_back(e);
                    return {};
                });
            case 2:
                return in.list([&](XmlValueReader& item) -> std::expected<void, XmlReadError> {
                    auto v = item.u8();
                    if (!v) return std::unexpected(v.error());
                    feed.sort.push_back(*v);
                    return {};
                });
            case 3: {
                // As with the keyword server, nil means absent, while an empty level without the
                // nil mark is refused.
                if (in.is_nil()) return in.skip();
                auto v = in.f32();
                if (!v) return std::unexpected(v.error());
                feed.level = *v;
                return {};
            }
            // Index 4, the ignored note: its content is stepped over, including nested elements.
            default: return in.skip();
        }
    });
    if (!ok) return std::unexpected(ok.error());
    return feed;
}

TEST(RecordXmlWriter, WritesTheCompactForms) {
    // 4294967295 is 2^32 - 1, the largest quantity, and the empty name must come out as a
    // self-closed element. The line feed at the end of the character text is written raw.
    const Feed feed = feed_of("A<B & C>D \"'\n", {entry("Potion", 3), entry("", 4294967295u, 4)}, {2, 0});
    EXPECT_EQ(record_to_xml("notifications", feed).value(),
              "<notifications><character>A&lt;B &amp; C&gt;D \"'\n</character>"
              "<item><name>Potion</name><quantity>3</quantity></item>"
              "<item><name/><quantity>4294967295</quantity><keyword_server>4</keyword_server></item>"
              "<sort>2</sort><sort>0</sort></notifications>");
    // The empty character is still written, because the reader demands that field; the empty lists
    // and the absent level are not.
    EXPECT_EQ(record_to_xml("notifications", Feed{}).value(), "<notifications><character/></notifications>");

    RecordXmlWriter writer;
    writer.begin_record("empty");
    writer.end_record();
    // finish is called on an rvalue, so the writer is used up by it.
    EXPECT_EQ(std::move(writer).finish().value(), "<empty/>");
}

TEST(RecordXmlWriter, RefusesInvalidNamesAndUnclosedRecords) {
    RecordXmlWriter bad_name;
    bad_name.begin_record("inventory-preferences");
    // An XML name cannot start with a digit. The writer keeps the error and carries on accepting
    // calls, so the caller sees it only at finish. The hyphen in the record name above is allowed.
    bad_name.flag("1st", true);
    bad_name.end_record();
    EXPECT_EQ(std::move(bad_name).finish().error(), "Record XML: invalid element name `1st`");

    RecordXmlWriter unclosed;
    // Leaves out end_record on purpose; finish names the record that is still open.
    unclosed.begin_record("settings");
    EXPECT_EQ(std::move(unclosed).finish().error(), "Record XML: the record `settings` was not closed");
}

// The text has just enough digits to read back as the same float and never uses an exponent.
// FLT_MAX is therefore 34028235 followed by zeros, not its full decimal expansion, and 0.00001 is
// written out in full.
TEST(RecordXmlWriter, FloatsAreShortestPositionalText) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {1.0f, "1"},
        {2.5f, "2.5"},
        {0.5f, "0.5"},
        {0.0f, "0"},
        {-0.0f, "-0"},
        {16777216.0f, "16777216"},
        {0.3f, "0.3"},
        {0.1f, "0.1"},
        {0.55f, "0.55"},
        {0.00001f, "0.00001"},
        {1e10f, "10000000000"},
        {-24000.0f, "-24000"},
        {FLT_MAX, "340282350000000000000000000000000000000"},
        {std::numeric_limits<float>::denorm_min(), "0.000000000000000000000000000000000000000000001"},
        {INFINITY, "inf"},
        {-INFINITY, "-inf"},
        {NAN, "NaN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Comparing text and not values tells -0 from 0 and lets NaN, which does not equal itself,
        // be checked as well.
        EXPECT_EQ(format_float32(c.value), c.text);
    }
}

TEST(RecordXmlReader, FloatsReadBackBitForBit) {
    // The fixed seed gives the same 20000 values on each run, so a failure can be repeated.
    std::mt19937 rng(1234);
    for (int i = 0; i < 20000; ++i) {
        // Any 32-bit pattern is taken as a float, which brings in very small, very large and
        // negative values that a plain number range would hardly reach.
        const float value = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        // The text NaN does not carry the sign or payload bits, so a NaN cannot come back bit for
        // bit.
        if (std::isnan(value)) continue;
        const std::string doc = "<r><character>x</character><level>" + format_float32(value) + "</level></r>";
        const auto feed = read_feed(doc);
        ASSERT_TRUE(feed.has_value()) << doc;
        // Bits are compared because == would take -0 and 0 for the same value.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(*feed->level), std::bit_cast<std::uint32_t>(value)) << doc;
    }
}

TEST(RecordXmlReader, ReadsWhatTheWriterWrites) {
    // The blanks at the ends and the double blank must survive, as text fields are not trimmed the
    // way numbers are.
    const Feed feed = feed_of(" two  blanks & <tags> ", {entry("Key", 1, 2), entry("Ore", 10000)}, {0, 2, 1}, 0.3f);
    const auto xml = record_to_xml("feed", feed).value();
    // The output is a single line because nothing in this feed holds a line feed; the writer adds
    // none of its own.
    EXPECT_EQ(xml.find('\n'), std::string::npos);
    EXPECT_EQ(read_feed(xml).value(), feed);
}

TEST(RecordXmlReader, AcceptsTheFormsOfTheRules) {
    // In the line-end case raw CR LF and CR become LF, inside CDATA too, but the reference &#13;
    // stays a carriage return. The bytes C2 85 are a line end in XML 1.1 only. A float past the
    // range, such as 1e39, reads as infinity, and -1e-50 as negative zero. The split literal
    // before "b" is needed: joined, the b would be taken as another hex digit of the escape.
    const struct {
        const char* name;
        std::string doc;
        Feed expected;
    } cases[] = {
        {"declaration, comments, indentation and any order",
         "<?xml version=\"1.1\"?>\n<!-- c -->\n<any>\n  <sort>1</sort>\n  <!-- between -->\n  "
         "<character>a<!-- inside -->b</character>\n</any>\n",
         feed_of("ab", {}, {1})},
        {"integer forms", "<r><character/><sort> 7 </sort><sort>+7</sort><sort>007</sort></r>",
         feed_of("", {}, {7, 7, 7})},
        {"references and CDATA", "<r><character>&amp;&lt;&#65;&#x42;&#x6a;<![CDATA[<&]]>&quot;&apos;</character></r>",
         feed_of("&<ABj<&\"'")},
        {"line ends become line feeds", "<r><character>a\r\nb\rc<![CDATA[\r\n]]>&#13;</character></r>",
         feed_of("a\nb\nc\n\r")},
        {"XML 1.1 line ends", "<?xml version='1.1'?><r><character>a\xC2\x85" "b\xE2\x80\xA8</character></r>",
         feed_of("a\nb\n")},
        {"XML 1.0 keeps NEL", "<?xml version='1.0'?><r><character>a\xC2\x85</character></r>",
         feed_of("a\xC2\x85")},
        {"attribute on a value element is ignored",
         "<r><character lang='x'>c</character><item><name>n</name><quantity unit=\"pcs\">5</quantity></item></r>",
         feed_of("c", {entry("n", 5)})},
        {"nil optional", "<r><character>c</character><level xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
                         "xsi:nil='true'><junk/></level></r>",
         feed_of("c")},
        {"ignored field holds anything well-formed", "<r><note a='1'><x><y/></x>text</note><character>c</character></r>",
         feed_of("c")},
        {"content after the root is never read", "<r><character>c</character></r><broken <<&",
         feed_of("c")},
        {"document type declaration skipped", "<!DOCTYPE r [ <!ENTITY e 'x'> ]><r><character>c</character></r>",
         feed_of("c")},
        {"namespace prefix on a field", "<r><p:character>c</p:character></r>", feed_of("c")},
        {"byte-order mark", "\xEF\xBB\xBF<r><character>c</character></r>", feed_of("c")},
        {"float forms", "<r><character/><level> -1.5E+2 </level></r>", feed_of("", {}, {}, -150.0f)},
        {"float beyond range", "<r><character/><level>1e39</level></r>", feed_of("", {}, {}, INFINITY)},
        {"float below range", "<r><character/><level>-1e-50</level></r>", feed_of("", {}, {}, -0.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto feed = read_feed(c.doc);
        ASSERT_TRUE(feed.has_value()) << feed.error().message;
        EXPECT_EQ(*feed, c.expected);
    }
}

TEST(RecordXmlReader, RefusesWhatTheRulesForbid) {
    using K = XmlReadErrorKind;
    // Must list the names in the order of FEED_FIELDS, since the message is compared whole.
    const std::string expected_feed = "one of `character`, `item`, `sort`, `level`, `note`";
    // Stray text and a root attribute are reported as unknown fields, the text under the name
    // $text. A list interrupted by another field counts as a duplicate. Unsigned numbers refuse
    // even -0, and 256 is one more than 8 bits hold. The document type is skipped, not
    // interpreted, so an entity declared there is still unknown when used.
    const struct {
        const char* name;
        std::string doc;
        K kind;
        std::string message;  // empty: only the kind is fixed
    } cases[] = {
        {"unknown field", "<r><character/><loot/></r>", K::UnknownField,
         "unknown field `loot`, expected " + expected_feed},
        {"attribute on the root", "<r xmlns='urn:x'><character/></r>", K::UnknownField,
         "unknown field `xmlns`, expected " + expected_feed},
        {"text inside a record", "<r>hello<character/></r>", K::UnknownField,
         "unknown field `$text`, expected " + expected_feed},
        {"duplicate scalar", "<r><character/><character/></r>", K::DuplicateField, "duplicate field `character`"},
        {"interrupted list", "<r><character/><sort>1</sort><level>1</level><sort>2</sort></r>", K::DuplicateField,
         "duplicate field `sort`"},
        {"missing field", "<r><sort>1</sort></r>", K::MissingField, "missing field `character`"},
        {"missing field inside an item", "<r><character/><item><name>n</name></item></r>", K::MissingField,
         "missing field `quantity`"},
        {"negative zero", "<r><character/><sort>-0</sort></r>", K::InvalidValue, ""},
        {"too large for 8 bits", "<r><character/><sort>256</sort></r>", K::InvalidValue, ""},
        {"too large for 32 bits", "<r><character/><item><name/><quantity>4294967296</quantity></item></r>",
         K::InvalidValue, ""},
        {"hexadecimal", "<r><character/><sort>0x10</sort></r>", K::InvalidValue, ""},
        {"empty number", "<r><character/><sort/></r>", K::InvalidValue, ""},
        {"lone plus", "<r><character/><sort>+</sort></r>", K::InvalidValue, ""},
        {"empty float without nil", "<r><character/><level/></r>", K::InvalidValue, ""},
        {"float with two points", "<r><character/><level>1.2.3</level></r>", K::InvalidValue, ""},
        {"element inside a value", "<r><character><b/></character></r>", K::UnexpectedElement, ""},
        {"unknown entity", "<r><character>&nbsp;</character></r>", K::MalformedDocument, ""},
        {"declared entity", "<!DOCTYPE r [ <!ENTITY e 'x'> ]><r><character>&e;</character></r>",
         K::MalformedDocument, ""},
        {"unclosed reference", "<r><character>a & b</character></r>", K::MalformedDocument, ""},
        {"reference to NUL", "<r><character>&#0;</character></r>", K::MalformedDocument, ""},
        {"reference with a sign", "<r><character>&#+65;</character></r>", K::MalformedDocument, ""},
        {"upper-case X reference", "<r><character>&#X41;</character></r>", K::MalformedDocument, ""},
        {"mismatched end tag", "<r><character>c</chara></r>", K::MalformedDocument, ""},
        {"version 2.0", "<?xml version=\"2.0\"?><r><character/></r>", K::MalformedDocument, ""},
        {"encoding before version", "<?xml encoding=\"utf-8\" version=\"1.0\"?><r><character/></r>",
         K::MalformedDocument, ""},
        {"text before the root", "hello<r/>", K::UnexpectedTopLevel, ""},
        {"nothing but a comment", "<!-- only -->\n", K::UnexpectedEnd, ""},
        {"end inside the root", "<r><character>c</character>", K::UnclosedElement, ""},
        {"end inside a value", "<r><character>c", K::UnclosedElement, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto feed = read_feed(c.doc);
        ASSERT_FALSE(feed.has_value());
        // On a mismatch the message is printed, which shows what the reader objected to instead.
        EXPECT_EQ(feed.error().kind, c.kind) << feed.error().message;
        if (!c.message.empty()) {
            EXPECT_EQ(feed.error().message, c.message);
        }
    }
}

TEST(RecordXmlWriter, OutputIsWellFormedForARealParser) {
    // Skips where xmllint is absent, so the other tests do not depend on the program.
    if (!ostwend::support::have_program("xmllint")) GTEST_SKIP() << "xmllint is not installed";
    const auto dir = ostwend::support::scratch_dir("record-xml-xmllint");
    // Picks text that is easy to get wrong: a tab, a two-byte character, and a name starting with
    // ]]>, which XML forbids in plain text unless its last character is escaped. FLT_MAX adds the
    // longest positional number before the point.
    const Feed feed = feed_of("A<B & C>D \"quoted\" 'single' \t tab \xC3\xA9", {entry("]]> & <!-- -->", 1)}, {5},
                              FLT_MAX);
    const std::string xml = record_to_xml("inventory-preferences", feed).value();
    const std::string path = (dir / "feed.xml").string();
    ostwend::support::write_text_file(path, xml);
    EXPECT_EQ(ostwend::support::run_command("xmllint --noout '" + path + "'"), 0);
    // The real parser reads the same text back (xmllint ends a string result with a line feed).
    const auto character = ostwend::support::run_capture(
        "xmllint --xpath 'string(/inventory-preferences/character)' '" + path + "'");
    // Well-formed output alone would not show a wrongly escaped character; comparing the parsed
    // text does.
    EXPECT_EQ(character.output, feed.character + "\n");
    const auto name = ostwend::support::run_capture("xmllint --xpath 'string(//item/name)' '" + path + "'");
    EXPECT_EQ(name.output, feed.item[0].name + "\n");
}

}  // namespace
