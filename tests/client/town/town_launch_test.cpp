// The real program's town launch mode on the synthetic disc: the whole first town loaded and run headless against
// the tests' loopback presence server, where a second player stands.
#include "data/disc/release_data.hpp"
#include "platform/tcp_socket.hpp"
#include "protocol/client/town_session.hpp"
#include "support/client_install.hpp"
#include "support/iso_builder.hpp"
#include "support/png_reader.hpp"
#include "support/test_paths.hpp"
#include "support/town_server.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <variant>

namespace ostwend::client {
namespace {

bool town_launch_embeds_test_release() { return data::embedded_release().text("discs.json").has_value(); }

std::string town_launch_bytes(const std::filesystem::path& file) {
    const std::vector<std::uint8_t> bytes = support::read_file(file.string());
    return {bytes.begin(), bytes.end()};
}

// A second player of the presence server, standing where the town's first player sees it. Its events are drained
// as they come, since a session whose event queue fills up ends, and the server sends it none of a run's poses (a
// run's burst of them outran the drain on a busy machine); its Assigned gives its id and its Joined says it is in
// the town. Each pose it takes is held by the server before a run starts, so that the run's Joined lists it.
struct TownLaunchPeer {
    support::TownRelayServer& relay;
    protocol::TownSessionHandle session;
    std::atomic<bool> stop{false};
    std::atomic<std::uint32_t> id{0};
    std::atomic<bool> joined{false};
    std::thread drain;

    explicit TownLaunchPeer(support::TownRelayServer& server) : relay(server) {
        session = protocol::spawn_town_session(*platform::SocketAddress::parse(relay.address_text()), 1);
        drain = std::thread([this] {
            while (!stop) {
                while (auto event = session.events.try_recv()) {
                    if (const auto* assigned = std::get_if<protocol::town_event::Assigned>(&*event)) id = assigned->player_id;
                    if (std::holds_alternative<protocol::town_event::Joined>(*event)) joined = true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~TownLaunchPeer() {
        stop = true;
        drain.join();
    }
    static protocol::Pose pose_at(float x) {
        return protocol::Pose{.x = x, .y = 5400.0f, .z = 600.0f, .pose_mode = protocol::PoseMode::Idle};
    }
    /// Whether the peer has joined the town.
    bool wait_until_joined() const {
        for (int tries = 0; tries < 3000 && !joined; ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return joined;
    }
    /// Publishes the pose and waits until the server holds it, so that the next run's Joined lists it.
    bool stand_at(float x) {
        const int before = relay.state_updates(id);
        protocol::publish_town_state(session, pose_at(x));
        for (int tries = 0; tries < 3000 && relay.state_updates(id) == before; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return relay.state_updates(id) > before;
    }
};

// The first town's arrival point, where the presence server places a newcomer.
const support::TownWireBytes TOWN_LAUNCH_ARRIVAL = support::town_wire_pose(0.0f, 5600.0f, 600.0f, 0.0f, 0, 0);

std::string town_launch_ending(const std::filesystem::path& shot) {
    return "Lathrim town01 - direct probe - ct1eb_rd - ANM_ct1enut2 - pos [0.00, 5600.00, 600.00] - frame 90 after 90 "
           "frames -> " +
           shot.string() + "\n";
}

TEST(TownLaunch, TheWholeFirstTownRunsWithThePresenceServerAndGivesOnePicture) {
    if (!town_launch_embeds_test_release()) GTEST_SKIP() << "this build embeds no test release";
    const support::ClientInstall install("town-launch-shot", OSTWEND_BIN);
    install.put_synthetic_disc();
    support::TownRelayServer relay(false, TOWN_LAUNCH_ARRIVAL);
    ASSERT_TRUE(relay.ready());
    TownLaunchPeer peer(relay);
    ASSERT_TRUE(peer.wait_until_joined());
    relay.stop_updates_to(peer.id);
    ASSERT_TRUE(peer.stand_at(0.0f));

    const auto shot = [&](const std::string& name) {
        const support::ClientRun run =
            install.run({"--mode", "lathrim-town", "--connect", relay.address_text(), "--shot", name, "--frames", "90"});
        EXPECT_EQ(run.status, 0) << run.log;
        EXPECT_EQ(run.log.find("[error]"), std::string::npos) << run.log;
        // The presence server's Joined places the player at the arrival point, on the town's floor.
        EXPECT_TRUE(run.output.ends_with(town_launch_ending(install.dir() / name))) << run.output;
        return install.dir() / name;
    };
    const auto first = shot("town-a.png");
    const auto second = shot("town-b.png");
    ASSERT_TRUE(peer.stand_at(-120.0f));
    const auto moved = shot("town-c.png");
    // Each run joined the town and said goodbye on its way out.
    for (int tries = 0; tries < 300 && relay.leaves() < 3; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(relay.leaves(), 3);
    if (support::have_program("pngcheck")) {
        const auto checked = support::run_capture("pngcheck '" + first.string() + "' 2>&1");
        EXPECT_EQ(checked.status, 0) << checked.output;
        EXPECT_NE(checked.output.find("2048x1792, 32-bit RGB+alpha"), std::string::npos) << checked.output;
    }
    const auto picture = support::read_png_rgba(first);
    ASSERT_TRUE(picture.has_value()) << picture.error();
    // Not a cleared frame: the player stands below the middle of the picture, in its centre column.
    EXPECT_GT(support::distinct_pixels(*picture), 1u);
    const auto at = [&](std::uint32_t x, std::uint32_t y) {
        const std::size_t i = (std::size_t{y} * picture->width + x) * 4;
        return std::array<std::uint8_t, 4>{picture->rgba[i], picture->rgba[i + 1], picture->rgba[i + 2],
                                           picture->rgba[i + 3]};
    };
    bool player = false;
    for (std::uint32_t y = 1200; y < 1400 && !player; ++y)
        for (std::uint32_t x = 900; x < 1150 && !player; ++x) player = at(x, y) != at(0, 0);
    EXPECT_TRUE(player);
    EXPECT_TRUE(town_launch_bytes(first) == town_launch_bytes(second)) << "the same run gives the same picture";
    EXPECT_FALSE(town_launch_bytes(first) == town_launch_bytes(moved)) << "the second player moved";
}

TEST(TownLaunch, APresenceServerThatRefusesOrDropsLeavesTheTownPlayingAlone) {
    if (!town_launch_embeds_test_release()) GTEST_SKIP() << "this build embeds no test release";
    const support::ClientInstall install("town-launch-alone", OSTWEND_BIN);
    install.put_synthetic_disc();
    const auto run_against = [&](const std::string& address) {
        return install.run({"--mode", "lathrim-town", "--connect", address, "--shot", "alone.png", "--frames", "30"});
    };

    // Nothing listens on a port just given back.
    std::string refused;
    {
        support::TownTestServer closed;
        refused = closed.address_text();
    }
    const support::ClientRun alone = run_against(refused);
    EXPECT_EQ(alone.status, 0) << alone.log;
    EXPECT_NE(alone.log.find("town presence: Connection refused"), std::string::npos) << alone.log;

    // A server that reads the greeting and closes the connection.
    support::TownTestServer server;
    std::thread dropper([&] {
        if (auto peer = server.accept(std::chrono::seconds(60))) (void)peer->read_frame(std::chrono::seconds(60));
    });
    const support::ClientRun dropped = run_against(server.address_text());
    dropper.join();
    EXPECT_EQ(dropped.status, 0) << dropped.log;
    EXPECT_NE(dropped.log.find("town presence: connection closed"), std::string::npos) << dropped.log;

    for (const support::ClientRun* run : {&alone, &dropped}) {
        EXPECT_EQ(run->log.find("[error]"), std::string::npos) << run->log;
        // Without a Joined the player keeps the town's own arrival point.
        EXPECT_NE(run->output.find("pos [0.00, 5600.00, 600.00] - frame 30 after 30 frames"), std::string::npos)
            << run->output;
    }
}

}  // namespace
}  // namespace ostwend::client
