// The real program on the synthetic disc against the tests' loopback account server, driven by one scripted pad
// log: the title, the login, the character list, a new character through the creation screens, its start, the
// area server's admission into the world, a sale at the town's item shop, a short walk in the town, the warp
// into a generated field, an enemy there striking and casting at the player, a few steps there, a chest opened
// and its item taken, a room of the field's dungeon entered and left, the personal menu and the Gate Out back to
// the town; headless with periodic pictures and a WebP, and windowed under a private X server, whose grabs show
// the headless pictures; the files a run leaves, a run killed part way, the server's faults on the road, and on a
// road of its own a purchase and a trade in the town.

#include "data/core/hex_text.hpp"
#include "data/disc/release_data.hpp"
#include "support/client_install.hpp"
#include "support/disc_room_set.hpp"
#include "support/effect_scene.hpp"
#include "support/iso_builder.hpp"
#include "support/png_reader.hpp"
#include "support/road_server.hpp"
#include "support/settings_xml.hpp"
#include "support/test_paths.hpp"
#include "support/tls_fixture.hpp"
#include "support/xvfb_display.hpp"
#include "x_window.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

namespace ostwend::road {
namespace {

namespace fs = std::filesystem;
using support::ClientInstall;
using support::ClientRun;
using support::RoadAccountServer;

fs::path road_data(const std::string& name) {
    const char* root = std::getenv("OSTWEND_SOURCE_DIR");
    return fs::path(root ? root : ".") / "tests/e2e/road" / name;
}

bool embeds_test_release() { return data::embedded_release().text("discs.json").has_value(); }

std::string file_text(const fs::path& path) {
    const std::vector<std::uint8_t> bytes = support::read_file(path.string());
    return std::string(bytes.begin(), bytes.end());
}

/// The account starts empty: the road creates its character in the middle slot, where the cursor starts.
std::vector<support::RoadCharacter> road_characters() { return {}; }
constexpr std::size_t ROAD_SLOT = 1;

/// An install at render scale 1 (the HUD's too) with the synthetic disc.
ClientInstall road_install(const std::string& name) {
    ClientInstall install(name, OSTWEND_BIN);
    install.put_synthetic_disc();
    install.write_settings(support::minimal_settings_xml(
        "<render_scale>1</render_scale><hud_render_scale>1</hud_render_scale>", "render_scale"));
    return install;
}

/// The program's arguments for a run against the server with the road's pad log and login keys (none: a window,
/// which takes no key script).
std::vector<std::string> road_arguments(const RoadAccountServer& server, const std::vector<std::string>& more,
                                        const std::string& keys = "road.keys",
                                        const std::string& pad_log = "road.padlog") {
    std::vector<std::string> arguments = {"--connect",     server.address_text(),
                                          "--tls-ca",      support::TlsCertificates::shared().ca_cert.string(),
                                          "--server-name", "127.0.0.1",
                                          "--replay",      road_data(pad_log).string()};
    if (!keys.empty()) arguments.insert(arguments.end(), {"--keys", road_data(keys).string()});
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

struct Picture {
    std::string file;
    std::string label;
};

/// The "--every" pictures a run printed, in order.
std::vector<Picture> periodic_pictures(const std::string& output) {
    std::vector<Picture> out;
    static const std::regex line(R"(^(\S+-\d{6}\.png): (.*)$)");
    std::istringstream in(output);
    std::string text;
    while (std::getline(in, text)) {
        std::smatch m;
        if (std::regex_match(text, m, line)) out.push_back({fs::path(m[1].str()).filename().string(), m[2].str()});
    }
    return out;
}

/// The labels in the order they show, repeats dropped.
// Every picture a run left passes pngcheck, where the tool is installed.
void expect_pictures_pass_pngcheck(const fs::path& dir, const std::vector<Picture>& pictures) {
    if (!support::have_program("pngcheck")) return;
    std::string files;
    for (const auto& p : pictures) files += " '" + (dir / p.file).string() + "'";
    const auto checked = support::run_capture("pngcheck -q" + files + " 2>&1");
    EXPECT_EQ(checked.status, 0) << checked.output;
}

std::vector<std::string> label_sequence(const std::vector<Picture>& pictures) {
    std::vector<std::string> out;
    for (const auto& p : pictures)
        if (out.empty() || out.back() != p.label) out.push_back(p.label);
    return out;
}

/// Whether each wanted text is found in seen, in order (other entries between them allowed).
bool contains_in_order(const std::vector<std::string>& seen, const std::vector<std::string>& wanted) {
    std::size_t at = 0;
    for (const auto& s : seen)
        if (at < wanted.size() && s.find(wanted[at]) != std::string::npos) ++at;
    return at == wanted.size();
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& s : items) out += s + "\n";
    return out;
}

/// The log lines at the level, without their time stamps.
std::vector<std::string> log_lines(const std::string& log, const std::string& level) {
    std::vector<std::string> out;
    std::istringstream in(log);
    std::string text;
    const std::string mark = "[" + level + "] ";
    while (std::getline(in, text)) {
        const auto at = text.find(mark);
        if (at != std::string::npos) out.push_back(text.substr(at + mark.size()));
    }
    return out;
}

/// The cues a run's steps asked for, as its sound log at debug names them ("effect 159"), with their steps.
std::vector<std::pair<std::string, int>> sound_cues(const std::string& log) {
    std::vector<std::pair<std::string, int>> out;
    static const std::regex cue(R"(^sound (.+) (played|dropped) at step (\d+)$)");
    for (const auto& line : log_lines(log, "debug")) {
        std::smatch m;
        if (std::regex_match(line, m, cue)) out.emplace_back(m[1].str(), std::stoi(m[3].str()));
    }
    return out;
}

/// The steps at which the cue was asked for.
std::vector<int> cue_steps(const std::vector<std::pair<std::string, int>>& cues, const std::string& name) {
    std::vector<int> out;
    for (const auto& [cue, step] : cues)
        if (cue == name) out.push_back(step);
    return out;
}

/// The town could not be built from this disc: the road ends at the admission.
bool town_blocked(const ClientRun& run) {
    return run.log.find("admitted Lathrim Root Town could not be loaded") != std::string::npos;
}

/// The field could not be built from this disc: the road ends at the field's admission.
bool field_blocked(const ClientRun& run) {
    return run.log.find("admitted Lathrim generated field could not be loaded") != std::string::npos;
}

/// The reason the log gives for a scene it could not build.
void print_blocked(const ClientRun& run, const std::string& what, const std::string& line_start) {
    std::cout << what << " was not built:\n";
    for (const auto& line : log_lines(run.log, "error"))
        if (line.starts_with(line_start)) std::cout << "  " << line << "\n";
}

/// One headless run along the road with a picture every 20 steps, kept for the cases that read it.
struct RoadRun {
    std::unique_ptr<ClientInstall> install;
    ClientRun run;
    support::RoadLog server;
};

RoadRun run_road(const std::string& name, const std::vector<std::string>& capture,
                 const std::string& pad_log = "road.padlog", const support::RoadCommerce& commerce = {},
                 const std::string& environment = "", const support::RoadEnemyScript& enemy = {},
                 const support::RoadPartyScript& party = {}, const support::RoadRoomScript& room = {}) {
    RoadRun r;
    r.install = std::make_unique<ClientInstall>(road_install(name));
    RoadAccountServer server(road_characters(), {}, 8, commerce, enemy, party, room);
    r.run = r.install->run(road_arguments(server, capture, "road.keys", pad_log), environment);
    r.server = server.log();
    return r;
}

// The sound requests are logged at debug, so that the silent run shows the cues its steps asked for.
const RoadRun& headless_road() {
    static const RoadRun run = run_road("road-headless", {"--shot", "road.png", "--every", "20"}, "road.padlog", {},
                                        "OSTWEND_LOG=warn,ostwend=info,ostwend_client::sound=debug");
    return run;
}

/// A picture equal to the one before it in its run: a screen standing still.
std::set<std::string> still_pictures(const fs::path& dir, const std::vector<Picture>& pictures) {
    std::set<std::string> out;
    for (std::size_t i = 1; i < pictures.size(); ++i)
        if (pictures[i].label == pictures[i - 1].label &&
            file_text(dir / pictures[i].file) == file_text(dir / pictures[i - 1].file))
            out.insert(pictures[i].file);
    return out;
}

/// The share of pixels in which two pictures of one size differ, in their rows from `first_row` up to `end_row`
/// (1 when either is missing or they differ in size).
double changed_share(const fs::path& a, const fs::path& b, std::size_t first_row = 0,
                     std::size_t end_row = std::numeric_limits<std::size_t>::max()) {
    const auto x = support::read_png_rgba(a);
    const auto y = support::read_png_rgba(b);
    if (!x || !y || x->rgba.size() != y->rgba.size() || x->rgba.empty()) return 1.0;
    const std::size_t row_bytes = std::size_t{x->width} * 4;
    const std::size_t begin = std::min(first_row * row_bytes, x->rgba.size());
    const std::size_t end = std::min(end_row, x->rgba.size() / row_bytes) * row_bytes;
    if (end <= begin) return 1.0;
    const std::size_t changed = support::changed_pixels(*x, *y, begin, end);
    return static_cast<double>(changed) / static_cast<double>((end - begin) / 4);
}

/// The mean row of the pixels in which two pictures of one size differ; none when they differ in none (or either
/// is missing or they differ in size).
std::optional<double> changed_mean_row(const fs::path& a, const fs::path& b) {
    const auto x = support::read_png_rgba(a);
    const auto y = support::read_png_rgba(b);
    if (!x || !y || x->rgba.size() != y->rgba.size() || x->rgba.empty()) return std::nullopt;
    const std::size_t row_bytes = std::size_t{x->width} * 4;
    double rows = 0.0, changed = 0.0;
    for (std::size_t row = 0; row < x->rgba.size() / row_bytes; ++row) {
        const auto n = static_cast<double>(support::changed_pixels(*x, *y, row * row_bytes, (row + 1) * row_bytes));
        rows += n * static_cast<double>(row);
        changed += n;
    }
    if (changed == 0.0) return std::nullopt;
    return rows / changed;
}

/// The periodic picture taken at the step.
fs::path picture_at(const fs::path& dir, int step) { return dir / fmt::format("road-{:06}.png", step); }

/// True where a pixel's red, green and blue each lie within 8 of the colour's (a vertex colour word, red in the
/// low byte).
bool near_colour(const std::uint8_t* pixel, std::uint32_t colour) {
    for (std::size_t lane = 0; lane < 3; ++lane)
        if (std::abs(int{pixel[lane]} - static_cast<int>(colour >> (8 * lane) & 0xFF)) > 8) return false;
    return true;
}

/// The share of a picture's pixels within 8 of one of the colours.
double share_of_colours(const fs::path& file, std::initializer_list<std::uint32_t> colours) {
    const auto picture = support::read_png_rgba(file);
    if (!picture || picture->rgba.empty()) return 0.0;
    std::size_t near = 0;
    for (std::size_t i = 0; i + 3 < picture->rgba.size(); i += 4)
        near += std::ranges::any_of(colours, [&](std::uint32_t c) { return near_colour(&picture->rgba[i], c); });
    return static_cast<double>(near) / static_cast<double>(picture->rgba.size() / 4);
}

// The dungeon room's leg, after the chest: the player walks on from it and stands (the stick from 4700 to 4729),
// the server moves it into the first room of the field's first dungeon, which the synthetic disc's tables and
// room set build; in the room it stands, walks (4900 to 4919) and stands, and the server moves it back to the
// surface where it left. From the transfer until the way back every picture is the room's, cleared to the tables'
// fog colour, with none of the field in it.
constexpr int ROOM_FIRST_STEP = 4760, ROOM_LAST_STEP = 4920;
void expect_the_room_leg(const RoadRun& road, const fs::path& dir) {
    ASSERT_EQ(road.server.room.size(), 3u) << joined(road.server.room);
    EXPECT_EQ(road.server.room[0], "entered 0.0.0");
    EXPECT_EQ(road.server.room[2], "left to the surface");
    EXPECT_GT(changed_share(picture_at(dir, 4700), picture_at(dir, 4740)), 0.01) << "the player walks on";
    constexpr std::uint32_t ROOM_FOG = 0x80483028u;  // the tables' fog row: (40, 48, 72)
    for (int step = 4700; step <= 5100; step += 20) {
        const auto picture = support::read_png_rgba(picture_at(dir, step));
        ASSERT_TRUE(picture) << step;
        EXPECT_GT(support::distinct_pixels(*picture), 1u) << step;
        const bool in_room = step >= ROOM_FIRST_STEP && step <= ROOM_LAST_STEP;
        EXPECT_EQ(share_of_colours(picture_at(dir, step), {ROOM_FOG}) > 0.05, in_room) << step;
        if (in_room) {
            EXPECT_GT(changed_share(picture_at(dir, 4740), picture_at(dir, step)), 0.5) << step << ": not the field";
        }
    }
    EXPECT_LT(changed_share(picture_at(dir, 4780), picture_at(dir, 4900)), 0.005) << "standing in the room";
    EXPECT_GT(changed_share(picture_at(dir, 4900), picture_at(dir, 4920)), 0.001) << "the player walks in the room";
    EXPECT_LT(changed_share(picture_at(dir, 5060), picture_at(dir, 5080)), 0.02) << "the field stands again";
}

// The requests the road makes, in order: the count, the login and the previous-session check, the empty list,
// the new character's save and the list again, its start, the area server's switch and the entry with its ticket.
const std::vector<std::string> ROAD_REQUESTS = {"19", "1", "12", "3.1", "3.2", "3.1", "3.3", "5", "6"};
const std::vector<std::string> ROAD_SCREENS = {"Lathrim Login",
                                               "Lathrim top page",
                                               "Lathrim character selection",
                                               "Lathrim class selection",
                                               "Lathrim Character Edit",
                                               "Character Point Allocation - 10 points",
                                               "Character Name Entry - Ardent",
                                               "Lathrim character selection"};

TEST(Road, ThePadLogDrivesTheProgramFromTheTitleThroughTheCreationAndTheTownToTheFieldAndBack) {
    if (!embeds_test_release()) GTEST_SKIP() << "this build embeds no test release";
    const RoadRun& road = headless_road();
    ASSERT_EQ(road.run.status, 0) << road.run.log;
    const auto pictures = periodic_pictures(road.run.output);
    const auto labels = label_sequence(pictures);
    EXPECT_TRUE(contains_in_order(labels, ROAD_SCREENS)) << joined(labels);
    EXPECT_TRUE(contains_in_order(road.server.requests, ROAD_REQUESTS)) << joined(road.server.requests);
    EXPECT_EQ(road.server.characters, std::vector<std::string>{"Ardent"});
    // The replay says so at ERROR whatever the filter; anything else logged at ERROR is a fault, but for the
    // town this disc cannot build.
    for (const auto& line : log_lines(road.run.log, "error")) {
        if (line.starts_with("replay: ") || line.starts_with("admitted Lathrim Root Town could not be loaded") ||
            line.starts_with("admitted Lathrim generated field could not be loaded"))
            continue;
        ADD_FAILURE() << line;
    }

    ASSERT_FALSE(pictures.empty());
    const auto dir = road.install->dir();
    expect_pictures_pass_pngcheck(dir, pictures);
    // A screen that stands still shows itself, never a cleared frame (a fade passes through black on its way, and
    // the selected character's boundary draws nothing but its notices while the admission is under way).
    const auto still = still_pictures(dir, pictures);
    for (const auto& p : pictures) {
        if (!still.contains(p.file) || p.label == "Authenticated Character Selected boundary") continue;
        const auto picture = support::read_png_rgba(dir / p.file);
        ASSERT_TRUE(picture) << p.file;
        EXPECT_GT(support::distinct_pixels(*picture), 1u) << p.file << ": " << p.label;
    }
    // Where the road ends: the first town's own screen, or the reason it was not built.
    if (town_blocked(road.run)) {
        print_blocked(road.run, "the town", "admitted Lathrim Root Town");
        return;
    }
    EXPECT_TRUE(contains_in_order(labels, {"Lathrim town01"})) << joined(labels);
    // The stick walks the player away from where the admission put it, as the town's reports tell.
    ASSERT_FALSE(road.server.town_walks.empty());
    const auto& [x0, y0, z0] = road.server.town_walks[0].first;
    const auto& [x1, y1, z1] = road.server.town_walks[0].last;
    EXPECT_GT(std::hypot(x1 - x0, y1 - y0), 100.0f) << "from " << x0 << " " << y0 << " to " << x1 << " " << y1;

    // The admission puts the player at the item shop: Confirm opens it (a good part of the town is covered while
    // it shows the bag), the one bag item is sold, the sale leaves with a town report and the shop closes again.
    EXPECT_GT(changed_share(picture_at(dir, 3140), picture_at(dir, 3260)), 0.1) << "the shop is drawn";
    EXPECT_LT(changed_share(picture_at(dir, 3140), picture_at(dir, 3580)), 0.02) << "the shop has closed";
    EXPECT_EQ(road.server.shop_requests, std::vector<std::string>{"6 11.0 shop 1 x1 sold"});
    // The player stands, the shop has closed: what still moves is the second client's character the server walks.
    EXPECT_GT(changed_share(picture_at(dir, 3560), picture_at(dir, 3580)), 0.0) << "the other player moves";

    // Standing, the player is allowed the warp into the field: the town's gate counts it down and asks for the
    // generated field by the words the server named.
    ASSERT_TRUE(road.server.warp_words) << joined(road.server.requests);
    EXPECT_EQ(road.server.field_words, road.server.warp_words);
    EXPECT_TRUE(contains_in_order(road.server.requests, {"6", "9", "10"})) << joined(road.server.requests);
    if (field_blocked(road.run)) {
        print_blocked(road.run, "the field", "admitted Lathrim generated field");
        return;
    }
    // The field is built: the program shows it and reports from it.
    EXPECT_TRUE(contains_in_order(labels, {"Lathrim front end - Field"})) << joined(labels);
    ASSERT_GT(road.server.field_reports, 0);
    // Soon after the arrival the server lists an enemy ahead of the standing player: the game tables' row names its
    // model and clips on the disc, and it is drawn. It strikes at the player (from about step 3940: the clip of its
    // attack's slot, its hit) and casts the catalogue's earth spell at it (at about 4030), and leaves before the
    // player walks. Every picture from the strike until it leaves shows the field and differs from the one before.
    // The standing field repeats itself every 60 steps, so pictures 60 steps apart differ only by what came or went.
    EXPECT_EQ(road.server.enemy,
              (std::vector<std::string>{"listed 32769", "attacked 32769", "cast 205 at 52", "left 32769"}));
    EXPECT_LT(changed_share(picture_at(dir, 3780), picture_at(dir, 3840)), 0.0005) << "the arrived player stands";
    EXPECT_GT(changed_share(picture_at(dir, 3840), picture_at(dir, 3900)), 0.001) << "the enemy is drawn";
    for (int step = 3940; step <= 4140; step += 20) {
        const auto picture = support::read_png_rgba(picture_at(dir, step));
        ASSERT_TRUE(picture) << step;
        EXPECT_GT(support::distinct_pixels(*picture), 1u) << step;
        EXPECT_GT(changed_share(picture_at(dir, step - 20), picture_at(dir, step)), 0.001)
            << step << ": the strike and the spell are drawn";
    }
    // What only the strike and the spell draw, in the rows below the standing enemy (the ground before it, where
    // the hit bursts) and above it (where the burst's pieces rise): from its listing until the strike the enemy
    // draws only itself, both bands as before it came; the strike's hit bursts before it and its pieces rise over
    // it (the spell's stones, which rise from round the player, reach the upper band only later, as the run without
    // the cast shows); by 4220 all is gone.
    constexpr std::size_t BELOW_FIRST = 230, BELOW_END = 300, ABOVE_FIRST = 120, ABOVE_END = 180;
    for (const int step : {3880, 3900, 3920, 3940, 4220}) {
        EXPECT_EQ(changed_share(picture_at(dir, 3840), picture_at(dir, step), BELOW_FIRST, BELOW_END), 0.0)
            << step << ": nothing but the enemy is drawn before it";
        EXPECT_EQ(changed_share(picture_at(dir, 3840), picture_at(dir, step), ABOVE_FIRST, ABOVE_END), 0.0)
            << step << ": nothing but the enemy is drawn over it";
    }
    for (const int step : {3960, 3980})
        EXPECT_GT(changed_share(picture_at(dir, 3840), picture_at(dir, step), BELOW_FIRST, BELOW_END), 0.02)
            << step << ": the strike's hit bursts";
    for (const int step : {4040, 4060})
        EXPECT_GT(changed_share(picture_at(dir, 3840), picture_at(dir, step), ABOVE_FIRST, ABOVE_END), 0.03)
            << step << ": the strike's pieces rise";
    EXPECT_GT(changed_share(picture_at(dir, 4140), picture_at(dir, 4200)), 0.001) << "the enemy has left";
    // The run plays no sound, but its log names every cue its steps asked for: the strike's hit asks for the
    // enemy hit's cue once, while it strikes; the spell, of the first spray tier, asks for the spray's cue once, at
    // its cast, after the strike's and before its stones show (the picture at 4040, the first after the cast).
    const auto cues = sound_cues(road.run.log);
    ASSERT_FALSE(cues.empty()) << "the sound log at debug names the cues";
    const auto strike = cue_steps(cues, "effect 159");
    ASSERT_EQ(strike.size(), 1u) << "the strike's cue";
    EXPECT_GE(strike[0], 3900);
    EXPECT_LE(strike[0], 4140);
    const auto cast = cue_steps(cues, "effect 62");
    ASSERT_EQ(cast.size(), 1u) << "the spell's cue";
    EXPECT_GT(cast[0], strike[0]);
    EXPECT_LE(cast[0], 4040);
    EXPECT_LT(changed_share(picture_at(dir, 4220), picture_at(dir, 4280)), 0.0005) << "the field stands again";
    // In the field the player walks, asks for the Gate Out back to its area server, which the server allows;
    // the field fades and the area server's two admissions bring it back to the root town.
    ASSERT_TRUE(road.server.first_field_position && road.server.last_field_position);
    const auto& [u0, v0, w0] = *road.server.first_field_position;
    const auto& [u1, v1, w1] = *road.server.last_field_position;
    EXPECT_GT(std::hypot(u1 - u0, v1 - v0), 50.0f) << "from " << u0 << " " << v0 << " to " << u1 << " " << v1;
    // Walked and standing, the player finds the chest the server listed in front of it: Confirm (at 4500) asks to
    // open it with the next report, and the answer opens it (the chest rises and fades away), puts its item into
    // the bag and hands the field UI the receipt; Confirm at 4600 closes what the receipt shows.
    ASSERT_TRUE(road.server.chest_position) << "the player stood in the field";
    EXPECT_EQ(road.server.pickups, (std::vector<std::string>{"open 28673", "gave 11.0"}));
    EXPECT_EQ(road.server.bag, std::vector<std::string>{"0 11.0 x1"}) << "the sold item is back in the bag";
    EXPECT_GT(changed_share(picture_at(dir, 4480), picture_at(dir, 4680)), 0.01) << "the chest and its label are drawn";
    EXPECT_GT(changed_share(picture_at(dir, 4480), picture_at(dir, 4520)), 0.01) << "the chest opens";
    EXPECT_GT(changed_share(picture_at(dir, 4560), picture_at(dir, 4620)), 0.05) << "the receipt is drawn";
    // The chest's opening particles still rise beside it.
    EXPECT_LT(changed_share(picture_at(dir, 4620), picture_at(dir, 4680)), 0.04) << "the receipt has closed";
    expect_the_room_leg(road, dir);
    // Standing, the field hardly changes between two pictures; the personal menu (open at 5120) and the Gate Out
    // question (at 5200) cover a good part of it, the question less than the menu it replaced.
    const double standing = changed_share(picture_at(dir, 4460), picture_at(dir, 4480));
    const double menu = changed_share(picture_at(dir, 5080), picture_at(dir, 5120));
    const double question = changed_share(picture_at(dir, 5080), picture_at(dir, 5200));
    EXPECT_LT(standing, 0.02);
    EXPECT_GT(menu, 0.2) << "the personal menu is drawn";
    EXPECT_GT(question, 0.05) << "the Gate Out question is drawn";
    EXPECT_GT(changed_share(picture_at(dir, 5120), picture_at(dir, 5200)), 0.05);
    EXPECT_EQ(road.server.gate_out_server, std::optional<std::uint16_t>(1));
    EXPECT_TRUE(contains_in_order(road.server.requests, {"10", "11", "5", "6", "9"})) << joined(road.server.requests);
    EXPECT_EQ(road.server.town_entries, 2);
    EXPECT_EQ(road.server.town_walks.size(), 2u) << "the root town reports again after the return";
    EXPECT_TRUE(contains_in_order(labels, {"Lathrim town01", "Lathrim front end - Field", "Lathrim town01"}))
        << joined(labels);
}

// The files the run leaves, read back against what it did: the settings as the install wrote them (nothing on the
// road changes one); the new character's notification feed, named by its identity, holding the one notice of the
// road, the item the field's chest gave (saved from the field and carried back into the town); and no inventory
// preferences, since the run marks and sorts nothing.
TEST(Road, TheFilesTheRunLeavesHoldWhatItDid) {
    if (!embeds_test_release()) GTEST_SKIP() << "this build embeds no test release";
    const RoadRun& road = headless_road();
    ASSERT_EQ(road.run.status, 0) << road.run.log;
    const auto dir = road.install->dir();
    EXPECT_EQ(file_text(dir / "Settings" / "settings.xml"),
              support::minimal_settings_xml("<render_scale>1</render_scale><hud_render_scale>1</hud_render_scale>",
                                            "render_scale"));
    if (town_blocked(road.run) || field_blocked(road.run)) GTEST_SKIP() << "the field was not built";
    ASSERT_EQ(road.server.pickups, (std::vector<std::string>{"open 28673", "gave 11.0"}));
    const std::string character = data::to_hex_string(support::road_identity(ROAD_SLOT));
    std::vector<std::string> feeds;
    std::error_code listed;
    for (const auto& entry : fs::directory_iterator(dir / "Data" / "Notifications", listed))
        feeds.push_back(entry.path().filename().string());
    EXPECT_FALSE(listed) << "the notification folder: " << listed.message();
    EXPECT_EQ(feeds, std::vector<std::string>{character + ".xml"});
    // 11:0 is the catalogue's "Fire".
    EXPECT_EQ(file_text(dir / "Data" / "Notifications" / (character + ".xml")),
              "<notifications><version>1</version><character>" + character +
                  "</character><item><name>Fire</name><quantity>1</quantity></item></notifications>");
    EXPECT_FALSE(fs::exists(dir / "Data" / "InventoryPreferences"));
}

// The pixels of a room picture's floor that show no surface: pure black, or the clear colour the room's frame
// starts from (its fog colour). The floor's rows run from the first of which more than a quarter lies within 8 of
// the tiles' colours to the frame's bottom; the rows in which the camera, following the player, keeps its body
// are left out.
struct BareFloor {
    std::size_t first_row = 0;
    std::size_t pixels = 0;
    std::optional<std::array<std::size_t, 2>> first;  // column and row of the first such pixel
};
std::optional<BareFloor> bare_floor_pixels(const fs::path& file) {
    constexpr std::size_t BODY_FIRST_ROW = 320, BODY_END_ROW = 342;
    const auto picture = support::read_png_rgba(file);
    if (!picture || picture->width == 0) return std::nullopt;
    const std::size_t width = picture->width, rows = picture->rgba.size() / 4 / width;
    const auto at = [&](std::size_t column, std::size_t row) { return &picture->rgba[(row * width + column) * 4]; };
    BareFloor out;
    out.first_row = rows;
    for (std::size_t row = 0; row < rows && out.first_row == rows; ++row) {
        std::size_t tiles = 0;
        for (std::size_t column = 0; column < width; ++column)
            tiles += near_colour(at(column, row), support::DISC_ROOM_FLOOR_A) ||
                     near_colour(at(column, row), support::DISC_ROOM_FLOOR_B);
        if (4 * tiles > width) out.first_row = row;
    }
    for (std::size_t row = out.first_row; row < rows; ++row)
        for (std::size_t column = 0; column < width && (row < BODY_FIRST_ROW || row >= BODY_END_ROW); ++column) {
            const std::uint8_t* p = at(column, row);
            const bool black = p[0] == 0 && p[1] == 0 && p[2] == 0;
            const bool clear = p[0] == 40 && p[1] == 48 && p[2] == 72;
            if (!black && !clear) continue;
            if (out.pixels++ == 0) out.first = {column, row};
        }
    return out;
}

// The room's own geometry: from the transfer until the way back every picture shows the hall's floor tiles and
// walls over a good part of the screen, and no picture of the field shows them (but for a few blended pixels of
// the chest's particles that come near one of their colours). It holds in both the g++ and the clang (sanitizer)
// builds. Every pixel of the floor's rows is drawn, both triangles of the nearest tiles too, which reach past the
// frame's bottom and sides.
TEST(Road, TheRoomsPicturesShowItsHall) {
    if (!embeds_test_release()) GTEST_SKIP() << "this build embeds no test release";
    const RoadRun& road = headless_road();
    ASSERT_EQ(road.run.status, 0) << road.run.log;
    if (town_blocked(road.run) || field_blocked(road.run)) GTEST_SKIP() << "the field was not built";
    const auto dir = road.install->dir();
    constexpr double STRAY_SHARE = 0.0001;  // about 20 pixels of a picture
    for (int step = 4700; step <= 5100; step += 20) {
        const double hall = share_of_colours(
            picture_at(dir, step), {support::DISC_ROOM_FLOOR_A, support::DISC_ROOM_FLOOR_B, support::DISC_ROOM_WALL});
        if (step < ROOM_FIRST_STEP || step > ROOM_LAST_STEP) {
            EXPECT_LT(hall, STRAY_SHARE) << step << ": the field is drawn";
            continue;
        }
        EXPECT_GT(hall, 0.3) << step << ": the room's hall is drawn";
        const auto bare = bare_floor_pixels(picture_at(dir, step));
        ASSERT_TRUE(bare) << step;
        EXPECT_LT(bare->first_row, 250u) << step << ": the floor is found";
        EXPECT_EQ(bare->pixels, 0u) << step << ": the floor's rows from " << bare->first_row
                                    << " show no surface, first at "
                                    << (bare->first ? fmt::format("{}", fmt::join(*bare->first, ", ")) : "");
    }
}

// A headless run keeps its own time and waits for the server's answers, so a rerun takes the same pictures of
// the same screens at the same steps, byte for byte, and asks the server the same.
TEST(Road, ARerunGivesTheSameBytes) {
    if (!embeds_test_release()) GTEST_SKIP() << "this build embeds no test release";
    const RoadRun& first = headless_road();
    const RoadRun second = run_road("road-rerun", {"--shot", "road.png", "--every", "20"});
    ASSERT_EQ(second.run.status, 0) << second.run.log;
    const auto a = periodic_pictures(first.run.output);
    const auto b = periodic_pictures(second.run.output);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].label, b[i].label) << a[i].file;
        EXPECT_TRUE(file_text(first.install->dir() / a[i].file) == file_text(second.install->dir() / b[i].file))
            << a[i].file << ": " << a[i].label;
    }
    EXPECT_EQ(first.server.requests, second.server.requests);
    EXPECT_TRUE(contains_in_order(label_sequence(a), {"Lathrim character selection"}));
}

/// Of the pixels in which two pictures of one size differ, those that are, in the first picture, within 8 of one
/// of a set's colours: how many, and their mean row (0 for none); one entry a set, none when either picture is
/// missing or they differ in size.
struct ColouredChange {
    std::size_t pixels = 0;
    double mean_row = 0.0;
};
std::optional<std::vector<ColouredChange>> changed_near_colours(
    const fs::path& a, const fs::path& b, const std::vector<std::vector<std::uint32_t>>& sets) {
    const auto x = support::read_png_rgba(a);
    const auto y = support::read_png_rgba(b);
    if (!x || !y || x->rgba.size() != y->rgba.size() || x->width == 0) return std::nullopt;
    std::vector<ColouredChange> out(sets.size());
    const std::size_t row_bytes = std::size_t{x->width} * 4;
    for (std::size_t i = 0; i + 3 < x->rgba.size(); i += 4) {
        if (std::equal(x->rgba.begin() + i, x->rgba.begin() + i + 4, y->rgba.begin() + i)) continue;
        const auto near = [&](std::uint32_t c) { return near_colour(&x->rgba[i], c); };
        for (std::size_t k = 0; k < sets.size(); ++k) {
            if (!std::ranges::any_of(sets[k], near)) continue;
            ++out[k].pixels;
            out[k].mean_row += static_cast<double>(i / row_bytes);
        }
    }
    for (ColouredChange& c : out)
        if (c.pixels != 0) c.mean_row /= static_cast<double>(c.pixels);
    return out;
}

/// The colours of the synthetic disc's element palettes: those of the named ones, or of every other.
std::vector<std::uint32_t> element_palette_colours(const std::set<std::string>& names, bool named) {
    std::vector<std::uint32_t> out;
    for (const auto& [name, colours] : support::element_pair_palettes())
        if (names.contains(name) == named) out.insert(out.end(), colours.begin(), colours.end());
    return out;
}

// What only the enemy's spell asks for and draws: a run whose enemy does not cast asks for the same cues but the
// spray's (the spell, an earth spell of the first spray tier, asks for it once, at its cast), and takes the same
// pictures until the cast. From the first picture after it earth's particle pair shows: its rising sprites, the
// stones, burst round the player and rise (the mean row of the changed pixels in their colours goes up in every
// picture) until they are gone at 4220, and its model spreads on the ground round the player and fades; from 4220
// the pictures are the same again until the chest opens (at 4500: its particles take later draws of the particles'
// random stream, which the stones have moved on). The synthetic disc gives every element's particle palettes
// colours of their own: the sprites show earth's sprite palette (which thunder's pair shares), the model earth's
// model palette (thunder's pair has another model, under another palette), and nothing shows another element's.
TEST(Road, OnlyTheEnemysSpellAsksForTheSpraysCueAndRaisesItsStonesRoundThePlayer) {
    if (!embeds_test_release()) GTEST_SKIP() << "this build embeds no test release";
    const RoadRun& road = headless_road();
    const RoadRun quiet = run_road("road-no-cast", {"--shot", "road.png", "--every", "20"}, "road.padlog", {},
                                   "OSTWEND_LOG=warn,ostwend=info,ostwend_client::sound=debug", {.casts = false});
    ASSERT_EQ(quiet.run.status, 0) << quiet.run.log;
    if (town_blocked(quiet.run) || field_blocked(quiet.run)) GTEST_SKIP() << "the field was not built";
    EXPECT_EQ(quiet.server.enemy, (std::vector<std::string>{"listed 32769", "attacked 32769", "left 32769"}));
    auto cues = sound_cues(road.run.log);
    const auto quiet_cues = sound_cues(quiet.run.log);
    const auto cast = cue_steps(cues, "effect 62");
    ASSERT_EQ(cast.size(), 1u) << "the spell's cue";
    std::erase(cues, std::pair<std::string, int>{"effect 62", cast[0]});
    EXPECT_EQ(quiet_cues, cues) << "the spell asks for no other cue";
    const auto a = road.install->dir();
    const auto b = quiet.install->dir();
    constexpr int STONES_GONE = 4220, CHEST_OPENS = 4500;
    constexpr double PICTURE_MIDDLE_ROW = 224.0;
    constexpr std::size_t MODEL_SHOWN = 4480;  // 2 % of a picture
    EXPECT_GT(cast[0], 3900);
    EXPECT_LT(cast[0], STONES_GONE - 20);
    // The stones' and the model's own pixels carry a palette colour exactly (at full opacity, unshaded); the rest
    // are blends.
    const std::vector<std::vector<std::uint32_t>> sets{element_palette_colours({"CLT_x002c3"}, true),
                                                       element_palette_colours({"CLT_x037c6"}, true),
                                                       element_palette_colours({"CLT_x002c3", "CLT_x037c6"}, false)};
    std::optional<double> first_row, last_row;
    std::size_t model_pixels = 0;
    double model_row = 0.0;
    for (int step = 3900; step < CHEST_OPENS; step += 20) {
        const auto row = changed_mean_row(picture_at(a, step), picture_at(b, step));
        if (step < cast[0] || step >= STONES_GONE) {
            EXPECT_FALSE(row) << step << ": the same picture";
            continue;
        }
        ASSERT_TRUE(row) << step << ": the spell's stones are drawn";
        const auto near = changed_near_colours(picture_at(a, step), picture_at(b, step), sets);
        ASSERT_TRUE(near) << step;
        EXPECT_EQ((*near)[2].pixels, 0u) << step << ": no other element's colour";
        if ((*near)[1].pixels > model_pixels) {
            model_pixels = (*near)[1].pixels;
            model_row = (*near)[1].mean_row;
        }
        if ((*near)[0].pixels == 0) continue;
        const double stones = (*near)[0].mean_row;
        if (!first_row) first_row = stones;
        if (last_row) {
            EXPECT_LT(stones, *last_row) << step << ": the stones rise";
        }
        last_row = stones;
    }
    ASSERT_TRUE(first_row && last_row) << "the stones show in earth's sprite colours";
    EXPECT_GT(*first_row, PICTURE_MIDDLE_ROW) << "the stones burst round the player, in the picture's lower half";
    EXPECT_LT(*last_row, PICTURE_MIDDLE_ROW) << "and rise over the field";
    EXPECT_GT(model_pixels, MODEL_SHOWN) << "the pair's model shows in earth's model colours";
    EXPECT_GT(model_row, PICTURE_MIDDLE_ROW) << "on the ground round the player";
}

/// A press of a road's own: from its first to its last step the pad has these stick bytes and buttons.
struct PadPress {
    int first_step = 0;
    int last_step = 0;
    std::string bytes = "128 128 128 128";
    std::string buttons = "0000";
};

/// Writes the road's pad log with the presses put in at their steps, idle steps added after its last up to
/// `last_step`. Each step a press takes must be one the road's log leaves idle (no button, the sticks at rest), so
/// that every other step keeps the road's pad; else the reason why not.
std::optional<std::string> write_road_pad_log_with(const fs::path& out, const std::vector<PadPress>& presses,
                                                   int last_step = 0) {
    std::string road = file_text(road_data("road.padlog"));
    const auto last_line = road.rfind('\n', road.size() >= 2 ? road.size() - 2 : 0);
    const int road_end = std::atoi(road.c_str() + (last_line == std::string::npos ? 0 : last_line + 1)) + 1;
    for (int step = road_end; step <= last_step; ++step)
        road += fmt::format("{} kept | bytes 128 128 128 128 buttons 0000 |\n", step);
    std::istringstream in(road);
    std::ofstream file(out, std::ios::binary);
    static const std::regex frame(R"(^(\d+) (\S+) \| bytes (\d+ \d+ \d+ \d+) buttons ([0-9a-f]{4}) \|$)");
    std::set<int> placed;
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, m, frame)) {
            const int step = std::stoi(m[1].str());
            for (const PadPress& press : presses) {
                if (step < press.first_step || step > press.last_step) continue;
                if (m[3].str() != "128 128 128 128" || m[4].str() != "0000")
                    return fmt::format("the road's pad log presses at step {}", step);
                line = fmt::format("{} {} | bytes {} buttons {} |", step, m[2].str(), press.bytes, press.buttons);
                placed.insert(step);
            }
        }
        file << line << "\n";
    }
    for (const PadPress& press : presses)
        for (int step = press.first_step; step <= press.last_step; ++step)
            if (!placed.contains(step)) return fmt::format("the road's pad log has no step {}", step);
    if (!file.flush()) return "cannot write " + out.string();
    return std::nullopt;
}

// A party member from a second client: the server puts the second client's character into the player's party in
// the snapshot of every town and field answer (the player leading it), the first of them, as the player arrives
// in the town, with the join's result, and, in the field, lists it walking to and fro ahead of the player, aside
// of its walk. The join's result shows its notice ("Party loot rules: Round Robin.") in the message window, which
// holds the pad until Confirm: the party road's pad log is the road's with presses at steps the road leaves idle,
// while the notice shows: the stick forward from 3080 to 3099 and Triangle (the personal menu) at 3100, which it
// takes and drops, and Confirm at 3110, which closes it. Then the road's own presses take the same pictures but for
// what the party draws: the party's status slots at the foot of the screen, in the town and in the field, both
// members online (in colour, not greyed); and in the field the member's body, drawn at different places as it
// walks.
constexpr int NOTICE_STICK_FIRST = 3080, NOTICE_STICK_LAST = 3099, NOTICE_MENU_STEP = 3100, NOTICE_CONFIRM = 3110;

/// The field notices a run showed, in order, as its log at debug names them.
std::vector<std::string> shown_notices(const std::string& log) {
    std::vector<std::string> out;
    constexpr std::string_view mark = "field notice: ";
    for (const auto& line : log_lines(log, "debug"))
        if (line.starts_with(mark)) out.push_back(line.substr(mark.size()));
    return out;
}

/// The receipt of the item the field's chest gives ("Fire", the catalogue's 11:0), its name in green.
const std::string ROAD_CHEST_NOTICE = "You now have #GFire#W!";

/// The party road's pad log: the road's, with the presses the join's notice takes and drops and its Confirm.
std::optional<std::string> write_party_pad_log(const fs::path& out) {
    return write_road_pad_log_with(
        out, {{.first_step = NOTICE_STICK_FIRST, .last_step = NOTICE_STICK_LAST, .bytes = "128 0 128 128"},
              {.first_step = NOTICE_MENU_STEP, .last_step = NOTICE_MENU_STEP, .buttons = "0010"},
              {.first_step = NOTICE_CONFIRM, .last_step = NOTICE_CONFIRM, .buttons = "0020"}});
}

RoadRun run_party_road(const std::string& name) {
    const fs::path pads = support::scratch_dir("road-party-pads") / "party.padlog";
    const auto refused = write_party_pad_log(pads);
    EXPECT_FALSE(refused) << *refused;
    return run_road(name, {"--shot", "road.png", "--every", "20"}, pads.string(), {},
                    "OSTWEND_LOG=warn,ostwend=info,ostwend_fieldui::notices=debug", {}, {.with_other_player = true});
}

/// A region of a picture: its first column and row and its end column and row.
struct Region {
    std::size_t first_column, first_row, end_column, end_row;
};

/// The box (first column, first row, end column, end row) of the pixels in which two pictures of one size differ
/// in their rows from `first_row` up to `end_row`, outside the regions; none when they differ in none (or either is
/// missing).
std::optional<std::array<std::size_t, 4>> changed_box(const fs::path& a, const fs::path& b, std::size_t first_row = 0,
                                                      std::size_t end_row = std::numeric_limits<std::size_t>::max(),
                                                      std::initializer_list<Region> outside = {}) {
    const auto x = support::read_png_rgba(a);
    const auto y = support::read_png_rgba(b);
    if (!x || !y || x->rgba.size() != y->rgba.size() || x->rgba.empty()) return std::nullopt;
    const std::size_t width = x->width, height = x->rgba.size() / 4 / width;
    std::optional<std::array<std::size_t, 4>> box;
    for (std::size_t row = first_row; row < std::min(end_row, height); ++row) {
        for (std::size_t column = 0; column < width; ++column) {
            if (std::ranges::any_of(outside, [&](const Region& r) {
                    return column >= r.first_column && column < r.end_column && row >= r.first_row && row < r.end_row;
                }))
                continue;
            const std::size_t i = (row * width + column) * 4;
            if (std::equal(x->rgba.begin() + i, x->rgba.begin() + i + 4, y->rgba.begin() + i)) continue;
            if (!box) box = std::array<std::size_t, 4>{column, row, column + 1, row + 1};
            auto& b = *box;
            b = {std::min(b[0], column), std::min(b[1], row), std::max(b[2], column + 1), std::max(b[3], row + 1)};
        }
    }
    return box;
}

/// The share of the region's pixels in which two pictures of one size differ (1 when either is missing).
double changed_share_in(const fs::path& a, const fs::path& b, const Region& r) {
    const auto x = support::read_png_rgba(a);
    const auto y = support::read_png_rgba(b);
    if (!x || !y || x->rgba.size() != y->rgba.size() || x->rgba.empty()) return 1.0;
    const std::size_t width = x->width, height = x->rgba.size() / 4 / width;
    std::size_t changed = 0, all = 0;
    for (std::size_t row = r.first_row; row < std::min(r.end_row, height); ++row)
        for (std::size_t column = r.first_column; column < std::min(r.end_column, width); ++column, ++all) {
            const std::size_t i = (row * width + column) * 4;
            if (!std::equal(x->rgba.begin() + i, x->rgba.begin() + i + 4, y->rgba.begin() + i)) ++changed;
        }
    return all == 0 ? 1.0 : static_cast<double>(changed) / static_cast<double>(all);
}

/// The share of the region's pixels that have colour (channels not all equal): a greyed status slot keeps only
/// its "Disconnected" in colour.
double coloured_share_in(const fs::path& file, const Region& r) {
    const auto x = support::read_png_rgba(file);
    if (!x || x->rgba.empty()) return 0.0;
    const std::size_t width = x->width, height = x->rgba.size() / 4 / width;
    std::size_t coloured = 0, all = 0;
    for (std::size_t row = r.first_row; row < std::min(r.end_row, height); ++row)
        for (std::size_t column = r.first_column; column < std::min(r.end_column, width); ++column, ++all) {
            const std::size_t i = (row * width + column) * 4;
            if (x->rgba[i] != x->rgba[i + 1] || x->rgba[i + 1] != x->rgba[i + 2]) ++coloured;
        }
    return all == 0 ? 0.0 : static_cast<double>(coloured) / static_cast<double>(all);
}

TEST(Road, APartyMemberFromASecondClientShowsInTheStatusSlotsAndIsSeenWalking) {
    if (!embeds_test_release()) GTEST_SKIP() << "this build embeds no test release";
    const RoadRun& road = headless_road();
    const RoadRun party = run_party_road("road-party");
    ASSERT_EQ(party.run.status, 0) << party.run.log;
    for (const auto& line : log_lines(party.run.log, "error"))
        if (!line.starts_with("replay: ")) ADD_FAILURE() << line;
    if (town_blocked(party.run) || field_blocked(party.run)) GTEST_SKIP() << "the field was not built";
    EXPECT_EQ(party.server.party, (std::vector<std::string>{"Ardent", "Bo"}));
    // The road itself is the same: the same screens, requests and outcomes.
    EXPECT_EQ(label_sequence(periodic_pictures(party.run.output)), label_sequence(periodic_pictures(road.run.output)));
    EXPECT_EQ(party.server.requests, road.server.requests);
    EXPECT_EQ(party.server.enemy, road.server.enemy);
    EXPECT_EQ(party.server.pickups, road.server.pickups);
    ASSERT_GT(party.server.other_field_answers, 0) << "the member was listed in the field";

    // The join's result came once, with the first town answer; its notice is the first the run shows, the party's
    // loot rule (the second is the chest's receipt, as on the road).
    EXPECT_EQ(party.server.party_joins, std::vector<int>{1});
    EXPECT_EQ(shown_notices(party.run.log),
              (std::vector<std::string>{"Party loot rules: Round Robin.", ROAD_CHEST_NOTICE}));
    // From the arrival until Confirm the notice shows in the message window across the picture (rows 188 to 235,
    // with its caret below), and the shop's label (top left), which an open window keeps away, is not drawn; nothing
    // else differs from the road: the menu did not open and the player did not walk. The window's text stands
    // still (the second client's character, walking behind it, shows through its lower rows). Once Confirm has
    // closed it, the town is the road's again, the shop's label back, and the road's Confirm opens the shop.
    const auto a = road.install->dir();
    const auto b = party.install->dir();
    constexpr std::size_t SLOTS_FIRST_ROW = 400, PICTURE_ROWS = 448;
    constexpr Region NOTICE_WINDOW{39, 188, 473, 236}, NOTICE_TEXT{39, 188, 473, 220}, SHOP_LABEL{35, 96, 209, 184};
    constexpr Region ROAD_AROUND_THE_NOTICE[] = {{0, 0, 512, 96},    {0, 96, 35, 188},    {209, 96, 512, 188},
                                                 {0, 188, 39, 246},  {473, 188, 512, 246}, {0, 246, 512, SLOTS_FIRST_ROW},
                                                 {35, 184, 473, 188}};
    for (const int step : {3020, 3040, 3060, 3080, 3100}) {
        EXPECT_GT(changed_share_in(picture_at(a, step), picture_at(b, step), NOTICE_WINDOW), 0.9)
            << step << ": the notice is drawn";
        EXPECT_GT(changed_share_in(picture_at(a, step), picture_at(b, step), SHOP_LABEL), 0.5)
            << step << ": the shop's label gives way";
        for (const Region& around : ROAD_AROUND_THE_NOTICE)
            EXPECT_EQ(changed_share_in(picture_at(a, step), picture_at(b, step), around), 0.0)
                << step << ": at " << around.first_column << ", " << around.first_row;
        EXPECT_EQ(changed_share_in(picture_at(b, 3020), picture_at(b, step), NOTICE_TEXT), 0.0) << step;
    }
    for (const int step : {3120, 3140})
        EXPECT_EQ(changed_share(picture_at(a, step), picture_at(b, step), 0, SLOTS_FIRST_ROW), 0.0)
            << step << ": the notice has closed";
    EXPECT_GT(changed_share(picture_at(b, 3140), picture_at(b, 3260)), 0.1) << "the shop is drawn";

    // The status slots at half scale: the leader's (the player's) from the left edge, the member's beside it; the
    // road alone draws neither. In the town (arrived at the shop, walking, back from the field) nothing else of the
    // picture differs.
    constexpr Region LEADER_SLOT{0, SLOTS_FIRST_ROW, 85, PICTURE_ROWS};
    constexpr Region MEMBER_SLOT{86, SLOTS_FIRST_ROW, 172, PICTURE_ROWS};
    constexpr Region BESIDE_SLOTS{172, SLOTS_FIRST_ROW, 512, PICTURE_ROWS};
    for (const int step : {3120, 3560, 3680, 5400}) {
        EXPECT_EQ(changed_share(picture_at(a, step), picture_at(b, step), 0, SLOTS_FIRST_ROW), 0.0) << step;
        EXPECT_EQ(changed_share_in(picture_at(a, step), picture_at(b, step), BESIDE_SLOTS), 0.0) << step;
        EXPECT_GT(changed_share_in(picture_at(a, step), picture_at(b, step), LEADER_SLOT), 0.2)
            << step << ": the leader's slot is drawn";
        EXPECT_GT(changed_share_in(picture_at(a, step), picture_at(b, step), MEMBER_SLOT), 0.2)
            << step << ": the member's slot is drawn";
        EXPECT_GT(coloured_share_in(picture_at(b, step), MEMBER_SLOT), 0.5) << step << ": the member is online";
    }
    // In the field the slots are drawn too, and above them the member walks: before the player walks, every
    // picture shows it (what differs from the road alone, above the slots), and the six pictures of one to and fro
    // show it at no fewer than four places.
    std::set<std::array<std::size_t, 4>> places;
    for (int step = 3780; step <= 3880; step += 20) {
        EXPECT_GT(changed_share_in(picture_at(a, step), picture_at(b, step), MEMBER_SLOT), 0.2) << step;
        EXPECT_GT(coloured_share_in(picture_at(b, step), MEMBER_SLOT), 0.5) << step;
        const auto body = changed_box(picture_at(a, step), picture_at(b, step), 0, SLOTS_FIRST_ROW);
        EXPECT_TRUE(body) << step << ": the member is drawn";
        if (body) places.insert(*body);
    }
    EXPECT_GE(places.size(), 4u) << "the member is drawn where it walks";
}

// The town's commerce on a road of its own (trade.padlog: the road's pad log up to the town, then the shop and the
// trade). The server's answers carry the character's money; at the item shop the personal menu opens and closes,
// the player buys one piece of the stock (the purchase leaves with a town report, its outcome comes back), and
// once the shop has closed the second client's character, which the server plays, asks to trade, puts in its GP
// and follows the player's answers until the trade is completed. Every picture passes pngcheck and a rerun takes
// the same ones.
constexpr std::uint64_t TRADE_MONEY = 5000;
constexpr std::uint64_t TRADE_PRICE = 50;
constexpr std::uint64_t TRADE_PARTNER_GP = 300;

RoadRun run_trade(const std::string& name) {
    return run_road(name, {"--shot", "road.png", "--every", "20"}, "trade.padlog",
                    support::RoadCommerce{.money = TRADE_MONEY, .trade = true, .at_magic_shop = true});
}

TEST(Road, AtTheTownsShopThePlayerBuysAndCompletesATradeWithAPartnerTheServerPlays) {
    if (!embeds_test_release()) GTEST_SKIP() << "this build embeds no test release";
    const RoadRun road = run_trade("road-trade");
    ASSERT_EQ(road.run.status, 0) << road.run.log;
    for (const auto& line : log_lines(road.run.log, "error"))
        if (!line.starts_with("replay: ") && !line.starts_with("admitted Lathrim Root Town could not be loaded"))
            ADD_FAILURE() << line;
    if (town_blocked(road.run)) {
        print_blocked(road.run, "the town", "admitted Lathrim Root Town");
        return;
    }
    const auto pictures = periodic_pictures(road.run.output);
    EXPECT_TRUE(contains_in_order(label_sequence(pictures), {"Lathrim town01"})) << joined(label_sequence(pictures));
    const auto dir = road.install->dir();
    expect_pictures_pass_pngcheck(dir, pictures);

    // The purchase: one piece of the magic shop's first row for its price, into the bag beside the one held.
    EXPECT_EQ(road.server.shop_requests, std::vector<std::string>{"6 11.0 shop 2 x1"});
    EXPECT_EQ(road.server.bag, std::vector<std::string>{"0 11.0 x2"});
    // The trade: accepted, the offers confirmed, the trade confirmed, each answer moving it one phase on; the
    // partner's GP is the player's.
    EXPECT_EQ(road.server.trade_answers,
              (std::vector<std::string>{"form 1 phase 1", "form 3 phase 2", "form 5 phase 3"}));
    EXPECT_EQ(road.server.money, TRADE_MONEY - TRADE_PRICE + TRADE_PARTNER_GP);

    // What the pictures show: the personal menu (Triangle at 3160) covers a good part of the town and is gone
    // again; the shop opens (Confirm at 3280) and its stock list shows the money, which the purchase's outcome
    // changes (the stock list at 3360 before it, at 3540 after; at 3500 the row is already the new money), and
    // the shop closes. The partner's question (at 3700), the trade window, "Trade completed." in its place and
    // the town again once Confirm (at 4080) has closed it.
    EXPECT_GT(changed_share(picture_at(dir, 3140), picture_at(dir, 3180)), 0.1) << "the personal menu is drawn";
    EXPECT_LT(changed_share(picture_at(dir, 3140), picture_at(dir, 3260)), 0.02) << "the personal menu has closed";
    EXPECT_GT(changed_share(picture_at(dir, 3140), picture_at(dir, 3400)), 0.1) << "the shop is drawn";
    constexpr std::size_t MONEY_ROWS_FIRST = 290, MONEY_ROWS_END = 320;
    EXPECT_GT(changed_share(picture_at(dir, 3360), picture_at(dir, 3540), MONEY_ROWS_FIRST, MONEY_ROWS_END), 0.0)
        << "the money shown follows the outcome";
    EXPECT_EQ(changed_share(picture_at(dir, 3500), picture_at(dir, 3540), MONEY_ROWS_FIRST, MONEY_ROWS_END), 0.0);
    EXPECT_LT(changed_share(picture_at(dir, 3140), picture_at(dir, 3680)), 0.02) << "the shop has closed";
    EXPECT_GT(changed_share(picture_at(dir, 3680), picture_at(dir, 3700)), 0.05) << "the partner asks to trade";
    EXPECT_GT(changed_share(picture_at(dir, 3680), picture_at(dir, 3880)), 0.2) << "the trade window is drawn";
    EXPECT_GT(changed_share(picture_at(dir, 3880), picture_at(dir, 4040)), 0.1) << "the trade is completed";
    EXPECT_LT(changed_share(picture_at(dir, 3680), picture_at(dir, 4160)), 0.02) << "the trade window has closed";

    // A rerun takes the same pictures of the same screens at the same steps and asks the server the same.
    const RoadRun second = run_trade("road-trade-rerun");
    ASSERT_EQ(second.run.status, 0) << second.run.log;
    const auto again = periodic_pictures(second.run.output);
    ASSERT_EQ(pictures.size(), again.size());
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        EXPECT_EQ(pictures[i].label, again[i].label) << pictures[i].file;
        EXPECT_TRUE(file_text(dir / pictures[i].file) == file_text(second.install->dir() / again[i].file))
            << pictures[i].file << ": " << pictures[i].label;
    }
    EXPECT_EQ(road.server.requests, second.server.requests);
}

// The room's door, on a road of its own: the door road's pad log walks the player into the door and on through it,
// which would move the shared road's later checks. The server puts the player in the room a few hundred units from
// its door and facing it; the stick pushes it on (DOOR_PUSH) until the shut door's wall stops it, and it stands;
// the next room snapshot asks the door to open, the one some reports later gives it open; the stick then walks the
// player through (DOOR_PASS), it stands beyond, and the server moves it into the room behind the door, where it
// stands (NEXT_STAND), walks on (NEXT_WALK) and is moved back to the surface. The pad log ends there, before the
// road's personal menu. A picture every 4 steps shows the opening.
constexpr int DOOR_PUSH_FIRST = 4780, DOOR_PUSH_LAST = 4899, DOOR_PASS_FIRST = 5160, DOOR_PASS_LAST = 5239;
constexpr int NEXT_STAND_FIRST = 5280, NEXT_WALK_FIRST = 5340, NEXT_WALK_LAST = 5379, SURFACE_AGAIN = 5420;
constexpr int DOOR_ROAD_CUT = 5100, DOOR_ROAD_END = 5540, DOOR_EVERY = 4;
// The shut door's leaf: its face towards the room (the start room's right edge less half the leaf's depth), and
// the player's body radius, which keeps its centre that far from a wall at least.
constexpr float DOOR_FACE_Y = 31475.0f, DOOR_BODY_RADIUS = 45.0f;
// The door's middle across the passage, on the start room's centre line.
constexpr float DOOR_X = 30000.0f;

/// The share of a picture's pixels of the door leaf's colour and their mean row (none without any).
std::pair<double, std::optional<double>> door_pixels(const fs::path& file) {
    const auto picture = support::read_png_rgba(file);
    if (!picture || picture->rgba.empty()) return {0.0, std::nullopt};
    const std::size_t width = picture->width;
    double rows = 0.0, near = 0.0;
    for (std::size_t i = 0; i + 3 < picture->rgba.size(); i += 4) {
        if (!near_colour(&picture->rgba[i], support::DISC_ROOM_DOOR)) continue;
        near += 1.0;
        rows += static_cast<double>(i / 4 / width);
    }
    const double share = near / static_cast<double>(picture->rgba.size() / 4);
    return {share, near > 0.0 ? std::optional<double>(rows / near) : std::nullopt};
}

RoadRun run_door_road() {
    const fs::path dir = support::scratch_dir("road-door-pads");
    const fs::path whole = dir / "whole.padlog", pads = dir / "door.padlog";
    const auto refused = write_road_pad_log_with(
        whole, {{.first_step = DOOR_PUSH_FIRST, .last_step = DOOR_PUSH_LAST, .bytes = "128 0 128 128"}});
    EXPECT_FALSE(refused) << *refused;
    // The road's steps up to the cut, the stick forward over the pass, idle steps after the cut.
    std::istringstream in(file_text(whole));
    std::ofstream out(pads, std::ios::binary);
    static const std::regex frame(R"(^(\d+) (\S+) \| bytes .* \|$)");
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, m, frame)) {
            const int step = std::stoi(m[1].str());
            if (step > DOOR_ROAD_END) break;
            const bool pass = (step >= DOOR_PASS_FIRST && step <= DOOR_PASS_LAST) ||
                              (step >= NEXT_WALK_FIRST && step <= NEXT_WALK_LAST);
            if (pass || step >= DOOR_ROAD_CUT)
                line = fmt::format("{} {} | bytes {} buttons 0000 |", step, m[2].str(),
                                   pass ? "128 0 128 128" : "128 128 128 128");
        }
        out << line << "\n";
    }
    EXPECT_TRUE(out.flush());
    return run_road("road-door", {"--shot", "road.png", "--every", std::to_string(DOOR_EVERY)}, pads.string(), {}, "",
                    {}, {},
                    {.door_opens = true, .next_room = true});
}

TEST(Road, AShutDoorStopsThePlayerUntilTheRoomSnapshotOpensItThenItPlaysItsOpeningAndLetsThePlayerIntoTheNextRoom) {
    if (!embeds_test_release()) GTEST_SKIP() << "this build embeds no test release";
    const RoadRun road = run_door_road();
    ASSERT_EQ(road.run.status, 0) << road.run.log;
    if (town_blocked(road.run) || field_blocked(road.run)) GTEST_SKIP() << "the field was not built";
    const auto dir = road.install->dir();
    // The shut door's wall holds the pushing player where its body meets the leaf; the door opens only once the
    // player stands against it, and the player passes only after the snapshot that gives it open.
    ASSERT_FALSE(road.server.door.empty()) << "the player never stood against the door";
    float held = 0.0f, passed = 0.0f;
    ASSERT_EQ(std::sscanf(road.server.door[0].c_str(), "held at %f", &held), 1) << road.server.door[0];
    EXPECT_LE(held, DOOR_FACE_Y - DOOR_BODY_RADIUS) << "the player went into the shut door";
    EXPECT_GT(held, DOOR_FACE_Y - 100.0f) << "the player did not reach the door";
    ASSERT_EQ(road.server.door.size(), 5u) << joined(road.server.door);
    EXPECT_EQ(road.server.door[1], "opening");
    EXPECT_EQ(road.server.door[2], "open");
    ASSERT_EQ(std::sscanf(road.server.door[3].c_str(), "passed to %f", &passed), 1) << road.server.door[3];
    EXPECT_GT(passed, DOOR_FACE_Y + 250.0f);
    // Moved into the room behind the door, the client reports from it, where the transfer put it: past the start
    // room's edge, across from the door.
    float next_x = 0.0f, next_y = 0.0f;
    ASSERT_EQ(std::sscanf(road.server.door[4].c_str(), "next room at %f %f", &next_x, &next_y), 2)
        << road.server.door[4];
    EXPECT_NEAR(next_x, DOOR_X, 100.0f);
    EXPECT_NEAR(next_y, passed, 1.0f);
    ASSERT_EQ(road.server.room.size(), 5u) << joined(road.server.room);
    EXPECT_EQ(road.server.room[0], "entered 0.0.0");
    EXPECT_EQ(road.server.room[2], "entered 0.0.1");
    float walked = 0.0f;
    ASSERT_EQ(std::sscanf(road.server.room[3].c_str(), "walked %f", &walked), 1) << road.server.room[3];
    EXPECT_GT(walked, 50.0f) << "the player walks in the next room";
    EXPECT_EQ(road.server.room[4], "left to the surface");

    // Drawn shut: from the arrival until the stick pushes on, the standing room's pictures are the same, the leaf
    // over a good part of them.
    const double shut = door_pixels(picture_at(dir, 4760)).first;
    EXPECT_GT(shut, 0.2) << "the shut door is drawn";
    for (int step = 4760 + DOOR_EVERY; step <= DOOR_PUSH_FIRST; step += DOOR_EVERY)
        EXPECT_LT(changed_share(picture_at(dir, 4760), picture_at(dir, step)), 0.005) << step;
    // Standing against it after the push, the door still shut, until the opening snapshot: from the first picture
    // in which the leaf has moved, it rises picture by picture (its pixels fewer, their mean row higher) over a
    // good part of the clip's frames, out of the view, and it stays open.
    const int stand = DOOR_PUSH_LAST + 1 + 20;  // the road's own walk goes on for 20 steps
    const double against = door_pixels(picture_at(dir, stand)).first;
    EXPECT_GT(against, shut) << "the player stands right before the door";
    int opening = 0;
    for (int step = stand; step <= DOOR_PASS_FIRST && opening == 0; step += DOOR_EVERY)
        if (door_pixels(picture_at(dir, step)).first < against - 0.01) opening = step;
    ASSERT_GT(opening, 0) << "the door never opens";
    EXPECT_LT(opening, stand + 60) << "the snapshot opens it soon after the player stands";
    int rising = 0, gone = 0;
    std::optional<double> last_row = door_pixels(picture_at(dir, opening - DOOR_EVERY)).second;
    double last_share = against;
    for (int step = opening; step <= DOOR_ROAD_CUT && gone == 0; step += DOOR_EVERY) {
        const auto [share, row] = door_pixels(picture_at(dir, step));
        if (!row) {
            gone = step;
            break;
        }
        EXPECT_LT(share, last_share) << step << ": the leaf rises";
        EXPECT_LT(*row, last_row.value_or(0.0)) << step << ": the leaf rises";
        last_share = share;
        last_row = row;
        ++rising;
    }
    EXPECT_GE(rising, 8) << "the opening plays over its clip's frames";
    ASSERT_GT(gone, 0) << "the leaf leaves the view";
    EXPECT_LE(gone - opening, static_cast<int>(support::DISC_ROOM_DOOR_FRAMES)) << "within the clip";
    for (int step = gone; step <= DOOR_PASS_LAST; step += DOOR_EVERY)
        EXPECT_EQ(door_pixels(picture_at(dir, step)).first, 0.0) << step << ": the door stands open";
    // The player walks through and on, up to the hall's far wall.
    EXPECT_GT(changed_share(picture_at(dir, DOOR_PASS_FIRST), picture_at(dir, DOOR_PASS_FIRST + 40)), 0.1);
    EXPECT_GT(share_of_colours(picture_at(dir, DOOR_PASS_LAST - 3), {support::DISC_ROOM_WALL}), 0.2)
        << "the start room's wall stands ahead";
    // The next room's hall lies around the player where the room stands, its wall far ahead in the fog; then the
    // field again.
    for (int step = NEXT_STAND_FIRST; step <= NEXT_WALK_LAST; step += DOOR_EVERY) {
        const auto picture = picture_at(dir, step);
        EXPECT_GT(share_of_colours(picture, {support::DISC_ROOM_FLOOR_A, support::DISC_ROOM_FLOOR_B}), 0.3)
            << step << ": the next room's hall is drawn";
        EXPECT_LT(share_of_colours(picture, {support::DISC_ROOM_WALL}), 0.01) << step << ": its wall is far";
    }
    for (int step = SURFACE_AGAIN; step <= DOOR_ROAD_END - DOOR_EVERY; step += DOOR_EVERY)
        EXPECT_LT(share_of_colours(picture_at(dir, step), {support::DISC_ROOM_FLOOR_A, support::DISC_ROOM_FLOOR_B,
                                                          support::DISC_ROOM_WALL}),
                  0.0001)
            << step << ": the field is drawn";
}


TEST(Road, TheRoadsWebpPassesWebpinfo) {
    if (!embeds_test_release()) GTEST_SKIP() << "this build embeds no test release";
    if (!support::have_program("webpinfo")) GTEST_SKIP() << "webpinfo is not installed";
    const RoadRun road = run_road("road-webp", {"--webp", "road.webp", "--webp-every", "10"});
    ASSERT_EQ(road.run.status, 0) << road.run.log;
    EXPECT_TRUE(contains_in_order(road.server.requests, ROAD_REQUESTS)) << joined(road.server.requests);
    const auto path = road.install->dir() / "road.webp";
    const auto info = support::run_capture("webpinfo -summary '" + path.string() + "' 2>&1");
    EXPECT_EQ(info.status, 0) << info.output;
    EXPECT_NE(info.output.find("No error detected."), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Animation: 1"), std::string::npos) << "the screens change along the road";
}

/// Starts the installed program in the background with the environment's assignments; its pid (0 when it did
/// not start). Its output goes to out.txt and err.txt, its exit status to status.txt.
int start_program(const fs::path& dir, const std::string& environment, const std::string& arguments) {
    fs::remove(dir / "status.txt");
    fs::remove(dir / "pid.txt");
    const std::string command = "cd '" + dir.string() + "' && ( env -u WAYLAND_DISPLAY -u OSTWEND_LOG " +
                                environment + " ASAN_OPTIONS=detect_leaks=0 ./ostwend " + arguments +
                                " >out.txt 2>err.txt & echo $! >pid.txt; wait $!; echo $? >status.txt ) >/dev/null "
                                "2>&1 &";
    if (support::run_capture(command).status != 0 || !support::wait_for_file(dir / "pid.txt", 30.0)) return 0;
    int pid = 0;
    std::ifstream(dir / "pid.txt") >> pid;
    return pid;
}

/// Starts the installed program under the display in the background. The software rasteriser draws on the
/// program's own thread: on the two cores a check gets, its raster threads cost more CPU time for the same
/// pictures than they saved.
int start_window_program(const fs::path& dir, const std::string& display, const std::string& arguments) {
    return start_program(dir, "DISPLAY=" + display + " SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy LP_NUM_THREADS=0",
                         "--mute " + arguments);
}

/// Waits until the text shows in the file or the seconds pass.
bool wait_for_text(const fs::path& file, const std::string& text, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (file_text(file).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

/// The game window's id on the display, found by its class (its title carries the version); empty when it is not up.
std::string window_id(const std::string& display) {
    const auto report = support::run_capture("xwininfo -display " + display + " -root -tree 2>/dev/null").output;
    std::istringstream in(report);
    std::string line;
    static const std::regex window(R"(^\s*(0x[0-9a-f]+) .*\("OstwendGameWindow" "OstwendGameWindow"\))");
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, window)) return m[1].str();
    }
    return {};
}

std::optional<support::XvfbDisplay> road_display(std::string& why, const std::string& name = "road-x") {
    if (!support::program_available("xwininfo")) {
        why = "xwininfo is not installed (package x11-utils)";
        return std::nullopt;
    }
    return support::XvfbDisplay::start(name, why);
}

/// The frame lines of a pad log: each line's pad bytes and buttons, its step number and status left out.
std::vector<std::string> pad_frames(const std::string& text) {
    std::vector<std::string> out;
    static const std::regex frame(R"(\| (bytes \d+ \d+ \d+ \d+ buttons [0-9a-f]{4}) \|)");
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, frame)) out.push_back(m[1].str());
    }
    return out;
}

/// Where a window's pad log has come to: the number and status label of its last whole frame line (the file is
/// flushed every 60 frames, so the window may have stepped up to 60 frames further).
struct PadLogProgress {
    std::uint64_t step = 0;
    std::string status;
};

PadLogProgress pad_log_progress(const fs::path& file) {
    const std::string text = file_text(file);
    const auto end = text.rfind('\n');
    if (end == std::string::npos || end == 0) return {};
    const auto before = text.rfind('\n', end - 1);
    const std::size_t begin = before == std::string::npos ? 0 : before + 1;
    static const std::regex frame(R"(^(\d+) .*\| bytes .*\| l .*\| (.*)$)");
    std::smatch m;
    const std::string line = text.substr(begin, end - begin);
    if (!std::regex_match(line, m, frame)) return {};
    return {std::stoull(m[1].str()), m[2].str()};
}

/// The status labels of a window's pad log, in order, repeats dropped.
std::vector<std::string> pad_log_labels(const std::string& text) {
    std::vector<std::string> out;
    static const std::regex frame(R"(^\d+ .*\| bytes .*\| l .*\| (.*)$)");
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, m, frame) && (out.empty() || out.back() != m[1].str())) out.push_back(m[1].str());
    }
    return out;
}

/// A grab read back at the render's own size: stretched over the whole window with the nearest filter, every
/// picture pixel is a square of `scale` window pixels. `broken_squares` counts those that are not of one colour.
struct WindowPicture {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    std::size_t broken_squares = 0;
};

WindowPicture picture_of_window(const XPicture& grab, std::uint32_t scale) {
    WindowPicture out;
    out.width = grab.width / scale;
    out.height = grab.height / scale;
    out.rgba.resize(std::size_t{out.width} * out.height * 4);
    const auto at = [&](std::uint32_t x, std::uint32_t y) { return &grab.rgb[(std::size_t{y} * grab.width + x) * 3]; };
    for (std::uint32_t y = 0; y < out.height; ++y)
        for (std::uint32_t x = 0; x < out.width; ++x) {
            const std::uint8_t* p = at(x * scale, y * scale);
            bool whole = true;
            for (std::uint32_t dy = 0; dy < scale; ++dy)
                for (std::uint32_t dx = 0; dx < scale; ++dx)
                    whole = whole && std::equal(p, p + 3, at(x * scale + dx, y * scale + dy));
            if (!whole) ++out.broken_squares;
            std::uint8_t* o = &out.rgba[(std::size_t{y} * out.width + x) * 4];
            std::copy(p, p + 3, o);
            o[3] = 0xFF;
        }
    return out;
}

/// The headless pictures that stand still: the captures equal to the one 20 steps before (the label may differ,
/// as the town's counts its clip's frames), the same picture joined over the road (a screen that comes back, as
/// the class selection's turn does every 60 steps), in the order they first show, each with the label it first
/// shows with. `steps` holds every capture step of the picture, the first of each still run included.
struct StillPicture {
    std::string label;
    std::vector<int> steps;
    support::PngPicture picture;
    bool matched = false;          // a grab equals it in every pixel
    bool matched_but_map = false;  // a grab equals it outside the minimap's player marker
    std::string grabbed_at;        // the pad log's steps around the first grab that matched
};

std::vector<StillPicture> still_pictures_of(const fs::path& dir, const std::vector<Picture>& pictures) {
    std::vector<StillPicture> out;
    std::vector<std::string> bytes;
    for (std::size_t i = 1; i < pictures.size(); ++i) {
        const std::string a = file_text(dir / pictures[i - 1].file), b = file_text(dir / pictures[i].file);
        if (a != b) continue;
        const int step = std::stoi(pictures[i].file.substr(pictures[i].file.size() - 10, 6));
        const auto known = std::find(bytes.begin(), bytes.end(), b);
        StillPicture* still = nullptr;
        if (known == bytes.end()) {
            auto png = support::read_png_rgba(dir / pictures[i].file);
            if (!png) continue;
            bytes.push_back(b);
            out.push_back({.label = pictures[i].label, .steps = {}, .picture = std::move(*png)});
            still = &out.back();
        } else {
            still = &out[static_cast<std::size_t>(known - bytes.begin())];
        }
        if (still->steps.empty() || still->steps.back() != step - 20) still->steps.push_back(step - 20);
        still->steps.push_back(step);
    }
    return out;
}

/// The minimap's player marker (columns, then rows): it blinks at a phase that turns once every 20 steps, which
/// the headless captures, 20 steps apart, always meet at the same point and a grab at any other step does not.
constexpr std::size_t MARKER_FIRST_COLUMN = 412, MARKER_END_COLUMN = 428, MARKER_FIRST_ROW = 122,
                      MARKER_END_ROW = 141;

/// Whether a grab equals a headless picture: in every pixel, or in every pixel outside the minimap's marker.
std::pair<bool, bool> window_equals(const WindowPicture& w, const support::PngPicture& h) {
    if (w.width != h.width || w.rgba.size() != h.rgba.size() || w.rgba.empty()) return {false, false};
    bool whole = true;
    for (std::size_t i = 0; i < w.rgba.size(); i += 4) {
        if (std::equal(w.rgba.begin() + i, w.rgba.begin() + i + 3, h.rgba.begin() + i)) continue;
        const std::size_t x = i / 4 % w.width, y = i / 4 / w.width;
        if (x < MARKER_FIRST_COLUMN || x >= MARKER_END_COLUMN || y < MARKER_FIRST_ROW || y >= MARKER_END_ROW)
            return {false, false};
        whole = false;
    }
    return {whole, true};
}

/// The keys the window's login form and name entry take, as the road's key script types them headless.
const std::vector<std::string> LOGIN_KEYS = {"w", "a", "n", "d", "e", "r", "e", "r", "Tab",
                                             "s", "e", "s", "a", "m", "e", "Return"};
const std::vector<std::string> NAME_KEYS = {"A", "r", "d", "e", "n", "t", "Return"};

// Under the private X server the road's pad log drives the window along the whole road, as it drives the headless
// run: the same arguments, against the same scripted server, with the login's and the name's keys typed into the
// window when its pad log shows their screens (the key script is the headless run's). The window shows the
// picture stretched over its whole 1024 x 896 with the nearest filter, so that each picture pixel is a square of
// four window pixels, and at most 15 pictures a second (four steps each, which spares the software rasteriser
// without dropping a step). The window keeps the host's time, its steps following the clock, so a grab is taken at a
// step the test knows only roughly (between the pad log's progress before and after it, which is flushed every
// 60 frames): where the headless run's picture stands still, the window's grab in that stretch must be that
// picture, pixel for pixel, but for two screens whose pictures show the typed keys, which the window gets at
// other steps than the key script types them; in the field and the room, the minimap's blinking marker stands
// at another phase in a grab than in every headless capture.
TEST(Road, UnderAPrivateXServerThePadLogDrivesTheWindowAlongTheRoadAndItShowsTheHeadlessPictures) {
    if (!embeds_test_release()) GTEST_SKIP() << "this build embeds no test release";
    std::string why;
    auto display = road_display(why);
    if (!display) GTEST_SKIP() << why;
    const RoadRun& road = headless_road();
    ASSERT_EQ(road.run.status, 0) << road.run.log;
    if (town_blocked(road.run) || field_blocked(road.run)) GTEST_SKIP() << "the field was not built";
    std::vector<StillPicture> stills = still_pictures_of(road.install->dir(), periodic_pictures(road.run.output));
    std::erase_if(stills, [](const StillPicture& s) {
        return s.label == "Lathrim Login" || s.label.starts_with("Character Name Entry");
    });

    const ClientInstall install = road_install("road-window");
    RoadAccountServer server(road_characters());
    const std::string settings_before = file_text(install.dir() / "Settings" / "settings.xml");
    constexpr std::uint32_t SCALE = 2;
    std::string arguments;
    for (const std::string& argument :
         road_arguments(server,
                        {"--pad-log", "window.padlog", "--resolution", "1024x896", "--aspect-mode", "stretch",
                         "--presentation-filter", "nearest", "--fps-cap", "15"},
                        ""))
        arguments += " '" + argument + "'";
    const int pid = start_window_program(install.dir(), display->display(), arguments);
    ASSERT_GT(pid, 0);
    const fs::path pad_log = install.dir() / "window.padlog";
    const fs::path err = install.dir() / "err.txt";
    // Shaders compile on the software rasteriser and the replay runs at the window's pace: the waits are long.
    const bool stepping = wait_for_text(pad_log, "| bytes", 300.0);
    const std::string id = window_id(display->display());
    auto grabber = stepping && !id.empty() ? XWindowGrab::open(display->display(), id, why) : std::nullopt;
    bool login_typed = false, name_typed = false, done = false;
    std::size_t grabs = 0, broken_grabs = 0;
    std::set<std::string> sizes;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(900);
    auto next_grab = std::chrono::steady_clock::now();
    while (grabber && std::chrono::steady_clock::now() < end) {
        done = file_text(err).find("replay: done at frame") != std::string::npos;
        const PadLogProgress before = pad_log_progress(pad_log);
        if (!login_typed && before.status == "Lathrim Login") {
            login_typed = type_x_keys(display->display(), id, LOGIN_KEYS, why);
            if (!login_typed) break;
            // Until the login is sent the window's screens come later than the headless run's: their still
            // pictures are not looked for.
            const int sent = static_cast<int>(pad_log_progress(pad_log).step) + 60;
            std::erase_if(stills, [&](const StillPicture& s) { return s.steps.back() <= sent; });
            continue;
        }
        if (!name_typed && before.status.starts_with("Character Name Entry")) {
            name_typed = type_x_keys(display->display(), id, NAME_KEYS, why);
            if (!name_typed) break;
            continue;
        }
        // A grab holds the X server a while, slowing the window's own pictures: one a second but near a still
        // picture not yet seen.
        const bool near_still = std::any_of(stills.begin(), stills.end(), [&](const StillPicture& still) {
            return !still.matched && std::any_of(still.steps.begin(), still.steps.end(), [&](int s) {
                       return s + 4 >= static_cast<int>(before.step) && s <= static_cast<int>(before.step) + 120;
                   });
        });
        if (!near_still && std::chrono::steady_clock::now() < next_grab && !done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        next_grab = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        const auto grab = grabber->grab();
        if (!grab) break;
        const PadLogProgress after = pad_log_progress(pad_log);
        ++grabs;
        sizes.insert(fmt::format("{}x{}", grab->width, grab->height));
        const WindowPicture picture = picture_of_window(*grab, SCALE);
        if (picture.broken_squares != 0) ++broken_grabs;
        // The picture shown comes from a step no earlier than the last step a redraw ran before the pad log's
        // progress (four at most) and no later than the progress after the grab plus a flush's worth.
        const int first = static_cast<int>(before.step) - 4, last = static_cast<int>(after.step) + 60;
        for (StillPicture& still : stills) {
            if (still.matched || std::none_of(still.steps.begin(), still.steps.end(),
                                              [&](int s) { return s >= first && s <= last; }))
                continue;
            const auto [whole, but_map] = window_equals(picture, still.picture);
            if (but_map && !still.matched_but_map) still.grabbed_at = fmt::format("{}-{}", before.step, after.step);
            still.matched = still.matched || whole;
            still.matched_but_map = still.matched_but_map || but_map;
        }
        if (done) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid, SIGTERM);
    ASSERT_TRUE(support::wait_for_file(install.dir() / "status.txt", 120.0));
    int status = -1;
    std::ifstream(install.dir() / "status.txt") >> status;
    const std::string log = file_text(err);
    ASSERT_TRUE(stepping && !id.empty()) << log;
    // Without the X client library (or a key the display lacks) the window can be neither typed into nor read.
    if (!grabber) GTEST_SKIP() << why;
    if ((!login_typed || !name_typed) && !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(login_typed && name_typed) << log;
    ASSERT_TRUE(done) << log;
    EXPECT_EQ(status, 0) << log;

    // The window played the road the headless run played: the same requests in the same order, the same
    // character, shop, enemy, chest, room and Gate Out, and its pad log's screens in the road's order.
    const support::RoadLog seen = server.log();
    EXPECT_EQ(seen.requests, road.server.requests);
    EXPECT_EQ(seen.characters, road.server.characters);
    EXPECT_EQ(seen.shop_requests, road.server.shop_requests);
    EXPECT_EQ(seen.enemy, road.server.enemy);
    EXPECT_EQ(seen.pickups, road.server.pickups);
    EXPECT_EQ(seen.bag, road.server.bag);
    EXPECT_EQ(seen.room, road.server.room);
    EXPECT_EQ(seen.gate_out_server, road.server.gate_out_server);
    EXPECT_EQ(seen.town_entries, road.server.town_entries);
    const std::string written_log = file_text(pad_log);
    const auto labels = pad_log_labels(written_log);
    EXPECT_TRUE(contains_in_order(labels, ROAD_SCREENS)) << joined(labels);
    EXPECT_TRUE(contains_in_order(labels, {"Lathrim town01", "Lathrim front end - Field", "Lathrim town01"}))
        << joined(labels);

    // Every grab is the render's picture, each pixel a whole square of the window.
    ASSERT_GT(grabs, 0u);
    EXPECT_EQ(sizes, std::set<std::string>{"1024x896"});
    EXPECT_EQ(broken_grabs, 0u) << "of " << grabs << " grabs";
    // Where the headless run's picture stands still the window shows it: in every pixel on the front end's
    // screens and in the town, in every pixel but the minimap's marker in the field and its room.
    ASSERT_FALSE(stills.empty());
    for (const StillPicture& still : stills) {
        const std::string where =
            fmt::format("{} at steps {}..{}", still.label, still.steps.front(), still.steps.back());
        if (still.label == "Lathrim front end - Field") {
            EXPECT_TRUE(still.matched_but_map) << where;
        } else {
            EXPECT_TRUE(still.matched) << where;
        }
        const char* seen = still.matched ? "equal" : still.matched_but_map ? "equal but the marker" : "not seen";
        std::cout << where << ": " << seen << (still.grabbed_at.empty() ? "" : " in the grab at " + still.grabbed_at)
                  << "\n";
    }

    // The files the run leaves: the settings as they were; the character's notification feed as the headless run
    // leaves it; no inventory preferences and no console history (nothing was typed into the console); the pad
    // log with the replayed pads in their order.
    EXPECT_EQ(file_text(install.dir() / "Settings" / "settings.xml"), settings_before);
    const std::string feed = "Data/Notifications/" + data::to_hex_string(support::road_identity(ROAD_SLOT)) + ".xml";
    EXPECT_EQ(file_text(install.dir() / feed), file_text(road.install->dir() / feed));
    EXPECT_FALSE(file_text(install.dir() / feed).empty());
    EXPECT_FALSE(fs::exists(install.dir() / "Data" / "InventoryPreferences"));
    EXPECT_FALSE(fs::exists(install.dir() / "Logs" / "console_history.txt"));
    const auto replayed = pad_frames(file_text(road_data("road.padlog")));
    const auto written = pad_frames(written_log);
    ASSERT_GE(written.size(), replayed.size());
    EXPECT_TRUE(std::equal(replayed.begin(), replayed.end(), written.begin()));
    // It replays as it was written.
    const ClientRun again = install.run({"--replay", "window.padlog", "--shot", "again.png"});
    EXPECT_EQ(again.status, 0) << again.log;
}

// Under the private X server the window's console takes typed lines: the backquote key opens it, a line of the
// shell's own (the version, typed after a space) and a line handed to the game (the town's crowd, which the front
// end answers outside a town) are run, and both are kept in the console history beside the program, after the
// line it held before the run; the pad log the run writes holds the line handed to the game, not the shell's.
// The X client library types the keys the window reads.
TEST(Road, UnderAPrivateXServerTheConsolesTypedLinesAreKeptInItsHistoryAndTheGamesInThePadLog) {
    if (!embeds_test_release()) GTEST_SKIP() << "this build embeds no test release";
    std::string why;
    auto display = road_display(why);
    if (!display) GTEST_SKIP() << why;
    const ClientInstall install = road_install("road-console");
    const fs::path history = install.dir() / "Logs" / "console_history.txt";
    fs::create_directories(history.parent_path());
    std::ofstream(history, std::ios::binary) << "fps on\n";
    const int pid = start_window_program(install.dir(), display->display(), "--pad-log console.padlog");
    ASSERT_GT(pid, 0);
    // The pad log holds its first frames once the game has stepped a second: the window is up and reads its keys.
    const bool stepping = wait_for_text(install.dir() / "console.padlog", "| bytes", 300.0);
    const std::string id = window_id(display->display());
    bool typed = false;
    if (stepping && !id.empty()) {
        typed = road::type_x_keys(display->display(), id,
                                  {"grave", "space", "v", "e", "r", "s", "i", "o", "n", "Return", "c", "r", "o", "w",
                                   "d", "space", "5", "Return", "grave"},
                                  why);
    }
    const bool kept = typed && wait_for_text(history, "crowd 5", 60.0);
    kill(pid, SIGTERM);
    ASSERT_TRUE(support::wait_for_file(install.dir() / "status.txt", 120.0));
    const std::string log = file_text(install.dir() / "err.txt");
    ASSERT_TRUE(stepping && !id.empty()) << log;
    if (!typed) GTEST_SKIP() << why;
    ASSERT_TRUE(kept) << log;
    EXPECT_EQ(file_text(history), "fps on\nversion\ncrowd 5\n");
    const std::string pad_log = file_text(install.dir() / "console.padlog");
    EXPECT_NE(pad_log.find("\nconsole crowd 5\n"), std::string::npos) << pad_log.substr(0, 400);
    EXPECT_EQ(pad_log.find("console version"), std::string::npos);
}

// A party member from a second client, played by a second program: headless, against the road server's second
// session (an account of its own, served on an endpoint of its own), it logs in, creates its own character
// ("Corwin") and arrives in the town as the road does, then walks to and fro beside the item shop along its own
// pad log until it is stopped. The server hands the pose of each of its reports to the first program's town
// answers, where it is the town's other player and the party's member; once the first program has come, the
// member's session answers no faster than the first's, so that the two keep step. The first program plays the
// party road (the join's notice closed by Confirm); back in the town at the road's end it stands at the shop while
// the member walks its square beside it. The road alone against a server whose member never comes (no other
// player, no party) takes the same picture there at every step but for the minimap's blinking marker; the party
// road's pictures differ from it above the status slots by the member's body, drawn at no fewer than four places.
constexpr int MEMBER_WALK_FROM = 3100, MEMBER_WALK_TO = 60000, MEMBER_LEG = 24;
constexpr int RETURN_STILL_FIRST = 5440, RETURN_STILL_LAST = 5880;

/// A leg of the member's walk: the left stick's bytes, held for the steps.
struct MemberLeg {
    const char* stick;
    int steps;
};
// The stick bytes 1 and 255 lie one short of full either way (0 would push one further up or left).
constexpr MemberLeg MEMBER_SQUARE[] = {{"128 1", MEMBER_LEG}, {"255 128", MEMBER_LEG}, {"128 255", MEMBER_LEG},
                                       {"1 128", MEMBER_LEG}};

// The road's walk in the town, the stick forward from the shop.
constexpr int ROAD_TOWN_WALK_FIRST = 3600, ROAD_TOWN_WALK_LAST = 3749;

/// The member's pad log: the road's up to `walk_from`, then the legs in turn, again and again. With a town walk of
/// its own, the road's walk in the town is left at rest and the member's press takes its steps, which the road
/// leaves idle otherwise; else the reason why not.
std::optional<std::string> write_member_pad_log(const fs::path& out, int walk_from = MEMBER_WALK_FROM,
                                                std::span<const MemberLeg> legs = MEMBER_SQUARE,
                                                const std::optional<PadPress>& town_walk = std::nullopt) {
    std::ifstream in(road_data("road.padlog"), std::ios::binary);
    std::ofstream file(out, std::ios::binary);
    static const std::regex frame(R"(^(\d+) (\S+) \| bytes (\d+ \d+ \d+ \d+) buttons ([0-9a-f]{4}) \|$)");
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, m, frame)) {
            const int step = std::stoi(m[1].str());
            if (step >= walk_from) break;
            const bool road_walk = step >= ROAD_TOWN_WALK_FIRST && step <= ROAD_TOWN_WALK_LAST;
            if (town_walk && step >= town_walk->first_step && step <= town_walk->last_step) {
                if (!road_walk && (m[3].str() != "128 128 128 128" || m[4].str() != "0000"))
                    return fmt::format("the road's pad log presses at step {}", step);
                line = fmt::format("{} {} | bytes {} buttons {} |", step, m[2].str(), town_walk->bytes, town_walk->buttons);
            } else if (town_walk && road_walk) {
                line = fmt::format("{} {} | bytes 128 128 128 128 buttons 0000 |", step, m[2].str());
            }
        }
        file << line << "\n";
    }
    int round = 0;
    for (const MemberLeg& leg : legs) round += leg.steps;
    if (round <= 0) return "the member's walk has no steps";
    for (int step = walk_from; step <= MEMBER_WALK_TO; ++step) {
        int at = (step - walk_from) % round;
        std::size_t leg = 0;
        while (at >= legs[leg].steps) at -= legs[leg++].steps;
        file << step << " kept | bytes " << legs[leg].stick << " 128 128 buttons 0000 |\n";
    }
    if (!file.flush()) return "cannot write " + out.string();
    return std::nullopt;
}

/// The member's key script: the road's, with its own character's name.
std::optional<std::string> write_member_keys(const fs::path& out) {
    std::string keys = file_text(road_data("road.keys"));
    const auto at = keys.find("text Ardent");
    if (at == std::string::npos) return "the road's key script names no Ardent";
    keys.replace(at, std::string("text Ardent").size(), "text Corwin");
    std::ofstream(out, std::ios::binary) << keys;
    return std::nullopt;
}

/// The road alone against a server with the party script whose second session no client takes: no other player.
RoadRun run_member_alone(const std::string& name, const support::RoadPartyScript& script) {
    RoadRun road;
    road.install = std::make_unique<ClientInstall>(road_install(name));
    RoadAccountServer alone(road_characters(), {}, 8, {}, {}, script);
    road.run = road.install->run(road_arguments(alone, {"--shot", "road.png", "--every", "20"}));
    road.server = alone.log();
    return road;
}

/// Writes into `pads` the member's pad log (walking the legs from `walk_from`) and key script, and the party road's
/// pad log; else the reason why not.
std::optional<std::string> write_member_pads(const fs::path& pads, int walk_from, std::span<const MemberLeg> legs,
                                             const std::optional<PadPress>& town_walk = std::nullopt) {
    if (auto refused = write_member_pad_log(pads / "member.padlog", walk_from, legs, town_walk)) return refused;
    if (auto refused = write_member_keys(pads / "member.keys")) return refused;
    return write_party_pad_log(pads / "party.padlog");
}

/// The first program's party road (the pad log in `pads`) against the server.
RoadRun play_party_road(const std::string& name, const RoadAccountServer& server, const fs::path& pads) {
    RoadRun party;
    party.install = std::make_unique<ClientInstall>(road_install(name));
    party.run = party.install->run(road_arguments(server, {"--shot", "road.png", "--every", "20"}, "road.keys",
                                                  (pads / "party.padlog").string()));
    party.server = server.log();
    return party;
}

/// Stops the member's program: whether it still ran, whether it stopped, and its log.
struct StoppedMember {
    bool was_running = false;
    bool stopped = false;
    std::string log;
};
StoppedMember stop_member_program(const ClientInstall& member, int pid) {
    StoppedMember out{.was_running = !fs::exists(member.dir() / "status.txt")};
    kill(pid, SIGTERM);
    out.stopped = support::wait_for_file(member.dir() / "status.txt", 120.0);
    out.log = file_text(member.dir() / "err.txt");
    return out;
}

/// Starts the member's program, headless, against the server's second endpoint with the pad log and keys written
/// in `pads`; its pid (0 when it did not start).
int start_member_program(const ClientInstall& member, const RoadAccountServer& server, const fs::path& pads) {
    std::string arguments;
    for (const std::string& argument :
         {std::string("--connect"), server.member_address_text(), std::string("--tls-ca"),
          support::TlsCertificates::shared().ca_cert.string(), std::string("--server-name"), std::string("127.0.0.1"),
          std::string("--replay"), (pads / "member.padlog").string(), std::string("--keys"),
          (pads / "member.keys").string(), std::string("--shot"), std::string("member.png")})
        arguments += " '" + argument + "'";
    return start_program(member.dir(), "-u DISPLAY SDL_VIDEODRIVER=dummy", arguments);
}

TEST(Road, APartyMemberPlayedByASecondProgramIsSeenWalkingBesideThePlayer) {
    if (!embeds_test_release()) GTEST_SKIP() << "this build embeds no test release";
    // The road without the member: a server whose second session no client takes lists no other player.
    const RoadRun road = run_member_alone("road-member-alone", {.member_client = true});
    ASSERT_EQ(road.run.status, 0) << road.run.log;
    if (town_blocked(road.run) || field_blocked(road.run)) GTEST_SKIP() << "the field was not built";
    const fs::path pads = support::scratch_dir("road-member-pads");
    const auto refused = write_member_pads(pads, MEMBER_WALK_FROM, MEMBER_SQUARE);
    ASSERT_FALSE(refused) << *refused;

    RoadAccountServer server(road_characters(), {}, 8, {}, {}, {.with_other_player = true, .member_client = true});
    const ClientInstall member = road_install("road-member");
    const int pid = start_member_program(member, server, pads);
    ASSERT_GT(pid, 0);
    // The first program starts once the member walks in the town.
    const auto walking = [&] {
        const support::RoadLog seen = server.member_log();
        return !seen.town_walks.empty() && seen.town_walks.back().farthest > 50.0f;
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(600);
    while (!walking() && !fs::exists(member.dir() / "status.txt") && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const bool member_walked = walking();
    RoadRun party;
    if (member_walked) party = play_party_road("road-member-party", server, pads);
    const StoppedMember stopped = stop_member_program(member, pid);
    ASSERT_TRUE(stopped.stopped);
    ASSERT_TRUE(member_walked) << stopped.log;
    EXPECT_TRUE(stopped.was_running) << "the member stopped before the first program ended:\n" << stopped.log;
    ASSERT_EQ(party.run.status, 0) << party.run.log;

    // The member's own session: its login, its new character, its start and its entry into the town, where it
    // walked and stayed.
    const support::RoadLog members = server.member_log();
    EXPECT_TRUE(contains_in_order(members.requests, ROAD_REQUESTS)) << joined(members.requests);
    EXPECT_EQ(members.characters, std::vector<std::string>{"Corwin"});
    EXPECT_EQ(members.town_entries, 1);
    EXPECT_FALSE(members.warp_words) << "the member stays in the town";
    // The first program's road, with the member in the party and its poses handed over.
    EXPECT_EQ(party.server.requests, road.server.requests);
    EXPECT_EQ(party.server.party, (std::vector<std::string>{"Ardent", "Corwin"}));
    EXPECT_EQ(party.server.party_joins, std::vector<int>{1});
    EXPECT_GT(party.server.relayed_member.size(), 20u) << "the member's poses were handed over as it walked";

    // Back in the town, the player stands at the shop.
    const auto a = road.install->dir();
    const auto b = party.install->dir();
    // Above the status slots the road alone changes only in the minimap's blinking player marker.
    constexpr std::size_t SLOTS_FIRST_ROW = 400;
    constexpr std::array<std::size_t, 4> TOWN_MARKER{37, 122, 58, 143};
    std::set<std::array<std::size_t, 4>> places;
    for (int step = RETURN_STILL_FIRST; step <= RETURN_STILL_LAST; step += 20) {
        const auto blink = changed_box(picture_at(a, RETURN_STILL_FIRST), picture_at(a, step), 0, SLOTS_FIRST_ROW);
        EXPECT_TRUE(!blink || ((*blink)[0] >= TOWN_MARKER[0] && (*blink)[1] >= TOWN_MARKER[1] &&
                               (*blink)[2] <= TOWN_MARKER[2] && (*blink)[3] <= TOWN_MARKER[3]))
            << step << ": the road alone stands still, but for " << (blink ? fmt::format("{}", fmt::join(*blink, " ")) : "");
        const auto body = changed_box(picture_at(a, step), picture_at(b, step), 0, SLOTS_FIRST_ROW);
        if (body) places.insert(*body);
    }
    EXPECT_GE(places.size(), 4u) << "the member is drawn where it walks";
}

// The party member played by a second program follows the player into the field and back. The member's program
// plays the road's pad log through the town (the shop, then a short walk of its own aside of the shop, which has
// the warp allowed and leaves it standing where the player at the shop sees it) into the field, where from step
// 3800 it walks the square, again and again; the first program plays the party road. Both start at once, and the
// server keeps their sessions in step, report for report, so that the member is in the field when the player
// arrives, at the same spot. The member's field reports reach the first program's field answers, which list it
// where the latest put it. While the player stands in the field after its arrival (until it walks to the chest),
// the first program's pictures differ from a run whose member never comes, above the status slots and outside the
// minimap (where the member's marker moves too), by what the member draws: its body's shadow and name plate, and
// the target marker while it is the target, within a box of a body's size, whose centre stands at no fewer than
// four places at least 8 pixels apart. The member follows the player back: some reports after the player has come
// back to the town through its Gate Out, the member's session gives the member its own (a party member chooses
// none in a field), it goes back through the area server to the root town, arrives at the shop where the player
// stands, and walks its square there. Until then the player's pictures are the road's alone (its last town spot,
// in view of the shop, is not listed while it is away); from then on they show it at four or more places.
constexpr int FIELD_MEMBER_FROM = 3800, FIELD_STILL_FIRST = 3800, FIELD_STILL_LAST = 4280, FIELD_MEMBER_LEG = 16;
// Ten steps to the left walk a few hundred units: enough for the warp, and near the shop.
const PadPress FIELD_MEMBER_TOWN_WALK{.first_step = ROAD_TOWN_WALK_FIRST, .last_step = ROAD_TOWN_WALK_FIRST + 9,
                                      .bytes = "1 128 128 128"};
// The member comes back no sooner than this many steps after the player (the server's reports before its Gate Out
// and the field's exit take more).
constexpr int MEMBER_BACK_AFTER = 120;
constexpr MemberLeg FIELD_MEMBER_SQUARE[] = {{"128 1", FIELD_MEMBER_LEG}, {"255 128", FIELD_MEMBER_LEG},
                                             {"128 255", FIELD_MEMBER_LEG}, {"1 128", FIELD_MEMBER_LEG}};
// The minimap, and the target's label, which names the member while it is the target.
constexpr Region FIELD_MINIMAP{340, 33, 500, 219}, FIELD_TARGET_LABEL{35, 96, 200, 146};

/// The step of the first picture of the town after the field (0 when the run shows none).
int town_return_step(const std::vector<Picture>& pictures) {
    bool field = false;
    for (const Picture& p : pictures) {
        if (p.label.find("Lathrim front end - Field") != std::string::npos) field = true;
        else if (field && p.label.find("Lathrim town01") != std::string::npos)
            return std::stoi(fs::path(p.file).stem().string().substr(5));
    }
    return 0;
}

/// Adds the box's centre to the places unless one lies within `apart` pixels of it.
void add_place(std::vector<std::array<double, 2>>& places, const std::array<std::size_t, 4>& box, double apart) {
    const std::array<double, 2> centre{(box[0] + box[2]) / 2.0, (box[1] + box[3]) / 2.0};
    if (std::ranges::none_of(places, [&](const std::array<double, 2>& p) {
            return std::hypot(p[0] - centre[0], p[1] - centre[1]) < apart;
        }))
        places.push_back(centre);
}

TEST(Road, APartyMemberPlayedByASecondProgramFollowsThePlayerIntoTheFieldAndBackAndIsSeenWalkingInEach) {
    if (!embeds_test_release()) GTEST_SKIP() << "this build embeds no test release";
    // The road without the member: a server whose second session no client takes lists no other player.
    constexpr support::RoadPartyScript ALONE{.member_client = true, .member_to_field = true};
    const RoadRun road = run_member_alone("road-field-member-alone", ALONE);
    ASSERT_EQ(road.run.status, 0) << road.run.log;
    if (town_blocked(road.run) || field_blocked(road.run)) GTEST_SKIP() << "the field was not built";
    const fs::path pads = support::scratch_dir("road-field-member-pads");
    const auto refused = write_member_pads(pads, FIELD_MEMBER_FROM, FIELD_MEMBER_SQUARE, FIELD_MEMBER_TOWN_WALK);
    ASSERT_FALSE(refused) << *refused;

    support::RoadPartyScript script = ALONE;
    script.with_other_player = true;
    RoadAccountServer server(road_characters(), {}, 8, {}, {}, script);
    const ClientInstall member = road_install("road-field-member");
    const int pid = start_member_program(member, server, pads);
    ASSERT_GT(pid, 0);
    const RoadRun party = play_party_road("road-field-member-party", server, pads);
    const StoppedMember stopped = stop_member_program(member, pid);
    ASSERT_TRUE(stopped.stopped);
    const std::string& member_log = stopped.log;
    EXPECT_TRUE(stopped.was_running) << "the member stopped before the first program ended:\n" << member_log;
    ASSERT_EQ(party.run.status, 0) << party.run.log;

    // The member's own session: its login, its new character, its start and entry into the town, the warp, the
    // transfer into the player's field, and its walk there.
    const support::RoadLog members = server.member_log();
    std::vector<std::string> member_road = ROAD_REQUESTS;
    member_road.insert(member_road.end(), {"9", "10", "11"});
    EXPECT_TRUE(contains_in_order(members.requests, member_road)) << joined(members.requests) << member_log;
    EXPECT_EQ(members.characters, std::vector<std::string>{"Corwin"});
    EXPECT_EQ(members.field_words, party.server.field_words) << "the member goes into the player's field";
    ASSERT_TRUE(members.first_field_position && members.last_field_position) << member_log;
    EXPECT_EQ(members.first_field_position, party.server.first_field_position) << "both arrive at the field's spot";
    EXPECT_TRUE(members.enemy.empty() && !members.chest_position && members.room.empty())
        << "the member's own field answers list only its character";
    // The first program's road is the road without the member (the same screens, requests, enemy, chest, room and
    // walk), with the member in the party and its field poses handed over as it walked.
    EXPECT_EQ(label_sequence(periodic_pictures(party.run.output)), label_sequence(periodic_pictures(road.run.output)));
    EXPECT_EQ(party.server.requests, road.server.requests);
    EXPECT_EQ(party.server.enemy, road.server.enemy);
    EXPECT_EQ(party.server.pickups, road.server.pickups);
    EXPECT_EQ(party.server.chest_position, road.server.chest_position);
    EXPECT_EQ(party.server.room, road.server.room);
    EXPECT_EQ(party.server.party, (std::vector<std::string>{"Ardent", "Corwin"}));
    EXPECT_EQ(party.server.party_joins, std::vector<int>{1});
    EXPECT_GT(party.server.relayed_field_member.size(), 20u) << "the member's field poses were handed over";
    // Kept in step, the two arrive together: the first answer that lists the member puts it at the arrival spot
    // (on the ground; its height settles after the first report).
    ASSERT_FALSE(party.server.relayed_field_member.empty());
    const auto& seen_first = party.server.relayed_field_member.front();
    EXPECT_EQ((std::array{seen_first[0], seen_first[1]}),
              (std::array{(*members.first_field_position)[0], (*members.first_field_position)[1]}))
        << "the member arrives with the player";

    const auto a = road.install->dir();
    const auto b = party.install->dir();
    constexpr std::size_t SLOTS_FIRST_ROW = 400, BODY_COLUMNS = 128, BODY_ROWS = 180;
    constexpr double MIN_PLACE_APART = 8.0;
    std::vector<std::array<double, 2>> places;
    for (int step = FIELD_STILL_FIRST; step <= FIELD_STILL_LAST; step += 20) {
        const auto body =
            changed_box(picture_at(a, step), picture_at(b, step), 0, SLOTS_FIRST_ROW, {FIELD_MINIMAP, FIELD_TARGET_LABEL});
        EXPECT_TRUE(body) << step << ": the member is drawn";
        if (!body) continue;
        const auto& [first_column, first_row, end_column, end_row] = *body;
        EXPECT_TRUE(end_column - first_column <= BODY_COLUMNS && end_row - first_row <= BODY_ROWS)
            << step << ": more than the member differs, at " << fmt::format("{}", fmt::join(*body, " "));
        // A place is the box's centre: the target marker pulses about the member, which moves no centre.
        add_place(places, *body, MIN_PLACE_APART);
    }
    EXPECT_GE(places.size(), 4u) << "the member is drawn where it walks";

    // The member follows the player back: its session gave it the Gate Out to its area server, and it went back
    // through the area server's switch and entry to the root town, where it reported and walked.
    EXPECT_EQ(members.gate_out_server, std::optional<std::uint16_t>(1)) << "the member's session gave it the Gate Out";
    EXPECT_TRUE(contains_in_order(members.requests, {"10", "11", "5", "6", "9"})) << joined(members.requests);
    EXPECT_EQ(members.town_entries, 2);
    ASSERT_EQ(members.town_walks.size(), 2u) << "the member reports from the root town again";
    EXPECT_GT(members.town_walks[1].farthest, 100.0f) << "the member walks in the town";
    // The first program's town answers list it again, from where it arrived, as its reports put it.
    EXPECT_GT(party.server.relayed_returned_member.size(), 20u) << "the member's town poses were handed over";
    if (!party.server.relayed_returned_member.empty()) {
        const auto& back_first = party.server.relayed_returned_member.front();
        EXPECT_EQ((std::array{back_first[0], back_first[1]}),
                  (std::array{members.town_walks[1].first[0], members.town_walks[1].first[1]}))
            << "the member is listed where it arrived";
    }
    // Back in the town before the member, the player stands at the shop: the first picture that differs from the
    // road alone above the status slots comes once the member is back, and from then on it is drawn, a body's
    // size, where it walks.
    const int town_back = town_return_step(periodic_pictures(party.run.output));
    ASSERT_GT(town_back, 0) << "the player came back to the town";
    int member_back = 0;
    places.clear();
    for (int step = town_back; step <= RETURN_STILL_LAST; step += 20) {
        const auto body = changed_box(picture_at(a, step), picture_at(b, step), 0, SLOTS_FIRST_ROW);
        if (!body) continue;
        if (member_back == 0) member_back = step;
        const auto& [first_column, first_row, end_column, end_row] = *body;
        EXPECT_TRUE(end_column - first_column <= BODY_COLUMNS && end_row - first_row <= BODY_ROWS)
            << step << ": more than the member differs, at " << fmt::format("{}", fmt::join(*body, " "));
        add_place(places, *body, MIN_PLACE_APART);
    }
    ASSERT_GT(member_back, 0) << "the member is not drawn in the town after the player's return at " << town_back;
    EXPECT_GE(member_back - town_back, MEMBER_BACK_AFTER)
        << "the player back at " << town_back << " sees the member at " << member_back << ", before it came back";
    EXPECT_GE(places.size(), 4u) << "the member is drawn where it walks in the town";
}

// A window run killed part way along the road, past the login: the road's pad log with an item marked in the
// personal menu once the player is back in the town (killed_road_marks), the login's and the name's keys typed as
// the window road types them, and console lines typed (KILLED_ROAD_LINES, each at its step, after a history that
// held "fps on"), so that the notification feed, the inventory preferences, the console history and the pad log
// are all being written along it. Each seed chooses the step at which the run is killed (SIGKILL once the pad log
// shows it). Each file is then its state before the run or one the run writes at a step, byte for byte:
// - the settings: as before (the run changes none);
// - the notification feed: absent, or the file a whole run of the same pad log leaves (headless: the same steps
//   write the same records); the inventory preferences: absent, the whole run's file (the item marked) or that
//   file without its one item (the mark taken off); each present if it was before the kill;
// - the console history: the lines it held and the first n typed lines, one a line, n no fewer than the history
//   showed before the kill;
// - the pad log: the run's header and its frame lines from step 1 up to some step, no fewer than it showed before
//   the kill, each with the replayed pad of its step, and nothing after the last line end.
struct KilledRoadLine {
    int step;
    std::string text;
};
const std::vector<KilledRoadLine> KILLED_ROAD_LINES = {
    {2500, "version"}, {3300, "help"}, {4000, "version"}, {4800, "help"}, {5500, "version"}, {6100, "help"}};
// Back in the town: the personal menu (Triangle), its Items page (Down, Circle), the tab of the chest's item
// (Right); then three times its tools (Square) and Favourite (Down, Circle), which marks it, takes the mark off and
// marks it again; the menu closed (Cross twice).
std::vector<PadPress> killed_road_marks() {
    std::vector<PadPress> presses = {{.first_step = 5960, .last_step = 5960, .buttons = "0010"},
                                     {.first_step = 6000, .last_step = 6000, .buttons = "4000"},
                                     {.first_step = 6020, .last_step = 6020, .buttons = "0020"},
                                     {.first_step = 6040, .last_step = 6040, .buttons = "2000"}};
    for (const int at : {6060, 6160, 6260})
        presses.insert(presses.end(), {{.first_step = at, .last_step = at, .buttons = "0080"},
                                       {.first_step = at + 20, .last_step = at + 20, .buttons = "4000"},
                                       {.first_step = at + 40, .last_step = at + 40, .buttons = "0020"}});
    presses.insert(presses.end(), {{.first_step = 6360, .last_step = 6360, .buttons = "0040"},
                                   {.first_step = 6380, .last_step = 6380, .buttons = "0040"}});
    return presses;
}
constexpr int KILLED_ROAD_STEPS = 6500;
// Each seed kills the run at a step of its own stretch of the road past the login: the town and the field up to
// the chest (the console history and the pad log written), the chest's item received until the way back (the
// notification feed too), and the marks (the inventory preferences too).
constexpr std::array<std::pair<int, int>, 3> KILL_STRETCHES{{{2400, 4500}, {4500, 6080}, {6080, 6450}}};

/// The frame lines of a pad log from step 1 on, whole lines only (numbered, with their pads); nothing when a line
/// is not one.
std::optional<std::vector<std::string>> pad_log_frames_in_order(const std::string& text, std::string& why) {
    static const std::regex frame(R"(^(\d+) .*\| (bytes \d+ \d+ \d+ \d+ buttons [0-9a-f]{4}) \|.*$)");
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (!std::regex_match(line, m, frame)) {
            why = "not a frame line: " + line;
            return std::nullopt;
        }
        if (std::stoull(m[1].str()) != out.size() + 1) {
            why = fmt::format("line {} numbers step {}", out.size() + 1, m[1].str());
            return std::nullopt;
        }
        out.push_back(m[2].str());
    }
    return out;
}

/// One seed's window run of the killed road: its own install, account server and display, and what its loop saw.
/// Keys are typed on a thread of their own, so that the other runs' kills are not held up; the run is killed once
/// its pad log reaches the kill step, or let go when it cannot go on.
struct KilledRun {
    std::uint32_t seed = 0;
    int kill_step = 0;
    std::unique_ptr<ClientInstall> install;
    std::unique_ptr<RoadAccountServer> server;
    std::optional<support::XvfbDisplay> display;
    fs::path history, pad_log, feed, preferences;
    std::string settings_before;
    int pid = 0;
    std::chrono::steady_clock::time_point stepping_end, end;
    bool stepping = false, login_typed = false, name_typed = false, typed = true, killed = false;
    std::string id, why;
    std::size_t lines_typed = 0;
    enum class Typing { none, login, name, line } typing = Typing::none;
    std::future<bool> keys;
    PadLogProgress progress;
    // What the files showed just before the kill.
    std::string history_seen;
    bool feed_seen = false, preferences_seen = false;
    std::size_t frames_seen = 0;

    KilledRun() = default;
    KilledRun(const KilledRun&) = delete;
    KilledRun& operator=(const KilledRun&) = delete;
    ~KilledRun() {
        if (keys.valid()) keys.wait();
        if (pid > 0 && !killed) kill(pid, SIGKILL);
    }

    void type(Typing what, std::vector<std::string> sequence) {
        typing = what;
        keys = std::async(std::launch::async, [display = display->display(), id = id, sequence = std::move(sequence),
                                               why = &why] { return type_x_keys(display, id, sequence, *why); });
    }

    /// One look at the run: true once it is killed or let go.
    bool step() {
        const auto now = std::chrono::steady_clock::now();
        if (keys.valid()) {
            if (keys.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
            const bool ok = keys.get();
            typed = ok;
            if (typing == Typing::login) login_typed = ok;
            if (typing == Typing::name) name_typed = ok;
            if (typing == Typing::line) lines_typed += ok ? 1 : 0;
            typing = Typing::none;
        }
        if (!stepping) {
            stepping = file_text(pad_log).find("| bytes") != std::string::npos;
            if (!stepping) return now >= stepping_end && stop();
            id = window_id(display->display());
        }
        bool go_on = !id.empty() && typed && now < end && !fs::exists(install->dir() / "status.txt");
        if (go_on) {
            progress = pad_log_progress(pad_log);
            if (static_cast<int>(progress.step) >= kill_step) {
                go_on = false;
            } else if (!login_typed && progress.status == "Lathrim Login") {
                type(Typing::login, LOGIN_KEYS);
            } else if (!name_typed && progress.status.starts_with("Character Name Entry")) {
                type(Typing::name, NAME_KEYS);
            } else if (lines_typed < KILLED_ROAD_LINES.size() &&
                       static_cast<int>(progress.step) >= KILLED_ROAD_LINES[lines_typed].step) {
                std::vector<std::string> sequence = {"grave"};
                for (const char c : KILLED_ROAD_LINES[lines_typed].text) sequence.emplace_back(1, c);
                sequence.insert(sequence.end(), {"Return", "grave"});
                type(Typing::line, std::move(sequence));
            }
        }
        return !go_on && stop();
    }

    /// Notes what the files show and kills the run; true.
    bool stop() {
        history_seen = file_text(history);
        feed_seen = fs::exists(install->dir() / feed);
        preferences_seen = fs::exists(install->dir() / preferences);
        frames_seen = pad_frames(file_text(pad_log)).size();
        kill(pid, SIGKILL);
        killed = true;
        return true;
    }
};

/// A killed run's files against the whole run's records.
void expect_killed_run_left_files_whole(const KilledRun& run, const fs::path& feed, const std::string& whole_feed,
                                        const fs::path& preferences, const std::string& whole_preferences,
                                        const std::string& unmarked, const std::vector<std::string>& replayed) {
    SCOPED_TRACE(fmt::format("seed {}: killed at step {}", run.seed, run.kill_step));
    const fs::path dir = run.install->dir();
    ASSERT_TRUE(support::wait_for_file(dir / "status.txt", 60.0));
    const std::string log = file_text(dir / "err.txt");
    ASSERT_TRUE(run.stepping && !run.id.empty()) << log;
    if (!run.typed) GTEST_SKIP() << run.why;
    ASSERT_GE(static_cast<int>(run.progress.step), run.kill_step) << "the run ended before its kill\n" << log;

    EXPECT_EQ(file_text(dir / "Settings" / "settings.xml"), run.settings_before);
    for (const auto& [file, texts, seen] :
         {std::tuple{feed, std::vector{whole_feed}, run.feed_seen},
          std::tuple{preferences, std::vector{whole_preferences, unmarked}, run.preferences_seen}}) {
        if (fs::exists(dir / file)) {
            const std::string text = file_text(dir / file);
            EXPECT_TRUE(std::ranges::find(texts, text) != texts.end()) << file << ": " << text;
        } else {
            EXPECT_FALSE(seen) << file << " was there before the kill";
        }
    }
    std::vector<std::string> histories = {"fps on\n"};
    for (const KilledRoadLine& line : KILLED_ROAD_LINES) histories.push_back(histories.back() + line.text + "\n");
    const std::string history_after = file_text(run.history);
    const auto kept = std::find(histories.begin(), histories.end(), history_after);
    EXPECT_TRUE(kept != histories.end()) << history_after;
    EXPECT_GE(history_after.size(), run.history_seen.size()) << history_after;
    EXPECT_LE(static_cast<std::size_t>(kept - histories.begin()), run.lines_typed);

    const std::string written = file_text(run.pad_log);
    const std::string header = "Ostwend v";
    ASSERT_TRUE(written.starts_with(header)) << written.substr(0, 200);
    const auto first_frame = written.find("\n1 ");
    ASSERT_NE(first_frame, std::string::npos) << written.substr(0, 200);
    ASSERT_TRUE(written.ends_with("\n")) << "a torn last line: " << written.substr(written.size() - 80);
    std::string frames_why;
    const auto frames = pad_log_frames_in_order(written.substr(first_frame + 1), frames_why);
    ASSERT_TRUE(frames) << frames_why;
    EXPECT_GE(frames->size(), run.frames_seen);
    ASSERT_LE(frames->size(), replayed.size());
    EXPECT_TRUE(std::equal(frames->begin(), frames->end(), replayed.begin()));
    std::cout << fmt::format("seed {}: killed at {}, pad log at {} ({} frames; feed {}, preferences {}, {} history "
                             "lines)\n",
                             run.seed, run.kill_step, run.progress.step, frames->size(), fs::exists(dir / feed),
                             fs::exists(dir / preferences), kept - histories.begin());
}

TEST(Road, ARunKilledAtARandomStepLeavesEveryFileWholeOrAsItWas) {
    if (!embeds_test_release()) GTEST_SKIP() << "this build embeds no test release";
    std::string why;
    if (!support::program_available("xwininfo")) GTEST_SKIP() << "xwininfo is not installed (package x11-utils)";
    const fs::path pads = support::scratch_dir("road-kill-pads") / "kill.padlog";
    const auto refused = write_road_pad_log_with(pads, killed_road_marks(), KILLED_ROAD_STEPS);
    ASSERT_FALSE(refused) << *refused;
    const auto replayed = pad_frames(file_text(pads));

    // The whole run's records, from a headless run of the same pad log.
    const RoadRun whole = run_road("road-kill-whole", {"--shot", "whole.png"}, pads.string());
    ASSERT_EQ(whole.run.status, 0) << whole.run.log;
    if (town_blocked(whole.run) || field_blocked(whole.run)) GTEST_SKIP() << "the field was not built";
    const std::string character = data::to_hex_string(support::road_identity(ROAD_SLOT)) + ".xml";
    const fs::path feed = fs::path("Data") / "Notifications" / character;
    const fs::path preferences = fs::path("Data") / "InventoryPreferences" / character;
    const std::string whole_feed = file_text(whole.install->dir() / feed);
    const std::string whole_preferences = file_text(whole.install->dir() / preferences);
    ASSERT_FALSE(whole_feed.empty());
    // The marks' records: the item marked (the whole run's last) and the mark taken off.
    const auto item_at = whole_preferences.find("<item>");
    const auto item_end = whole_preferences.find("</item>");
    ASSERT_TRUE(item_at != std::string::npos && item_end != std::string::npos) << whole_preferences;
    ASSERT_EQ(whole_preferences.find("<item>", item_at + 1), std::string::npos) << whole_preferences;
    const std::string unmarked = whole_preferences.substr(0, item_at) + whole_preferences.substr(item_end + 7);

    // The three seeds' window runs at once, each on its own display, so that each finds and types into its own
    // window.
    std::array<KilledRun, 3> runs;
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
        KilledRun& run = runs[seed - 1];
        run.seed = seed;
        run.feed = feed;
        run.preferences = preferences;
        std::mt19937 random(seed);
        const auto [stretch_first, stretch_end] = KILL_STRETCHES[seed - 1];
        run.kill_step =
            stretch_first + static_cast<int>(random() % static_cast<std::uint32_t>(stretch_end - stretch_first));
        auto display = road_display(why, "road-x-kill-" + std::to_string(seed));
        if (!display) GTEST_SKIP() << why;
        run.display.emplace(std::move(*display));
        run.install = std::make_unique<ClientInstall>(road_install("road-kill-" + std::to_string(seed)));
        run.history = run.install->dir() / "Logs" / "console_history.txt";
        fs::create_directories(run.history.parent_path());
        std::ofstream(run.history, std::ios::binary) << "fps on\n";
        run.settings_before = file_text(run.install->dir() / "Settings" / "settings.xml");
        run.server = std::make_unique<RoadAccountServer>(road_characters());
        std::string arguments;
        for (const std::string& argument :
             road_arguments(*run.server, {"--pad-log", "kill.padlog", "--fps-cap", "15"}, "", pads.string()))
            arguments += " '" + argument + "'";
        run.pad_log = run.install->dir() / "kill.padlog";
        run.pid = start_window_program(run.install->dir(), run.display->display(), arguments);
        ASSERT_GT(run.pid, 0) << "seed " << seed;
        run.stepping_end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        run.end = std::chrono::steady_clock::now() + std::chrono::seconds(900);
    }
    std::array<bool, 3> done{};
    while (!std::ranges::all_of(done, [](bool d) { return d; })) {
        for (std::size_t i = 0; i < runs.size(); ++i)
            if (!done[i]) done[i] = runs[i].step();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (const KilledRun& run : runs)
        expect_killed_run_left_files_whole(run, feed, whole_feed, preferences, whole_preferences, unmarked, replayed);
}

// The server's faults on the road. A refused switch ends on the login form with its text and the second login of
// the key script reaches the top page again; a line dropped in the world ends in the disconnect notice over the
// scene while the program keeps running (the notice waits for a press the road's pad log does not make).
TEST(Road, TheServersFaultsEndInTheirNoticesAndTheProgramKeepsRunning) {
    if (!embeds_test_release()) GTEST_SKIP() << "this build embeds no test release";
    const struct {
        const char* name;
        support::RoadFaults faults;
        bool in_field;
    } cases[] = {
        {"the area server refuses the switch", {.refuse_area_server = 3}, false},
        {"the account server drops the line in the town", {.drop_at_town_report = 3}, false},
        {"the account server drops the line in the field", {.drop_at_field_report = 3}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ClientInstall install = road_install("road-fault");
        RoadAccountServer server(road_characters(), c.faults);
        const ClientRun run = install.run(road_arguments(server, {"--shot", "fault.png", "--every", "20"},
                                                         "road_twice.keys"));
        const support::RoadLog seen = server.log();
        EXPECT_EQ(run.status, 0) << run.log;
        if (c.in_field && seen.field_reports == 0) {
            std::cout << c.name << ": not reached, the field was not built\n";
            continue;
        }
        const auto labels = label_sequence(periodic_pictures(run.output));
        if (c.faults.refuse_area_server) {
            EXPECT_TRUE(contains_in_order(labels, {"Lathrim character selection", "Lathrim Login", "Lathrim top page"}))
                << joined(labels);
            EXPECT_TRUE(contains_in_order(seen.requests, {"1", "3.3", "5", "1"})) << joined(seen.requests);
        } else {
            EXPECT_EQ(seen.connections_dropped, 1) << joined(seen.requests);
            EXPECT_TRUE(contains_in_order(labels, {"Lathrim town01"})) << joined(labels);
        }
    }
}

// Every stand-in says so once, with "stand-in: ", when it is made. A normal launch may build only those whose
// subsystem has no rule to build it from, each listed here with why; any other, or a line of the older
// "not built yet" kind, is a seam a normal launch still leaves empty.
TEST(Road, ANormalLaunchBuildsOnlyTheStandInsThatHaveNoRule) {
    if (!embeds_test_release()) GTEST_SKIP() << "this build embeds no test release";
    const RoadRun& road = headless_road();
    ASSERT_EQ(road.run.status, 0) << road.run.log;
    const std::set<std::string> allowed = {
        // No source gives an enemy model its dust emitters (their frame windows, kinds and offsets).
        "stand-in: the enemy dust puffs do nothing (no source gives a model its dust emitters)",
        // The field report's wire form carries no field for the pond game's report action.
        "stand-in: the pond game's report action is dropped (the field report has no form for it)",
    };
    static const std::regex stand_in(R"(stand-in: |not (built|loaded) yet|is not built|are not built)");
    std::set<std::string> unlisted;
    for (const char* level : {"debug", "info", "warning", "error", "critical"})
        for (const auto& line : log_lines(road.run.log, level))
            if (std::regex_search(line, stand_in) && !allowed.contains(line)) unlisted.insert(line);
    EXPECT_TRUE(unlisted.empty()) << joined({unlisted.begin(), unlisted.end()});
}

}  // namespace
}  // namespace ostwend::road
