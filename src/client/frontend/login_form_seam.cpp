/*
 * Turns typed text, clicks and session results into changes of one LoginForm, and hands its fields
 * over as a submission with the password moved out.
 */
#include "client/frontend/login_form_seam.hpp"

namespace ostwend::client::login_seam {

// Characters outside the range are skipped without counting: "a b" with limit 2 appends "ab".
void push_printable_ascii(std::string& target, std::string_view source, std::size_t limit) {
    std::size_t added = 0;
    for (const char c : source) {
        if (added == limit) break;
        if (c >= 33 && c <= 126) {
            target.push_back(c);
            ++added;
        }
    }
}

std::expected<LoginSubmission, std::string> take_login_fields(LoginForm& form) {
    if (form.username.empty() || form.password.empty() || form.busy)
        return std::unexpected(std::string("login handle and password are required"));
    if (form.password.size() > protocol::PASSWORD_TEXT_LIMIT) {
        form.password.clear();
        return std::unexpected(std::string("invalid password length"));
    }
    LoginSubmission out{.username = form.username, .password = std::move(form.password)};
    // A moved-from object has no promised content, so the form gets a fresh empty password.
    form.password = protocol::SecretString();
    return out;
}

void set_status_text(LoginForm& form, std::string_view message) {
    form.password.clear();
    form.busy = false;
    form.status = std::string(message.substr(0, 160));
}

void mark_connected(LoginForm& form) { set_status_text(form, "Connected"); }

std::uint8_t login_row_at(float x, float y) {
    // The two input boxes: (192, 246)-(390, 274) and (192, 290)-(390, 318).
    if (x >= 192.0f && x < 390.0f && y >= 246.0f && y < 274.0f) return 0;
    if (x >= 192.0f && x < 390.0f && y >= 290.0f && y < 318.0f) return 1;
    return 2;
}

}  // namespace ostwend::client::login_seam
