#pragma once

// SEAM: the field UI's login form (its fields, its own input checks and its hit test) is being built in the
// field UI library. Until it lands, the front end works over this small record with the same names and rules;
// `login_ui` names whichever one is in use, so that the switch is one line.

#include "protocol/admission/secret_string.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ostwend::client::login_seam {

struct LoginForm {
    std::string username;
    protocol::SecretString password;
    std::string status;
    std::optional<std::uint32_t> players_online;
    bool busy = false;
};

struct LoginSubmission {
    std::string username;
    protocol::SecretString password;
};

/// Appends the characters 33..126 of source, at most limit of them.
void push_printable_ascii(std::string& target, std::string_view source, std::size_t limit);
/// Both fields filled and the password at most 256 bytes: the two, the password taken out of the form.
std::expected<LoginSubmission, std::string> take_login_fields(LoginForm& form);
/// The password wiped, not busy, the status cut to 160 characters.
void set_status_text(LoginForm& form, std::string_view message);
/// The password wiped, not busy, "Connected".
void mark_connected(LoginForm& form);
/// 0 the username box, 1 the password box, 2 neither (desktop units).
std::uint8_t login_row_at(float x, float y);

}  // namespace ostwend::client::login_seam

namespace ostwend::client {
namespace login_ui = login_seam;
}
