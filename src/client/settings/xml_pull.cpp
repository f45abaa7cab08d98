/*
 * Turns an XML document into a stream of tags, joined text and an end event, scanning forward once
 * from pos_. Both peek() and next() get their events from scan(), which keeps three things between
 * calls: the names of the open elements, the end tag still owed for an empty-element tag, and the
 * first error. The document is only viewed, so it must outlive the tokenizer, while the events own
 * their strings. References are resolved in text and attribute values alike; the version in an XML
 * declaration decides which line ends the text after it folds to line feeds.
 */
#include "client/settings/xml_pull.hpp"

#include <fmt/core.h>

#include <cstdint>

namespace ostwend::client {

bool is_xml_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

namespace {


bool ends_name(char c) { return is_xml_blank(c) || c == '>' || c == '/' || c == '=' || c == '<' || c == '?'; }

// Writes cp in one to four bytes, the first telling the length and the rest carrying six bits
// each: 0x20AC gives E2 82 AC. The range is not checked here; append_reference, the one caller,
// has already turned away surrogates and values over 0x10FFFF.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The value of a version pseudo-attribute that must open an XML declaration's body, or none.
std::optional<std::string_view> declared_version(std::string_view body) {
    std::size_t i = 0;
    const auto blanks = [&] {
        while (i < body.size() && is_xml_blank(body[i])) ++i;
    };
    if (i >= body.size() || !is_xml_blank(body[i])) return std::nullopt;
    blanks();
    if (!body.substr(i).starts_with("version")) return std::nullopt;
    i += 7;
    blanks();
    if (i >= body.size() || body[i] != '=') return std::nullopt;
    ++i;
    blanks();
    if (i >= body.size() || (body[i] != '"' && body[i] != '\'')) return std::nullopt;
    const char quote = body[i++];
    // Searching for the same quote that opened the value lets the other kind stand inside it. The
    // result is a view into the document, and whatever follows it, such as an encoding, is not
    // read.
    const std::size_t close = body.find(quote, i);
    if (close == std::string_view::npos) return std::nullopt;
    return body.substr(i, close - i);
}

XmlEvent text_event(std::string text) {
    XmlEvent event;
    event.kind = XmlEventKind::Text;
    event.text = std::move(text);
    return event;
}

}  // namespace

XmlReadError xml_malformed(std::string message) {
    return XmlReadError{.kind = XmlReadErrorKind::MalformedDocument, .message = std::move(message)};
}

XmlPullTokenizer::XmlPullTokenizer(std::string_view document) : doc_(document) {
    if (doc_.starts_with("\xEF\xBB\xBF")) pos_ = 3;  // a byte-order mark is not content
}

std::expected<const XmlEvent*, XmlReadError> XmlPullTokenizer::peek() {
    if (!peeked_) {
        auto event = scan();
        if (!event) return std::unexpected(event.error());
        peeked_ = std::move(*event);
    }
    // The pointer leads into peeked_, so it holds only until the next call of next(), which moves
    // the event out.
    return &*peeked_;
}

std::expected<XmlEvent, XmlReadError> XmlPullTokenizer::next() {
    if (peeked_) {
        XmlEvent event = std::move(*peeked_);
        peeked_.reset();
        return event;
    }
    return scan();
}

std::expected<XmlEvent, XmlReadError> XmlPullTokenizer::scan() {
    // An error is final: after the first one each scan repeats it, so no caller reads on from a
    // half-consumed position.
    if (failed_) return std::unexpected(*failed_);
    auto fail = [this](XmlReadError error) -> std::expected<XmlEvent, XmlReadError> {
        failed_ = error;
        return std::unexpected(std::move(error));
    };
    // The start tag of an empty element came from the scan before. Its name leaves open_ only now,
    // so depth() still counts the element between the two events.
    if (pending_end_) {
        XmlEvent event;
        event.kind = XmlEventKind::EndTag;
        event.name = std::move(*pending_end_);
        pending_end_.reset();
        open_.pop_back();
        return event;
    }
    // Gathers across references, CDATA, comments and processing instructions, so the letter a, a
    // comment and the letter b come out as one Text event, ab.
    std::string text;
    while (pos_ < doc_.size()) {
        const char c = doc_[pos_];
        if (c == '&') {
            if (auto ok = append_reference(text); !ok) return fail(ok.error());
            continue;
        }
        if (c != '<') {
            append_text_char(text);
            continue;
        }
        std::expected<void, XmlReadError> skipped;
        // These forms are tested before tags because scan_name would accept an exclamation mark as
        // part of a tag name.
        if (starts_with("<!--")) {
            skipped = skip_comment();
        } else if (starts_with("<![CDATA[")) {
            skipped = append_cdata(text);
        } else if (starts_with("<?")) {
            skipped = skip_processing_instruction();
        } else if (starts_with("<!DOCTYPE")) {
            skipped = skip_doctype();
        } else {
            // pos_ stays on the less-than sign, so the text goes out first and the next call, with
            // text empty, reads the tag.
            if (!text.empty()) return text_event(std::move(text));
            XmlEvent event;
            auto ok = starts_with("</") ? scan_end_tag(event) : scan_start_tag(event);
            if (!ok) return fail(ok.error());
            return event;
        }
        if (!skipped) return fail(skipped.error());
    }
    if (!text.empty()) return text_event(std::move(text));
    return XmlEvent{};
}

void XmlPullTokenizer::append_text_char(std::string& text) {
    const char c = doc_[pos_];
    if (c == '\r') {
        // CR LF and a lone CR are one line feed; in XML 1.1 CR NEL too.
        ++pos_;
        if (starts_with("\n")) {
            ++pos_;
        } else if (xml11_ && starts_with("\xC2\x85")) {
            pos_ += 2;
        }
        text.push_back('\n');
        return;
    }
    if (xml11_ && (starts_with("\xC2\x85") || starts_with("\xE2\x80\xA8"))) {
        // NEL is two bytes in UTF-8 and LINE SEPARATOR three; the whole sequence must go, or its
        // tail bytes would land in the text.
        pos_ += starts_with("\xC2\x85") ? 2 : 3;
        text.push_back('\n');
        return;
    }
    text.push_back(c);
    ++pos_;
}

std::expected<void, XmlReadError> XmlPullTokenizer::append_reference(std::string& text) {
    const std::size_t start = pos_ + 1;
    // Stopping at the next ampersand or less-than sign keeps a stray ampersand from running on to
    // the semicolon of a later reference, as in a & b &lt; c.
    std::size_t end = start;
    while (end < doc_.size() && doc_[end] != ';' && doc_[end] != '&' && doc_[end] != '<') ++end;
    if (end >= doc_.size() || doc_[end] != ';')
        return std::unexpected(xml_malformed("an ampersand without a closing semicolon"));
    const std::string_view ref = doc_.substr(start, end - start);
    pos_ = end + 1;
    if (ref == "lt") {
        text.push_back('<');
    } else if (ref == "gt") {
        text.push_back('>');
    } else if (ref == "amp") {
        text.push_back('&');
    } else if (ref == "apos") {
        text.push_back('\'');
    } else if (ref == "quot") {
        text.push_back('"');
    } else if (ref.starts_with('#')) {
        const bool hex = ref.size() > 1 && ref[1] == 'x';
        const std::string_view digits = ref.substr(hex ? 2 : 1);
        std::uint64_t value = 0;
        bool ok = !digits.empty();
        for (const char d : digits) {
            int v = -1;
            if (d >= '0' && d <= '9') v = d - '0';
            else if (hex && d >= 'a' && d <= 'f') v = d - 'a' + 10;
            else if (hex && d >= 'A' && d <= 'F') v = d - 'A' + 10;
            if (v < 0) {
                ok = false;
                break;
            }
            value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(v);
            // Checked after each digit, so value is at most 0x10FFFF before the next step and a
            // long run of digits can't overflow it. With x20AC it goes 2, 0x20, 0x20A, 0x20AC.
            if (value > 0x10FFFF) {
                ok = false;
                break;
            }
        }
        if (!ok || value == 0 || (value >= 0xD800 && value <= 0xDFFF))
            return std::unexpected(xml_malformed(fmt::format("invalid character reference `&{};`", ref)));
        // Goes straight into text, past append_text_char, so a carriage return written as &#13; is
        // kept and not folded to a line feed.
        append_utf8(text, static_cast<std::uint32_t>(value));
    } else {
        return std::unexpected(xml_malformed(fmt::format("unknown entity reference `&{};`", ref)));
    }
    return {};
}

std::expected<void, XmlReadError> XmlPullTokenizer::skip_comment() {
    // The search begins after the four opening characters, so their two hyphens can't serve as
    // part of the closing mark.
    const std::size_t close = doc_.find("-->", pos_ + 4);
    if (close == std::string_view::npos) return std::unexpected(xml_malformed("a comment without its end"));
    pos_ = close + 3;
    return {};
}

std::expected<void, XmlReadError> XmlPullTokenizer::append_cdata(std::string& text) {
    const std::size_t start = pos_ + 9;
    const std::size_t close = doc_.find("]]>", start);
    if (close == std::string_view::npos) return std::unexpected(xml_malformed("a CDATA section without its end"));
    // Characters go through append_text_char for the line ends, but references are not looked at.
    // That method may take several bytes at once, yet can't pass close: none of its sequences
    // contains a square bracket.
    pos_ = start;
    while (pos_ < close) append_text_char(text);
    pos_ = close + 3;
    return {};
}

std::expected<void, XmlReadError> XmlPullTokenizer::skip_processing_instruction() {
    const std::size_t close = doc_.find("?>", pos_ + 2);
    if (close == std::string_view::npos)
        return std::unexpected(xml_malformed("a processing instruction without its end"));
    const std::string_view body = doc_.substr(pos_ + 2, close - pos_ - 2);
    std::size_t target_end = 0;
    while (target_end < body.size() && !is_xml_blank(body[target_end])) ++target_end;
    // The target is compared whole, so xml-stylesheet is skipped like other instructions and needs
    // no version.
    if (body.substr(0, target_end) == "xml") {
        const auto version = declared_version(body.substr(target_end));
        if (!version || (*version != "1.0" && *version != "1.1"))
            return std::unexpected(xml_malformed("the XML declaration must begin with version \"1.0\" or \"1.1\""));
        xml11_ = *version == "1.1";
    }
    pos_ = close + 2;
    return {};
}

std::expected<void, XmlReadError> XmlPullTokenizer::skip_doctype() {
    std::size_t i = pos_ + 9;
    // Counts the square brackets of an internal subset, because a greater-than sign inside them
    // ends only a declaration there, not the whole DOCTYPE.
    int brackets = 0;
    while (i < doc_.size()) {
        const char c = doc_[i];
        if (c == '"' || c == '\'') {
            // Quoted text is jumped in one step, so a bracket or greater-than sign within it isn't
            // counted. Nothing declared here is stored, so append_reference knows just its five
            // named entities.
            const std::size_t close = doc_.find(c, i + 1);
            if (close == std::string_view::npos) break;
            i = close + 1;
        } else if (doc_.substr(i).starts_with("<!--")) {
            const std::size_t close = doc_.find("-->", i + 4);
            if (close == std::string_view::npos) break;
            i = close + 3;
        } else if (c == '[') {
            ++brackets;
            ++i;
        } else if (c == ']') {
            --brackets;
            ++i;
        } else if (c == '>' && brackets <= 0) {
            pos_ = i + 1;
            return {};
        } else {
            ++i;
        }
    }
    return std::unexpected(xml_malformed("a document type declaration without its end"));
}

std::string_view XmlPullTokenizer::scan_name() {
    const std::size_t start = pos_;
    while (pos_ < doc_.size() && !ends_name(doc_[pos_])) ++pos_;
    return doc_.substr(start, pos_ - start);
}

void XmlPullTokenizer::skip_blanks() {
    while (pos_ < doc_.size() && is_xml_blank(doc_[pos_])) ++pos_;
}

std::expected<void, XmlReadError> XmlPullTokenizer::scan_start_tag(XmlEvent& event) {
    ++pos_;  // '<'
    const std::string_view name = scan_name();
    if (name.empty()) return std::unexpected(xml_malformed("a tag without a name"));
    event.kind = XmlEventKind::StartTag;
    event.name = std::string(name);
    for (;;) {
        // Noted before the blanks are passed, because an attribute must be set off from what
        // stands before it: a="1"b="2" is refused.
        const bool had_blank = pos_ < doc_.size() && is_xml_blank(doc_[pos_]);
        skip_blanks();
        if (pos_ >= doc_.size()) return std::unexpected(xml_malformed(fmt::format("the tag `{}` has no end", name)));
        if (doc_[pos_] == '>') {
            ++pos_;
            open_.push_back(event.name);
            return {};
        }
        if (starts_with("/>")) {
            pos_ += 2;
            open_.push_back(event.name);
            pending_end_ = event.name;
            return {};
        }
        if (!had_blank) return std::unexpected(xml_malformed(fmt::format("the tag `{}` is malformed", name)));
        const std::string_view attr_name = scan_name();
        if (attr_name.empty()) return std::unexpected(xml_malformed(fmt::format("the tag `{}` is malformed", name)));
        skip_blanks();
        if (pos_ >= doc_.size() || doc_[pos_] != '=')
            return std::unexpected(xml_malformed(fmt::format("the attribute `{}` has no value", attr_name)));
        ++pos_;
        skip_blanks();
        if (pos_ >= doc_.size() || (doc_[pos_] != '"' && doc_[pos_] != '\''))
            return std::unexpected(xml_malformed(fmt::format("the attribute `{}` has no quoted value", attr_name)));
        const char quote = doc_[pos_++];
        std::string value;
        // The loop tests the document's own bytes, so a quote written as &quot; joins the value
        // without ending it, and &lt; passes where a bare less-than sign fails.
        while (pos_ < doc_.size() && doc_[pos_] != quote) {
            if (doc_[pos_] == '<') return std::unexpected(xml_malformed("a less-than sign in an attribute value"));
            if (doc_[pos_] == '&') {
                if (auto ok = append_reference(value); !ok) return std::unexpected(ok.error());
            } else {
                value.push_back(doc_[pos_++]);
            }
        }
        if (pos_ >= doc_.size()) return std::unexpected(xml_malformed(fmt::format("the tag `{}` has no end", name)));
        ++pos_;  // closing quote
        for (const auto& existing : event.attributes) {
            if (existing.name == attr_name)
                return std::unexpected(xml_malformed(fmt::format("the attribute `{}` is given twice", attr_name)));
        }
        event.attributes.push_back(XmlAttribute{.name = std::string(attr_name), .value = std::move(value)});
    }
}

std::expected<void, XmlReadError> XmlPullTokenizer::scan_end_tag(XmlEvent& event) {
    pos_ += 2;  // "</"
    const std::string_view name = scan_name();
    skip_blanks();
    if (pos_ >= doc_.size() || doc_[pos_] != '>')
        return std::unexpected(xml_malformed(fmt::format("the end tag `{}` is malformed", name)));
    ++pos_;
    // Names must match byte for byte, case included. The test comes before the pop, so the message
    // can name the element still open.
    if (open_.empty() || open_.back() != name) {
        return std::unexpected(xml_malformed(open_.empty()
                                                 ? fmt::format("the end tag `{}` closes no element", name)
                                                 : fmt::format("the end tag `{}` does not close `{}`", name,
                                                               open_.back())));
    }
    open_.pop_back();
    event.kind = XmlEventKind::EndTag;
    event.name = std::string(name);
    return {};
}

}  // namespace ostwend::client
