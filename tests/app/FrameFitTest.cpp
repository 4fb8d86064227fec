// The frame on screens of common sizes at every desktop font: never larger than the
// screen's free area, the whole view reachable by scrolling where it does not fit, list
// columns that grow with the font; and the notice that says when there is no driver.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "app/App.h"
#include "app/FrameBody.h"
#include "app/MainFrame.h"
#include "driver/Drv.h"
#include "panel/ControlPanelView.h"
#include "res/Icons.h"
#include "support/PanelFixture.h"
#include "support/QtTestApp.h"
#include "support/SimDriverInProcess.h"

namespace {

class FrameFitTest : public testing::Test {
protected:
    void SetUp() override {
        zeltest::App();
        m_savedFont = QApplication::font();
        m_sim.Plug();
        m_sim.Plug();
        theApp.m_hIcon = AppIcon(128);
    }
    void TearDown() override {
        theApp.m_hIcon = QIcon();
        theDrv.Close();
        QApplication::setFont(m_savedFont);
    }
    static void SetPointSize(int points) {
        QFont font = QApplication::font();
        font.setPointSize(points);
        QApplication::setFont(font);
    }

    zeltest::SimDriverInProcess m_sim;
    QFont m_savedFont;
};

TEST_F(FrameFitTest, NeverLargerThanTheScreenAndTheWholeViewReachable) {
    // Free areas: the screen less a panel along one edge.
    const QRect screens[] = {{0, 0, 1280, 800 - 27},
                             {0, 0, 1024, 768 - 32},
                             {0, 0, 1366, 768 - 32},
                             {0, 0, 1920, 1080 - 40}};
    for (int points = 8; points <= 14; ++points) {
        SetPointSize(points);
        CMainFrame frame;
        frame.show();
        frame.FitToArea(QRect(0, 0, 100000, 100000));
        const QSize whole = frame.size();
        for (const QRect& available : screens) {
            SCOPED_TRACE(testing::Message()
                         << points << " pt on " << available.width() << "x" << available.height());
            frame.FitToArea(available);
            QCoreApplication::processEvents();
            EXPECT_LE(frame.width(), available.width());
            EXPECT_LE(frame.height(), available.height());
            EXPECT_EQ(frame.minimumSize(), frame.maximumSize());

            const QScrollArea* scroller = frame.Body()->Scroller();
            const QSize view = frame.GetActiveView()->size();
            const QSize shown = scroller->viewport()->size();
            if (available.size().expandedTo(whole) == available.size()) {
                EXPECT_EQ(frame.size(), whole) << "a frame that fits keeps its size";
                EXPECT_EQ(shown, view);
            }
            // On screens of 1280 pixels and more the pages narrow instead of scrolling
            // sideways, and the lists share their width out among their columns.
            if (available.width() >= 1280) {
                EXPECT_EQ(scroller->horizontalScrollBar()->maximum(), 0);
                for (CListCtrlEx* list : frame.GetActiveView()->findChildren<CListCtrlEx*>()) {
                    if (!list->isVisible()) continue;  // hidden pages lay out when shown
                    int columns = 0;
                    for (int column = 0; column < list->columnCount(); ++column)
                        columns += list->columnWidth(column);
                    EXPECT_LE(columns, list->viewport()->width())
                        << list->accessibleName().toStdString();
                }
            }
            // Whatever the viewport leaves out, the scroll bars reach.
            EXPECT_GE(scroller->horizontalScrollBar()->maximum(), view.width() - shown.width());
            EXPECT_GE(scroller->verticalScrollBar()->maximum(), view.height() - shown.height());
        }
    }
}

// The columns keep their share of the list at every font, so a larger font shows as much
// of each name instead of eliding it beside an empty stretch.
TEST_F(FrameFitTest, ListColumnsGrowWithTheFont) {
    struct List {
        CListCtrlEx* (*find)(CZEL_USB_CPLView&);
        const char* name;
    };
    const List lists[] = {
        {[](CZEL_USB_CPLView& v) {
             return &zeltest::Control<CListCtrlEx>(v.m_dlgDevices, ctl_id::kDeviceList);
         },
         "devices"},
        {[](CZEL_USB_CPLView& v) {
             return &zeltest::Control<CListCtrlEx>(v.m_dlgInputChannels, ctl_id::kChannelList);
         },
         "input channels"},
    };
    std::map<std::string, std::vector<double>> shares;
    for (int points : {8, 11, 14}) {
        SetPointSize(points);
        CMainFrame frame;
        frame.GetActiveView()->BuildRemainingPages();  // what its first paint would do
        frame.FitToArea(QRect(0, 0, 100000, 100000));  // room for the templates' layout
        for (const List& list : lists) {
            CListCtrlEx* control = list.find(*frame.GetActiveView());
            for (int column = 0; column < control->columnCount(); ++column) {
                const double share =
                    static_cast<double>(control->columnWidth(column)) / control->width();
                shares[list.name].push_back(share);
                // The heading fits its column.
                EXPECT_LE(control->header()->fontMetrics().horizontalAdvance(
                              control->headerItem()->text(column)),
                          control->columnWidth(column))
                    << list.name << " column " << column << " at " << points << " pt";
            }
        }
    }
    for (const auto& [name, values] : shares) {
        const std::size_t columns = values.size() / 3;
        for (std::size_t i = 0; i < columns; ++i)
            for (std::size_t size = 1; size < 3; ++size)
                EXPECT_NEAR(values[size * columns + i], values[i], 0.06) << name << " column " << i;
    }
}

TEST(FrameNoticeTest, SaysHowToStartTheDriverUntilItComes) {
    zeltest::App();
    zeltest::SimDriverInProcess sim(/*start=*/false);
    theApp.m_hIcon = AppIcon(128);
    {
        CMainFrame frame;
        frame.show();
        const QLabel* notice = frame.Body()->Notice();
        EXPECT_TRUE(notice->isVisible());
        EXPECT_TRUE(notice->text().contains("systemctl --user start zel-usb-simdriver"))
            << notice->text().toStdString();
        const int withNotice = frame.height();

        sim.Start();  // a driver without devices
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return notice->text().contains("no interface is connected"); }, 10000))
            << notice->text().toStdString();
        sim.Plug();
        ASSERT_TRUE(QTest::qWaitFor([&] { return notice->isHidden(); }, 10000));
        EXPECT_LT(frame.height(), withNotice) << "the frame gives the room back";

        sim.Stop();
        ASSERT_TRUE(QTest::qWaitFor([&] { return notice->isVisible(); }, 10000));
        EXPECT_TRUE(notice->text().contains("systemctl")) << "gone again";
    }
    theDrv.Close();
    theApp.m_hIcon = QIcon();
}

}  // namespace
