#pragma once

// The records of the front end's state: its screens, the login phases with their secret payloads, the request
// it waits for, the full-screen fade and the small notices.

#include "protocol/admission/response.hpp"
#include "protocol/recovery.hpp"
#include "protocol/admission/secret_string.hpp"

#include <array>
#include <chrono>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ostwend::client {

using MonotonicTime = std::chrono::steady_clock::time_point;

enum class FrontendScreen : std::uint8_t {
    Title,
    Login,
    Desktop,
    WorldTopPage,
    CharacterSelect,
    CharacterClassSelection,
    CharacterAppearanceBoundary,
    CharacterPointAllocationBoundary,
    CharacterNameEntryBoundary,
    CharacterSelectedBoundary,
    AreaServerSelect,
    Town,
    Field,
};

/// The screen's name as the status label shows it ("WorldTopPage").
std::string_view frontend_screen_name(FrontendScreen screen);

namespace login_phase {
struct Idle {};
struct LoggingIn {
    protocol::SecretString password;  // kept for a retry
};
struct AlreadyLoggedIn {
    protocol::SecretString password;
    std::uint8_t cursor = 0;  // 0 terminate, 1 keep
    std::uint16_t steps = 0;
};
struct EndingPrevious {
    protocol::SecretString password;
    MonotonicTime deadline{};
    std::optional<MonotonicTime> retry_at;
};
struct Creating {
    protocol::SecretString password;
};
struct NewPassword {};
struct ConfirmPassword {
    protocol::SecretString new_password;
};
struct UpdatingPassword {};
struct RecoveryNotice {
    protocol::RecoveryCode code;
    std::optional<protocol::SecretString> password;  // logs in once the notice is confirmed
    bool account_created = false;
    std::uint16_t steps = 0;
};
}  // namespace login_phase

/// The login flow's phase; its index is the phase number 0..8. Every password payload wipes itself when the
/// phase is replaced.
using LoginPhase =
    std::variant<login_phase::Idle, login_phase::LoggingIn, login_phase::AlreadyLoggedIn,
                 login_phase::EndingPrevious, login_phase::Creating, login_phase::NewPassword,
                 login_phase::ConfirmPassword, login_phase::UpdatingPassword, login_phase::RecoveryNotice>;

inline std::uint8_t login_phase_number(const LoginPhase& phase) { return static_cast<std::uint8_t>(phase.index()); }

/// The phase number and its step counters only: never a password or a recovery code.
std::string describe_login_phase(const LoginPhase& phase);

inline constexpr std::uint8_t PENDING_NONE = 255;
inline constexpr std::uint8_t PENDING_RANKINGS_PAGE = 0;
inline constexpr std::uint8_t PENDING_RANKED_PLAYER = 1;
inline constexpr std::uint8_t PENDING_PREVIOUS_CHECK = 2;
inline constexpr std::uint8_t PENDING_PREVIOUS_CHOICE = 3;
inline constexpr std::uint8_t PENDING_CHARACTER_LIST = 4;
inline constexpr std::uint8_t PENDING_CHARACTER_SAVE = 5;
inline constexpr std::uint8_t PENDING_CHARACTER_SELECT = 6;
inline constexpr std::uint8_t PENDING_CHARACTER_DELETE = 7;
inline constexpr std::uint8_t PENDING_DELETE_CONFIRMATION = 8;
inline constexpr std::uint8_t PENDING_CHARACTER_RELEASE = 9;
inline constexpr std::uint8_t PENDING_AREA_SERVER = 10;
inline constexpr std::uint8_t PENDING_ROOT_TOWN = 11;
inline constexpr std::uint8_t PENDING_GENERATED_FIELD = 12;

/// The account request the front end waits for: its kind (PENDING_NONE for none) and up to 20 bytes of data.
struct PendingRequest {
    std::uint8_t kind = PENDING_NONE;
    std::array<std::uint8_t, 20> data{};
    friend bool operator==(const PendingRequest&, const PendingRequest&) = default;
};

inline constexpr std::uint32_t FADE_OFF = 0;
inline constexpr std::uint32_t FADE_TO_BLACK = 1;
inline constexpr std::uint32_t FADE_BLACK = 2;
inline constexpr std::uint32_t FADE_FROM_BLACK = 3;

struct ScreenFade {
    std::uint32_t state = FADE_OFF;
    std::uint32_t counter = 0;  // 0..10
    friend bool operator==(const ScreenFade&, const ScreenFade&) = default;
};

/// Where the pending request keeps its nonce, and the flag bytes after it.
inline constexpr std::size_t PENDING_NONCE_BYTES = 16;
inline constexpr std::size_t PENDING_FLAG_A = 16;
inline constexpr std::size_t PENDING_FLAG_B = 17;
inline constexpr std::size_t PENDING_SLOT = 18;

/// A marker of the kind holding the nonce in its first 16 bytes.
PendingRequest pending_with_nonce(std::uint8_t kind, const protocol::Nonce& nonce);
/// The marker's first 16 bytes.
protocol::Nonce pending_nonce(const PendingRequest& pending);

/// The character chosen on the file selection once the server has selected it: what every later character and
/// transfer request names it by.
struct SelectedCharacter {
    protocol::Identity identity{};
    std::uint64_t lease = 0;
    std::array<std::uint8_t, 32> data{};
    std::uint16_t area = 0;
    std::uint8_t slot = 0;
};

/// A response that waits for the field's exit before it is applied.
struct DeferredResponse {
    std::unique_ptr<protocol::AccountResponse> response;
    std::uint8_t steps = 0;  // counted field steps waited
};

/// A retained session the server offers to resume.
struct PreviousSessionOffer {
    std::string location;
    bool penalty = false;
    std::uint64_t next_check_ms = 0;  // wall clock
};

struct TimedNotice {
    std::optional<std::string> text;
    std::uint32_t steps = 0;
};

inline constexpr std::uint32_t TIMED_NOTICE_STEPS = 120;

/// The account session's identity once the server has authenticated the player.
struct SessionIdentity {
    protocol::responses::SessionValues values;
};

}  // namespace ostwend::client
