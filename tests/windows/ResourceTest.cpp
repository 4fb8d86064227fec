// The panel's resource script as the system reads it from an executable.
#define WIN32_LEAN_AND_MEAN
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "zel/Version.h"

namespace {

// Returns an empty string when the query fails or the value is empty, so a missing entry fails the
// comparisons below instead of reading a bad pointer.
std::string VersionString(const std::vector<char>& block, const char* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::string path = std::string("\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueA(block.data(), path.c_str(), &value, &length) || length == 0) return {};
    return std::string(static_cast<const char*>(value));
}

TEST(Win32Resources, CarryTheVersionAndTheProgramIcon) {
    char self[MAX_PATH];
    ASSERT_NE(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
    const DWORD size = GetFileVersionInfoSizeA(self, nullptr);
    ASSERT_NE(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(self, 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    // The project's version, the one of the About box and --version.
    const std::string version = VersionString(block, "FileVersion");
    // The string version is the project's version with a fourth ".0" part.
    EXPECT_EQ(version, ZEL_VERSION ".0");
    const std::string numeric = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(numeric, version);
    EXPECT_EQ(VersionString(block, "ProductName"), "Tolvane KM-8 USB Control Panel");

    // Icon resource 128 must load at each of these sizes, and a failure names the size; each
    // handle is destroyed after the check.
    for (int side : {16, 32, 48, 256}) {
        HANDLE icon =
            LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(128), IMAGE_ICON, side, side, 0);
        EXPECT_NE(icon, nullptr) << side;
        if (icon) DestroyIcon(static_cast<HICON>(icon));
    }
}

}  // namespace
