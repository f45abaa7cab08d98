#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostwend::client {

// ---------------------------------------------------------------------------------------------
// Writing

/// Builds the compact one-line XML text of a record: one element per field, no attributes.
class RecordXmlWriter {
public:
    /// Opens a record element (the root, a nested record or a list item).
    void begin_record(std::string_view name);
    /// Closes the innermost record; a record without fields becomes "<NAME/>".
    void end_record();

    void text(std::string_view name, std::string_view value);
    void flag(std::string_view name, bool value);
    void unsigned_number(std::string_view name, std::uint32_t value);
    void float32(std::string_view name, float value);
    /// An enumeration value, written by its spelling.
    void spelling(std::string_view name, std::string_view value);

    /// The finished text, or the first error met (an invalid element name, an unclosed record).
    std::expected<std::string, std::string> finish() &&;

private:
    void open_child();
    bool check_name(std::string_view name);

    std::string out_;
    std::vector<std::string> open_;  // names of the open records
    bool open_tag_pending_ = false;  // "<NAME" written, ">" not yet
    std::string error_;
};

/// The shortest text that reads back as exactly `value`, in positional notation ("1", "0.5", "-0", "NaN").
std::string format_float32(float value);

/// Writes `record` under the root element `root_name`, through `write_record_fields(RecordXmlWriter&, const R&)`.
template <class Record>
std::expected<std::string, std::string> record_to_xml(std::string_view root_name, const Record& record) {
    RecordXmlWriter writer;
    writer.begin_record(root_name);
    write_record_fields(writer, record);
    writer.end_record();
    return std::move(writer).finish();
}

// ---------------------------------------------------------------------------------------------
// Reading

enum class XmlReadErrorKind : std::uint8_t {
    MalformedDocument,
    UnexpectedTopLevel,
    UnexpectedEnd,
    UnclosedElement,
    UnknownField,
    DuplicateField,
    MissingField,
    InvalidValue,
    UnknownVariant,
    UnexpectedElement,
};

struct XmlReadError {
    XmlReadErrorKind kind = XmlReadErrorKind::MalformedDocument;
    std::string message;

    bool operator==(const XmlReadError&) const = default;
};

enum class XmlPresence : std::uint8_t {
    Required,   // absent: the read fails
    Defaulted,  // absent: the record's default stays
    Optional,   // absent: the field holds none
};

/// One field of a record description. `alias` is a second name accepted when reading only.
struct XmlField {
    std::string_view name;
    XmlPresence presence = XmlPresence::Defaulted;
    std::string_view alias = {};
};

/// One spelling of an enumeration and the value it reads as.
struct XmlSpelling {
    std::string_view text;
    std::uint8_t value = 0;
};

class XmlPullTokenizer;
struct XmlEvent;
class XmlValueReader;

/// Reads the value of field `index` (an index into the record's field list) from its element.
using XmlFieldReader = std::function<std::expected<void, XmlReadError>(std::size_t index, XmlValueReader& value)>;
/// Reads one list item from its element.
using XmlItemReader = std::function<std::expected<void, XmlReadError>(XmlValueReader& item)>;

/// The element of one field, its start tag already read. Each call reads the value and consumes the
/// element up to and including its end tag; call exactly one of them once.
class XmlValueReader {
public:
    XmlValueReader(XmlPullTokenizer& in, const XmlEvent& start_tag) : in_(in), start_(start_tag) {}

    std::expected<std::string, XmlReadError> text();
    std::expected<std::uint8_t, XmlReadError> u8();
    std::expected<std::uint16_t, XmlReadError> u16();
    std::expected<std::uint32_t, XmlReadError> u32();
    std::expected<float, XmlReadError> f32();
    std::expected<bool, XmlReadError> boolean();
    std::expected<std::uint8_t, XmlReadError> enumeration(std::span<const XmlSpelling> spellings);
    /// A nested record: the element is the record's element.
    std::expected<void, XmlReadError> record(std::span<const XmlField> fields, const XmlFieldReader& read_field);
    /// Skips the element and everything inside it (which must be well-formed).
    std::expected<void, XmlReadError> skip();
    /// True when the element carries the XML Schema instance nil attribute set to "true" or "1"; an optional
    /// field then holds none and is skipped with `skip`.
    bool is_nil() const;

    /// A list: this element and every directly following sibling of the same name, one item each.
    std::expected<void, XmlReadError> list(const XmlItemReader& read_item);

private:
    std::expected<std::string, XmlReadError> content();
    std::expected<std::uint32_t, XmlReadError> unsigned_number(std::uint32_t max, std::string_view what);
    std::string_view field_name() const;

    XmlPullTokenizer& in_;
    const XmlEvent& start_;
};

/// Moves a value that a value reader read into `into`, or passes its error on.
template <class T>
std::expected<void, XmlReadError> store_xml_value(std::expected<T, XmlReadError> value, T& into) {
    if (!value) return std::unexpected(std::move(value.error()));
    into = std::move(*value);
    return {};
}

/// Reads a whole document onto its root record described by `fields`.
std::expected<void, XmlReadError> record_from_xml(std::string_view document, std::span<const XmlField> fields,
                                                  const XmlFieldReader& read_field);

}  // namespace ostwend::client
