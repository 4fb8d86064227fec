/*
 * Maps numeric string ids to their texts through a fixed table searched in order. LoadStringId and
 * LoadPluralStringId both find the entry, then hand its source text to QCoreApplication::translate
 * under the "StringTable" context. A translation therefore has to use that context and the exact
 * source text. Entries marked untranslated come back as UTF-8 with no lookup.
 */
#include "StringTable.h"

#include <QCoreApplication>
#include <algorithm>
#include <iterator>

namespace {

// One table row. `text` is both the source text and the key a translation is found by, so it must
// outlive every call; the string literals in the table do.
struct Entry {
    unsigned id;
    const char* text;
    // The title stays as it is in every language: it is the product's name, and other
    // instances find the running one by it.
    bool translated = true;
};

// Menu prompts hold the status-line prompt, a line break, then the short name.
constexpr Entry kStrings[] = {
    {ids::IDR_MAINFRAME,
     QT_TRANSLATE_NOOP("StringTable",
                       "ZEL_USB_CPL\n\nZEL_USB_CPL\n\n\nRAVUZIZ.Document\nZEL_USB_CPL Document")},
    {ids::ID_HIDE_WINDOW,
     QT_TRANSLATE_NOOP("StringTable", "Close the window; the control panel keeps running\nClose")},
    {ids::ID_TRAY_OPEN, QT_TRANSLATE_NOOP("StringTable", "Open the control panel window\nOpen")},
    {ids::ID_TRAY_QUIT, QT_TRANSLATE_NOOP("StringTable", "Quit the control panel\nQuit")},
    {ids::AFX_IDS_APP_TITLE, QT_TRANSLATE_NOOP("StringTable", "ZEL_USB_CPL")},
    {ids::AFX_IDS_IDLEMESSAGE, QT_TRANSLATE_NOOP("StringTable", "Ready")},
    {ids::ID_APP_ABOUT,
     QT_TRANSLATE_NOOP("StringTable",
                       "Display program information, version number and copyright\nAbout")},
    {ids::ID_APP_EXIT, QT_TRANSLATE_NOOP("StringTable", "Quit the control panel\nQuit")},
    {ids::IDS_DEVICES, QT_TRANSLATE_NOOP("StringTable", "Devices")},
    {ids::IDS_SETTINGS, QT_TRANSLATE_NOOP("StringTable", "Settings")},
    {ids::IDS_INPUT_CHANNELS, QT_TRANSLATE_NOOP("StringTable", "Input Channels")},
    {ids::IDS_OUTPUT_CHANNELS, QT_TRANSLATE_NOOP("StringTable", "Output Channels")},
    {ids::IDS_DEVICE_NAME, QT_TRANSLATE_NOOP("StringTable", "Device name")},
    {ids::IDS_SERIAL_NUMBER, QT_TRANSLATE_NOOP("StringTable", "Serial number")},
    // Said with the translation's plural forms: "%n" is the count.
    {ids::IDS_DEVICES_CONNECTED, QT_TRANSLATE_N_NOOP("StringTable", "%n Device(s) connected.")},
    {ids::IDS_CHANNEL_NAME, QT_TRANSLATE_NOOP("StringTable", "Channel name")},
    {ids::IDS_ASIO_DISPLAY_NAME, QT_TRANSLATE_NOOP("StringTable", "ASIO display name")},
    {ids::IDS_SAMPLES, QT_TRANSLATE_NOOP("StringTable", "samples")},
    {ids::IDS_MS, QT_TRANSLATE_NOOP("StringTable", "ms")},
    {ids::IDS_SYNCHRONISATION, QT_TRANSLATE_NOOP("StringTable", "Synchronisation")},
    {ids::IDS_RANKING_HELP,
     QT_TRANSLATE_NOOP(
         "StringTable",
         "Use Up and Down buttons to change device ranking and press Apply to store "
         "settings.\nDevice ranking defines the order of channels shown in ASIO hosts.")},
    {ids::IDS_TITLE, "Tolvane KM-8 USB Control Panel", false},
};

}  // namespace

namespace {

// The search runs from the start of the table, so the first row with a matching id wins and a
// later row with the same id is never reached. It returns null when no row matches.
const Entry* Find(unsigned id) {
    auto it = std::find_if(std::begin(kStrings), std::end(kStrings),
                           [id](const Entry& e) { return e.id == id; });
    return it == std::end(kStrings) ? nullptr : it;
}

}  // namespace

// An unknown id gives an empty QString. Untranslated rows skip translate() entirely, so a loaded
// translation can never change them.
QString LoadStringId(unsigned id) {
    const Entry* entry = Find(id);
    if (entry == nullptr) return {};
    if (!entry->translated) return QString::fromUtf8(entry->text);
    return QCoreApplication::translate("StringTable", entry->text);
}

// Passes `count` as translate()'s n, which picks the plural form and replaces "%n". The row's
// translated flag is not consulted here, and an unknown id gives an empty QString. For example,
// count 3 with no translation loaded gives "3 Device(s) connected.".
QString LoadPluralStringId(unsigned id, int count) {
    const Entry* entry = Find(id);
    if (entry == nullptr) return {};
    return QCoreApplication::translate("StringTable", entry->text, nullptr, count);
}
