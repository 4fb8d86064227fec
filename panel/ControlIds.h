// The ids of the program's windows, pages and controls. Each widget carries its id as
// object name: tests, screen-reader probes and the screenshot tooling find it by that
// string, so the numbers never change.
#pragma once

#include <QString>

// Every id once, as X(name, number). A number may appear only once: the switch in
// ctl_id::Name refuses to compile otherwise.
#define ZEL_CONTROL_IDS(X)                                              \
    /* Buttons every dialog shares */                                   \
    X(kOk, 1)                                                           \
    X(kCancel, 2)                                                       \
    /* Windows and pages */                                             \
    X(kAboutDialog, 100)                                                \
    X(kView, 101)                                                       \
    X(kSettingsPage, 103)                                               \
    X(kDevicesPage, 104)                                                \
    X(kChannelsPage, 105) /* the input and the output channels alike */ \
    X(kDeviceNameDialog, 137)                                           \
    X(kChannelNameDialog, 138)                                          \
    X(kSyncPage, 148)                                                   \
    X(kTrayMenu, 151)                                                   \
    X(kStatusBar, 59393)                                                \
    /* The view */                                                      \
    X(kPageTree, 1000)                                                  \
    /* Devices page */                                                  \
    X(kDeviceList, 1001)                                                \
    X(kEditDeviceName, 1079)                                            \
    X(kMoveDeviceDown, 1084)                                            \
    X(kMoveDeviceUp, 1085)                                              \
    X(kApplyDeviceRanking, 1086)                                        \
    X(kRankingHelp, 1087)                                               \
    /* Device name dialog */                                            \
    X(kDeviceNameLabel, 1004)                                           \
    X(kDeviceNameEdit, 1005)                                            \
    /* Channels pages */                                                \
    X(kChannelList, 1007)                                               \
    X(kIncludeDeviceName, 1027)                                         \
    X(kEditChannelName, 1080)                                           \
    X(kHardwareName, 1081)                                              \
    X(kHardwareNameLabel, 1082)                                         \
    /* Channel name dialog */                                           \
    X(kChannelNameLabel, 1020)                                          \
    X(kChannelNameEdit, 1021)                                           \
    /* Settings page */                                                 \
    X(kStreamGroup, 1047)                                               \
    X(kStreamSlider, 1048)                                              \
    X(kStreamDepthLabel, 1050)                                          \
    X(kApplyStreamDepth, 1051)                                          \
    X(kStreamCaption, 1058)                                             \
    X(kAudioGroup, 1052)                                                \
    X(kAsioCaption, 1059)                                               \
    X(kAsioSlider, 1053)                                                \
    X(kAsioDepthLabel, 1054)                                            \
    X(kApplyAsioDepth, 1035)                                            \
    X(kWdmCaption, 1060)                                                \
    X(kWdmSlider, 1056)                                                 \
    X(kWdmDepthLabel, 1057)                                             \
    X(kApplyWdmDepth, 1055)                                             \
    X(kDropOutCount, 1038)                                              \
    /* Synchronisation page */                                          \
    X(kAutomaticMode, 1098)                                             \
    X(kManualMode, 1099)                                                \
    X(kApplyRateMode, 1100)                                             \
    X(kSampleRate, 1092)                                                \
    X(kApplySampleRate, 1093)                                           \
    X(kClockSource, 1101)                                               \
    X(kApplyClockSource, 1102)                                          \
    X(kPcClockMaster, 1090)                                             \
    X(kDeviceClockMaster, 1091)                                         \
    X(kApplyClockMaster, 1094)                                          \
    /* About dialog */                                                  \
    X(kAboutText, 1062)

namespace ctl_id {

#define ZEL_CONTROL_ID_CONSTANT(name, number) inline constexpr int name = number;
ZEL_CONTROL_IDS(ZEL_CONTROL_ID_CONSTANT)
#undef ZEL_CONTROL_ID_CONSTANT

// The object name that carries `id`.
inline QString ObjectName(int id) { return QString::number(id); }

// The constant's name for `id` ("kApplySampleRate"), for messages; "unnamed" for a number
// that is no id.
constexpr const char* Name(int id) {
    switch (id) {
#define ZEL_CONTROL_ID_CASE(name, number) \
    case number:                          \
        return #name;
        ZEL_CONTROL_IDS(ZEL_CONTROL_ID_CASE)
#undef ZEL_CONTROL_ID_CASE
        default:
            return "unnamed";
    }
}

}  // namespace ctl_id
