/*
 * Writes records as nested XML elements and reads them back. The writer appends to one buffer,
 * keeps open records on a stack and holds its first error until `finish`, so the calls in between
 * need no checks. The reader pulls events from one tokenizer that nested values share:
 * `record_from_xml` takes the root's start tag, `read_record` matches each child to a field, and
 * the callback reads that child through an `XmlValueReader`. Each value must consume the stream up
 * to its own end tag, because the next read goes on from there.
 */
#include "client/settings/record_xml.hpp"

#include "client/settings/utf8.hpp"
#include "client/settings/xml_pull.hpp"

#include <fmt/core.h>

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace ostwend::client {

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// Escapes what element content needs. Quotes stay as they are, since the writer puts values
// between tags and not into attributes.
void append_escaped(std::string& out, std::string_view value) {
    for (const char c : value) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out.push_back(c); break;
        }
    }
}

}  // namespace

// Gives positional text without an exponent that reads back as the same float: the shortest digits
// are taken from the scientific form, then the point is moved by the exponent. The words for NaN
// and the infinities are ones `parse_float32` accepts.
std::string format_float32(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // The shortest round-trip digits come from the scientific form; the fixed form would print every
    // digit of the exact binary value for large numbers, so the positional text is laid out here.
    std::array<char, 64> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
    const std::string_view sci(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));
    std::string out;
    std::size_t i = 0;
    if (sci[0] == '-') {
        out.push_back('-');
        i = 1;
    }
    const std::size_t e_pos = sci.find('e');
    std::string digits;
    // Collects the digits without sign and point: "1.25e-03" leaves "125", with the exponent -3
    // parsed below.
    for (std::size_t k = i; k < e_pos; ++k) {
        if (sci[k] != '.') digits.push_back(sci[k]);
    }
    int exponent = 0;
    std::string_view exp_text = sci.substr(e_pos + 1);
    // `from_chars` doesn't accept a leading plus sign, which the scientific form writes for
    // exponents of zero and above.
    if (!exp_text.empty() && exp_text[0] == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
    // Zero returns early but after the sign was written, so negative zero becomes "-0" and keeps
    // its sign.
    if (digits == "0") {
        out.push_back('0');
        return out;
    }
    std::string integer_part;
    std::string fraction;
    if (exponent >= 0) {
        // Digits before the point. 1.5e+01 has 2, so "15" fills them exactly; 1e+20 has 21, so "1"
        // gets 20 zeros; 1.25e+01 has 2, so "125" splits into "12" and "5".
        const auto int_len = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= int_len) {
            integer_part = digits + std::string(int_len - digits.size(), '0');
        } else {
            integer_part = digits.substr(0, int_len);
            fraction = digits.substr(int_len);
        }
    } else {
        integer_part = "0";
        // The first digit stands at decimal place -exponent, so one zero fewer goes before it:
        // exponent -3 puts 2 zeros before "125", giving 0.00125.
        fraction = std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    out += integer_part;
    if (!fraction.empty()) {
        out.push_back('.');
        out += fraction;
    }
    return out;
}

// Records only the first error and doesn't stop the writing. The callers go on and append the name
// anyway, because `finish` discards the text once an error is set.
bool RecordXmlWriter::check_name(std::string_view name) {
    bool ok = !name.empty() && is_name_start(name[0]);
    for (const char c : name) ok = ok && is_name_char(c);
    if (!ok && error_.empty()) error_ = fmt::format("Record XML: invalid element name `{}`", name);
    return ok;
}

// A start tag is left without its ">" until it's known whether the record has content. A child
// calls this first to complete the parent's tag; without a child, `end_record` turns the tag into
// "/>".
void RecordXmlWriter::open_child() {
    if (open_tag_pending_) {
        out_.push_back('>');
        open_tag_pending_ = false;
    }
}

void RecordXmlWriter::begin_record(std::string_view name) {
    check_name(name);
    open_child();
    out_.push_back('<');
    out_ += name;
    open_tag_pending_ = true;
    // The name is kept for the end tag, so `end_record` needs no argument and records close in
    // reverse order of opening.
    open_.emplace_back(name);
}

void RecordXmlWriter::end_record() {
    if (open_.empty()) {
        if (error_.empty()) error_ = "Record XML: a record was closed twice";
        return;
    }
    // Still pending means nothing was written inside. A nested record that has just closed doesn't
    // mislead this test, as opening it had already completed the parent's tag.
    if (open_tag_pending_) {
        out_ += "/>";
        open_tag_pending_ = false;
    } else {
        out_ += "</";
        out_ += open_.back();
        out_.push_back('>');
    }
    open_.pop_back();
}

// Writes a complete element in one call, so it never joins the stack or leaves a tag pending. The
// other value writers turn their value into text and end here, which gives them the same name
// check and escaping.
void RecordXmlWriter::text(std::string_view name, std::string_view value) {
    check_name(name);
    open_child();
    out_.push_back('<');
    out_ += name;
    if (value.empty()) {
        out_ += "/>";
        return;
    }
    out_.push_back('>');
    append_escaped(out_, value);
    out_ += "</";
    out_ += name;
    out_.push_back('>');
}

void RecordXmlWriter::spelling(std::string_view name, std::string_view value) { text(name, value); }

void RecordXmlWriter::flag(std::string_view name, bool value) { text(name, value ? "true" : "false"); }

void RecordXmlWriter::unsigned_number(std::string_view name, std::uint32_t value) {
    text(name, fmt::format("{}", value));
}

void RecordXmlWriter::float32(std::string_view name, float value) { text(name, format_float32(value)); }

// Reports the first error, or a record still open if there was none. It can be called only on an
// expiring writer, because it moves the buffer or the message out.
std::expected<std::string, std::string> RecordXmlWriter::finish() && {
    if (error_.empty() && !open_.empty()) error_ = fmt::format("Record XML: the record `{}` was not closed", open_.back());
    if (!error_.empty()) return std::unexpected(std::move(error_));
    return std::move(out_);
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {


// Empty text counts as blank too. This lets indentation between elements pass where other text
// would be an error.
bool is_blank_text(std::string_view s) {
    for (const char c : s) {
        if (!is_xml_blank(c)) return false;
    }
    return true;
}

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && is_xml_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_xml_blank(s.back())) s.remove_suffix(1);
    return s;
}

// Drops a namespace prefix, so `a:size` matches the field `size`. The prefix isn't resolved to its
// namespace.
std::string_view local_name(std::string_view name) {
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

XmlReadError read_error(XmlReadErrorKind kind, std::string message) {
    return XmlReadError{.kind = kind, .message = std::move(message)};
}

XmlReadError unclosed(std::string_view name) {
    return read_error(XmlReadErrorKind::UnclosedElement, fmt::format("the element `{}` is not closed", name));
}

// Lists an alias directly before the main name of its field, so the message shows each spelling
// the reader accepts.
std::string expected_names(std::span<const XmlField> fields) {
    std::string out = "one of ";
    bool first = true;
    const auto add = [&](std::string_view name) {
        if (!first) out += ", ";
        first = false;
        out += fmt::format("`{}`", name);
    };
    for (const auto& field : fields) {
        if (!field.alias.empty()) add(field.alias);
        add(field.name);
    }
    return out;
}

XmlReadError unknown_field(std::string_view name, std::span<const XmlField> fields) {
    return read_error(XmlReadErrorKind::UnknownField,
                      fmt::format("unknown field `{}`, expected {}", name, expected_names(fields)));
}

constexpr std::string_view SCHEMA_INSTANCE = "http://www.w3.org/2001/XMLSchema-instance";

// Reads a record whose start tag `start` has just been taken.
std::expected<void, XmlReadError> read_record(XmlPullTokenizer& in, const XmlEvent& start,
                                              std::span<const XmlField> fields, const XmlFieldReader& read_field) {
    // Records take no attributes: the first one found is reported as an unknown field. A callback
    // that allows a nil element has to ask `is_nil` before it calls `record`.
    if (!start.attributes.empty()) return std::unexpected(unknown_field(start.attributes.front().name, fields));
    // One mark for each field, in the order of `fields`. It serves both the check for repeats and
    // the check for required fields at the end tag.
    std::vector<bool> seen(fields.size(), false);
    for (;;) {
        auto event = in.next();
        if (!event) return std::unexpected(event.error());
        switch (event->kind) {
            case XmlEventKind::EndTag: {
                // Only now is it certain which fields are absent. The first required one in table
                // order is reported, under its main name even if it has an alias.
                for (std::size_t i = 0; i < fields.size(); ++i) {
                    if (!seen[i] && fields[i].presence == XmlPresence::Required)
                        return std::unexpected(
                            read_error(XmlReadErrorKind::MissingField, fmt::format("missing field `{}`", fields[i].name)));
                }
                return {};
            }
            case XmlEventKind::Text:
                if (is_blank_text(event->text)) continue;
                return std::unexpected(unknown_field("$text", fields));
            case XmlEventKind::End: return std::unexpected(unclosed(start.name));
            case XmlEventKind::StartTag: break;
        }
        const std::string_view name = local_name(event->name);
        std::size_t index = fields.size();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            // The first matching entry wins. An alias leads to the same index as the main name, so
            // using both in one record is a duplicate. The empty alias means none and is skipped.
            if (fields[i].name == name || (!fields[i].alias.empty() && fields[i].alias == name)) {
                index = i;
                break;
            }
        }
        if (index == fields.size()) return std::unexpected(unknown_field(name, fields));
        if (seen[index])
            return std::unexpected(
                read_error(XmlReadErrorKind::DuplicateField, fmt::format("duplicate field `{}`", fields[index].name)));
        seen[index] = true;
        XmlValueReader value(in, *event);
        // The callback must read or `skip` the value. If it returned success without doing so, the
        // child's end tag would be next in the stream and the loop would take it for the end of
        // this record.
        if (auto ok = read_field(index, value); !ok) return std::unexpected(ok.error());
    }
}

}  // namespace

std::string_view XmlValueReader::field_name() const { return local_name(start_.name); }

// Takes the rest of a plain element: an optional text event, then the end tag. Without a text
// event the result is an empty string, and a child element is an error. The other plain value
// readers start from this, so each of them may be called only once for an element.
std::expected<std::string, XmlReadError> XmlValueReader::content() {
    auto event = in_.next();
    if (!event) return std::unexpected(event.error());
    std::string text;
    if (event->kind == XmlEventKind::Text) {
        text = std::move(event->text);
        event = in_.next();
        if (!event) return std::unexpected(event.error());
    }
    switch (event->kind) {
        case XmlEventKind::EndTag: return text;
        case XmlEventKind::StartTag:
            return std::unexpected(read_error(XmlReadErrorKind::UnexpectedElement,
                                              fmt::format("unexpected element `{}` inside `{}`", event->name,
                                                          start_.name)));
        case XmlEventKind::End:
        case XmlEventKind::Text: break;
    }
    return std::unexpected(unclosed(start_.name));
}

std::expected<std::string, XmlReadError> XmlValueReader::text() { return content(); }

// Reads decimal digits up to `max`, with blanks around them and one leading plus allowed; a minus
// sign is refused, even before 0. The error quotes the text untrimmed, as it stood in the
// document.
std::expected<std::uint32_t, XmlReadError> XmlValueReader::unsigned_number(std::uint32_t max, std::string_view what) {
    auto raw = content();
    if (!raw) return std::unexpected(raw.error());
    std::string_view s = trim_blanks(*raw);
    const auto invalid = [&] {
        return std::unexpected(read_error(XmlReadErrorKind::InvalidValue,
                                          fmt::format("invalid value `{}` for `{}`: expected {}", *raw, field_name(),
                                                      what)));
    };
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return invalid();
    std::uint64_t value = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return invalid();
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so `value` is at most 4294967295 before the next
        // multiplication and 64 bits can't overflow however long the text is. With a limit of 255,
        // "256" goes 2, 25, 256 and fails at the last digit.
        if (value > max) return invalid();
    }
    return static_cast<std::uint32_t>(value);
}

std::expected<std::uint8_t, XmlReadError> XmlValueReader::u8() {
    auto v = unsigned_number(0xFF, "an unsigned 8-bit integer");
    if (!v) return std::unexpected(v.error());
    return static_cast<std::uint8_t>(*v);
}

std::expected<std::uint16_t, XmlReadError> XmlValueReader::u16() {
    auto v = unsigned_number(0xFFFF, "an unsigned 16-bit integer");
    if (!v) return std::unexpected(v.error());
    return static_cast<std::uint16_t>(*v);
}

std::expected<std::uint32_t, XmlReadError> XmlValueReader::u32() {
    return unsigned_number(0xFFFFFFFF, "an unsigned 32-bit integer");
}

namespace {

// Decimal floating-point text rounded to the nearest float; none when the form is wrong.
std::optional<float> parse_float32(std::string_view s) {
    // The sign is removed here and applied at the end, because `from_chars` refuses a leading
    // plus. A second sign fails below, as it isn't a digit.
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (equals_ignoring_ascii_case(s, "inf") || equals_ignoring_ascii_case(s, "infinity"))
        return negative ? -INFINITY : INFINITY;
    if (equals_ignoring_ascii_case(s, "nan")) return negative ? -NAN : NAN;
    // The form is checked by hand before the conversion: digits with an optional point, at least
    // one digit in all, then an optional exponent. The same pass finds the size of the number,
    // which is needed if `from_chars` reports it out of range.
    std::size_t i = 0;
    std::size_t int_digits = 0;
    std::size_t frac_digits = 0;
    // Decimal position of the first non-zero digit, for telling overflow from underflow.
    long long first_nonzero_power = 0;
    bool have_nonzero = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        if (!have_nonzero && s[i] != '0') {
            have_nonzero = true;
            first_nonzero_power = 0;  // fixed below once the integer length is known
        }
        ++i;
        ++int_digits;
    }
    if (have_nonzero) {
        std::size_t lead = 0;
        while (s[lead] == '0') ++lead;
        // Leading zeros don't count: "00120" has 5 integer digits and 2 leading zeros, so its
        // first non-zero digit has the power 2, the hundreds.
        first_nonzero_power = static_cast<long long>(int_digits - lead) - 1;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            if (!have_nonzero && s[i] != '0') {
                have_nonzero = true;
                // `frac_digits` counts the places before this one: in "0.004" it is 2 at the 4,
                // which gives the power -3.
                first_nonzero_power = -static_cast<long long>(frac_digits) - 1;
            }
            ++i;
            ++frac_digits;
        }
    }
    if (int_digits + frac_digits == 0) return std::nullopt;
    long long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool exp_negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            exp_negative = s[i] == '-';
            ++i;
        }
        std::size_t exp_digits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            // Further digits are passed over once the exponent has reached 100000000. It stays
            // below 1000000000, far beyond a float's range but with no risk of overflow here.
            if (exponent < 100000000) exponent = exponent * 10 + (s[i] - '0');
            ++i;
            ++exp_digits;
        }
        if (exp_digits == 0) return std::nullopt;
        if (exp_negative) exponent = -exponent;
    }
    if (i != s.size()) return std::nullopt;
    float value = 0.0f;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // `from_chars` gives the same error for too large and too small and leaves `value`
        // unchanged, so the magnitude decides. "1e39" has power 0 + 39 and becomes infinity;
        // "0.001e-50" has -3 - 50 and becomes 0.
        const bool overflow = have_nonzero && first_nonzero_power + exponent >= 0;
        value = overflow ? INFINITY : 0.0f;
    } else if (res.ec != std::errc{} || res.ptr != s.data() + s.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

}  // namespace

std::expected<float, XmlReadError> XmlValueReader::f32() {
    auto raw = content();
    if (!raw) return std::unexpected(raw.error());
    const auto value = parse_float32(trim_blanks(*raw));
    if (!value)
        return std::unexpected(read_error(XmlReadErrorKind::InvalidValue,
                                          fmt::format("invalid value `{}` for `{}`: expected a floating-point number",
                                                      *raw, field_name())));
    return *value;
}

std::expected<bool, XmlReadError> XmlValueReader::boolean() {
    auto raw = content();
    if (!raw) return std::unexpected(raw.error());
    const std::string_view s = trim_blanks(*raw);
    if (s == "true" || s == "1") return true;
    if (s == "false" || s == "0") return false;
    return std::unexpected(read_error(XmlReadErrorKind::InvalidValue,
                                      fmt::format("invalid value `{}` for `{}`: expected true or false", *raw,
                                                  field_name())));
}

// Compares the text exactly as read: unlike numbers and booleans it isn't trimmed, so blanks
// around a spelling make it an unknown variant.
std::expected<std::uint8_t, XmlReadError> XmlValueReader::enumeration(std::span<const XmlSpelling> spellings) {
    auto raw = content();
    if (!raw) return std::unexpected(raw.error());
    for (const auto& spelling : spellings) {
        if (spelling.text == *raw) return spelling.value;
    }
    std::string expected = "one of ";
    for (std::size_t i = 0; i < spellings.size(); ++i) {
        if (i > 0) expected += ", ";
        expected += fmt::format("`{}`", spellings[i].text);
    }
    return std::unexpected(read_error(XmlReadErrorKind::UnknownVariant,
                                      fmt::format("unknown variant `{}`, expected {}", *raw, expected)));
}

std::expected<void, XmlReadError> XmlValueReader::record(std::span<const XmlField> fields,
                                                         const XmlFieldReader& read_field) {
    return read_record(in_, start_, fields, read_field);
}

std::expected<void, XmlReadError> XmlValueReader::skip() {
    // Starts at 1 for this element, whose start tag is already taken. For `<a><b/></a>` the depth
    // goes 1, 2, 1, 0, and the end tag of `a` is the last event consumed.
    std::size_t depth = 1;
    while (depth > 0) {
        auto event = in_.next();
        if (!event) return std::unexpected(event.error());
        switch (event->kind) {
            case XmlEventKind::StartTag: ++depth; break;
            case XmlEventKind::EndTag: --depth; break;
            case XmlEventKind::Text: break;
            case XmlEventKind::End: return std::unexpected(unclosed(start_.name));
        }
    }
    return {};
}

// Looks only at the start tag's attributes and consumes nothing, so a nil element still has to be
// skipped. The prefix must be declared on this same element: `xmlns:p` bound to the schema
// instance namespace makes `p:nil` the name to look for.
bool XmlValueReader::is_nil() const {
    for (const auto& decl : start_.attributes) {
        if (!decl.name.starts_with("xmlns:") || decl.value != SCHEMA_INSTANCE) continue;
        const std::string nil_name = decl.name.substr(6) + ":nil";
        for (const auto& attr : start_.attributes) {
            if (attr.name == nil_name && (attr.value == "true" || attr.value == "1")) return true;
        }
    }
    return false;
}

// Reads a run of neighbouring elements with the same name as one field. The first is this element
// itself; the later ones are taken here, before `read_record` could report them as duplicates.
// `read_item` must consume each element whole.
std::expected<void, XmlReadError> XmlValueReader::list(const XmlItemReader& read_item) {
    if (auto ok = read_item(*this); !ok) return std::unexpected(ok.error());
    for (;;) {
        // Only peeks, because the event that ends the run, such as another field or the parent's
        // end tag, has to stay in the stream for `read_record`.
        auto peeked = in_.peek();
        if (!peeked) return std::unexpected(peeked.error());
        const XmlEvent& next = **peeked;
        if (next.kind == XmlEventKind::Text && is_blank_text(next.text)) {
            (void)in_.next();
            continue;
        }
        // Compares full names, prefix included, so `a:item` followed by `item` ends the run, and
        // the second then counts as a duplicate field.
        if (next.kind != XmlEventKind::StartTag || next.name != start_.name) return {};
        auto item_start = in_.next();
        XmlValueReader item(in_, *item_start);
        if (auto ok = read_item(item); !ok) return std::unexpected(ok.error());
    }
}

// Skips blank text up to the first start tag and reads that element as the record. The root's name
// isn't checked, so a caller can't tell from success which element it was.
std::expected<void, XmlReadError> record_from_xml(std::string_view document, std::span<const XmlField> fields,
                                                  const XmlFieldReader& read_field) {
    XmlPullTokenizer in(document);
    for (;;) {
        auto event = in.next();
        if (!event) return std::unexpected(event.error());
        switch (event->kind) {
            case XmlEventKind::Text:
                if (is_blank_text(event->text)) continue;
                return std::unexpected(read_error(XmlReadErrorKind::UnexpectedTopLevel,
                                                  "text where the root element should start"));
            case XmlEventKind::End:
                return std::unexpected(
                    read_error(XmlReadErrorKind::UnexpectedEnd, "the document ends before its root element"));
            case XmlEventKind::EndTag:  // the tokenizer refuses an end tag with nothing open
            case XmlEventKind::StartTag: break;
        }
        return read_record(in, *event, fields, read_field);
    }
}

}  // namespace ostwend::client
