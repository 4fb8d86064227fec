// POSIX backend of the single-instance lock: an advisory lock on a file in the run directory.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/RunDir.h"
#include "platform/SingleInstance.h"

namespace platform {

namespace {

// The lock file at `path`, created when missing; -1 with `error` set when it cannot be.
int OpenLockFile(const std::string& name, std::string& path, std::string* error) {
    const std::string dir = RuntimeDir(error);
    if (dir.empty()) return -1;
    path = dir + "/" + name + ".lock";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && error) *error = path + ": " + std::strerror(errno);
    return fd;
}

}  // namespace

bool SingleInstanceLock::Reachable(const std::string& name, std::string* error) {
    std::string path;
    const int fd = OpenLockFile(name, path, error);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// flock() on a file in the private runtime directory: the kernel drops the lock with the
// last descriptor, so a crashed instance never leaves a stale lock behind.
std::unique_ptr<SingleInstanceLock> SingleInstanceLock::Create(const std::string& name,
                                                               bool* alreadyHeld,
                                                               std::string* error) {
    if (alreadyHeld) *alreadyHeld = false;
    std::string path;
    const int fd = OpenLockFile(name, path, error);
    if (fd < 0) return nullptr;
    int rc;
    do rc = flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        if (errno == EWOULDBLOCK && alreadyHeld) *alreadyHeld = true;
        if (errno != EWOULDBLOCK && error) *error = path + ": " + std::strerror(errno);
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<SingleInstanceLock>(new SingleInstanceLock(fd));
}

SingleInstanceLock::~SingleInstanceLock() { close(static_cast<int>(m_handle)); }

}  // namespace platform
