/*
 * Describes two lighting records to the JSON layer as field tables and decodes them from text or
 * from a release. A load fetches the text, then passes it to the same decoder that callers can use
 * directly, so both paths report identical faults.
 */
#include "data/archive/homebrew_lighting.hpp"

#include "data/archive/json_document.hpp"
#include "data/disc/release_data.hpp"

namespace ostwend::data {
namespace json {

// Table order is also the array form, so [[0,2,0],[1,1,1],5] reads as position, colour and radius
// 5.
template <>
struct JsonShape<PointLight> {
    static constexpr std::string_view name = "PointLight";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::Skip;
    static constexpr auto fields =
        json_fields<PointLight>(json_field<&PointLight::position>("position"),
                                json_field<&PointLight::colour>("colour"), json_field<&PointLight::radius>("radius"));
};

template <>
struct JsonShape<HomebrewLighting> {
    static constexpr std::string_view name = "HomebrewLighting";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::Skip;
    // The document is one object; only its point lights may take the array form.
    static constexpr bool object_form_only = true;
    // None of the five is optional text, so each must be present; "orbs": [] is accepted, but
    // leaving the key out gives "missing field `orbs`".
    static constexpr auto fields = json_fields<HomebrewLighting>(
        json_field<&HomebrewLighting::ambient>("ambient"),
        json_field<&HomebrewLighting::sun_direction>("sun_direction"),
        json_field<&HomebrewLighting::sun_colour>("sun_colour"), json_field<&HomebrewLighting::points>("points"),
        json_field<&HomebrewLighting::orbs>("orbs"));
};

}  // namespace json

JsonResult<HomebrewLighting> decode_homebrew_lighting(std::string_view text) {
    return json::decode_document<HomebrewLighting>(text);
}

JsonResult<HomebrewLighting> load_homebrew_lighting(const ReleaseData& release) {
    const auto text = release.text(LIGHTING_RELEASE_FILE);
    // Checked before decoding, because there is no text to dereference.
    if (!text) return std::unexpected(JsonError{"the release carries no homebrew_lighting.json"});
    return decode_homebrew_lighting(*text);
}

std::string lighting_fatal_message(const JsonError& error) { return "compiled Cairnhold lighting: " + error.message; }

}  // namespace ostwend::data
