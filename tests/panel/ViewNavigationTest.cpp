// The navigation tree: which page each entry shows, the status caption, the first
// selection with and without "-asio", a repeated initial update, and the page layout.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeWidgetItem>

#include "ViewTestSupport.h"
#include "panel/ControlIds.h"
#include "panel/DialogUnits.h"
#include "support/QtTestApp.h"

using namespace viewtest;

namespace {

// Each test builds its own view through MakeView inside a temporary run directory, and the fake
// frame records every caption the view sends as a status text.
class ViewNavigationTest : public ::testing::Test {
protected:
    void SetUp() override { zeltest::App(); }

    // The "-asio" choice and the frame's watch must both be set before OnInitialUpdate, because
    // the initial update picks the first selection from that option and sends its caption at once,
    // which the frame would otherwise miss.
    std::unique_ptr<CZEL_USB_CPLView> MakeView(bool asio) {
        auto view = std::make_unique<CZEL_USB_CPLView>();
        frame.Watch(*view);
        view->SetAsio(asio);
        view->OnInitialUpdate();
        return view;
    }

    // The five pages in the same order as the tree entries, so a test can check any page against
    // the single one that should show.
    static std::vector<CDialogPage*> Pages(CZEL_USB_CPLView& view) {
        return {&view.m_dlgDevices, &view.m_dlgInputChannels, &view.m_dlgOutputChannels,
                &view.m_dlgSync, &view.m_dlgSettings};
    }

    // Tests isHidden rather than isVisible, so the view's own choice of page counts even when the
    // view itself was never shown, as in every test here but the key test.
    static std::vector<CDialogPage*> VisiblePages(CZEL_USB_CPLView& view) {
        std::vector<CDialogPage*> visible;
        for (CDialogPage* page : Pages(view))
            if (!page->isHidden()) visible.push_back(page);
        return visible;
    }

    // Fixture members outlive the views, which tests hold as locals and destroy first.
    TempRunDir runDir;
    FakeFrame frame;
};

// The first loop fixes tree order, label and tag of each entry; the second moves forward and back
// through them, so each page is shown both after a later entry and after an earlier one.
TEST_F(ViewNavigationTest, EachEntryShowsExactlyItsPageAndNamesIt) {
    auto view = MakeView(false);
    struct Case {
        QTreeWidgetItem* item;
        CDialogPage* page;
        QString caption;
        std::uint32_t tag;
    };
    // In tree order; the last one goes back to an entry shown before.
    const std::vector<Case> cases = {
        {view->m_hItemDevices, &view->m_dlgDevices, "Devices", 0x12000000},
        {view->m_hItemInputs, &view->m_dlgInputChannels, "Input Channels", 0x13000000},
        {view->m_hItemOutputs, &view->m_dlgOutputChannels, "Output Channels", 0x14000000},
        {view->m_hItemSync, &view->m_dlgSync, "Synchronisation", 0x18000000},
        {view->m_hItemSettings, &view->m_dlgSettings, "Settings", 0x11000000},
    };
    ASSERT_EQ(view->m_tree.topLevelItemCount(), 5);
    for (int row = 0; row < 5; ++row) {
        const Case& c = cases[row];
        SCOPED_TRACE(c.caption.toStdString());
        EXPECT_EQ(view->m_tree.topLevelItem(row), c.item);
        EXPECT_EQ(c.item->text(0), c.caption);
        // The tag travels under Qt::UserRole and must read back as the same unsigned value.
        EXPECT_EQ(c.item->data(0, Qt::UserRole).toUInt(), c.tag);
    }
    // Output Channels comes first and last, so it is shown again after every other page has been,
    // and must still caption once.
    for (const Case& c : {cases[2], cases[0], cases[4], cases[3], cases[1], cases[2]}) {
        SCOPED_TRACE(c.caption.toStdString());
        frame.statusTexts.clear();
        view->m_tree.setCurrentItem(c.item);
        EXPECT_EQ(VisiblePages(*view), std::vector<CDialogPage*>{c.page});
        EXPECT_EQ(frame.statusTexts, QStringList{c.caption});
    }
}

// A fresh view per option; the previous one is destroyed at the end of its iteration, and clearing
// the texts keeps only the new view's first caption.
TEST_F(ViewNavigationTest, FirstSelectionIsDevicesOrSettingsWithAsio) {
    for (bool asio : {false, true}) {
        SCOPED_TRACE(asio ? "-asio" : "no option");
        frame.statusTexts.clear();
        auto view = MakeView(asio);
        CDialogPage* expected = asio ? static_cast<CDialogPage*>(&view->m_dlgSettings)
                                     : static_cast<CDialogPage*>(&view->m_dlgDevices);
        EXPECT_EQ(view->m_tree.currentItem(), asio ? view->m_hItemSettings : view->m_hItemDevices);
        EXPECT_EQ(VisiblePages(*view), std::vector<CDialogPage*>{expected});
        EXPECT_EQ(frame.statusTexts, QStringList{asio ? "Settings" : "Devices"});
        EXPECT_FALSE(view->m_bFirstUpdate);
    }
}

// Selecting the current item again emits no change of current item, so no caption is sent and the
// Sync page stays the only one shown.
TEST_F(ViewNavigationTest, SelectingTheSelectedEntryChangesNothing) {
    auto view = MakeView(false);
    view->m_tree.setCurrentItem(view->m_hItemSync);
    frame.statusTexts.clear();
    view->m_tree.setCurrentItem(view->m_hItemSync);
    EXPECT_TRUE(frame.statusTexts.isEmpty());
    EXPECT_EQ(VisiblePages(*view), std::vector<CDialogPage*>{&view->m_dlgSync});
}

// A null current item leaves no entry to show, so every page is hidden and no caption is sent.
TEST_F(ViewNavigationTest, NoSelectionHidesEveryPageAndSetsNoCaption) {
    auto view = MakeView(false);
    frame.statusTexts.clear();
    view->m_tree.setCurrentItem(nullptr);
    EXPECT_TRUE(VisiblePages(*view).empty());
    EXPECT_TRUE(frame.statusTexts.isEmpty());
}

TEST_F(ViewNavigationTest, WithoutAMainWindowTheEntryStillShowsItsPage) {
    auto view = MakeView(false);
    // Disconnecting every receiver of PaneTextChanged stands for a view without a main window; the
    // page must still switch.
    QObject::disconnect(view.get(), &CZEL_USB_CPLView::PaneTextChanged, nullptr, nullptr);
    view->m_tree.setCurrentItem(view->m_hItemOutputs);
    EXPECT_EQ(VisiblePages(*view), std::vector<CDialogPage*>{&view->m_dlgOutputChannels});
    EXPECT_EQ(frame.statusTexts.size(), 1);  // only the first selection's caption
}

// A repeated initial update must keep the tree items, the current entry, the shown page and the
// image list as they were, and send no caption.
TEST_F(ViewNavigationTest, SecondInitialUpdateBuildsNothingAgain) {
    auto view = MakeView(false);
    view->m_tree.setCurrentItem(view->m_hItemInputs);
    QTreeWidgetItem* const inputs = view->m_hItemInputs;
    frame.statusTexts.clear();

    view->OnInitialUpdate();

    EXPECT_EQ(view->m_tree.topLevelItemCount(), 5);
    EXPECT_EQ(view->m_hItemInputs, inputs);
    EXPECT_EQ(view->m_tree.currentItem(), inputs);
    EXPECT_EQ(VisiblePages(*view), std::vector<CDialogPage*>{&view->m_dlgInputChannels});
    EXPECT_TRUE(frame.statusTexts.isEmpty());
    EXPECT_EQ(view->m_imageList.size(), 7);
}

TEST_F(ViewNavigationTest, PagesSitRightOfTheTreeAtTheirOwnSize) {
    auto view = MakeView(false);
    // The templates' dialog units in the view's font: the view and the pages at least
    // their template sizes, the pages right of the tree and inside the view.
    const DialogUnits units(view->font());
    // DialogUnits turns the template's dialog units into pixels for the view's font, so the bounds
    // follow the font in use.
    EXPECT_GE(view->width(), units.X(CZEL_USB_CPLView::kTemplateSize.width()));
    EXPECT_GE(view->height(), units.Y(CZEL_USB_CPLView::kTemplateSize.height()));
    EXPECT_EQ(view->m_tree.objectName(), ctl_id::ObjectName(ctl_id::kPageTree));
    EXPECT_FALSE(view->m_tree.accessibleName().isEmpty());
    EXPECT_FALSE(view->m_tree.rootIsDecorated());
    const QRect pages = view->PageGeometry();
    // Strictly less, so the tree's last column of pixels and the pages never overlap.
    EXPECT_LT(view->m_tree.geometry().right(), pages.left());
    EXPECT_GE(pages.width(), units.X(CDialogPage::kTemplateSize.width()));
    EXPECT_GE(pages.height(), units.Y(CDialogPage::kTemplateSize.height()));
    for (CDialogPage* page : Pages(*view)) {
        EXPECT_EQ(page->parentWidget(), view.get());
        // All five pages share one rectangle, and only their visibility tells them apart.
        EXPECT_EQ(page->geometry(), pages);
        EXPECT_TRUE(view->rect().contains(page->geometry()));
    }
    // Every entry's label fits beside its icon, so none is elided.
    const QFontMetrics metrics(view->m_tree.font());
    // With no valid icon size, 16 pixels are assumed; for a label 100 pixels wide the check then
    // needs 100 + 16 + 12 = 128 pixels of contents width.
    const int iconWidth = view->m_tree.iconSize().isValid() ? view->m_tree.iconSize().width() : 16;
    for (int i = 0; i < view->m_tree.topLevelItemCount(); ++i) {
        const QString label = view->m_tree.topLevelItem(i)->text(0);
        EXPECT_LE(metrics.horizontalAdvance(label) + iconWidth + 12,
                  view->m_tree.contentsRect().width())
            << label.toStdString();
    }
}

// The keys go both to a line edit inside the page and to the page itself; the edit is parented to
// the page, which deletes it with the view.
TEST_F(ViewNavigationTest, EnterAndEscapeInsideAPageLeaveItVisible) {
    auto view = MakeView(false);
    view->show();
    auto* edit = new QLineEdit(&view->m_dlgDevices);
    edit->show();
    edit->setFocus();
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        for (QWidget* target :
             {static_cast<QWidget*>(edit), static_cast<QWidget*>(&view->m_dlgDevices)}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &release);
        }
        // Lets any posted hide or close run before visibility is checked.
        QCoreApplication::processEvents();
        EXPECT_TRUE(view->m_dlgDevices.isVisible()) << key;
        EXPECT_TRUE(view->isVisible()) << key;
    }
}

// A full reload must follow kFullReload's order, while the channel reload touches only the input
// and then the output page.
TEST_F(ViewNavigationTest, ReloadsGoInTheFixedOrder) {
    auto view = MakeView(false);
    ReloadRecorder recorder(*view);
    view->ReloadAllPages();
    EXPECT_EQ(recorder.reloads, kFullReload);
    recorder.reloads.clear();
    view->ReloadChannelPages();
    EXPECT_EQ(recorder.reloads, (QStringList{"input", "output"}));
}

}  // namespace
