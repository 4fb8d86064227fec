// set: one setting, sent the way the page that changes it sends it.
#include <algorithm>

#include "CmdSupport.h"
#include "CtlError.h"
#include "driver/BufferScale.h"
#include "driver/SettingChanges.h"
#include "driver/SyncInfo.h"
#include "wire/RecordText.h"

namespace ctl {

namespace {

// The depth the slider of `scale` would send for `wanted`; a usage error naming the range
// when `wanted` lies outside it.
std::uint32_t DepthOnSlider(const BufferScale& scale, std::uint32_t wanted,
                            const std::string& item) {
    // An empty setup is reported as the driver giving the depth no step. It uses the refused exit
    // code rather than the usage one, since no value the user gives could pass.
    const std::optional<SliderSetup> setup = ComputeSliderSetup(scale, wanted);
    if (!setup) {
        throw CtlError(kExitRefused,
                       std::string("the driver gives the ") + DepthName(item) + " no step");
    }
    // The slider's end positions, converted back to microseconds, bound what is accepted. A value
    // between two steps but inside the range passes here and is carried to a step by the chosen
    // position.
    const std::uint32_t lowest = DepthFromPosition(setup->minimum, scale.step);
    const std::uint32_t highest = DepthFromPosition(setup->maximum, scale.step);
    if (wanted < lowest || wanted > highest) {
        throw CtlError(kExitUsage,
                       DepthMillisecondsText(wanted) + " ms is outside the " + DepthName(item) +
                           ", " + DepthMillisecondsText(lowest) + " to " +
                           DepthMillisecondsText(highest) + " ms in steps of " +
                           DepthMillisecondsText(scale.step) + " ms",
                       "set " + item);
    }
    // The result is the depth at the slider position chosen for `wanted`. It can differ from
    // `wanted` when `wanted` is not on a step, and SetDepth notes that difference.
    return DepthFromPosition(setup->position, scale.step);
}

void SetDepth(Context& context, const std::string& item, const std::string& text) {
    const std::string command = "set " + item;
    // The parsed depth is in microseconds, as the note below shows by printing `sent` both in ms
    // and as " us".
    const std::uint32_t wanted = ParseDepthUs(text, command);
    CDrv& drv = context.Driver();
    std::uint32_t status = 0;
    std::uint32_t sent = 0;
    // The stream buffer has its own record type and a scale derived from what the driver reports.
    // The ASIO and WDM depths share one record type and the fixed kAudioBufferScale.
    if (item == "stream-depth") {
        _STREAM_BUFFER_INFO info{};
        if ((status = drv.GetStreamBuffer(info)) != 0)
            Refused("cannot read the stream buffer depth", status);
        // The record read from the driver is sent back with only CurrentUs changed, so its other
        // fields go back exactly as they were reported.
        sent = info.CurrentUs = DepthOnSlider(StreamBufferScale(info), wanted, item);
        status = SendStreamBuffer(drv, info);
    } else {
        const bool wdm = item == "wdm-depth";
        _AUDIO_BUFFER_INFO info{};
        // An item other than "wdm-depth" reaches this branch only as "asio-depth", because Set
        // sends only the three depth names to SetDepth.
        status = wdm ? drv.GetWdmBuffer(info) : drv.GetAsioBuffer(info);
        if (status != 0) Refused(std::string("cannot read the ") + DepthName(item), status);
        sent = info.CurrentUs = DepthOnSlider(kAudioBufferScale, wanted, item);
        status = wdm ? SendWdmBuffer(drv, info) : SendAsioBuffer(drv, info);
    }
    // The note is written before the send status is checked, so a value moved to another step is
    // reported even when the driver then refuses it.
    if (sent != wanted) {
        context.Note(DepthMillisecondsText(wanted) + " ms is not a step of the " + DepthName(item) +
                     "; set " + DepthMillisecondsText(sent) + " ms (" + std::to_string(sent) +
                     " us)");
    }
    if (status != 0) Refused("the driver refused the " + std::string(DepthName(item)), status);
}

void SetRate(Context& context, const std::string& text) {
    const std::uint32_t rate = ParseRateHz(text, "set rate");
    CDrv& drv = context.Driver();
    // The rate list and selection mode are read into the driver object's own members, and the rate
    // list is then taken from that member.
    std::uint32_t status = drv.GetSampleRateInfo(drv.m_SampleRateInfo);
    if (status != 0) Refused("cannot read the sampling rate", status);
    status = drv.GetRateSelectionMode(drv.m_RateSelectionMode);
    if (status != 0) Refused("cannot read the rate selection mode", status);
    // In automatic mode the command is refused before the list is checked, so even an offered rate
    // fails.
    if (!UserChoosesRate(drv.m_RateSelectionMode))
        throw CtlError(kExitRefused, "the driver chooses the sampling rate (automatic mode)");
    const _SAMPLE_RATE_INFO& info = drv.m_SampleRateInfo;
    std::string offered;
    bool found = false;
    // Only the first UsableRateCount entries are compared and listed. The loop keeps going after a
    // match because the full list is needed for the message whenever nothing matches.
    for (std::uint32_t i = 0; i < UsableRateCount(info); ++i) {
        found = found || info.Rates[i] == rate;
        // Rates 44100 and 48000 give "44100, 48000", and the message appends " Hz". An empty list
        // gives "no rate".
        offered += (offered.empty() ? "" : ", ") + std::to_string(info.Rates[i]);
    }
    if (!found) {
        throw CtlError(kExitUsage,
                       std::to_string(rate) + " Hz is not offered; the driver offers " +
                           (offered.empty() ? std::string("no rate") : offered + " Hz"),
                       "set rate");
    }
    status = SelectSampleRate(drv, rate);
    // A streaming status gets its own message. Any other nonzero status is shown through
    // StatusText.
    if (status == ZIVU_STATUS_STREAMING)
        throw CtlError(kExitRefused, "Select Sample Rate failed, Audio Streaming is in progress.");
    if (status != 0)
        throw CtlError(kExitRefused, "Select Sample Rate failed. (" + StatusText(status) + ")");
}

void SetClockSource(Context& context, const std::string& text) {
    CDrv& drv = context.Driver();
    std::uint32_t status = drv.LoadSyncModes();
    if (status != 0) Refused("cannot read the clock sources", status);
    // Only the entry at position 0 of m_SyncModes is used. A null there means LoadSyncModes left
    // no device with sources.
    const _DEVICE_SYNC_MODE_INFO* info = drv.m_SyncModes.GetAt(0);
    if (info == nullptr) throw CtlError(kExitRefused, "no device offers clock sources");
    // The first device's sources, as the synchronisation page shows them; a number is a
    // position in that list, anything else a name.
    const std::uint32_t count = UsableSourceCount(*info);
    int source = -1;
    std::size_t index = 0;
    // A number counts as a position only when it is below `count`. With 3 sources, "1" selects
    // index 1, while "5" falls through and is compared with the names.
    if (ParseIndex(text, index) && index < count) source = static_cast<int>(index);
    // The name loop runs only while `source` is still -1, so a valid position wins over a source
    // whose name is the same digits. Names must match exactly.
    for (std::uint32_t i = 0; source < 0 && i < count; ++i)
        if (FieldString(info->Sources[i].SourceName) == text) source = static_cast<int>(i);
    if (source < 0) {
        std::string offered;
        // Each entry is the position, a space and the name, so the message shows both forms a user
        // could give.
        for (std::uint32_t i = 0; i < count; ++i)
            offered += (i ? ", " : "") + std::to_string(i) + " " +
                       FieldString(info->Sources[i].SourceName);
        throw CtlError(kExitUsage,
                       "no clock source '" + text + "'; the device offers " +
                           (offered.empty() ? std::string("none") : offered),
                       "set clock-source");
    }
    status = SelectClockSource(drv, source);
    if (status == ZIVU_STATUS_STREAMING)
        throw CtlError(kExitRefused, "Select Clock Source failed, Audio Streaming is in progress.");
    if (status != 0)
        throw CtlError(kExitRefused, "Select Clock Source failed. (" + StatusText(status) + ")");
}

void SetOrder(Context& context, const Words& serials) {
    CDrv& drv = context.Driver();
    // AllDevices refuses when any device cannot be read, because every record's ranking is
    // rewritten below.
    const std::vector<DeviceRow> rows = AllDevices(drv);
    // The named devices first, in the given order; the others keep their order after them.
    std::vector<std::size_t> order;
    for (const std::string& serial : serials) {
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const DeviceRow& r) {
            return FieldString(r.record.SerialNumber) == serial;
        });
        if (row == rows.end())
            throw CtlError(kExitUsage, "no device with serial number '" + serial + "'",
                           "set order");
        // A repeat is found by the row's index already being in `order`, which catches the same
        // serial given twice.
        if (std::find(order.begin(), order.end(), row->index) != order.end())
            throw CtlError(kExitUsage, "serial number '" + serial + "' given twice", "set order");
        order.push_back(row->index);
    }
    // With rows 0, 1 and 2 and serials given for 2 and then 0, `order` becomes 2, 0, 1.
    for (const DeviceRow& row : rows)
        if (std::find(order.begin(), order.end(), row.index) == order.end())
            order.push_back(row.index);
    // As the devices page's Apply: every record gets its position, and every record is
    // written back in the driver's list order.
    for (std::size_t position = 0; position < order.size(); ++position)
        if (auto* record = drv.m_Devices.GetAt(order[position]))
            record->Ranking = static_cast<std::uint32_t>(position);
    const std::uint32_t status = drv.ApplyDevices();
    if (status != 0) Refused("the driver refused the device ranking", status);
}

// Stores `name` into a copy's name field as the name dialogs do, and says so when it
// had to be cut.
template <std::size_t N>
void StoreNameNoting(Context& context, char (&field)[N], const std::string& name) {
    // Comparing the text read back with `name` is what detects a cut. For a 32-byte field, the
    // note speaks of 31 bytes.
    StoreName(field, name);
    const std::string stored = FieldString(field);
    if (stored != name) {
        context.Note("the name is longer than " + std::to_string(N - 1) + " bytes; stored '" +
                     stored + "'");
    }
}

void SetDeviceName(Context& context, const std::string& device, const std::string& name) {
    // The device is found among the records that could be read, so one unreadable device does not
    // stop another from being renamed.
    CDrv& drv = context.Driver();
    // The record as read, changed in its name alone.
    _ZEL_USB_DEVICE_PROPERTIES copy =
        FindDevice(DevicesToSearch(drv), device, "set device-name").record;
    StoreNameNoting(context, copy.DeviceName, name);
    const std::uint32_t status = drv.SetDeviceProperties(copy);
    if (status != 0) Refused("the driver refused the device name", status);
}

void SetChannelName(Context& context, bool outputs, const std::string& device,
                    const std::string& channel, const std::string& name) {
    CDrv& drv = context.Driver();
    // FindChannel resolves the device and the channel number for the chosen direction. Only
    // ChannelName of the copy is changed before it is sent.
    _ZEL_USB_CHANNEL_PROPERTIES copy =
        FindChannel(drv, outputs, device, channel, "set channel-name").record;
    StoreNameNoting(context, copy.ChannelName, name);
    const std::uint32_t status = drv.SetChannelProperties(copy);
    if (status != 0) Refused("the driver refused the channel name", status);
}

// Each branch checks the count of positional words before indexing `values`, so values[0] to
// values[2] are in range where they are used.
int Set(Context& context, const std::string& item, const CommandArgs& args) {
    const std::string command = "set " + item;
    const Words& values = args.Positional();
    if (item == "stream-depth" || item == "asio-depth" || item == "wdm-depth") {
        args.ExpectPositional(1, 1);
        SetDepth(context, item, values[0]);
    } else if (item == "rate") {
        args.ExpectPositional(1, 1);
        SetRate(context, values[0]);
    } else if (item == "clock-source") {
        args.ExpectPositional(1, 1);
        SetClockSource(context, values[0]);
    } else if (item == "order") {
        // "order" takes from one serial number up to ZIVU_MAX_DEVICES of them. Devices that are
        // not named keep their relative order.
        args.ExpectPositional(1, ZIVU_MAX_DEVICES);
        SetOrder(context, values);
    } else if (item == "device-name") {
        args.ExpectPositional(2, 2);
        SetDeviceName(context, values[0], values[1]);
    } else if (item == "channel-name") {
        args.ExpectPositional(3, 3);
        // Outputs requires exactly one of --input or --output. The three positional words are the
        // device, the channel and the new name.
        SetChannelName(context, Outputs(args, command), values[0], values[1], values[2]);
    } else if (item == "include-device-name") {
        args.ExpectPositional(1, 1);
        // The on/off word becomes 1 or 0. It is stored in drv.m_IncludeDeviceName first, and that
        // member is what gets sent.
        const std::uint32_t flag = ParseOnOff(values[0], command) ? 1 : 0;
        CDrv& drv = context.Driver();
        drv.m_IncludeDeviceName = flag;
        const std::uint32_t status = drv.SetIncludeDeviceName(drv.m_IncludeDeviceName);
        if (status != 0) Refused("the driver refused the include-device-name setting", status);
    } else {
        throw CtlError(kExitUsage, "unknown setting '" + item + "'", "set");
    }
    return kExitOk;
}

}  // namespace

int CmdSet(Context& context, const Words& words) {
    // With no words, an empty first word, or an option where the setting should be, the temporary
    // CommandArgs is built and discarded. Only what its constructor does with the words matters;
    // after it, the missing setting is reported as a usage error.
    if (words.empty() || words[0].empty() || words[0][0] == '-') {
        CommandArgs("set", words, {});
        throw CtlError(kExitUsage, "missing setting", "set");
    }
    // After the setting's name only --input and --output are accepted, and errors are attributed
    // to "set <item>".
    const CommandArgs args("set " + words[0], Words(words.begin() + 1, words.end()),
                           {"--input", "--output"});
    return Set(context, words[0], args);
}

}  // namespace ctl
