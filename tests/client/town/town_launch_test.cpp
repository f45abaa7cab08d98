// The real program's town launch mode on the synthetic disc: the whole first town loaded and run headless against
// the tests' loopback presence server, where a second player stands.
#include "data/disc/release_data.hpp"
#include "platform/tcp_socket.hpp"
#include "protocol/client/town_session.hpp"
#include "support/client_install.hpp"
#include "support/png_reader.hpp"
#include "support/test_paths.hpp"
#include "support/town_server.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace ostwend::client {
namespace {

bool town_launch_embeds_test_release() { return data::embedded_release().text("discs.json").has_value(); }

std::string town_launch_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A second player of the presence server, standing where the town's first player sees it.
struct TownLaunchPeer {
    protocol::TownSessionHandle session;

    TownLaunchPeer(const std::string& address, float x) {
        session = protocol::spawn_town_session(*platform::SocketAddress::parse(address), 1);
        stand_at(x);
    }
    void stand_at(float x) {
        protocol::publish_town_state(session,
                                     protocol::Pose{.x = x, .y = 5400.0f, .z = 600.0f, .pose_mode = protocol::PoseMode::Idle});
    }
};

TEST(TownLaunch, TheWholeFirstTownRunsWithThePresenceServerAndGivesOnePicture) {
    if (!town_launch_embeds_test_release()) GTEST_SKIP() << "this build embeds no test release";
    const support::ClientInstall install("town-launch-shot", OSTWEND_BIN);
    install.put_synthetic_disc();
    support::TownRelayServer relay;
    ASSERT_TRUE(relay.ready());
    TownLaunchPeer peer(relay.address_text(), 0.0f);

    const auto shot = [&](const std::string& name) {
        const support::ClientRun run =
            install.run({"--mode", "lathrim-town", "--connect", relay.address_text(), "--shot", name, "--frames", "90"});
        EXPECT_EQ(run.status, 0) << run.log;
        EXPECT_EQ(run.log.find("[error]"), std::string::npos) << run.log;
        // The presence server's own pose for a newcomer puts the player at the origin.
        EXPECT_TRUE(run.output.ends_with("Lathrim town01 - direct probe - ct1eb_rd - ANM_ct1enut2 - pos [0.00, 0.00, "
                                          "0.00] - frame 90 after 90 frames -> " +
                                          (install.dir() / name).string() + "\n"))
            << run.output;
        return install.dir() / name;
    };
    const auto first = shot("town-a.png");
    const auto second = shot("town-b.png");
    // Each run joined the town and said goodbye on its way out.
    for (int tries = 0; tries < 300 && relay.leaves() < 2; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(relay.leaves(), 2);
    if (support::have_program("pngcheck")) {
        const auto checked = support::run_capture("pngcheck '" + first.string() + "' 2>&1");
        EXPECT_EQ(checked.status, 0) << checked.output;
        EXPECT_NE(checked.output.find("2048x1792, 32-bit RGB+alpha"), std::string::npos) << checked.output;
    }
    EXPECT_TRUE(support::read_png_rgba(first).has_value());
    EXPECT_EQ(town_launch_bytes(first), town_launch_bytes(second)) << "the same run gives the same picture";
}

}  // namespace
}  // namespace ostwend::client
