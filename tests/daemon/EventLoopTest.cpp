// The serving loop's watches: a descriptor number closed and reused while one batch of
// events is dispatched reaches only the watch it now belongs to.
#include <gtest/gtest.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <array>
#include <cstdint>

#include "daemon/server/EventLoop.h"

namespace {

// A pipe with a byte waiting in it, so that its read end is ready at once.
struct ReadyPipe {
    std::array<int, 2> ends{-1, -1};
    ReadyPipe() {
        EXPECT_EQ(::pipe(ends.data()), 0);
        const char byte = 'x';
        EXPECT_EQ(::write(ends[1], &byte, 1), 1);
    }
    ~ReadyPipe() {
        for (int end : ends)
            if (end >= 0) ::close(end);
    }
    int Read() const { return ends[0]; }
};

// An empty pipe whose read end takes the number `number`.
int EmptyReadEndAt(int number, int& writeEnd) {
    std::array<int, 2> ends{};
    EXPECT_EQ(::pipe(ends.data()), 0);
    if (ends[0] != number) {  // the kernel hands out the lowest free number: usually it
        EXPECT_EQ(::dup2(ends[0], number), number);
        ::close(ends[0]);
    }
    writeEnd = ends[1];
    return number;
}

TEST(EventLoop, ANumberReusedWithinABatchGetsOnlyItsOwnEvents) {
    // Two descriptors are ready in the same batch. Whichever handler runs first unwatches
    // and closes the other, watches a new empty pipe under the same number, and unwatches
    // itself; nothing of the old descriptor's event may reach anyone.
    zeldaemon::EventLoop loop;
    ASSERT_TRUE(loop.Valid());
    ReadyPipe first, second;
    int calls = 0, reusedCalls = 0, reusedWriteEnd = -1;
    ReadyPipe* pipes[2] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        ReadyPipe* own = pipes[i];
        ReadyPipe* other = pipes[1 - i];
        ASSERT_TRUE(loop.Watch(own->Read(), EPOLLIN, [&, own, other](std::uint32_t) {
            ++calls;
            const int number = other->Read();
            loop.Unwatch(number);
            ::close(number);
            ASSERT_TRUE(loop.Watch(EmptyReadEndAt(number, reusedWriteEnd), EPOLLIN,
                                   [&](std::uint32_t) { ++reusedCalls; }));
            loop.Unwatch(own->Read());
            // Through the stop descriptor, read in the next batch: Stop() itself would end
            // this batch before the old event comes up.
            const std::uint64_t one = 1;
            ASSERT_EQ(::write(loop.StopFd(), &one, sizeof one), 8);
        }));
    }
    loop.Run();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(reusedCalls, 0);
    ::close(reusedWriteEnd);
}

TEST(EventLoop, ANumberClosedWithoutUnwatchCanBeWatchedAgain) {
    zeldaemon::EventLoop loop;
    int staleCalls = 0, freshCalls = 0;
    int number = -1;
    {
        ReadyPipe stale;
        number = stale.Read();
        ASSERT_TRUE(loop.Watch(number, EPOLLIN, [&](std::uint32_t) { ++staleCalls; }));
    }
    ReadyPipe fresh;
    ASSERT_EQ(fresh.Read(), number);  // the lowest free number, as POSIX hands them out
    ASSERT_TRUE(loop.Watch(number, EPOLLIN, [&](std::uint32_t) {
        ++freshCalls;
        loop.Stop();
    }));
    loop.Run();
    EXPECT_EQ(staleCalls, 0);
    EXPECT_EQ(freshCalls, 1);
}

}  // namespace
