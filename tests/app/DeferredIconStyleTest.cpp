// The style the panel runs under: a menu bar made under it loads no image format plugin,
// and its overflow button's icon, once drawn, is the base style's own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMenuBar>
#include <QStyle>
#include <memory>

#include "app/DeferredIconStyle.h"
#include "support/QtTestApp.h"

namespace {

// Whether this process has mapped a library whose path contains `part`. Each test case
// runs in a process of its own under ctest; run together, an earlier one may have.
bool Loaded(const char* part) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(part);
}

// Runs the application under the style for the test's lifetime.
class DeferredIconStyleTest : public ::testing::Test {
protected:
    void SetUp() override {
        zeltest::App();
        m_before = QApplication::style()->name();
        m_style = new CDeferredIconStyle;
        QApplication::setStyle(m_style);
    }
    void TearDown() override { QApplication::setStyle(m_before); }

    CDeferredIconStyle* m_style = nullptr;

private:
    QString m_before;
};

TEST_F(DeferredIconStyleTest, AMenuBarLoadsNoImageFormatPlugin) {
    if (Loaded("/imageformats/")) GTEST_SKIP() << "loaded by an earlier test of this process";
    auto bar = std::make_unique<QMenuBar>();
    bar->addMenu(QStringLiteral("&File"));
    bar->show();
    EXPECT_FALSE(Loaded("/imageformats/"));
}

TEST_F(DeferredIconStyleTest, ExtensionIconsDrawAsTheBaseStylesOwn) {
    for (QStyle::StandardPixmap which :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        const QIcon deferred = m_style->standardIcon(which);
        EXPECT_FALSE(deferred.isNull());
        const QIcon own = m_style->baseStyle()->standardIcon(which);
        EXPECT_EQ(deferred.availableSizes(), own.availableSizes());
        EXPECT_EQ(deferred.pixmap(16, 16).toImage(), own.pixmap(16, 16).toImage()) << which;
    }
    // Every other icon comes from the base style as it is.
    EXPECT_EQ(
        m_style->standardIcon(QStyle::SP_DialogOkButton).pixmap(16, 16).toImage(),
        m_style->baseStyle()->standardIcon(QStyle::SP_DialogOkButton).pixmap(16, 16).toImage());
}

}  // namespace
