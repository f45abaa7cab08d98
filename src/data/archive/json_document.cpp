/*
 * Turns text into a checked JSON tree, reads scalar values out of it and words the faults. Parsing
 * hands the text to simdjson, then checks nesting on the finished tree; when simdjson refuses, a
 * light scan of the raw text decides whether to retry with oversized integers rewritten as
 * floating point, to report trailing characters, or to pass on the library's message. The scalar
 * readers are called by the header's record and array templates, and each failure comes back as a
 * JsonError built by the helpers here.
 */
#include "data/archive/json_document.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cctype>
#include <limits>

namespace ostwend::data::json {

namespace {

using simdjson::dom::element_type;

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would otherwise be
            // negative and be taken for a control character.
            if (static_cast<unsigned char>(c) < 0x20)
                out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
            else
                out += c;
        }
    }
    out += '"';
    return out;
}

std::string float_text(double value) {
    std::string text = fmt::format("{}", value);
    // A whole number formats without a point, so 5 becomes "5.0" and can't be mistaken for an
    // integer in a message. Text with an exponent, and "inf" or "nan" through their n, stays as it
    // is.
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

// Two names a and b give "`a`, `b`"; an empty list gives an empty string.
std::string backquoted_list(std::span<const std::string_view> names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += ", ";
        out += fmt::format("`{}`", names[i]);
    }
    return out;
}

// An integer of the text as sign and magnitude, or none for any other value.
struct Integer {
    bool negative = false;
    std::uint64_t magnitude = 0;
};

std::optional<Integer> integer_of(Element value) {
    switch (value.type()) {
    case element_type::INT64: {
        const std::int64_t v = value.get_int64().value_unsafe();
        // Negating in unsigned arithmetic keeps the lowest 64-bit value valid, whose magnitude
        // 9223372036854775808 doesn't fit a signed 64-bit integer.
        if (v < 0) return Integer{true, std::uint64_t{0} - static_cast<std::uint64_t>(v)};
        return Integer{false, static_cast<std::uint64_t>(v)};
    }
    // simdjson uses this type only for integers above the signed 64-bit maximum, so both cases are
    // needed to cover the unsigned range.
    case element_type::UINT64: return Integer{false, value.get_uint64().value_unsafe()};
    default: return std::nullopt;
    }
}

// A value that isn't an integer, even 7.0, is an invalid type, while an integer out of range is an
// invalid value: 300 read as u8 gives "invalid value: integer `300`, expected u8". `out` is
// written only on success.
template <class T>
JsonResult<void> read_integer(Element value, T& out, std::string_view name) {
    const auto integer = integer_of(value);
    if (!integer) return std::unexpected(invalid_type(value, name));
    if (integer->negative) {
        if constexpr (std::is_signed_v<T>) {
            // The magnitude of the type's minimum, one more than its maximum: for i16 this is
            // 32768, so -32768 is accepted and -32769 refused.
            const std::uint64_t limit = std::uint64_t{0} - static_cast<std::uint64_t>(std::numeric_limits<T>::min());
            if (integer->magnitude <= limit) {
                out = static_cast<T>(std::uint64_t{0} - integer->magnitude);
                return {};
            }
        }
        return std::unexpected(invalid_value(value, name));
    }
    if (integer->magnitude > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        return std::unexpected(invalid_value(value, name));
    out = static_cast<T>(integer->magnitude);
    return {};
}

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool is_token_char(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// True when the decimal integer token (sign and digits) lies outside the 64-bit integer ranges.
bool beyond_64_bits(std::string_view token) {
    const bool negative = !token.empty() && token.front() == '-';
    const std::string_view digits = negative ? token.substr(1) : token;
    const std::string_view limit = negative ? "9223372036854775808" : "18446744073709551615";
    // With equal lengths, comparing the digits as text matches comparing them as numbers.
    // 18446744073709551615 is therefore within range and 18446744073709551616 beyond it.
    if (digits.size() != limit.size()) return digits.size() > limit.size();
    return digits > limit;
}

// What a light scan outside strings finds: where the first value ends, and the integer tokens too large for
// 64 bits. Used only to explain a failed parse.
struct TextOutline {
    std::size_t first_value_end = std::string_view::npos;
    std::vector<std::size_t> wide_integer_ends;
};

// Does not validate: it tracks depth without matching bracket kinds and must cope with any
// malformed text. Each pass of the loop moves forward by at least one character, so it ends on
// every input.
TextOutline outline(std::string_view text) {
    TextOutline result;
    std::size_t depth = 0;
    std::size_t i = 0;
    const auto mark_end = [&](std::size_t end) {
        // Only the first call counts; later values at depth 0 leave the recorded end alone.
        if (result.first_value_end == std::string_view::npos) result.first_value_end = end;
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            std::size_t j = i + 1;
            while (j < text.size() && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
            // An escape at the very end of the text, or a missing closing quote, can push j past
            // the end, so the result is clamped.
            i = std::min(j + 1, text.size());
            if (depth == 0) mark_end(i);
            continue;
        }
        if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            // A stray closer at depth 0 is ignored, which keeps the unsigned depth from wrapping.
            if (depth > 0 && --depth == 0) mark_end(i + 1);
        } else if (is_token_char(c)) {
            std::size_t j = i;
            while (j < text.size() && is_token_char(text[j])) ++j;
            const std::string_view token = text.substr(i, j - i);
            // A token with a point or exponent is already floating point, so it is never listed.
            // This is also what stops the retry in parse from repeating.
            if (token.find_first_of(".eE") == std::string_view::npos && beyond_64_bits(token))
                result.wide_integer_ends.push_back(j);
            if (depth == 0) mark_end(j);
            i = j;
            continue;
        } else if (!is_json_space(c)) {
            std::size_t j = i;
            while (j < text.size() && std::isalpha(static_cast<unsigned char>(text[j]))) ++j;
            // A character that is no letter, such as a comma or colon, still advances by one.
            j = std::max(j, i + 1);
            if (depth == 0) mark_end(j);
            i = j;
            continue;
        }
        ++i;
    }
    return result;
}

// The root is passed as depth 1 and scalars add no level, so a container at exactly MAX_JSON_DEPTH
// passes, even an empty one, and one level deeper fails.
bool nested_beyond(Element value, std::size_t depth) {
    switch (value.type()) {
    case element_type::ARRAY:
        if (depth > MAX_JSON_DEPTH) return true;
        for (const auto element : simdjson::dom::array(value))
            if (nested_beyond(element, depth + 1)) return true;
        return false;
    case element_type::OBJECT:
        if (depth > MAX_JSON_DEPTH) return true;
        for (const auto entry : simdjson::dom::object(value))
            if (nested_beyond(entry.value, depth + 1)) return true;
        return false;
    default: return false;
    }
}

JsonError syntax_error(simdjson::error_code code) {
    switch (code) {
    // Same wording as the tree check in parse, so callers see one message whichever of the two
    // limits trips.
    case simdjson::DEPTH_ERROR: return {"recursion limit exceeded"};
    case simdjson::EMPTY: return {"EOF while parsing a value"};
    case simdjson::MEMALLOC: return {"out of memory while parsing"};
    default: return {simdjson::error_message(code)};
    }
}

}  // namespace

std::string describe(Element value) {
    switch (value.type()) {
    case element_type::ARRAY: return "sequence";
    case element_type::OBJECT: return "map";
    case element_type::INT64: return fmt::format("integer `{}`", value.get_int64().value_unsafe());
    case element_type::UINT64: return fmt::format("integer `{}`", value.get_uint64().value_unsafe());
    case element_type::DOUBLE: return fmt::format("floating point `{}`", float_text(value.get_double().value_unsafe()));
    case element_type::STRING: return "string " + quoted(value.get_string().value_unsafe());
    case element_type::BOOL: return fmt::format("boolean `{}`", value.get_bool().value_unsafe());
    case element_type::NULL_VALUE: return "null";
    }
    return "value";
}

JsonError invalid_type(Element value, std::string_view expected) {
    return {fmt::format("invalid type: {}, expected {}", describe(value), expected)};
}
JsonError invalid_value(Element value, std::string_view expected) {
    return {fmt::format("invalid value: {}, expected {}", describe(value), expected)};
}
JsonError invalid_length(std::size_t count, std::string_view expected) {
    return {fmt::format("invalid length {}, expected {}", count, expected)};
}
JsonError missing_field(std::string_view field) { return {fmt::format("missing field `{}`", field)}; }
JsonError duplicate_field(std::string_view field) { return {fmt::format("duplicate field `{}`", field)}; }
JsonError unknown_field(std::string_view field, std::span<const std::string_view> expected) {
    return {fmt::format("unknown field `{}`, expected one of {}", field, backquoted_list(expected))};
}
JsonError unknown_variant(std::string_view variant, std::span<const std::string_view> expected) {
    return {fmt::format("unknown variant `{}`, expected one of {}", variant, backquoted_list(expected))};
}
// With five elements where three fit, buffered content gives "invalid length 5, expected 3
// elements in sequence".
JsonError leftover_elements(const ReadContext& context, std::size_t total, std::size_t taken) {
    if (!context.buffered) return {"trailing characters"};
    return invalid_length(total, fmt::format("{} element{} in sequence", taken, taken == 1 ? "" : "s"));
}

std::string record_expectation(std::string_view name) { return fmt::format("struct {}", name); }
std::string record_length_expectation(std::string_view name, std::size_t count) {
    return fmt::format("struct {} with {} elements", name, count);
}
std::string fixed_array_expectation(std::size_t count) { return fmt::format("an array of length {}", count); }

JsonResult<void> read_value(const ReadContext&, Element value, std::string& out) {
    if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
    // Copied, because the view points into the parser's own storage, which goes away with the
    // document.
    out.assign(value.get_string().value_unsafe());
    return {};
}

// Null clears whatever `out` held. An absent key never gets here; the record reader lets it pass
// through the field's may_be_absent flag.
JsonResult<void> read_value(const ReadContext&, Element value, std::optional<std::string>& out) {
    if (value.is_null()) {
        out.reset();
        return {};
    }
    if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
    out.emplace(value.get_string().value_unsafe());
    return {};
}

JsonResult<void> read_value(const ReadContext&, Element value, std::uint8_t& out) { return read_integer(value, out, "u8"); }
JsonResult<void> read_value(const ReadContext&, Element value, std::uint16_t& out) { return read_integer(value, out, "u16"); }
JsonResult<void> read_value(const ReadContext&, Element value, std::uint32_t& out) { return read_integer(value, out, "u32"); }
JsonResult<void> read_value(const ReadContext&, Element value, std::uint64_t& out) { return read_integer(value, out, "u64"); }
JsonResult<void> read_value(const ReadContext&, Element value, std::int16_t& out) { return read_integer(value, out, "i16"); }
JsonResult<void> read_value(const ReadContext&, Element value, std::int32_t& out) { return read_integer(value, out, "i32"); }

// Integers are accepted as well, so a document may write 1 for 1.0. Large ones are rounded to
// float precision: 16777217 becomes 16777216.
JsonResult<void> read_value(const ReadContext&, Element value, float& out) {
    switch (value.type()) {
    case element_type::INT64: out = static_cast<float>(value.get_int64().value_unsafe()); return {};
    case element_type::UINT64: out = static_cast<float>(value.get_uint64().value_unsafe()); return {};
    case element_type::DOUBLE: out = static_cast<float>(value.get_double().value_unsafe()); return {};
    default: return std::unexpected(invalid_type(value, "f32"));
    }
}

JsonResult<ParsedDocument> ParsedDocument::parse(std::string_view text) {
    ParsedDocument document;
    // Held on the heap so that its address stays fixed when the document is moved; root_ refers to
    // the tree inside the parser.
    document.parser_ = std::make_unique<simdjson::dom::parser>();
    // The library's own count lets an empty innermost container one level further, so the limit is
    // checked on the tree below and the library only bounds the walk.
    const auto allocated = document.parser_->allocate(std::max<std::size_t>(text.size(), 64), MAX_JSON_DEPTH + 2);
    if (allocated != simdjson::SUCCESS) return std::unexpected(syntax_error(allocated));
    // The last argument lets simdjson copy the text into a padded buffer, so callers may pass a
    // view with no spare bytes behind it.
    auto parsed = document.parser_->parse(text.data(), text.size(), true);
    if (parsed.error() == simdjson::SUCCESS) {
        document.root_ = parsed.value_unsafe();
        if (nested_beyond(document.root_, 1)) return std::unexpected(JsonError{"recursion limit exceeded"});
        return document;
    }
    const auto code = parsed.error();
    // Neither fault can be cured by rewriting or shortening the text, so both skip the scan.
    if (code == simdjson::DEPTH_ERROR || code == simdjson::MEMALLOC) return std::unexpected(syntax_error(code));
    const TextOutline shape = outline(text);
    // Handled before trailing characters: the nested call scans the rewritten text again and finds
    // those itself.
    if (!shape.wide_integer_ends.empty()) {
        // An integer too wide for 64 bits is read as a floating-point number, as the documents' number rule says.
        std::string widened;
        widened.reserve(text.size() + 2 * shape.wide_integer_ends.size());
        std::size_t from = 0;
        for (const std::size_t end : shape.wide_integer_ends) {
            widened.append(text.substr(from, end - from));
            // Turns 18446744073709551616 into 18446744073709551616.0, two bytes more, which the
            // reserve above allows for.
            widened += ".0";
            from = end;
        }
        widened.append(text.substr(from));
        // The parser keeps its own copy of the text, so the tree outlives `widened`.
        return parse(widened);
    }
    if (shape.first_value_end != std::string_view::npos && shape.first_value_end < text.size()) {
        const std::string_view rest = text.substr(shape.first_value_end);
        if (!std::all_of(rest.begin(), rest.end(), is_json_space)) {
            // The first value is parsed alone so that a fault inside it takes precedence: `{"a":1}
            // x` reports trailing characters, but `{"a":} x` reports the fault in the object. The
            // shortened text ends where its first value ends, so this branch isn't entered again.
            auto head = parse(text.substr(0, shape.first_value_end));
            if (!head) return std::unexpected(std::move(head.error()));
            return std::unexpected(JsonError{"trailing characters"});
        }
    }
    return std::unexpected(syntax_error(code));
}

}  // namespace ostwend::data::json
