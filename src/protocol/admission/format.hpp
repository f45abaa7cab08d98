/*
 * Lets fmt print account requests and responses by passing the text of their describe functions to
 * the string_view formatter. Format specs such as width and alignment are parsed by that base and
 * apply to the description as a whole.
 */
#pragma once

// Log formatting of requests and responses: kinds and lengths, never their secrets.

#include "protocol/admission/request.hpp"
#include "protocol/admission/response.hpp"

#include <fmt/format.h>

#include <string_view>

template <>
struct fmt::formatter<ostwend::protocol::AccountRequest> : fmt::formatter<std::string_view> {
    auto format(const ostwend::protocol::AccountRequest& request, fmt::format_context& ctx) const {
        // The text only has to last until the base has written it to the context, which happens
        // within this one expression.
        return fmt::formatter<std::string_view>::format(ostwend::protocol::describe_account_request(request), ctx);
    }
};

template <>
struct fmt::formatter<ostwend::protocol::AccountResponse> : fmt::formatter<std::string_view> {
    auto format(const ostwend::protocol::AccountResponse& response, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(ostwend::protocol::describe_account_response(response), ctx);
    }
};
