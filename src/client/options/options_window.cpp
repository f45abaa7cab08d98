/*
 * Draws one frame of the options window with Dear ImGui and turns what the player does into
 * actions. draw_player_options places the window, fits the tab bar, builds rows from the snapshot
 * for the shown tab alone and passes each to options_window_row. Nothing here changes the
 * snapshot: an edit is appended to ctx.actions, and widgets start again from the snapshot's values
 * on the next frame. The footer buttons and Escape feed the same list, so its order is the drawing
 * order.
 */
#include "client/options/options_window.hpp"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace ostwend::client {
namespace {

const ImVec4 OPTIONS_WINDOW_TITLE_COLOR{1.0f, 0.84f, 0.4f, 1.0f};
const ImVec4 OPTIONS_WINDOW_HEADING_COLOR{0.54f, 0.76f, 0.84f, 1.0f};
const ImVec4 OPTIONS_WINDOW_ERROR_COLOR{1.0f, 0.72f, 0.32f, 1.0f};
// Left edge of the value column before scaling; labels occupy the space to its left.
constexpr float OPTIONS_WINDOW_VALUE_X = 234.0f;
constexpr float OPTIONS_WINDOW_ERROR_HEIGHT = 58.0f;
constexpr const char* OPTIONS_WINDOW_TABS[OPTIONS_TAB_COUNT] = {"Display", "Graphics", "Interface", "Retro",
                                                                "Game",    "Controls", "Chat",      "Sound"};
constexpr ImGuiWindowFlags OPTIONS_WINDOW_FLAGS = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                                  ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                                  ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse |
                                                  ImGuiWindowFlags_NoSavedSettings;

void options_window_row(const OptionRow& row, OptionsWindowContext& ctx) {
    const float s = ctx.scale;
    if (row.kind == OptionRowKind::Heading) {
        ImGui::Spacing();
        ImGui::Separator();
        ImGui::TextColored(OPTIONS_WINDOW_HEADING_COLOR, "%s", row.label.c_str());
        ImGui::Spacing();
        return;
    }
    // The value widgets share the id "##value", so the label on the id stack tells them apart. Two
    // rows of one tab with the same label would collide.
    ImGui::PushID(row.label.c_str());
    // A button's caption is row.value; its label is not drawn and serves only as the id.
    if (row.kind == OptionRowKind::Button) {
        ImGui::SetCursorPosX(OPTIONS_WINDOW_VALUE_X * s);
    } else {
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(row.label.c_str());
        ImGui::SameLine(OPTIONS_WINDOW_VALUE_X * s);
    }
    ImGui::SetNextItemWidth(-1.0f);
    switch (row.kind) {
    case OptionRowKind::Button:
        if (ImGui::Button(row.value.c_str(), ImVec2(-FLT_MIN, 0.0f))) ctx.actions->push_back(row.action);
        break;
    case OptionRowKind::Combo:
        if (ImGui::BeginCombo("##value", row.value.c_str())) {
            // The items are still submitted on this frame; the popup is gone on the next.
            if (ctx.close_popup) ImGui::CloseCurrentPopup();
            for (const auto& item : row.items) {
                // Tag and payload must both match, so row.current has to carry the same tag as the
                // items for one to be marked.
                const bool selected = same_option_value(item.action, row.current);
                if (ImGui::Selectable(item.label.c_str(), selected)) ctx.actions->push_back(item.action);
                if (selected) ImGui::SetItemDefaultFocus();
            }
            ImGui::EndCombo();
        }
        break;
    case OptionRowKind::Checkbox: {
        // The widget flips a local copy that is then dropped, because row.action already holds the
        // negated value.
        bool on = row.current.bytes[0] != 0;
        if (ImGui::Checkbox("##value", &on)) ctx.actions->push_back(row.action);
        break;
    }
    case OptionRowKind::Slider: {
        const bool percent = slider_slot_is_percent(row.slider_slot);
        // Percentage slots scale value and limits alike: 0.5 is shown as 50%, and
        // options_slider_result divides it back.
        const float k = percent ? 100.0f : 1.0f;
        float v = row.slider_value * k;
        // The slot picks the action tag, so slot 4 sends tag 18. The modulo keeps the index inside
        // the table's 11 entries: slot 11 would wrap to 0.
        if (ImGui::SliderFloat("##value", &v, row.slider_min * k, row.slider_max * k, percent ? "%.0f%%" : "%.2f",
                               ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoInput))
            ctx.actions->push_back(OptionsAction::f32(OPTIONS_SLIDER_TAGS[row.slider_slot % OPTIONS_SLIDER_TAGS.size()],
                                                      options_slider_result(row.slider_slot, v)));
        break;
    }
    case OptionRowKind::Color: {
        float c[3] = {row.color.r / 255.0f, row.color.g / 255.0f, row.color.b / 255.0f};
        if (ImGui::ColorEdit3("##value", c)) ctx.actions->push_back(color_row_action(row, options_pack_color(c[0], c[1], c[2])));
        break;
    }
    case OptionRowKind::Text: ImGui::TextDisabled("%s", row.value.c_str()); break;
    case OptionRowKind::Heading: break;
    }
    ImGui::PopID();
}

/// The tab padding and font scale at which every shown tab label fits the bar whole: the style's own when they
/// fit, else a narrower padding, and a smaller font only when even the narrowest padding is too wide.
struct OptionsTabFit {
    float padding = 0.0f;
    float font_scale = 1.0f;
};

// Measures labels in the current font, so it must run before the fitted scale is applied. With 8
// tabs, room 532 and label widths totalling 400, a padding of 10 needs 560, so it becomes (532 -
// 400) / 16 = 8.25. With labels of 520 the padding stops at 3 and the font scale becomes (532 -
// 48) / 520, about 0.93.
OptionsTabFit options_tab_fit(const OptionsWindowContext& ctx) {
    const ImGuiStyle& style = ImGui::GetStyle();
    float text = 0.0f;
    float tabs = 0.0f;
    for (std::uint64_t tab = 0; tab < OPTIONS_TAB_COUNT; ++tab) {
        // Must skip the same tabs as the loop in draw_player_options, or the fit is computed for a
        // different bar.
        if (tab == OPTIONS_CHAT_TAB && !ctx.snapshot->chat.enabled) continue;
        text += ImGui::CalcTextSize(OPTIONS_WINDOW_TABS[tab]).x;
        tabs += 1.0f;
    }
    // Each tab is one pixel wider than its label and padding, and the bar rounds widths as it lays them out:
    // three pixels a tab to spare.
    const float room = ImGui::GetContentRegionAvail().x - (tabs - 1.0f) * style.ItemInnerSpacing.x - 3.0f * tabs;
    OptionsTabFit fit{style.FramePadding.x, 1.0f};
    if (text + tabs * 2.0f * fit.padding <= room) return fit;
    // The lower limit never exceeds the style's own padding, so fitting can only narrow it.
    const float narrowest = std::min(style.FramePadding.x, 3.0f * ctx.scale);
    fit.padding = std::max(narrowest, (room - text) / (2.0f * tabs));
    if (text + tabs * 2.0f * fit.padding > room && text > 0.0f)
        fit.font_scale = std::max(0.5f, (room - tabs * 2.0f * fit.padding) / text);
    return fit;
}

}  // namespace

// At scale 1 a 1280 x 720 surface puts the window at (330, 140). A surface smaller than the window
// gives negative offsets.
OptionsWindowSetup options_window_setup(std::uint32_t width, std::uint32_t height, float scale, bool take_focus) {
    const float w = 620.0f * scale;
    const float h = 440.0f * scale;
    return OptionsWindowSetup{(static_cast<float>(width) - w) / 2.0f, (static_cast<float>(height) - h) / 2.0f, w, h,
                              take_focus};
}

float options_slider_result(std::uint8_t slot, float shown) {
    const float v = slider_slot_is_percent(slot) ? shown / 100.0f : shown;
    // Rounding drops the fractions a drag leaves behind: 1.237 becomes 1.24, and 47 shown in a
    // percentage slot becomes 0.47.
    return std::round(v * 100.0f) / 100.0f;
}

std::uint32_t options_pack_color(float r, float g, float b) {
    const auto byte = [](float c) {
        // NaN passes through std::clamp unchanged, and converting it to an integer is undefined,
        // so it becomes 0 first. For (1, 0.5, 0) the bytes are 255, 128 and 0, packed as 0x0080FF.
        const float held = std::isnan(c) ? 0.0f : std::clamp(c, 0.0f, 1.0f);
        return static_cast<std::uint32_t>(std::clamp(std::round(held * 255.0f), 0.0f, 255.0f));
    };
    return byte(r) | (byte(g) << 8) | (byte(b) << 16);
}

bool draw_player_options(const OptionsWindowSetup& window, OptionsWindowContext& ctx) {
    ImGui::SetNextWindowPos(ImVec2(window.x, window.y), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(window.width, window.height), ImGuiCond_Always);
    if (window.take_focus) ImGui::SetNextWindowFocus();
    if (!ImGui::Begin(OPTIONS_WINDOW_NAME, nullptr, OPTIONS_WINDOW_FLAGS)) {
        // ImGui requires End after Begin even when Begin returns false.
        ImGui::End();
        return false;
    }
    const float s = ctx.scale;
    ImGui::TextColored(OPTIONS_WINDOW_TITLE_COLOR, "Options");
    ImGui::Spacing();
    // The tabs are sized as they are submitted, so the fitted padding and scale hold around each tab item
    // and are lifted for the shown tab's body.
    const OptionsTabFit fit = options_tab_fit(ctx);
    // On pushes one style variable and off pops one, so the calls must alternate. The vertical
    // padding stays the style's own.
    const auto tab_style = [&](bool on) {
        if (on) {
            ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(fit.padding, ImGui::GetStyle().FramePadding.y));
        } else {
            ImGui::PopStyleVar();
        }
        ImGui::SetWindowFontScale(on ? fit.font_scale : 1.0f);
    };
    tab_style(true);
    if (ImGui::BeginTabBar("settings-tabs")) {
        for (std::uint64_t tab = 0; tab < OPTIONS_TAB_COUNT; ++tab) {
            if (tab == OPTIONS_CHAT_TAB && !ctx.snapshot->chat.enabled) continue;
            // True only for the selected tab. ImGui keeps that selection itself; shown_tab merely
            // reports it.
            if (!ImGui::BeginTabItem(OPTIONS_WINDOW_TABS[tab])) continue;
            tab_style(false);
            ctx.shown_tab = tab;
            ImGui::PushID(static_cast<int>(tab));
            ImGui::BeginChild("settings-body", ImVec2(0.0f, ctx.body_height_base * s), false);
            for (const auto& row : build_option_rows(tab, *ctx.snapshot)) options_window_row(row, ctx);
            ImGui::EndChild();
            ImGui::PopID();
            ImGui::EndTabItem();
            tab_style(true);
        }
        ImGui::EndTabBar();
    }
    // Balances the first push, whether or not the tab bar was begun.
    tab_style(false);
    if (ctx.error_text && *ctx.error_text) {
        ImGui::PushStyleColor(ImGuiCol_Text, OPTIONS_WINDOW_ERROR_COLOR);
        ImGui::BeginChild("settings-error", ImVec2(0.0f, OPTIONS_WINDOW_ERROR_HEIGHT * s), false);
        // The message goes through "%s" so that percent signs in it are not read as formats.
        ImGui::TextWrapped("%s", (*ctx.error_text)->c_str());
        ImGui::EndChild();
        ImGui::PopStyleColor();
    }
    // Placed from the window's bottom edge, so the footer stays put whatever the body's height.
    ImGui::SetCursorPos(ImVec2(18.0f * s, ctx.window_height - 64.0f * s));
    ImGui::Separator();
    ImGui::Spacing();
    if (ImGui::Button("Reset defaults", ImVec2(156.0f * s, 30.0f * s)))
        ctx.actions->push_back(OptionsAction::none(OPTIONS_RESET_DEFAULTS));
    // At scale 1 the button spans 478 to 602, leaving the 18 pixels of window padding on the
    // right.
    ImGui::SameLine(ctx.window_width - 142.0f * s);
    if (ImGui::Button("Save", ImVec2(124.0f * s, 30.0f * s))) ctx.actions->push_back(OptionsAction::none(OPTIONS_SAVE));
    // Uses the popup state from the end of the previous frame: an Escape that closes a combo list
    // has already done so by now and must not close the window too.
    if (!ctx.popup_was_open && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
        ctx.actions->push_back(OptionsAction::none(OPTIONS_CLOSE));
    ImGui::End();
    return true;
}

}  // namespace ostwend::client
