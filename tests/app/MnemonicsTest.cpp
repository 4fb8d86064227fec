// Alt+letter reaches one control only: on every page, together with the menu bar, no two
// mnemonics share a letter, in English, German and French.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QTranslator>
#include <QTreeWidget>
#include <map>

#include "app/App.h"
#include "app/MainFrame.h"
#include "app/Translations.h"
#include "panel/ControlPanelView.h"
#include "res/Icons.h"
#include "support/QtTestApp.h"
#include "support/SimDriverInProcess.h"

namespace {

// The letter that "&x" in `text` makes a mnemonic of, upper case; null for none ("&&"
// is a literal ampersand).
QChar Mnemonic(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toUpper();
    }
    return {};
}

// Every mnemonic that is in effect while `frame` shows its current page: the menu bar's
// and those of the page's shown labels (with a buddy), buttons and group boxes. Each
// letter with the texts that use it.
std::map<QChar, QStringList> Mnemonics(CMainFrame& frame) {
    std::map<QChar, QStringList> letters;
    const auto add = [&](const QString& text) {
        if (const QChar letter = Mnemonic(text); !letter.isNull()) letters[letter] << text;
    };
    for (const QAction* action : frame.menuBar()->actions()) add(action->text());
    for (QWidget* w : frame.centralWidget()->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&frame)) continue;
        if (auto* label = qobject_cast<QLabel*>(w); label && label->buddy()) add(label->text());
        if (auto* button = qobject_cast<QAbstractButton*>(w)) add(button->text());
        if (auto* group = qobject_cast<QGroupBox*>(w)) add(group->title());
    }
    return letters;
}

class MnemonicsTest : public testing::TestWithParam<QLocale::Language> {
protected:
    void SetUp() override {
        zeltest::App();
        sim.Plug({"KM8-0001", "KM-8 Studio"});
        theApp.m_hIcon = AppIcon(128);
        ASSERT_TRUE(InstallTranslations(QLocale(GetParam())));
    }
    void TearDown() override {
        theApp.m_hIcon = QIcon();
        for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
    zeltest::SimDriverInProcess sim;
};

TEST_P(MnemonicsTest, AreUniqueOnEveryPageWithTheMenuBar) {
    CMainFrame frame;
    frame.show();
    CZEL_USB_CPLView* view = frame.GetActiveView();
    int pages = 0;
    for (QTreeWidgetItemIterator it(&view->m_tree); *it; ++it, ++pages) {
        view->m_tree.setCurrentItem(*it);
        QCoreApplication::processEvents();
        SCOPED_TRACE((*it)->text(0).toStdString());
        for (const auto& [letter, texts] : Mnemonics(frame)) {
            EXPECT_EQ(texts.size(), 1) << "Alt+" << QString(letter).toStdString() << ": "
                                       << texts.join(QStringLiteral(" / ")).toStdString();
        }
    }
    EXPECT_EQ(pages, 5);
}

INSTANTIATE_TEST_SUITE_P(Languages, MnemonicsTest,
                         testing::Values(QLocale::English, QLocale::German, QLocale::French),
                         [](const auto& instance) {
                             return QLocale::languageToString(instance.param).toStdString();
                         });

}  // namespace
