// The USB identity of a card from a fake sysfs tree laid out as the kernel's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "driverd/alsa/SysfsUsb.h"
#include "support/TempDir.h"
#include "support/pipewire/FakeUsbCard.h"

namespace {

TEST(SysfsUsbTest, KeysACardBySerialElseByIdsAndPort) {
    zeltest::TempDir root;
    const std::string proc = root.Path() + "/proc", sys = root.Path() + "/sys";
    zeltest::FakeUsbCard withSerial;
    zeltest::FakeUsbCard without;
    without.number = 8;
    without.serial = "";
    without.portPath = "3-1.4";
    zeltest::WriteCardTrees(proc, sys, withSerial);
    zeltest::WriteCardTrees(proc, sys, without);

    std::string error;
    const auto first = driverd::ReadUsbIdentity(sys, 7, &error);
    ASSERT_TRUE(first) << error;
    EXPECT_EQ(first->key, "ZF0001");
    EXPECT_EQ(first->serial, "ZF0001");
    EXPECT_EQ(first->vendorId, 0x1234);
    EXPECT_EQ(first->productId, 0xabcd);
    EXPECT_EQ(first->manufacturer, "Zel Audio");
    EXPECT_EQ(first->product, "Zel Fake USB");
    EXPECT_EQ(first->portPath, "1-2");

    const auto second = driverd::ReadUsbIdentity(sys, 8, &error);
    ASSERT_TRUE(second) << error;
    EXPECT_EQ(second->key, "1234:abcd@3-1.4");
    EXPECT_TRUE(second->serial.empty());

    // A serial goes into file names and terminals: odd bytes are replaced.
    zeltest::FakeUsbCard odd;
    odd.number = 9;
    odd.serial = "../A#B C\\\x01\xC3\xA9";
    zeltest::WriteCardTrees(proc, sys, odd);
    const auto third = driverd::ReadUsbIdentity(sys, 9, &error);
    ASSERT_TRUE(third) << error;
    EXPECT_EQ(third->serial, ".._A_B_C____");
    EXPECT_EQ(third->key, third->serial);
}

TEST(SysfsUsbTest, RefusesAbsentAndNonUsbCards) {
    zeltest::TempDir root;
    const std::string sys = root.Path() + "/sys";
    namespace fs = std::filesystem;
    // A card on the PCI bus: its device's parent has no USB ids.
    const fs::path pciCard = fs::path(sys) / "devices/pci0000:00/0000:00:1f.3/sound/card0";
    fs::create_directories(pciCard);
    fs::create_directory_symlink("../..", pciCard / "device");
    fs::create_directories(fs::path(sys) / "class/sound");
    fs::create_directory_symlink("../../devices/pci0000:00/0000:00:1f.3/sound/card0",
                                 fs::path(sys) / "class/sound/card0");
    // USB ids that are not four hex digits.
    zeltest::FakeUsbCard odd;
    odd.number = 9;
    odd.vendorId = "12g4";
    zeltest::WriteCardTrees(root.Path() + "/proc", sys, odd);

    for (int card : {0, 5, 9}) {
        std::string error;
        EXPECT_FALSE(driverd::ReadUsbIdentity(sys, card, &error)) << card;
        EXPECT_NE(error.find("card " + std::to_string(card)), std::string::npos) << error;
    }
}

}  // namespace
