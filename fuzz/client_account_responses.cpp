// The front end's handling of account responses: any decodable response, in any screen and waiting state, with
// or without a town or field held, applied and stepped. The input's head sets the state; the rest is a list of
// u16-length response payloads.
#include "client/frontend/frontend_mode.hpp"
#include "protocol/admission/response.hpp"

#include "support/fake_account_session.hpp"
#include "support/recording_world.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

namespace {

using namespace ostwend;

// Puts the front end into a state chosen by four head bytes, then feeds it account responses one
// at a time, with a step on pad input after each. The mode keeps its state from one response to
// the next, so a later payload meets whatever the earlier ones left. Services, world, records and
// session are fakes.
struct Head {
    std::uint8_t screen = 0;
    std::uint8_t pending = 255;
    std::uint8_t flags = 0;
    std::uint8_t nonce_byte = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> in(data, size);
    if (in.size() < 4) return 0;
    const Head head{in[0], in[1], in[2], in[3]};
    in = in.subspan(4);

    support::FakeFrontendServices fake;
    support::RecordingWorld world;
    // Kept here as well as in the fake session, so the run can still reset and clear it once the
    // mode owns that session.
    auto session = std::make_shared<support::FakeSessionState>();
    client::FrontendMode mode(client::FrontendSetup{
        .connection = {.address = *protocol::SocketAddress::parse("127.0.0.1:24801")},
        .services = fake.services(),
        .world = world.loaders(),
        .local_records = std::make_unique<support::MemoryLocalRecords>()});
    // A day past the fake clock, so the query is not yet due when the steps begin.
    mode.next_query_time = fake.now + std::chrono::hours(24);
    // The remainder keeps the cast within 0 to 12; a byte of 255 gives screen 8.
    mode.screen = static_cast<client::FrontendScreen>(head.screen % 13);
    protocol::Nonce nonce{};
    // One repeated byte is enough for a payload to carry the same nonce as the pending request.
    nonce.fill(head.nonce_byte);
    mode.pending = client::pending_with_nonce(head.pending, nonce);
    if (head.flags & 0x01) mode.session = std::make_unique<support::FakeSession>(session);
    if (head.flags & 0x02) mode.identity = client::SessionIdentity{};
    mode.authenticated = (head.flags & 0x04) != 0;
    // The three selection fields are set together, so the mode doesn't start with a character
    // selected but no record.
    if (head.flags & 0x08) {
        mode.selected = client::SelectedCharacter{.area = 1};
        mode.character_selected = true;
        mode.character_record = protocol::Holdings{};
    }
    if (head.flags & 0x10) mode.town = std::make_unique<support::RecordingTown>(world.log);
    if (head.flags & 0x20)
        mode.field = std::make_unique<support::RecordingField>(world.log, protocol::AreaLocation{protocol::Surface{}, 1});
    mode.report_in_flight = (head.flags & 0x40) != 0;
    mode.admitted = mode.awaiting_root_town = (head.flags & 0x80) != 0;
    mode.admitted_area = 1;
    session->closed = false;

    while (in.size() >= 3) {
        const std::size_t length = std::size_t{in[0]} | (std::size_t{in[1]} << 8);
        // The same byte goes to held as it is and to pressed shifted up four bits: 0x01 gives held
        // 0x01 and pressed 0x10, so a press need not be held.
        const std::uint8_t pad = in[2];
        in = in.subspan(3);
        // A length beyond the input takes what is left, which keeps both subspans in range. A
        // length of 0 decodes an empty payload, and the three bytes already taken still end the
        // loop.
        const std::size_t take = std::min(length, in.size());
        auto response = protocol::decode_account_response(in.first(take));
        in = in.subspan(take);
        // A payload that doesn't decode is dropped, but the step below still runs.
        if (response) client::apply_account_response(mode, std::move(*response));
        (void)mode.step(input::PadFrame{.held = pad, .pressed = std::uint32_t{pad} << 4});
        world.log->clear();
        session->sent.clear();
    }
    return 0;
}
