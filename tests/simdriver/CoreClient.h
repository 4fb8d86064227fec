// Test helper: one connection to an in-memory SimDriverCore, with typed GET and SET calls.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "simdriver/CoreReply.h"
#include "simdriver/core/SimDriverCore.h"
#include "wire/ZivuUsbRecords.h"

class CoreTest : public ::testing::Test {
public:  // the table-driven cases call these from lambdas
    simdriver::SimDriverCore core;
    // Members are built in declaration order, so `core` must stay above this line: the initializer
    // opens the fixture's connection on it while the fixture is being built.
    simdriver::ConnectionId connection = core.OpenConnection();

    // Sends `inSize` bytes and copies the answer into `out` (left as it was on failure).
    std::uint32_t Call(std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                       std::uint32_t outSize, int eventFd = -1, simdriver::ConnectionId on = 0) {
        // An `on` of 0 stands for the fixture's own connection; any other id sends the request on
        // that connection instead.
        CoreReply reply = Handle(core, on ? on : connection, code, in, inSize, outSize, eventFd);
        // `reply.out` has already shrunk to the bytes the core wrote, so a short answer leaves the
        // tail of `out` untouched, and any nonzero status skips the copy.
        if (reply.status == 0 && out) std::memcpy(out, reply.out.data(), reply.out.size());
        return reply.status;
    }
    template <typename Out>
    std::uint32_t Get(std::uint32_t code, Out& out) {
        // The output size comes from the type of `out`, so one template serves every fixed-size
        // record.
        return Call(code, nullptr, 0, &out, sizeof out);
    }
    template <typename Out>
    std::uint32_t GetById(std::uint32_t code, std::uint32_t id, Out& out) {
        // The request payload is the 4-byte id; the reply fills `out`.
        return Call(code, &id, sizeof id, &out, sizeof out);
    }
    template <typename In>
    std::uint32_t Set(std::uint32_t code, const In& in) {
        return Call(code, &in, sizeof in, nullptr, 0);
    }

    std::string Plug(simdriver::PlugOptions options = {}) {
        std::string serial, error;
        // A failed plug adds a test failure carrying the core's error text, and the test goes on
        // with whatever `serial` then holds.
        EXPECT_TRUE(core.Plug(options, &serial, &error)) << error;
        return serial;
    }
    std::vector<std::uint32_t> DeviceIds() {
        _DEVICE_LIST list{};
        EXPECT_EQ(Get(IOCTL_GET_DEVICE_LIST, list), 0u);
        // Takes the first DeviceCount ids of the record; a failed GET leaves the zeroed record,
        // which gives an empty list.
        return {list.DeviceIds, list.DeviceIds + list.DeviceCount};
    }
    _CHANNEL_LISTS ChannelLists() {
        _CHANNEL_LISTS lists{};
        EXPECT_EQ(Get(IOCTL_GET_CHANNEL_LISTS, lists), 0u);
        return lists;
    }
    _ZEL_USB_DEVICE_PROPERTIES Device(std::uint32_t id) {
        _ZEL_USB_DEVICE_PROPERTIES record{};
        EXPECT_EQ(GetById(IOCTL_GET_DEVICE_PROPERTIES, id, record), 0u);
        return record;
    }
    _ZEL_USB_CHANNEL_PROPERTIES Channel(std::uint32_t id) {
        _ZEL_USB_CHANNEL_PROPERTIES record{};
        EXPECT_EQ(GetById(IOCTL_GET_CHANNEL_PROPERTIES, id, record), 0u);
        return record;
    }
    std::vector<std::string> DeviceNamesInListOrder() {
        std::vector<std::string> names;
        // One more GET per id; names come out in the order of the device list, not sorted by id.
        for (std::uint32_t id : DeviceIds()) names.push_back(Device(id).DeviceName);
        return names;
    }
};
