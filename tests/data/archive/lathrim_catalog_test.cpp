/*
 * Checks the catalog in stages: decoding JSON text into rows, building a catalog from it, and
 * looking rows up by key and by skill rule. Row builders give valid equipment, item and skill
 * rows; tests change a field or two and wrap the rows into a document. decode_catalog_document
 * judges shape and number ranges, while build_catalog also checks schema, row count, keys and
 * links, so a row can pass the first and fail the second. The CatalogLookups fixture supplies a
 * built catalog to the lookup tests, and the last test shares one BundledCatalog between threads.
 */
#include "data/archive/catalog_document.hpp"
#include "data/archive/lathrim_catalog.hpp"

#include "support/catalog_builder.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace ostwend::data {
namespace {

using support::catalog_document;
using support::equipment_row;
using support::item_row;
using support::JsonObjectText;
using support::json_string;
using support::skill_row;

// Rows keep their vector order, so row i here is entities[i] after decoding. Tests that need a row
// as an array or a bare string hand ready text to catalog_document instead.
std::string document_of(const std::vector<JsonObjectText>& rows) {
    std::vector<std::string> texts;
    for (const auto& row : rows) texts.push_back(row.text());
    return catalog_document(texts).text();
}

TEST(CatalogDocument, DecodesEveryRowKindInEitherForm) {
    auto equipment = equipment_row(3, 7);
    // Slot 0 of the two parallel skill arrays is filled; the other slots hold -1 and null, the
    // values of an unused slot. The builder starts with slot 0 unused too, which the comparison at
    // the end relies on.
    equipment.set("skill_ids", "[12,-1,-1,-1,-1,-1,-1]").set("skill_keys", "[\"skill:normal:012\",null,null,null,null,null,null]");
    // The tag may stand anywhere; unknown keys, even another kind's fields, are skipped.
    auto tag_last = skill_row("normal", 12).erase("entity_kind").set("price", "9").set("entity_kind", "\"skill\"");
    auto item = item_row(11, 42, 12).erase("effect_skill_key");
    const std::string text = catalog_document({equipment.text(), tag_last.text(), item.text(),
                                               equipment_row(3, 7).erase("entity_kind").array_text("\"equipment\"")})
                                 .text();
    const auto document = decode_catalog_document(text);
    ASSERT_TRUE(document.has_value()) << document.error().message;
    EXPECT_EQ(document->schema_version, 2u);
    EXPECT_EQ(document->row_count, 4u);
    ASSERT_EQ(document->entities.size(), 4u);
    // std::get throws if the row was decoded as another kind, so this checks the tag as well.
    const auto& weapon = std::get<Equipment>(document->entities[0]);
    EXPECT_EQ(weapon.canonical_key, "equipment:3:007");
    EXPECT_EQ(weapon.japanese_description, "line\nbreak");
    EXPECT_EQ(weapon.skill_ids[0], 12);
    EXPECT_EQ(weapon.skill_keys[0], "skill:normal:012");
    EXPECT_FALSE(weapon.skill_keys[1].has_value());
    const auto& skill = std::get<Skill>(document->entities[1]);
    EXPECT_EQ(skill.category_id, "normal");
    EXPECT_EQ(skill.trigger, 2000.0f);
    EXPECT_EQ(skill.target_range, 0.5f);
    const auto& potion = std::get<Item>(document->entities[2]);
    // The id survives although the key was erased: decoding neither fills the key from the id nor
    // asks for both.
    EXPECT_EQ(potion.effect_skill_id, 12);
    EXPECT_FALSE(potion.effect_skill_key.has_value());
    // The array-form row was built without the slot 0 edit, so undoing that edit on the
    // object-form row must give an equal struct. Comparing whole rows ties the element order of
    // the array form to the named fields.
    auto plain = weapon;
    plain.skill_ids[0] = -1;
    plain.skill_keys[0].reset();
    EXPECT_EQ(std::get<Equipment>(document->entities[3]), plain);
}

TEST(CatalogDocument, ReportsTheFirstFaultOfARow) {
    const auto one = [](const JsonObjectText& row) { return document_of({row}); };
    // The kind leaves the named fields and becomes the array's first element. Array elements have
    // no names, so an erased field shows up as a length that is one short, and an added one as a
    // length that is one over.
    const auto array_of = [](const JsonObjectText& row, std::string_view kind) {
        auto fields = row;
        fields.erase("entity_kind");
        return catalog_document({fields.array_text(json_string(kind))}).text();
    };
    // With two fields missing, the one reported does not follow the order of erasing: entry_id is
    // named though price was erased first. Range and type faults are worded apart: 256 for a u8 is
    // an invalid value, 1.0 for an i16 an invalid type. Repeated fields are made with add, because
    // set would replace the value.
    const struct {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"schema_version and authority missing",
         catalog_document({}).erase("schema_version").erase("authority").text(), "missing field `schema_version`"},
        {"entry_id and price missing", one(equipment_row(0, 0).erase("price").erase("entry_id")),
         "missing field `entry_id`"},
        {"repeated price", one(equipment_row(0, 0).add("price", "100")), "duplicate field `price`"},
        {"category 256", one(equipment_row(0, 0).set("category_id", "256")),
         "invalid value: integer `256`, expected u8"},
        {"category -1", one(equipment_row(0, 0).set("category_id", "-1")), "invalid value: integer `-1`, expected u8"},
        {"price 2147483648", one(equipment_row(0, 0).set("price", "2147483648")),
         "invalid value: integer `2147483648`, expected i32"},
        {"aura 1.0", one(equipment_row(0, 0).set("aura", "1.0")), "invalid type: floating point `1.0`, expected i16"},
        {"seven stats", one(equipment_row(0, 0).set("combat_stats", "[1,2,3,4,5,6,7]")),
         "invalid length 7, expected an array of length 8"},
        {"nine stats", one(equipment_row(0, 0).set("combat_stats", "[1,2,3,4,5,6,7,8,9]")),
         "invalid length 9, expected 8 elements in sequence"},
        {"six skill keys", one(equipment_row(0, 0).set("skill_keys", "[null,null,null,null,null,null]")),
         "invalid length 6, expected an array of length 7"},
        {"skill ids null", one(equipment_row(0, 0).set("skill_ids", "null")),
         "invalid type: null, expected an array of length 7"},
        {"skill key as number", one(equipment_row(0, 0).set("skill_keys", "[1,null,null,null,null,null,null]")),
         "invalid type: integer `1`, expected a string"},
        {"kind weapon", one(equipment_row(0, 0).set("entity_kind", "\"weapon\"")),
         "unknown variant `weapon`, expected one of `equipment`, `item`, `skill`"},
        {"kind missing", one(equipment_row(0, 0).erase("entity_kind")), "missing field `entity_kind`"},
        {"kind twice", one(equipment_row(0, 0).add("entity_kind", "\"equipment\"")), "duplicate field `entity_kind`"},
        {"kind as number", one(equipment_row(0, 0).set("entity_kind", "0")),
         "invalid type: integer `0`, expected variant identifier"},
        {"entity as text", catalog_document({"\"equipment\""}).text(),
         "invalid type: string \"equipment\", expected internally tagged enum Row"},
        {"equipment of 22", array_of(equipment_row(0, 0).erase("price"), "equipment"),
         "invalid length 22, expected struct Equipment with 23 elements"},
        {"skill without effect file", one(skill_row("normal", 1).erase("effect_filename")),
         "missing field `effect_filename`"},
        {"hit twice", one(skill_row("normal", 1).add("hit", "100")), "duplicate field `hit`"},
        {"attack and level missing", one(skill_row("normal", 1).erase("level").erase("attack")),
         "missing field `attack`"},
        {"attack 80.0", one(skill_row("normal", 1).set("attack", "80.0")),
         "invalid type: floating point `80.0`, expected i16"},
        {"attack 40000", one(skill_row("normal", 1).set("attack", "40000")),
         "invalid value: integer `40000`, expected i16"},
        {"type flags -1", one(skill_row("normal", 1).set("type_flags", "-1")),
         "invalid value: integer `-1`, expected u32"},
        {"skill category as number", one(skill_row("normal", 1).set("category_id", "3")),
         "invalid type: integer `3`, expected a string"},
        {"five attributes", one(skill_row("normal", 1).set("attributes", "[0,0,0,0,0]")),
         "invalid length 5, expected an array of length 6"},
        {"seven attributes", one(skill_row("normal", 1).set("attributes", "[0,0,0,0,0,0,0]")),
         "invalid length 7, expected 6 elements in sequence"},
        {"trigger as text", one(skill_row("normal", 1).set("trigger", "\"far\"")),
         "invalid type: string \"far\", expected f32"},
        {"skill of 23", array_of(skill_row("normal", 1).erase("damage_rate"), "skill"),
         "invalid length 23, expected struct Skill with 24 elements"},
        {"skill of 25", array_of(skill_row("normal", 1).add("extra", "0"), "skill"),
         "invalid length 25, expected 24 elements in sequence"},
        {"item array of 15", array_of(item_row(10, 0).erase("price"), "item"),
         "invalid length 15, expected struct Item with 16 elements"},
        {"item key as number", one(item_row(10, 0).set("effect_skill_key", "5")),
         "invalid type: integer `5`, expected a string"},
        {"item category 256", one(item_row(10, 0).set("category_id", "256")),
         "invalid value: integer `256`, expected u8"},
        {"text after the document", document_of({}) + "\r\n}", "trailing characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto document = decode_catalog_document(c.text);
        // A decode that succeeds ends the test here, before error() is read from a result that
        // holds a document.
        ASSERT_FALSE(document.has_value());
        EXPECT_EQ(document.error().message, c.message);
    }
    // Absent and null optional keys alike; an array-form item carries its key as null.
    for (const std::string& text : {document_of({item_row(10, 0).erase("effect_skill_key")}),
                                    document_of({item_row(10, 0)}), array_of(item_row(10, 0), "item")}) {
        const auto document = decode_catalog_document(text);
        ASSERT_TRUE(document.has_value()) << document.error().message;
        EXPECT_FALSE(std::get<Item>(document->entities[0]).effect_skill_key.has_value());
    }
    // 65535 is the largest unsigned 16-bit number, and decoding must still take it as an entry id.
    EXPECT_TRUE(decode_catalog_document(document_of({equipment_row(0, 65535)})).has_value());
}

// The expected key is made from the row's own category and entry, with the entry padded to three
// digits: 3 and 7 give equipment:3:007. The two rows with a repeated key differ in english_name,
// so the key alone decides. An item that exists is still a broken link for equipment, because
// skill_keys must lead to a skill. A decode error comes through wrapped as Json(...).
TEST(CatalogBuild, ChecksSchemaCountKeysAndLinks) {
    const auto skill = skill_row("normal", 12);
    const struct {
        const char* name;
        std::string text;
        const char* debug;
    } cases[] = {
        {"schema 3", catalog_document({}).set("schema_version", "3").text(), "UnsupportedSchema(3)"},
        {"count", catalog_document({skill.text()}).set("row_count", "2").text(), "RowCount { declared: 2, decoded: 1 }"},
        {"unpadded key", document_of({equipment_row(3, 7).set("canonical_key", "\"equipment:3:7\"")}),
         "InvalidKey { expected: \"equipment:3:007\", actual: \"equipment:3:7\" }"},
        {"repeated key", document_of({skill, skill_row("normal", 12).set("english_name", "\"other\"")}),
         "DuplicateKey(\"skill:normal:012\")"},
        {"link to an item", document_of({item_row(10, 1), equipment_row(0, 0).set("skill_keys",
                                         "[null,\"item:10:001\",null,null,null,null,null]")}),
         "BrokenLink { owner: \"equipment:0:000\", target: \"item:10:001\" }"},
        {"item link to nothing", document_of({item_row(11, 2, 40)}),
         "BrokenLink { owner: \"item:11:002\", target: \"skill:normal:040\" }"},
        {"bad row", document_of({skill_row("normal", 12).erase("hit")}), "Json(\"missing field `hit`\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto catalog = build_catalog(c.text);
        ASSERT_FALSE(catalog.has_value());
        EXPECT_EQ(catalog.error().debug_text(), c.debug);
    }
    // cases[0] is the schema case; a case put ahead of it would change the message expected here.
    EXPECT_EQ(catalog_fatal_message(build_catalog(cases[0].text).error()),
              "bundled Lathrim catalog must validate: UnsupportedSchema(3)");
}

// GoogleTest makes a fresh fixture object for each TEST_F and runs SetUp before the body, so the
// tests do not share a catalog. A failed ASSERT in SetUp keeps the body from running on an empty
// one.
class CatalogLookups : public ::testing::Test {
protected:
    void SetUp() override {
        // The third argument of item_row links the item to a normal skill; -1 or no argument gives
        // no link. The linked ids 6, 304, 250, 251 and 100 need their skill rows in this list, or
        // build_catalog would fail with BrokenLink. Items stand before the skills they name, so
        // links can be checked only once the later rows are known.
        const std::string text = document_of({
            equipment_row(3, 120), item_row(10, 7, 6), item_row(10, 20), item_row(10, 23, 304), item_row(11, 1, 250),
            item_row(11, 2, 251), item_row(11, 3, 100), item_row(11, 4, -1), item_row(12, 0, 100),
            skill_row("normal", 6), skill_row("normal", 100, 0x10001), skill_row("normal", 250, 2),
            skill_row("normal", 251, 0x10002), skill_row("normal", 304, 0), skill_row("boss", 3),
        });
        auto built = build_catalog(text);
        ASSERT_TRUE(built.has_value()) << built.error().debug_text();
        catalog = std::move(*built);
    }
    Catalog catalog;
};

TEST_F(CatalogLookups, FindRowsByKindAndPaddedKey) {
    ASSERT_NE(catalog_equipment(catalog, 3, 120), nullptr);
    EXPECT_EQ(catalog_item(catalog, 10, 7)->canonical_key, "item:10:007");
    EXPECT_EQ(catalog_skill(catalog, "boss", 3)->category_id, "boss");
    EXPECT_EQ(catalog_skill(catalog, "normal", 5), nullptr);
    // Id 3 exists in the fixture only as a boss skill, so the category is part of the match.
    EXPECT_EQ(catalog_skill(catalog, "normal", 3), nullptr);
    const auto row = find_catalog_row(catalog, "skill:normal:006");
    ASSERT_TRUE(row.has_value());
    // The variant's alternatives must stay in the order of the CatalogKind values, since the index
    // is compared with the enumerator.
    EXPECT_EQ(row->index(), static_cast<std::size_t>(CatalogKind::Skill));
    // Lookup goes by the exact key text; an unpadded number is not normalised.
    EXPECT_FALSE(find_catalog_row(catalog, "skill:normal:6").has_value());
}

TEST_F(CatalogLookups, ApplySkillRules) {
    // The ids sit at the edges of the rule: 193 and 288 are conditional while their neighbours 192
    // and 289 are not, and 292 is conditional although 290 and 293 are not.
    for (const std::uint32_t id : {192u, 289u, 290u, 293u}) EXPECT_FALSE(is_conditional_skill_id(id)) << id;
    for (const std::uint32_t id : {193u, 288u, 292u}) EXPECT_TRUE(is_conditional_skill_id(id)) << id;

    EXPECT_NE(usable_normal_skill(catalog, 6), nullptr);
    EXPECT_NE(usable_normal_skill(catalog, 250), nullptr);   // offensive magic
    EXPECT_EQ(usable_normal_skill(catalog, 251), nullptr);   // a buff
    EXPECT_EQ(usable_normal_skill(catalog, 304), nullptr);   // neither direct nor conditional

    // The category decides how a linked skill counts. Item 10:23 keeps skill 304 although
    // usable_normal_skill refuses it, and 10:20 has a use effect with no skill at all. In category
    // 11 the refused skill 251 leaves 11:2 with neither skill nor effect. Item 12:0 links to the
    // existing skill 100 and still yields null, and 13:0 is not in the catalog, which gives null
    // and false instead of a failure.
    const struct {
        std::uint8_t category;
        std::uint16_t entry;
        const char* skill;  // key of the effect skill, or null
        bool use_effect;
    } items[] = {
        {10, 7, "skill:normal:006", true},  {10, 20, nullptr, true},
        {10, 23, "skill:normal:304", true}, {11, 1, "skill:normal:250", true},
        {11, 2, nullptr, false},            {11, 3, "skill:normal:100", true},
        {11, 4, nullptr, false},            {12, 0, nullptr, false},
        {13, 0, nullptr, false},
    };
    for (const auto& c : items) {
        // fmt prints a std::uint8_t as a number, where a plain stream would write it as a
        // character.
        SCOPED_TRACE(fmt::format("{}:{}", c.category, c.entry));
        const Skill* skill = item_effect_skill(catalog, c.category, c.entry);
        // The text "none" replaces the key when no skill comes back, so a missing skill fails as a
        // mismatch instead of dereferencing null.
        if (c.skill == nullptr)
            EXPECT_EQ(skill, nullptr);
        else
            EXPECT_EQ(skill != nullptr ? skill->canonical_key : "none", c.skill);
        EXPECT_EQ(item_has_use_effect(catalog, c.category, c.entry), c.use_effect);
    }
}

TEST(BundledCatalogOnce, BuildsOnceForEveryThread) {
    const std::string text = document_of({skill_row("normal", 6)});
    const BundledCatalog bundled(text);
    std::vector<const Catalog*> seen(4, nullptr);
    std::vector<std::thread> threads;
    // seen has its full size before a thread starts, and each thread writes its own element, so
    // the writes need no lock. i is captured by value because the loop goes on changing it.
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = bundled.get().value().get(); });
    // Joining must come before seen is read and before the vector of threads goes away: destroying
    // a joinable std::thread ends the program.
    for (auto& t : threads) t.join();
    // Equal addresses mean that the threads were given one shared catalog and not copies with
    // equal content.
    for (const Catalog* c : seen) EXPECT_EQ(c, seen[0]);
    EXPECT_EQ(seen[0]->skills.size(), 1u);
}

}  // namespace
}  // namespace ostwend::data
