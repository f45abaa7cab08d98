#pragma once

// The strict decoding layer of every embedded JSON document. It includes simdjson, so include it only from the
// .cpp of a document; the document's own header declares its records and its decode function.
//
// A record type T is decoded once it has a shape: a specialisation of JsonShape<T> with
//   static constexpr std::string_view name;             // "Record", as in "struct Record with 6 elements"
//   static constexpr UnknownKeys unknown_keys;          // skipped or rejected
//   static constexpr auto fields = json_fields<T>(      // declaration order: the array form and missing checks
//       json_field<&T::name>("name"), ...);
// A member of type std::optional<std::string> may be absent or null; every other field is required.
// A shape with `static constexpr bool object_form_only = true;` refuses the array form.

#include "data/archive/json_error.hpp"

#include <simdjson.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace ostwend::data::json {

using data::JsonError;
using data::JsonResult;

using Element = simdjson::dom::element;

enum class UnknownKeys : std::uint8_t { Skip, Reject };

/// How a value is being read. Content that is first buffered (the rows of a tagged union) reports elements
/// left over in an array by their count; a value read straight from the text reports them as trailing characters.
struct ReadContext {
    bool buffered = false;
};

/// The reader's description of a value found where another was expected, as in "integer `7`" or "map".
std::string describe(Element value);
JsonError invalid_type(Element value, std::string_view expected);
JsonError invalid_value(Element value, std::string_view expected);
JsonError invalid_length(std::size_t count, std::string_view expected);
JsonError missing_field(std::string_view field);
JsonError duplicate_field(std::string_view field);
JsonError unknown_field(std::string_view field, std::span<const std::string_view> expected);
JsonError unknown_variant(std::string_view variant, std::span<const std::string_view> expected);
/// The error for elements left after the last one an array form takes: `total` elements where `taken` fit.
JsonError leftover_elements(const ReadContext& context, std::size_t total, std::size_t taken);

// Readers of the field kinds; each checks the JSON type first, then the range.
JsonResult<void> read_value(const ReadContext&, Element value, std::string& out);
JsonResult<void> read_value(const ReadContext&, Element value, std::optional<std::string>& out);
JsonResult<void> read_value(const ReadContext&, Element value, std::uint8_t& out);
JsonResult<void> read_value(const ReadContext&, Element value, std::uint16_t& out);
JsonResult<void> read_value(const ReadContext&, Element value, std::uint32_t& out);
JsonResult<void> read_value(const ReadContext&, Element value, std::uint64_t& out);
JsonResult<void> read_value(const ReadContext&, Element value, std::int16_t& out);
JsonResult<void> read_value(const ReadContext&, Element value, std::int32_t& out);
JsonResult<void> read_value(const ReadContext&, Element value, float& out);

template <class T>
struct JsonShape;

template <class T>
concept ShapedRecord = requires { JsonShape<T>::fields; JsonShape<T>::name; };

template <ShapedRecord Record>
JsonResult<void> read_value(const ReadContext& context, Element value, Record& out);
template <class T>
JsonResult<void> read_value(const ReadContext& context, Element value, std::vector<T>& out);
template <class T, std::size_t N>
JsonResult<void> read_value(const ReadContext& context, Element value, std::array<T, N>& out);

/// One field of a record: its key, whether it may be absent, and its reader.
template <class Record>
struct JsonField {
    std::string_view key;
    bool may_be_absent = false;
    JsonResult<void> (*read)(const ReadContext&, Element, Record&) = nullptr;
};

template <class T>
inline constexpr bool is_optional_text = std::is_same_v<T, std::optional<std::string>>;

template <class M>
struct member_traits;
template <class C, class T>
struct member_traits<T C::*> {
    using owner = C;
    using type = T;
};

template <auto Member>
JsonResult<void> read_member(const ReadContext& context, Element value,
                             typename member_traits<decltype(Member)>::owner& record) {
    return read_value(context, value, record.*Member);
}

template <auto Member>
constexpr JsonField<typename member_traits<decltype(Member)>::owner> json_field(std::string_view key) {
    using Type = typename member_traits<decltype(Member)>::type;
    return {key, is_optional_text<Type>, &read_member<Member>};
}

template <class Record, class... Fields>
constexpr std::array<JsonField<Record>, sizeof...(Fields)> json_fields(Fields... fields) {
    return {fields...};
}

/// Two field tables one after the other, for records that open with a shared run of fields.
template <class Record, std::size_t A, std::size_t B>
constexpr std::array<JsonField<Record>, A + B> join_fields(const std::array<JsonField<Record>, A>& a,
                                                           const std::array<JsonField<Record>, B>& b) {
    std::array<JsonField<Record>, A + B> out{};
    for (std::size_t i = 0; i < A; ++i) out[i] = a[i];
    for (std::size_t i = 0; i < B; ++i) out[A + i] = b[i];
    return out;
}

/// The position of a key among a record's fields (exact, case-sensitive), or the field count for any other key.
template <class Record>
std::size_t field_index(std::string_view key) {
    const auto& fields = JsonShape<Record>::fields;
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].key == key) return i;
    return fields.size();
}

template <class Record>
std::array<std::string_view, JsonShape<Record>::fields.size()> field_keys() {
    std::array<std::string_view, JsonShape<Record>::fields.size()> keys{};
    for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = JsonShape<Record>::fields[i].key;
    return keys;
}

std::string record_expectation(std::string_view name);
std::string record_length_expectation(std::string_view name, std::size_t count);

/// Decodes a record in its object form (keys in any order) or its array form (fields in declaration order).
/// `skipped_key`, when given, names an entry that belongs to the caller (a union's tag) and is passed over.
/// A union's tag in an array form is its first element; `first_element` says how many elements the caller took.
template <class Record>
JsonResult<void> read_record(const ReadContext& context, Element value, Record& out,
                             std::optional<std::string_view> skipped_key = std::nullopt,
                             std::size_t first_element = 0) {
    using Shape = JsonShape<Record>;
    constexpr std::size_t count = Shape::fields.size();
    static_assert(count <= 64);
    if (value.is_object()) {
        std::bitset<count> seen;
        for (const auto entry : simdjson::dom::object(value)) {
            const std::string_view key = entry.key;
            if (skipped_key && key == *skipped_key) continue;
            const std::size_t at = field_index<Record>(key);
            if (at == count) {
                if constexpr (Shape::unknown_keys == UnknownKeys::Reject) {
                    const auto keys = field_keys<Record>();
                    return std::unexpected(unknown_field(key, keys));
                }
                continue;
            }
            if (seen[at]) return std::unexpected(duplicate_field(Shape::fields[at].key));
            seen[at] = true;
            auto read = Shape::fields[at].read(context, entry.value, out);
            if (!read) return read;
        }
        for (std::size_t i = 0; i < count; ++i)
            if (!seen[i] && !Shape::fields[i].may_be_absent)
                return std::unexpected(missing_field(Shape::fields[i].key));
        return {};
    }
    constexpr bool object_form_only = requires { requires Shape::object_form_only; };
    if (!object_form_only && value.is_array()) {
        const simdjson::dom::array elements(value);
        const std::size_t total = elements.size() - first_element;
        std::size_t at = 0;
        std::size_t passed = 0;
        for (const auto element : elements) {
            if (passed < first_element) {
                ++passed;
                continue;
            }
            if (at == count) return std::unexpected(leftover_elements(context, total, count));
            auto read = Shape::fields[at].read(context, element, out);
            if (!read) return read;
            ++at;
        }
        if (at < count) return std::unexpected(invalid_length(at, record_length_expectation(Shape::name, count)));
        return {};
    }
    return std::unexpected(invalid_type(value, record_expectation(Shape::name)));
}

template <ShapedRecord Record>
JsonResult<void> read_value(const ReadContext& context, Element value, Record& out) {
    return read_record(context, value, out);
}

/// A JSON array of any length, elements decoded in order; the first bad element fails the whole list.
template <class T>
JsonResult<void> read_value(const ReadContext& context, Element value, std::vector<T>& out) {
    if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
    const simdjson::dom::array elements(value);
    out.clear();
    out.reserve(elements.size());
    for (const auto element : elements) {
        auto read = read_value(context, element, out.emplace_back());
        if (!read) return read;
    }
    return {};
}

std::string fixed_array_expectation(std::size_t count);

/// A JSON array of exactly N elements.
template <class T, std::size_t N>
JsonResult<void> read_value(const ReadContext& context, Element value, std::array<T, N>& out) {
    if (!value.is_array()) return std::unexpected(invalid_type(value, fixed_array_expectation(N)));
    const simdjson::dom::array elements(value);
    const std::size_t total = elements.size();
    std::size_t at = 0;
    for (const auto element : elements) {
        if (at == N) return std::unexpected(leftover_elements(context, total, N));
        auto read = read_value(context, element, out[at]);
        if (!read) return read;
        ++at;
    }
    if (at < N) return std::unexpected(invalid_length(at, fixed_array_expectation(N)));
    return {};
}

/// A parsed document: the text checked as one JSON value nested at most 128 levels deep, followed only by
/// whitespace. The value stays valid while the document lives.
class ParsedDocument {
public:
    static JsonResult<ParsedDocument> parse(std::string_view text);
    Element root() const { return root_; }

private:
    ParsedDocument() = default;
    std::unique_ptr<simdjson::dom::parser> parser_;
    Element root_;
};

/// Parses text and decodes its one value as T.
template <class T>
JsonResult<T> decode_document(std::string_view text) {
    auto parsed = ParsedDocument::parse(text);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    T out{};
    auto read = read_value(ReadContext{}, parsed->root(), out);
    if (!read) return std::unexpected(std::move(read.error()));
    return out;
}

}  // namespace ostwend::data::json
