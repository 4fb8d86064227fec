/*
 * Keeps one empty file per plugged device in a 0700 directory under the run directory, each named
 * from the device's ids and serial. Prepare must run first: it makes or checks the directory and
 * deletes leftover "usb#" files. Sync then adds and removes files to match a device list, and
 * RemoveAll deletes the ones this object made. m_present records only files that were actually
 * created, so Sync and RemoveAll unlink only names this object made.
 */
#include "daemon/server/DeviceEntries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "wire/ZivuUsbRecords.h"

namespace zeldaemon {

DeviceEntries::DeviceEntries(std::string runDir)
    : m_dir(std::move(runDir) + "/" + ZIVU_INTERFACE_CLASS) {}

std::string DeviceEntries::EntryName(const DeviceEntry& device) {
    char ids[32];
    // %04x pads each id to four lowercase hex digits; e.g. vendorId 0x4b gives vid_004b.
    std::snprintf(ids, sizeof ids, "usb#vid_%04x&pid_%04x#", unsigned{device.vendorId},
                  unsigned{device.productId});
    return ids + device.serial + "#{9c16e615-a7ac-458f-819f-718a8a11ef08}";
}

bool DeviceEntries::Prepare(std::string* error) {
    if (::mkdir(m_dir.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = m_dir + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // lstat does not follow links, so a symlink in the directory's place is refused, as is a
    // directory of another user.
    if (::lstat(m_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        if (error) *error = m_dir + ": not a directory of this user";
        return false;
    }
    if ((st.st_mode & 07777) != 0700) ::chmod(m_dir.c_str(), 0700);
    if (DIR* dir = ::opendir(m_dir.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            // Only names starting with usb# are removed, the prefix every EntryName has.
            if (name.rfind("usb#", 0) == 0) ::unlink((m_dir + "/" + name).c_str());
        }
        ::closedir(dir);
    }
    m_present.clear();
    return true;
}

void DeviceEntries::Sync(const std::vector<DeviceEntry>& devices) {
    std::set<std::string> plugged;
    // A set, so duplicate devices in the list make one entry.
    for (const DeviceEntry& device : devices) plugged.insert(EntryName(device));
    for (auto it = m_present.begin(); it != m_present.end();) {
        if (plugged.count(*it)) {
            ++it;
            continue;
        }
        ::unlink((m_dir + "/" + *it).c_str());
        it = m_present.erase(it);
    }
    for (const std::string& name : plugged) {
        if (m_present.count(name)) continue;
        std::string path = m_dir + "/" + name;
        // A failed create is not recorded, so the next Sync tries it again.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            m_present.insert(name);
        }
    }
}

void DeviceEntries::RemoveAll() {
    for (const std::string& name : m_present) ::unlink((m_dir + "/" + name).c_str());
    m_present.clear();
}

}  // namespace zeldaemon
