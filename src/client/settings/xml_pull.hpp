#pragma once

#include "client/settings/record_xml.hpp"

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::client {

/// XML white space: space, tab, carriage return, line feed.
bool is_xml_blank(char c);

enum class XmlEventKind : std::uint8_t { StartTag, EndTag, Text, End };

struct XmlAttribute {
    std::string name;
    std::string value;  // references resolved
};

struct XmlEvent {
    XmlEventKind kind = XmlEventKind::End;
    std::string name;                      // tags: the full tag name
    std::vector<XmlAttribute> attributes;  // start tags
    std::string text;                      // character data: references, CDATA and line ends resolved
};

/// A pull tokenizer over one document: tags, joined character data and the end, one event at a time.
/// Comments, processing instructions and document type declarations are dropped; an empty-element tag
/// comes out as a start tag and its end tag. Every end tag is checked against the innermost open element.
class XmlPullTokenizer {
public:
    explicit XmlPullTokenizer(std::string_view document);

    /// The next event, or a malformed-document error.
    std::expected<XmlEvent, XmlReadError> next();
    /// The next event without consuming it.
    std::expected<const XmlEvent*, XmlReadError> peek();

    /// Number of elements open after the events handed out so far.
    std::size_t depth() const { return open_.size(); }

private:
    std::expected<XmlEvent, XmlReadError> scan();
    std::expected<void, XmlReadError> scan_start_tag(XmlEvent& event);
    std::expected<void, XmlReadError> scan_end_tag(XmlEvent& event);
    std::expected<void, XmlReadError> skip_comment();
    std::expected<void, XmlReadError> skip_processing_instruction();
    std::expected<void, XmlReadError> skip_doctype();
    std::expected<void, XmlReadError> append_cdata(std::string& text);
    std::expected<void, XmlReadError> append_reference(std::string& text);
    void append_text_char(std::string& text);
    std::string_view scan_name();
    void skip_blanks();
    bool starts_with(std::string_view s) const { return doc_.substr(pos_).starts_with(s); }

    std::string_view doc_;
    std::size_t pos_ = 0;
    bool xml11_ = false;               // line ends of XML 1.1 (NEL and LINE SEPARATOR too)
    std::vector<std::string> open_;    // names of the open elements, innermost last
    std::optional<std::string> pending_end_;  // the end tag of an empty-element tag
    std::optional<XmlEvent> peeked_;
    std::optional<XmlReadError> failed_;
};

XmlReadError xml_malformed(std::string message);

}  // namespace ostwend::client
