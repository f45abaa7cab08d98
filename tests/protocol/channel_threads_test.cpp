/*
 * Exercises the bounded channel and the one-value slot, first on one thread and then across two.
 * make_channel gives a sender and a receiver for one queue, and failures come back as ChannelError
 * values. In the threaded channel tests a second thread blocks on one end while the main thread
 * acts on the other.
 */
#include "protocol/client/channel.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace ostwend::protocol {
namespace {

TEST(BoundedChannel, FullEmptyAndClosedAreToldApart) {
    auto [sender, receiver] = make_channel<int>(2);
    EXPECT_TRUE(sender.try_send(1));
    EXPECT_TRUE(sender.try_send(2));
    EXPECT_EQ(sender.try_send(3).error(), ChannelError::Full);
    EXPECT_EQ(receiver.try_recv().value(), 1);
    EXPECT_EQ(receiver.try_recv().value(), 2);
    EXPECT_EQ(receiver.try_recv().error(), ChannelError::Empty);
    EXPECT_EQ(receiver.recv_for(std::chrono::milliseconds(5)).error(), ChannelError::TimedOut);
    ASSERT_TRUE(sender.try_send(4));
    sender.close();
    EXPECT_EQ(receiver.try_recv().value(), 4);  // values sent before the close are still delivered
    EXPECT_EQ(receiver.try_recv().error(), ChannelError::Closed);

    auto [sender2, receiver2] = make_channel<int>(1);
    receiver2.close();
    EXPECT_EQ(sender2.try_send(1).error(), ChannelError::Closed);
    EXPECT_EQ(sender2.send(1).error(), ChannelError::Closed);
}

TEST(BoundedChannel, ClosingWakesABlockedPeer) {
    auto [sender, receiver] = make_channel<int>(1);
    ASSERT_TRUE(sender.try_send(1));
    // Written by the producer and read after join, which orders the two without a lock. Closed is
    // expected even if the close comes before the send starts.
    std::expected<void, ChannelError> blocked_send;
    std::thread producer([&sender, &blocked_send] { blocked_send = sender.send(2); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    receiver.close();
    producer.join();
    EXPECT_EQ(blocked_send.error(), ChannelError::Closed);

    // The sender goes away by destruction here: it is moved into a local that dies with its block.
    // The 30 second limit far outlasts the sleep, so a missed wake-up would show as TimedOut.
    auto [sender2, receiver2] = make_channel<int>(1);
    std::expected<int, ChannelError> blocked_recv;
    std::thread consumer([&receiver2, &blocked_recv] { blocked_recv = receiver2.recv_for(std::chrono::seconds(30)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    { auto gone = std::move(sender2); }
    consumer.join();
    EXPECT_EQ(blocked_recv.error(), ChannelError::Closed);
}

TEST(BoundedChannel, ABlockedSendResumesWhenRoomIsMade) {
    auto [sender, receiver] = make_channel<int>(1);
    ASSERT_TRUE(sender.try_send(1));
    std::thread producer([&sender] {
        for (int i = 2; i <= 50; ++i) ASSERT_TRUE(sender.send(i));
    });
    for (int expected = 1; expected <= 50; ++expected) {
        EXPECT_EQ(receiver.recv_for(std::chrono::seconds(5)).value(), expected);
    }
    producer.join();
}

TEST(SharedSlot, KeepsOnlyTheNewestValue) {
    SharedSlot<int> slot;
    EXPECT_FALSE(slot.take());
    // The reader may miss values but must see them rise. Nothing is put after 1000, so it can't be
    // overwritten and the loop ends.
    std::thread writer([&slot] {
        for (int i = 1; i <= 1000; ++i) slot.put(i);
    });
    int last = 0;
    while (last < 1000) {
        if (auto v = slot.take()) {
            EXPECT_GT(*v, last);
            last = *v;
        }
    }
    writer.join();
    EXPECT_FALSE(slot.take());
}

}  // namespace
}  // namespace ostwend::protocol
