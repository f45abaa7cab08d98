#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::fieldui {

struct Rgb8 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    bool operator==(const Rgb8&) const = default;
};

/// Where the chat window stands: the window's own place, or the layout's x and y.
enum class ChatPosition : std::uint32_t { Default = 0, Custom = 1 };

/// The chat window's appearance and behaviour. Coordinates are units of the 512 x 448 field screen.
struct ChatLogLayout {
    ChatPosition position = ChatPosition::Default;
    float x = 0.0f;  // top-left of the window with the input row closed (custom position only)
    float y = 0.0f;
    bool show_say = true;
    bool show_party = true;
    bool show_world = true;
    bool show_tell = true;
    float opacity = 0.55f;
    float scale = 1.0f;
    std::uint16_t auto_hide_seconds = 15;
    bool enabled = true;
    bool system_tab = false;
    bool message_ping = false;
    bool timestamps = false;
    bool condense_names = false;
    bool direct_input = false;
    bool always_show_input = false;
    bool gradient_window = false;
    bool experimental_window = false;
    bool hide_in_menus = false;
    bool text_shadow = true;
    bool auto_hide = false;
    std::uint8_t font = 0;
    Rgb8 general_color{255, 255, 255};
    Rgb8 party_color{115, 185, 255};
    Rgb8 world_color{255, 110, 110};
    Rgb8 system_color{255, 255, 255};
    Rgb8 timestamp_color{255, 255, 0};
    std::uint8_t visible_lines = 9;
    std::uint8_t font_size = 11;

    bool operator==(const ChatLogLayout&) const = default;
};

/// The channel of a chat line or of the input line: "Area", "Party", "World", "Tell".
enum class ChatChannel : std::uint8_t { Area = 0, Party = 1, World = 2, Tell = 3 };

/// The chat window's tabs: "All", "Area", "Party", "World", "System".
enum class ChatTab : std::uint8_t { All = 0, Area = 1, Party = 2, World = 3, System = 4 };

enum class ChatLineKind : std::uint8_t { Chat = 0, System = 4 };

/// A channel with the 16-byte id of the player that came with the message (or the Tell target).
struct ChatTarget {
    ChatChannel channel = ChatChannel::Area;
    std::array<std::uint8_t, 16> player_id{};

    bool operator==(const ChatTarget&) const = default;
};

/// One entry of the chat history.
struct ChatLine {
    std::string sender;  // empty for system lines
    std::string text;
    bool has_time = false;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    bool item_notice = false;  // hidden while filter_system is set
    ChatTarget target;
    ChatLineKind kind = ChatLineKind::Chat;

    bool operator==(const ChatLine&) const = default;
};

/// The log's lines, oldest first. The lines stay where they were added in a pool and the order is a list of pool
/// slots, so dropping a line from the middle moves slot numbers rather than lines; the next line added takes the
/// dropped line's slot.
class ChatLines {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = ChatLine;
        using difference_type = std::ptrdiff_t;
        using pointer = const ChatLine*;
        using reference = const ChatLine&;

        const_iterator() = default;
        const_iterator(const ChatLines* lines, std::size_t index) : lines_(lines), index_(index) {}
        reference operator*() const { return (*lines_)[index_]; }
        pointer operator->() const { return &(*lines_)[index_]; }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++index_;
            return before;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }

    private:
        const ChatLines* lines_ = nullptr;
        std::size_t index_ = 0;
    };

    std::size_t size() const { return order_.size(); }
    bool empty() const { return order_.empty(); }
    const ChatLine& operator[](std::size_t i) const { return pool_[order_[i]]; }
    ChatLine& operator[](std::size_t i) { return pool_[order_[i]]; }
    const ChatLine& front() const { return (*this)[0]; }
    const ChatLine& back() const { return (*this)[size() - 1]; }
    ChatLine& back() { return (*this)[size() - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    void push_back(ChatLine line);
    /// Drops the line at position `i` (below `size()`).
    void erase_at(std::size_t i);
    void clear();

    friend bool operator==(const ChatLines& a, const ChatLines& b);

private:
    std::vector<ChatLine> pool_;
    std::vector<std::uint32_t> free_;   // pool slots of dropped lines
    std::deque<std::uint32_t> order_;  // pool slots, oldest line first
};

/// A clickable region of the chat window, in screen units, filled by every draw.
struct ChatButton {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
    std::uint8_t kind = 0;
    std::array<std::uint8_t, 16> payload{};

    bool operator==(const ChatButton&) const = default;
};

/// The chat-entry fields of the personal menu, carried unchanged between scenes.
struct ChatEntryCarry {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    std::uint8_t first_flag = 0;
    std::uint8_t second_flag = 0;
    std::optional<ChatTarget> target;

    bool operator==(const ChatEntryCarry&) const = default;
};

/// The persistent part of a chat log, carried from one scene's field UI to the next (texts copied).
struct ChatSnapshot {
    std::string tell_recipient_name;
    std::vector<ChatButton> buttons;
    std::optional<std::string> tell_query;
    std::uint64_t candidate_index = 0;
    ChatEntryCarry entry;
    bool channel_menu_open = false;
    ChatTarget channel;  // the input line's channel with the Tell target's id
    ChatLines lines;
    ChatLogLayout wrap_layout;
    std::uint64_t page_rows = 9;
    float scroll = 0.0f;  // rows scrolled up from the newest row
    bool filter_system = false;
    ChatTab tab = ChatTab::All;

    bool operator==(const ChatSnapshot&) const = default;
};

/// A pair of byte offsets into a line's text, both on character boundaries.
struct ChatRow {
    std::size_t start = 0;
    std::size_t end = 0;

    bool operator==(const ChatRow&) const = default;
};

/// The local time of day at which a line was added.
struct ChatTimeOfDay {
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
};

/// The two clocks of the chat log: the wall clock for line stamps, the monotonic one for its timers.
class ChatClock {
public:
    virtual ~ChatClock() = default;
    /// None when the local offset cannot be determined.
    virtual std::optional<ChatTimeOfDay> local_time_of_day() const = 0;
    virtual double monotonic_seconds() const = 0;
};

/// An eased value of the chat window, timed by the monotonic clock.
struct ChatAnimation {
    std::optional<double> start;  // none: not running
    float displayed = 0.0f;
    float from = 0.0f;
    float target = 0.0f;

    bool operator==(const ChatAnimation&) const = default;
};

struct ChatRect {
    bool valid = false;
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;

    bool operator==(const ChatRect&) const = default;
};

/// A scale drag of the chat window: what it started from.
struct ChatScaleDrag {
    ChatLogLayout saved;
    float pointer_x = 0.0f;
    float pointer_y = 0.0f;
    ChatRect rect;
    float input_factor = 0.0f;

    bool operator==(const ChatScaleDrag&) const = default;
};

/// The chat log of one field UI: the part carried between scenes, then the window's own view state.
struct ChatLog : ChatSnapshot {
    ChatLogLayout layout;  // the active layout
    ChatAnimation scroll_animation;
    ChatAnimation input_animation;
    std::optional<double> last_activity;  // monotonic seconds
    std::optional<double> previous_draw;
    float fade = 1.0f;
    ChatRect window_rect;
    std::uint32_t dragging = 0;
    float grab_x = 0.0f;
    float grab_y = 0.0f;
    std::uint32_t resizing = 0;
    float resize_start_y = 0.0f;
    std::uint8_t lines_at_grab = 0;
    std::uint32_t pointer_present = 0;
    float pointer_x = 0.0f;
    float pointer_y = 0.0f;
    std::optional<ChatScaleDrag> scale_drag;
    float input_offset = 0.0f;
    bool focus = false;
    bool message_ping = false;
    const ChatClock* clock = nullptr;  // none: the system clocks
    // Text entry: the destination of the last line sent, a refusal waiting to be posted as a system line, and
    // a /t started with no recipient chosen yet.
    ChatTarget last_sent;
    std::optional<std::string_view> pending_notice;
    bool tell_pending = false;
    bool send_pending = false;  // a chat line went out and the session has not answered yet
};

/// The pad as the chat log reads it: buttons held and newly pressed, and the left stick.
struct ChatPadInput {
    std::uint32_t held = 0;
    std::uint32_t pressed = 0;
    float stick_angle = 0.0f;  // radians, 0 = the stick pushed down the log
    std::uint8_t stick_magnitude = 0;
};

/// The unscaled sizes that follow from a layout.
struct ChatLogGeometry {
    float margin = 0.0f;        // M
    float row_height = 0.0f;    // R
    float row_pitch = 0.0f;     // P
    float box_width = 0.0f;     // W
    float box_height = 0.0f;    // H
    float input_height = 0.0f;  // I: the input row, 0 without one
};

}  // namespace ostwend::fieldui
