// POSIX backend of the run directory: XDG_RUNTIME_DIR, or a private folder under /tmp.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/RunDir.h"

namespace platform {

std::string RuntimeDir(std::string* error) {
    auto fail = [error](std::string message) {
        if (error) *error = std::move(message);
        return std::string();
    };
    // A set, non-empty XDG_RUNTIME_DIR is returned as it stands, without the checks below; an
    // empty value falls through to /tmp.
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) return xdg;

    std::string dir = "/tmp/zel-usb-" + std::to_string(getuid());
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return fail(dir + ": " + std::strerror(errno));
    struct stat st {};
    // lstat reports a symbolic link itself, so a link at this path fails S_ISDIR instead of being
    // followed.
    if (lstat(dir.c_str(), &st) != 0) return fail(dir + ": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return fail(dir + ": not a directory owned by this user");
    // Group and other bits are stripped: a folder at 0755 gives 0755 & 0077 = 0055, so it is reset
    // to 0700.
    if ((st.st_mode & 0077) != 0 && chmod(dir.c_str(), 0700) != 0)
        return fail(dir + ": " + std::strerror(errno));
    return dir;
}

}  // namespace platform
