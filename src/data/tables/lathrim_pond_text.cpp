/*
 * Holds the pond dialogue as one constant table and hands out its entries by number. The position
 * in the table is the text number, so entries can't be moved or inserted without changing what
 * callers get.
 */
#include "data/tables/lathrim_pond_text.hpp"

namespace ostwend::data {

namespace {

using enum PondTextPresentation;

// Texts 4 to 14 and 15 to 25 are two runs of the same conversation, differing only in their
// opening question and farewell. Texts 2 and 3 continue a line that begins with the item's name,
// hence the leading colon and space. Too few entries would still compile and leave blank texts at
// the end.
constexpr std::array<PondText, POND_TEXT_COUNT> POND_TEXTS{{
    {{"This spring has a strange feel to it.", "Throw something in?", ""}, Confirm, false},
    {{"You have nothing to throw in.", "", ""}, Confirm, false},
    {{": throw this in?", "", ""}, Confirm, true},
    {{" #Wwas thrown in.", "", ""}, Confirm, true},
    {{"Did you lose a Golden Axe?", "Or was it a Silver Axe?", ""}, Confirm, false},
    {{"A Golden Axe you say?", "", ""}, Confirm, false},
    {{"A Silver Axe you say?", "", ""}, Confirm, false},
    {{"What?! Neither one?", "", ""}, Confirm, false},
    {{"Hmmm...", "", ""}, FadeIn, false},
    {{"Let's see... then is it this?", "", ""}, FadeIn, false},
    {{"Just between us...", "", ""}, FadeIn, false},
    {{"With a weapon of this level,", "there's nothing I can do.", ""}, FadeIn, false},
    {{"Go to a level much more difficult", "and ask Grandpa.", ""}, FadeIn, false},
    {{"In consolation, take this...", "", ""}, FadeIn, false},
    {{"Till next time.", "Goodbye...", ""}, Confirm, false},
    {{"Was it a Golden Axe you dropped?", "Or was it a Silver Axe?", ""}, Confirm, false},
    {{"A Golden Axe you say?", "", ""}, Confirm, false},
    {{"A Silver Axe you say?", "", ""}, Confirm, false},
    {{"What?! Neither one?", "", ""}, Confirm, false},
    {{"Hmmm...", "", ""}, FadeIn, false},
    {{"Let's see... then is it this?", "", ""}, FadeIn, false},
    {{"Just between us...", "", ""}, FadeIn, false},
    {{"With a weapon of this level,", "there's nothing I can do.", ""}, FadeIn, false},
    {{"Go to a level much more difficult", "and ask Grandpa.", ""}, FadeIn, false},
    {{"In consolation, take this...", "", ""}, FadeIn, false},
    {{"See you later, alligator...", "", ""}, Confirm, false},
    {{"All right! This item is way better", "than before.", ""}, Panel, false},
    {{"Looks like it changed into", "something better.", ""}, Panel, false},
    {{"Hmm... did this item get", "weaker?", ""}, Panel, false},
}};

}  // namespace

std::optional<PondText> pond_text(std::size_t n) {
    if (n >= POND_TEXTS.size()) return std::nullopt;
    // The entry is copied, but its lines view string literals, so they stay valid for the whole
    // run of the program.
    return POND_TEXTS[n];
}

}  // namespace ostwend::data
