// The running-instance channel: requests arrive whole and in order, garbage is dropped,
// a socket left by a dead instance is replaced, and a stuck listener never hangs the
// instance that posts to it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/InstanceChannel.h"
#include "platform/posix/InstanceChannelPath.h"
#include "support/ScopedRunDir.h"

namespace {

using platform::InstanceListener;
using platform::InstanceRequest;
using platform::RunningInstance;

// Every test uses this one title, and InstanceChannelPath maps it to the socket path. That is how
// the listener, RunningInstance::Find and SendRaw all reach the same file.
const std::string kTitle = "Tolvane KM-8 USB Control Panel";

// The address is zero-initialised and strncpy copies at most sizeof sun_path - 1 bytes. So the
// last byte of sun_path stays zero and the path is always terminated.
sockaddr_un AddressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// Sends the bytes as exactly one datagram and bypasses RunningInstance::Post. The listener
// therefore receives each string just as written, with no encoding added.
void SendRaw(const std::string& bytes) {
    const int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    const sockaddr_un address = AddressOf(platform::InstanceChannelPath(kTitle));
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&address),
           sizeof address);
    close(fd);
}

// Find must fail before any listener exists. Three Posts must then come back from a single
// TakeRequests, in the order they were posted.
TEST(InstanceChannel, DeliversRequestsInOrderToAPrivateSocket) {
    zeltest::ScopedRunDir runDir;
    EXPECT_FALSE(RunningInstance::Find(kTitle)) << "nobody listens yet";

    auto listener = InstanceListener::Create(kTitle);
    ASSERT_TRUE(listener);
    ASSERT_GE(listener->WaitHandle(), 0);
    struct stat st {};
    ASSERT_EQ(stat(platform::InstanceChannelPath(kTitle).c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // Masking with 0777 keeps only the permission bits. 0600 means only the owner can read or
    // write the socket.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_TRUE(listener->TakeRequests().empty());
    auto running = RunningInstance::Find(kTitle);
    ASSERT_TRUE(running);
    EXPECT_TRUE(running->Post(InstanceRequest::SelectSettings));
    EXPECT_TRUE(running->Post(InstanceRequest::Activate));
    EXPECT_TRUE(running->Post(InstanceRequest::Quit));
    EXPECT_EQ(listener->TakeRequests(),
              (std::vector{InstanceRequest::SelectSettings, InstanceRequest::Activate,
                           InstanceRequest::Quit}));

    // A different title maps to a different path, so Find sees no listener there.
    EXPECT_FALSE(RunningInstance::Find("Another title"));
    listener.reset();
    EXPECT_FALSE(RunningInstance::Find(kTitle)) << "the socket goes with the listener";
}

TEST(InstanceChannel, IgnoresGarbageAndOversizedInput) {
    zeltest::ScopedRunDir runDir;
    auto listener = InstanceListener::Create(kTitle);
    ASSERT_TRUE(listener);
    // Each entry is a near miss of a real request: wrong case, a trailing newline, an extra
    // letter, a cut-off word, 13 bytes with a NUL between two requests, padding, a 65000-byte
    // datagram, or non-text bytes. The empty string sends a zero-length datagram.
    for (const std::string& garbage :
         {std::string(), std::string("QUIT"), std::string("quit\n"), std::string("quitx"),
          std::string("activat"), std::string("quit\0activate", 13),
          std::string("quit") + std::string(100, ' '), std::string(65000, 'q'),
          std::string("\xff\xfe\x00\x01", 4)})
        SendRaw(garbage);
    // The valid request is sent after all the garbage. If it is the only one taken, each bad
    // datagram was read and dropped rather than turned into a request or left queued ahead of it.
    SendRaw("activate");
    EXPECT_EQ(listener->TakeRequests(), std::vector{InstanceRequest::Activate});
    EXPECT_TRUE(listener->TakeRequests().empty());
}

TEST(InstanceChannel, ReplacesAStaleSocketButNoOtherFile) {
    zeltest::ScopedRunDir runDir;
    const std::string path = platform::InstanceChannelPath(kTitle);
    {
        // What a crashed instance leaves behind: a bound socket file nobody reads.
        const int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
        const sockaddr_un address = AddressOf(path);
        ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        close(fd);
    }
    // The socket was bound and then closed, so nothing reads it. Find must not count it as a
    // running instance, yet Create must still take over the path.
    EXPECT_FALSE(RunningInstance::Find(kTitle)) << "a stale socket is not a running instance";
    auto listener = InstanceListener::Create(kTitle);
    ASSERT_TRUE(listener);
    auto running = RunningInstance::Find(kTitle);
    ASSERT_TRUE(running);
    EXPECT_TRUE(running->Post(InstanceRequest::Quit));
    EXPECT_EQ(listener->TakeRequests(), std::vector{InstanceRequest::Quit});
    listener.reset();

    // A regular file now sits at the socket path. Create must fail with a message and leave the
    // file in place.
    std::ofstream(path) << "not a socket";
    std::string error;
    EXPECT_FALSE(InstanceListener::Create(kTitle, &error));
    EXPECT_FALSE(error.empty());
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "a file that is not ours stays";
}

TEST(InstanceChannel, TakesABoundedBatchAndNeverHangsThePoster) {
    zeltest::ScopedRunDir runDir;
    auto listener = InstanceListener::Create(kTitle);
    ASSERT_TRUE(listener);
    // A short time limit: the production one would only make the test slower.
    auto running = RunningInstance::Find(kTitle, std::chrono::milliseconds(20));
    ASSERT_TRUE(running);
    // A listener that stops reading: the queue fills and Post gives up after its time
    // limit instead of blocking the later instance for ever.
    int posted = 0;
    while (posted < 1000 && running->Post(InstanceRequest::Activate)) ++posted;
    // Fewer than 1000 posts means the queue filled and Post returned false once its 20 ms limit
    // ran out. More than zero means posts were accepted until then.
    EXPECT_LT(posted, 1000);
    EXPECT_GT(posted, 0);
    std::size_t taken = 0;
    // TakeRequests is called until it returns an empty batch, and no batch may exceed 64. The
    // total must equal posted, so every accepted Post reached the listener.
    for (std::vector<InstanceRequest> batch; !(batch = listener->TakeRequests()).empty();) {
        EXPECT_LE(batch.size(), 64u);
        taken += batch.size();
    }
    EXPECT_EQ(taken, static_cast<std::size_t>(posted));
}

}  // namespace
