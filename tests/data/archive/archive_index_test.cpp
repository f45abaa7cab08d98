/*
 * Checks the decoder for the JSON index of an archive: which texts it accepts and the exact
 * message when it refuses one. Two builders make a good record and a good document, and the tests
 * alter parts of them before decoding. The good record has the same values as a constant, so a
 * decoded document can be compared whole. Key lookup and hex output have short tests of their own.
 */
#include "data/archive/archive_index.hpp"
#include "data/core/hex_text.hpp"

#include "support/catalog_builder.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace ostwend::data {
namespace {

using support::JsonObjectText;
using support::json_string;

// Keys go in the order of the fields, because array_text() drops the names and leaves position to
// tell the values apart.
JsonObjectText record_object() {
    JsonObjectText record;
    record.set("name", json_string("framebuf.cmp"))
        .set("stamp", "973651006")
        .set("packed", "181")
        .set("padded", "2048")
        .set("expanded", "380")
        .set("checksum", "3735928559");
    return record;
}

// The records argument is raw JSON text, so a caller can pass an object or a wrong element in
// place of the array. Later, set() replaces a default given here, while add() puts in a further
// entry, even under a key already used.
JsonObjectText index_object(const std::string& records) {
    JsonObjectText index;
    index.set("version", "1")
        .set("source_sha256", json_string(std::string(64, 'a')))
        .set("source_bytes", "2048")
        .set("records", records);
    return index;
}

// Holds the same values as record_object(), so the two must change together. The checksum is above
// 2147483647 and needs the full unsigned 32-bit range.
const Record FRAMEBUF{"framebuf.cmp", 973651006, 181, 2048, 380, 3735928559u};

TEST(VerifiedIndexDocument, DecodesObjectAndArrayFormsAlike) {
    const std::string object_form = index_object("[" + record_object().text() + "]").text();
    const std::string reordered =
        "\r\n{\"records\":[{\"checksum\":3735928559,\"expanded\":380,\"padded\":2048,\"packed\":181,\"stamp\":973651006,"
        "\"na\\u006de\":\"framebuf.cmp\"}],\"source_bytes\":2048,\"source_sha256\":\"" + std::string(64, 'a') +
        "\",\"version\":1} \r\n\t";
    const std::string array_record = index_object("[" + record_object().array_text() + "]").text();
    const std::string array_document = "[1,\"" + std::string(64, 'a') + "\",2048,[" + record_object().text() + "]]";
    const VerifiedIndex expected{1, std::string(64, 'a'), 2048, {FRAMEBUF}};
    for (const std::string& text : {object_form, reordered, array_record, array_document}) {
        SCOPED_TRACE(text);
        const auto index = decode_verified_index(text);
        ASSERT_TRUE(index.has_value()) << index.error().message;
        EXPECT_EQ(*index, expected);
    }
    const auto empty = decode_verified_index(index_object("[]").set("source_bytes", "0").text());
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->records.empty());
}

TEST(VerifiedIndexDocument, ReportsTheFirstFault) {
    const auto with_record = [](JsonObjectText record) { return index_object("[" + record.text() + "]").text(); };
    // Needed for documents written as arrays, which index_object() does not make. Too few values
    // give a length error, such as 3 of 4, while a surplus value is reported as trailing
    // characters.
    const std::string sha = json_string(std::string(64, 'a'));
    // Messages are compared word for word, so the order of checks counts: with stamp and checksum
    // both gone, stamp is named, the earlier field. 4294967296 is 2^32, one more than a u32 holds.
    // 18446744073709551616 is 2^64, too large for a 64-bit integer, so it is reported as floating
    // point. 1e3 and 1.0 are refused because the notation decides and not the value.
    const struct {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"extra key in document", index_object("[]").set("comment", "\"x\"").text(),
         "unknown field `comment`, expected one of `version`, `source_sha256`, `source_bytes`, `records`"},
        {"extra key in record", with_record(record_object().set("comment", "null")),
         "unknown field `comment`, expected one of `name`, `stamp`, `packed`, `padded`, `expanded`, `checksum`"},
        {"repeated stamp", with_record(record_object().add("stamp", "973651006")), "duplicate field `stamp`"},
        {"stamp and checksum missing", with_record(record_object().erase("stamp").erase("checksum")),
         "missing field `stamp`"},
        {"records missing", index_object("[]").erase("records").text(), "missing field `records`"},
        {"version above u32", index_object("[]").set("version", "4294967296").text(),
         "invalid value: integer `4294967296`, expected u32"},
        {"negative version", index_object("[]").set("version", "-1").text(), "invalid value: integer `-1`, expected u32"},
        {"fractional version", index_object("[]").set("version", "1.0").text(),
         "invalid type: floating point `1.0`, expected u32"},
        {"exponent stamp", with_record(record_object().set("stamp", "1e3")),
         "invalid type: floating point `1000.0`, expected u32"},
        {"packed as text", with_record(record_object().set("packed", "\"181\"")),
         "invalid type: string \"181\", expected u64"},
        {"negative packed", with_record(record_object().set("packed", "-181")),
         "invalid value: integer `-181`, expected u64"},
        {"packed beyond 64 bits", with_record(record_object().set("packed", "18446744073709551616")),
         "invalid type: floating point `1.8446744073709552e+19`, expected u64"},
        {"name as number", with_record(record_object().set("name", "7")), "invalid type: integer `7`, expected a string"},
        {"records as object", index_object("{}").text(), "invalid type: map, expected a sequence"},
        {"record of five", index_object("[" + record_object().erase("checksum").array_text() + "]").text(),
         "invalid length 5, expected struct Record with 6 elements"},
        {"record of seven", index_object("[" + record_object().add("extra", "0").array_text() + "]").text(),
         "trailing characters"},
        {"record as text", index_object("[\"framebuf.cmp\"]").text(),
         "invalid type: string \"framebuf.cmp\", expected struct Record"},
        {"document of three", "[1," + sha + ",2048]", "invalid length 3, expected struct VerifiedIndex with 4 elements"},
        {"document of five", "[1," + sha + ",2048,[],0]", "trailing characters"},
        {"document as number", "1", "invalid type: integer `1`, expected struct VerifiedIndex"},
        {"text after the document", index_object("[]").text() + " x", "trailing characters"},
        {"second document", index_object("[]").text() + "{}", "trailing characters"},
        {"empty text", " \r\n", "EOF while parsing a value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto index = decode_verified_index(c.text);
        ASSERT_FALSE(index.has_value());
        EXPECT_EQ(index.error().message, c.message);
    }
}

TEST(VerifiedIndexDocument, MapsKeysToFieldPositions) {
    // Positions count from 0 in field order, so records, the fourth field of a document, is 3.
    EXPECT_EQ(verified_index_field_index("records").value(), 3u);
    EXPECT_EQ(record_field_index("checksum").value(), 5u);
    // Keys are case-sensitive, unlike the lookup of archive members.
    EXPECT_EQ(record_field_index("Stamp").error().message,
              "unknown field `Stamp`, expected one of `name`, `stamp`, `packed`, `padded`, `expanded`, `checksum`");
    EXPECT_FALSE(verified_index_field_index("name").has_value());
}

TEST(HexText, WritesTwoLowerCaseDigitsPerByte) {
    // 0x00 and its two digits show that leading zeros are kept.
    const std::array<std::uint8_t, 3> bytes{0x00, 0xAB, 0xFF};
    EXPECT_EQ(to_hex_string(bytes), "00abff");
    EXPECT_EQ(to_hex_string({}), "");
}

}  // namespace
}  // namespace ostwend::data
