/*
 * Turns the calls a shell makes on its mode into text that a test can compare in order. Calls that
 * carry settings append a line, and a few also keep or return the value; questions return a member
 * that the test filled in beforehand. Answers are not used up, so one setting serves repeated
 * calls until the test changes it. Behaviour not overridden here comes from the scripted base.
 */
#pragma once

// A scripted mode that also writes, as a line each, the option, pointer and text-entry calls the shell makes,
// and answers the text-entry questions from fields the test sets. Header-only, for the client suite.

#include "scripted_mode.hpp"

#include <fmt/core.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::support {

class RecordingMode : public ScriptedMode {
public:
    std::vector<std::string> calls;
    // Scales and layouts are logged by name alone, so their contents are checked through these
    // copies, which hold the last call only.
    fieldui::ChatLogLayout last_chat_layout;
    fieldui::HudScales last_hud_scales;
    std::optional<fieldui::ChatLogLayout> drag_answer;  // what pointer_drag and pointer_move hand back
    bool typing = false;                                 // text_input_active
    bool accept_menu = false, accept_begin = false, accept_cancel = false, accept_submit = false, accept_up = false;
    bool on_grip = false;

    // Eight hex digits with leading zeros: 0x1f is logged as "visibility 0000001f".
    void set_visibility_options(std::uint32_t v) override { calls.push_back(fmt::format("visibility {:08x}", v)); }
    void set_widescreen(bool on) override { calls.push_back(fmt::format("widescreen {}", on)); }
    void apply_hud_scales(const fieldui::HudScales& s) override {
        last_hud_scales = s;
        calls.emplace_back("hud_scales");
    }
    // Hands the distance back unchanged, as a mode that accepts it without a limit.
    float set_draw_distance(float d) override {
        calls.push_back(fmt::format("draw_distance {}", d));
        return d;
    }
    float set_shadow_distance(float d) override {
        calls.push_back(fmt::format("shadow_distance {}", d));
        return d;
    }
    void set_distant_lod(bool on) override { calls.push_back(fmt::format("distant_lod {}", on)); }
    // A count of 0 returns the text "no crowd" and other counts return no value; the call is
    // logged either way.
    std::optional<std::string> start_synthetic_crowd(std::uint64_t n) override {
        calls.push_back(fmt::format("synthetic_crowd {}", n));
        return n == 0 ? std::optional<std::string>("no crowd") : std::nullopt;
    }
    // One line for the whole set, each option after a space in the set's order.
    void set_notification_options(const client::NotificationOptions& o) override {
        std::string line = "notifications";
        for (const auto b : o) line += fmt::format(" {}", b);
        calls.push_back(line);
    }
    void set_swap_confirm_cancel(bool on) override { calls.push_back(fmt::format("swap {}", on)); }
    void set_hold_to_attack(bool on) override { calls.push_back(fmt::format("hold {}", on)); }
    void set_disable_autorun(bool on) override { calls.push_back(fmt::format("autorun_off {}", on)); }
    void set_shortcut_hud_enabled(bool on) override { calls.push_back(fmt::format("shortcut_hud {}", on)); }
    void apply_chat_layout(const fieldui::ChatLogLayout& l) override {
        last_chat_layout = l;
        calls.emplace_back("chat_layout");
    }
    // Without a point the line is "drag - true" or "drag - false", and the answer is empty even
    // when drag_answer is set.
    std::optional<fieldui::ChatLogLayout> pointer_drag(std::optional<client::ScreenPoint> p, bool pressed) override {
        calls.push_back(p ? fmt::format("drag {} {} {}", p->x, p->y, pressed) : fmt::format("drag - {}", pressed));
        return p ? drag_answer : std::nullopt;
    }
    std::optional<fieldui::ChatLogLayout> pointer_move(client::ScreenPoint p, bool pressed) override {
        calls.push_back(fmt::format("move {} {} {}", p.x, p.y, pressed));
        return drag_answer;
    }
    // The result is on_grip whatever the point, so a test sets the flag and need not find a
    // matching position.
    bool set_pointer_position(std::optional<client::ScreenPoint> p) override {
        calls.push_back(p ? fmt::format("pointer {} {}", p->x, p->y) : std::string("pointer -"));
        return on_grip;
    }
    void mouse_wheel(float lines) override { calls.push_back(fmt::format("wheel {}", lines)); }
    bool menu_request() override {
        calls.emplace_back("menu");
        return accept_menu;
    }
    bool begin_text_entry() override {
        calls.emplace_back("begin");
        return accept_begin;
    }
    bool cancel_text_entry() override {
        calls.emplace_back("cancel");
        return accept_cancel;
    }
    // Leaves no line, so however often it is asked, calls stays the same.
    bool text_input_active() override { return typing; }
    void pointer_click(client::ScreenPoint p) override { calls.push_back(fmt::format("click {} {}", p.x, p.y)); }
    void insert_text(std::string_view t) override { calls.push_back(fmt::format("insert {}", t)); }
    void set_composition(std::string_view t) override { calls.push_back(fmt::format("compose {}", t)); }
    void erase_text() override { calls.emplace_back("erase"); }
    void on_tab_key() override { calls.emplace_back("tab"); }
    bool on_up_key() override {
        calls.emplace_back("up");
        return accept_up;
    }
    bool submit_text() override {
        calls.emplace_back("submit");
        return accept_submit;
    }
};

}  // namespace ostwend::support
