// Every text the panel shows fits its control, with nothing elided or clipped, at the
// font sizes of common desktops: the frame with each page, the status panes, the About
// box and both name dialogs. ctest runs this once more at QT_SCALE_FACTOR 2.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QTreeWidget>

#include "app/AboutDlg.h"
#include "app/App.h"
#include "app/MainFrame.h"
#include "driver/Drv.h"
#include "panel/ControlPanelView.h"
#include "panel/DialogUnits.h"
#include "panel/SubDlgChannelNameEdit.h"
#include "panel/SubDlgDeviceNameEdit.h"
#include "res/Icons.h"
#include "support/PanelFixture.h"
#include "support/QtTestApp.h"
#include "support/SimDriverInProcess.h"

namespace {

QString Describe(const QWidget* widget, const QString& text) {
    return QStringLiteral("%1 %2 \"%3\" (%4x%5)")
        .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(), text)
        .arg(widget->width())
        .arg(widget->height());
}

// The shown texts under `window` that do not fit their controls.
QStringList Unfit(QWidget* window) {
    QStringList unfit;
    const auto check = [&](const QWidget* widget, const QString& text, QSize needed) {
        if (needed.width() > widget->width() || needed.height() > widget->height())
            unfit << Describe(widget, text) +
                         QStringLiteral(" needs %1x%2").arg(needed.width()).arg(needed.height());
    };
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window)) continue;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (label->text().isEmpty()) continue;
            const QSize needed = label->wordWrap() ? QSize(0, label->heightForWidth(label->width()))
                                                   : label->sizeHint();
            check(label, label->text(), needed);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            if (!button->text().isEmpty()) check(button, button->text(), button->sizeHint());
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            check(group, group->title(), QSize(group->minimumSizeHint().width(), 0));
        } else if (auto* tree = qobject_cast<QTreeWidget*>(widget);
                   tree && tree->isHeaderHidden()) {
            for (int row = 0; row < tree->topLevelItemCount(); ++row) {
                QTreeWidgetItem* item = tree->topLevelItem(row);
                const QSize needed = tree->sizeHintForIndex(tree->model()->index(row, 0));
                if (needed.width() > tree->visualItemRect(item).width() ||
                    !tree->viewport()->rect().contains(tree->visualItemRect(item)))
                    unfit << Describe(tree, item->text(0)) + " (entry)";
            }
        }
    }
    return unfit;
}

class FitTextTest : public testing::TestWithParam<int> {
protected:
    void SetUp() override {
        zeltest::App();
        m_savedFont = QApplication::font();
        QFont font = m_savedFont;
        font.setPointSize(GetParam());
        QApplication::setFont(font);
        // Two devices, so the lists, the status pane and the help text have content.
        m_sim.Plug();
        m_sim.Plug();
        theApp.m_hIcon = AppIcon(128);
    }
    void TearDown() override {
        theApp.m_hIcon = QIcon();
        theDrv.Close();
        QApplication::setFont(m_savedFont);
    }

    zeltest::SimDriverInProcess m_sim;
    QFont m_savedFont;
};

TEST_P(FitTextTest, EveryTextFitsItsControl) {
    CMainFrame frame;
    frame.show();
    CZEL_USB_CPLView* view = frame.GetActiveView();
    ASSERT_NE(view, nullptr);
    view->BuildRemainingPages();  // what its first paint would do
    // The ranking help shows only with a row that can move.
    zeltest::Control<CListCtrlEx>(view->m_dlgDevices, ctl_id::kDeviceList).SelectRow(1);
    zeltest::Control<CListCtrlEx>(view->m_dlgInputChannels, ctl_id::kChannelList).SelectRow(0);
    zeltest::Control<CListCtrlEx>(view->m_dlgOutputChannels, ctl_id::kChannelList).SelectRow(0);
    for (QTreeWidgetItem* entry : {view->m_hItemDevices, view->m_hItemInputs, view->m_hItemOutputs,
                                   view->m_hItemSync, view->m_hItemSettings}) {
        view->m_tree.setCurrentItem(entry);
        QCoreApplication::processEvents();
        EXPECT_EQ(Unfit(&frame), QStringList()) << entry->text(0).toStdString();
        // The page's own controls stay inside the page.
        for (QWidget* child : view->findChildren<QWidget*>()) {
            if (!child->isVisibleTo(view) || child->parentWidget() == view) continue;
            EXPECT_TRUE(child->parentWidget()->rect().contains(child->geometry()))
                << Describe(child, QString()).toStdString();
        }
    }
    // The status panes hold their texts, "Ready" and the device count.
    EXPECT_FALSE(frame.GetPaneText(1).isEmpty());

    CAboutDlg about(&frame);
    about.show();
    EXPECT_EQ(Unfit(&about), QStringList());
    const QWidget& text = zeltest::Control(about, ctl_id::kAboutText);
    const QWidget& ok = zeltest::Control(about, ctl_id::kOk);
    EXPECT_LT(text.geometry().bottom(), ok.geometry().top()) << "the text runs into OK";
    EXPECT_TRUE(about.rect().contains(ok.geometry()));

    _ZEL_USB_DEVICE_PROPERTIES device{};
    CSubDlgDeviceNameEdit deviceDialog(&device);
    _ZEL_USB_CHANNEL_PROPERTIES channel{};
    CSubDlgChannelNameEdit channelDialog(&channel);
    for (QDialog* dialog : std::initializer_list<QDialog*>{&deviceDialog, &channelDialog}) {
        dialog->show();
        EXPECT_EQ(Unfit(dialog), QStringList()) << dialog->windowTitle().toStdString();
        dialog->hide();
    }
}

// The view grows with the font, as the templates' dialog units do.
TEST_P(FitTextTest, TheLayoutFollowsTheFontsDialogUnits) {
    CMainFrame frame;
    frame.FitToArea(QRect(0, 0, 100000, 100000));  // a screen with room for the templates
    const CZEL_USB_CPLView* view = frame.GetActiveView();
    ASSERT_NE(view, nullptr);
    const DialogUnits units(view->font());
    EXPECT_GE(view->width(), units.X(450));
    EXPECT_GE(view->PageGeometry().width(), units.X(350));
    EXPECT_EQ(view->m_tree.geometry().topLeft(), units.Point(7, 7));
}

INSTANTIATE_TEST_SUITE_P(PointSizes, FitTextTest, testing::Values(8, 10, 12, 14),
                         [](const testing::TestParamInfo<int>& instance) {
                             return std::to_string(instance.param) + "pt";
                         });

}  // namespace
