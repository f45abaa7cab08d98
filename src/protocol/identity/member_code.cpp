/*
 * Converts member codes between text and nine symbol values, both directions using one table of
 * symbol positions. Parsing checks length, separators, lowercase, alphabet and check symbol in
 * that order, and the first failure decides the error.
 */
#include "protocol/identity/member_code.hpp"

#include "data/core/invariant.hpp"

namespace ostwend::protocol {
namespace {

constexpr std::array<std::size_t, 9> MEMBER_CODE_SYMBOL_AT{0, 1, 2, 3, 5, 6, 7, 8, 10};

}  // namespace

std::expected<MemberCode, MemberCodeError> parse_member_code(std::string_view text) {
    if (text.size() != MEMBER_CODE_TEXT_BYTES) return std::unexpected(MemberCodeError::Length);
    if (text[4] != '-' || text[9] != '-') return std::unexpected(MemberCodeError::Separator);
    // A separate pass, so a lowercase letter is reported even when an unknown symbol stands before
    // it.
    for (const std::size_t at : MEMBER_CODE_SYMBOL_AT)
        if (text[at] >= 'a' && text[at] <= 'z') return std::unexpected(MemberCodeError::Lowercase);
    MemberCode code;
    for (std::size_t i = 0; i < MEMBER_CODE_SYMBOL_AT.size(); ++i) {
        const auto found = MEMBER_CODE_ALPHABET.find(text[MEMBER_CODE_SYMBOL_AT[i]]);
        if (found == std::string_view::npos) return std::unexpected(MemberCodeError::Symbol);
        code.values_[i] = static_cast<std::uint8_t>(found);
    }
    std::uint8_t sum = 0;
    // Weights run 1 to 8: 0000-0002-G passes because 8 * 2 = 16, the index of G. Wrapping at 256
    // is harmless, as 256 is a multiple of 32.
    for (std::size_t i = 0; i < 8; ++i) sum = static_cast<std::uint8_t>(sum + (i + 1) * code.values_[i]);
    if (sum % 32 != code.values_[8]) return std::unexpected(MemberCodeError::Check);
    return code;
}

std::string format_member_code(const MemberCode& code) {
    std::string out(MEMBER_CODE_TEXT_BYTES, '-');
    for (std::size_t i = 0; i < MEMBER_CODE_SYMBOL_AT.size(); ++i) {
        const std::uint8_t v = code.values()[i];
        if (v >= MEMBER_CODE_ALPHABET.size()) data::invariant_failure("member code symbol outside its alphabet");
        out[MEMBER_CODE_SYMBOL_AT[i]] = MEMBER_CODE_ALPHABET[v];
    }
    return out;
}

}  // namespace ostwend::protocol
