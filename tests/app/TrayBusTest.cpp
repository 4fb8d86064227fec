// The tray's pieces for the session bus, without a bus: the menu as hosts read it
// (labels, mnemonics, separators, states, submenus), kept current as it changes, a host's
// clicks reaching the entries, and the icon's pictures in the byte order hosts expect.
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <ostream>

#include "app/tray/DBusMenuExporter.h"
#include "app/tray/DBusMenuProperties.h"
#include "app/tray/StatusNotifierTypes.h"
#include "support/QtTestApp.h"

// Readable property maps in failure messages.
static void PrintTo(const QVariantMap& map, std::ostream* out) {
    *out << "{";
    // Each entry is printed as key=value using QVariant::toString(), which gives an empty string
    // for values it cannot convert.
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        *out << " " << it.key().toStdString() << "=" << it.value().toString().toStdString();
    *out << " }";
}

namespace {

QVariantMap Props(std::initializer_list<std::pair<const char*, QVariant>> entries) {
    QVariantMap map;
    // insert() replaces an existing key, so a key given twice keeps its last value.
    for (const auto& [key, value] : entries) map.insert(QString::fromLatin1(key), value);
    return map;
}

// '&' becomes the bus mark '_', and a literal '_' is doubled so hosts don't read it as a mark.
// "&&" leaves one '&', and a trailing lone '&' is dropped. So "&_x" becomes "_" plus "__" plus
// "x", which is "___x".
TEST(TrayBus, MenuLabelsUseTheBusMnemonicMark) {
    const struct {
        const char* text;
        const char* label;
    } cases[] = {
        {"&Open", "_Open"},
        {"Save &As...", "Save _As..."},
        {"Fish && Chips", "Fish & Chips"},
        {"snake_case", "snake__case"},
        {"&_x", "___x"},
        {"trailing&", "trailing"},
        {"", ""},
        {"Écran &é", "Écran _é"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DBusMenuLabel(QString::fromUtf8(c.text)), QString::fromUtf8(c.label)) << c.text;
}

class TrayMenuExport : public testing::Test {
protected:

    // The entries of the root, as hosts read them.
    QList<DBusMenuLayoutItem> Entries(const CDBusMenuExporter& exporter) {
        // A depth of -1 asks for the whole tree, and an empty list asks for all properties. An
        // unknown id gives no result, which becomes an empty list here.
        const auto root = exporter.Layout(CDBusMenuExporter::kRootId, -1, {});
        return root ? root->children : QList<DBusMenuLayoutItem>{};
    }

    // Members are constructed in declaration order, so the QApplication exists before the QMenu
    // that needs it.
    QApplication& app = zeltest::App();  // before the menu
    QMenu menu;
};

TEST_F(TrayMenuExport, LayoutShowsEveryKindOfEntry) {
    menu.addAction("&Open");
    menu.addSeparator();
    menu.addAction("Save &As...")->setEnabled(false);
    QAction* mute = menu.addAction("&Mute");
    mute->setCheckable(true);
    mute->setChecked(true);
    auto* group = new QActionGroup(&menu);
    QAction* low = group->addAction("&Low");
    low->setCheckable(true);
    menu.addAction(low);
    menu.addAction("Hidden")->setVisible(false);
    QMenu* more = menu.addMenu("&More");
    more->addAction("&Deep");

    const CDBusMenuExporter exporter(&menu);
    const auto root = exporter.Layout(CDBusMenuExporter::kRootId, -1, {});
    ASSERT_TRUE(root);
    // Properties at their default values are left out. This is why "_Open" carries only a label,
    // with no enabled or visible entry.
    EXPECT_EQ(root->properties, Props({{"children-display", "submenu"}}));
    const QList<QVariantMap> expected{
        Props({{"label", "_Open"}}),
        Props({{"type", "separator"}}),
        Props({{"label", "Save _As..."}, {"enabled", false}}),
        Props({{"label", "_Mute"}, {"toggle-type", "checkmark"}, {"toggle-state", 1}}),
        Props({{"label", "_Low"}, {"toggle-type", "radio"}, {"toggle-state", 0}}),
        // Qt takes a hidden action to be disabled too.
        Props({{"label", "Hidden"}, {"enabled", false}, {"visible", false}}),
        Props({{"label", "_More"}, {"children-display", "submenu"}}),
    };
    ASSERT_EQ(root->children.size(), expected.size());
    // The set collects the root's id, all seven entries' ids and the nested entry's id. It reaches
    // expected.size() + 2, which is 9, only if all of them are distinct.
    QSet<int> ids{root->id};
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(root->children[i].properties, expected[i]) << "entry " << i;
        ids.insert(root->children[i].id);
    }
    ASSERT_EQ(root->children.back().children.size(), 1);
    const DBusMenuLayoutItem& deep = root->children.back().children.front();
    EXPECT_EQ(deep.properties, Props({{"label", "_Deep"}}));
    ids.insert(deep.id);
    EXPECT_EQ(ids.size(), expected.size() + 2) << "every item has an id of its own";

    // What a host asks for: one level, some properties, one item; an unknown id.
    const auto shallow = exporter.Layout(CDBusMenuExporter::kRootId, 1, {"label"});
    ASSERT_TRUE(shallow);
    EXPECT_TRUE(shallow->properties.isEmpty());
    EXPECT_TRUE(shallow->children.back().children.isEmpty());
    EXPECT_EQ(shallow->children[2].properties, Props({{"label", "Save _As..."}}));
    // A layout can be requested from any known id. 9999 is never assigned here, so both lookups
    // fail.
    EXPECT_TRUE(exporter.Layout(deep.id, 0, {}));
    EXPECT_FALSE(exporter.Layout(9999, -1, {}));
    EXPECT_FALSE(exporter.Properties(9999));
}

TEST_F(TrayMenuExport, ChangesReachHostsAsPropertiesOrANewLayout) {
    QAction* open = menu.addAction("&Open");
    QAction* quit = menu.addAction("&Quit");
    quit->setEnabled(false);
    CDBusMenuExporter exporter(&menu);
    const int quitId = Entries(exporter).at(1).id;
    // The spies are attached after the ids are read, so only changes made from here on are
    // counted.
    QSignalSpy properties(&exporter, &CDBusMenuExporter::ItemsPropertiesUpdated);
    QSignalSpy layout(&exporter, &CDBusMenuExporter::LayoutUpdated);

    // A state and a text change: the properties alone, once for both.
    quit->setEnabled(true);
    open->setText("&Show");
    ASSERT_TRUE(QTest::qWaitFor([&] { return properties.count() == 1; }));
    const auto updated = properties.at(0).at(0).value<QList<DBusMenuItem>>();
    const auto removed = properties.at(0).at(1).value<QList<DBusMenuItemKeys>>();
    ASSERT_EQ(updated.size(), 1);
    EXPECT_EQ(updated[0].properties, Props({{"label", "_Show"}}));
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0].id, quitId);
    EXPECT_EQ(removed[0].names, QStringList{"enabled"}) << "back to its default";
    EXPECT_EQ(layout.count(), 0);

    // An entry that comes or goes: a new revision; the others keep their ids.
    const uint revision = exporter.Revision();
    menu.insertSeparator(quit);
    ASSERT_TRUE(QTest::qWaitFor([&] { return layout.count() == 1; }));
    EXPECT_EQ(layout.at(0).at(0).toUInt(), revision + 1);
    EXPECT_EQ(exporter.Revision(), revision + 1);
    ASSERT_EQ(Entries(exporter).size(), 3);
    EXPECT_EQ(Entries(exporter).at(2).id, quitId);
    // Removing quit discards its id. The property signal count stays at 1, so structural changes
    // emit only layout updates.
    menu.removeAction(quit);
    ASSERT_TRUE(QTest::qWaitFor([&] { return layout.count() == 2; }));
    EXPECT_FALSE(exporter.Properties(quitId)) << "a removed entry's id is gone";
    EXPECT_EQ(properties.count(), 1);
}

TEST_F(TrayMenuExport, AHostsClickTriggersTheEntryLater) {
    QAction* open = menu.addAction("&Open");
    QAction* off = menu.addAction("&Off");
    off->setEnabled(false);
    QAction* mute = menu.addAction("&Mute");
    mute->setCheckable(true);
    CDBusMenuExporter exporter(&menu);
    const auto entries = Entries(exporter);
    QSignalSpy opened(open, &QAction::triggered);
    QSignalSpy offTriggered(off, &QAction::triggered);

    // HandleEvent() returns true for any known id, even a disabled entry or an event with nothing
    // to do. It returns false only for an unknown id. Triggering is deferred until events run.
    EXPECT_TRUE(exporter.HandleEvent(entries[0].id, "clicked"));
    EXPECT_TRUE(exporter.HandleEvent(entries[1].id, "clicked"));
    EXPECT_TRUE(exporter.HandleEvent(entries[2].id, "clicked"));
    EXPECT_TRUE(exporter.HandleEvent(entries[0].id, "hovered")) << "known, and nothing to do";
    EXPECT_FALSE(exporter.HandleEvent(9999, "clicked"));
    EXPECT_EQ(opened.count(), 0) << "not inside the host's call";
    // Once events have run, open has been triggered once and the checkable mute has toggled to
    // checked, while the disabled entry has not fired.
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.count() == 1; }));
    EXPECT_TRUE(mute->isChecked());
    EXPECT_EQ(offTriggered.count(), 0) << "a disabled entry does nothing";
    EXPECT_EQ(opened.count(), 1);
}

// The solid fill makes every pixel alike, so the first four bytes stand for all of them: alpha,
// red, green, blue, in that order whatever the host's byte order. There is one square pixmap per
// requested size, in the requested order, with width × height × 4 bytes; for example 16 × 16 gives
// 1024.
TEST(TrayBus, IconPicturesAreArgbInNetworkByteOrder) {
    zeltest::App();
    QPixmap picture(8, 8);
    picture.fill(QColor(0x11, 0x22, 0x33, 0xff));
    const SniIconPixmaps pixmaps = SniPixmaps(QIcon(picture), {16, 22});
    ASSERT_EQ(pixmaps.size(), 2);
    for (const SniIconPixmap& pixmap : pixmaps) {
        EXPECT_EQ(pixmap.width, pixmap.height);
        ASSERT_EQ(pixmap.argb.size(), pixmap.width * pixmap.height * 4);
        EXPECT_EQ(pixmap.argb.left(4), QByteArray("\xff\x11\x22\x33", 4));
    }
    EXPECT_EQ(pixmaps[0].width, 16);
    EXPECT_EQ(pixmaps[1].width, 22);
}

}  // namespace
