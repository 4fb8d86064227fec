/*
 * Keeps the daemon's state as one JSON document on disk. LoadJsonFile reads the whole file before
 * parsing, so a partial read never reaches the parser. SaveJsonFile first creates missing parent
 * directories through MakePrivateDirs, then writes a temporary file beside the target and renames
 * it over the target. Failures are returned as text with the strerror of the failing call.
 */
#include "daemon/server/JsonFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zeldaemon {
namespace {

std::string ErrnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

// HOME wins when it is set and not empty, then the passwd entry of the real user; /tmp is the last
// resort when neither is available.
std::string HomeDir() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = getpwuid(getuid())) return entry->pw_dir;
    return "/tmp";
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes would repeat forever, so it counts as a failure like any error
        // other than an interrupt.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string DefaultStatePath(const std::string& program) {
    std::string base;
    // An empty XDG_DATA_HOME is treated as unset.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        base = data;
    else
        base = HomeDir() + "/.local/share";
    return base + "/" + program + "/state.json";
}

bool MakePrivateDirs(const std::string& dir, std::string* error) {
    if (dir.empty()) return true;
    struct stat st {};
    // Any existing path ends the recursion. For "/a/b" with neither present, the call recurses to
    // "/a", whose slash at index 0 stops further recursion; it creates "/a", then "/a/b".
    if (::stat(dir.c_str(), &st) == 0) return true;
    std::size_t slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakePrivateDirs(dir.substr(0, slash), error))
        return false;
    // EEXIST is accepted because the directory may appear between the stat and the mkdir.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = ErrnoText(dir);
        return false;
    }
    return true;
}

LoadResult LoadJsonFile(const std::string& path, nlohmann::json* json, std::string* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return LoadResult::Missing;
        if (error) *error = ErrnoText(path);
        return LoadResult::Corrupt;
    }
    std::string text;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (error) *error = ErrnoText(path);
            ::close(fd);
            return LoadResult::Corrupt;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    *json = nlohmann::json::parse(text, nullptr, false);
    if (json->is_discarded()) {
        if (error) *error = path + ": not valid JSON";
        return LoadResult::Corrupt;
    }
    return LoadResult::Loaded;
}

bool SaveJsonFile(const std::string& path, const nlohmann::json& json, std::string* error) {
    std::size_t slash = path.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    if (!MakePrivateDirs(dir, error)) return false;

    // The temporary file sits in the target's own directory, so the rename replaces the file in
    // one step; the pid keeps two processes saving one path from sharing a temporary name.
    std::string temporary = path + ".tmp." + std::to_string(::getpid());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error) *error = ErrnoText(temporary);
        return false;
    }
    // Invalid UTF-8 in strings is replaced instead of throwing, so dump cannot fail here.
    std::string text = json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    // No fdatasync: the rename alone keeps the file whole when the daemon is killed (the
    // written pages outlive the process), and waiting for the disk on every change held
    // every client's requests up behind it on this one thread.
    bool written = WriteAll(fd, text) && ::fchmod(fd, 0600) == 0;
    // errno is kept before close can change it; when the write succeeded, the rename's errno
    // replaces it.
    int savedErrno = errno;
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        if (written) savedErrno = errno;
        ::unlink(temporary.c_str());
        errno = savedErrno;
        if (error) *error = ErrnoText(path);
        return false;
    }
    return true;
}

}  // namespace zeldaemon
