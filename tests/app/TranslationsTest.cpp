// The panel in German and French: the translations load for the locale, the frame, its
// menus and every page show the translated texts, and no text is cut off by the fixed
// layout in either language.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QTranslator>
#include <QTreeWidget>

#include "app/AboutDlg.h"
#include "app/App.h"
#include "app/MainFrame.h"
#include "app/Translations.h"
#include "panel/ControlIds.h"
#include "panel/ControlPanelView.h"
#include "res/Icons.h"
#include "res/StringTable.h"
#include "support/QtTestApp.h"
#include "support/SimDriverInProcess.h"

namespace {

// Removes every '&', so "&Anwenden" becomes "Anwenden". An escaped "&&" vanishes entirely as well.
QString Plain(QString text) { return text.remove(QLatin1Char('&')); }

// One report line holds the class name, the object name, the text, the needed size and the actual
// size. A dimension that was not checked is passed as 0.
QString Describe(const QWidget* w, const QString& text, QSize needed, QSize has) {
    return QStringLiteral("%1 %2 \"%3\" needs %4x%5, has %6x%7")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), text)
        .arg(needed.width())
        .arg(needed.height())
        .arg(has.width())
        .arg(has.height());
}

// Every text of `root`'s shown children that does not fit the room its widget has.
QStringList ClippedTexts(QWidget* root) {
    QStringList clipped;
    // findChildren() searches all descendants. isVisibleTo(root) skips widgets on pages that are
    // not shown at the moment, which is why StartIn calls this once per page.
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root)) continue;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text().isEmpty()) continue;
            // A word-wrapped label can only grow downward, so its need is the height it wants at
            // its current width. An unwrapped label must fit its sizeHint() in both dimensions.
            const QSize needed = label->wordWrap()
                                     ? QSize(label->width(), label->heightForWidth(label->width()))
                                     : label->sizeHint();
            if (needed.width() > label->width() || needed.height() > label->height())
                clipped << Describe(w, label->text(), needed, label->size());
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (button->text().isEmpty()) continue;
            // Buttons are checked on width only.
            const int needed = button->sizeHint().width();
            if (needed > button->width())
                clipped << Describe(w, button->text(), {needed, 0}, button->size());
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            // A group box title is measured in the box's own font, with '&' removed, plus a fixed
            // 16 pixels. That sum is compared with the box's width.
            const int needed = group->fontMetrics().horizontalAdvance(Plain(group->title())) + 16;
            if (needed > group->width())
                clipped << Describe(w, group->title(), {needed, 0}, group->size());
        } else if (auto* header = qobject_cast<QHeaderView*>(w)) {
            // Hidden headers and headers without a model are skipped. Each section must hold its
            // header text plus the style's header margin on both sides.
            if (header->isHidden() || !header->model()) continue;
            const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, w);
            for (int i = 0; i < header->count(); ++i) {
                const QString text =
                    header->model()->headerData(i, header->orientation()).toString();
                const int needed = header->fontMetrics().horizontalAdvance(text) + 2 * margin;
                if (needed > header->sectionSize(i))
                    clipped << Describe(w, text, {needed, 0}, {header->sectionSize(i), 0});
            }
        } else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
            // Only top-level items are measured: text width, plus the icon width, plus a fixed 12
            // pixels, against the tree's contents rectangle.
            const int icon = tree->iconSize().width();
            for (int i = 0; i < tree->topLevelItemCount(); ++i) {
                const QString text = tree->topLevelItem(i)->text(0);
                const int needed = tree->fontMetrics().horizontalAdvance(text) + icon + 12;
                if (needed > tree->contentsRect().width())
                    clipped << Describe(w, text, {needed, 0}, tree->contentsRect().size());
            }
        }
    }
    return clipped;
}

// SetUp plugs in two simulated devices before any frame is made. TearDown removes and deletes
// every QTranslator child of qApp, so later tests in the same program see untranslated texts.
class TranslationsTest : public testing::Test {
protected:
    // The application comes first, because AppIcon builds pixmaps, which need a QGuiApplication.
    void SetUp() override {
        zeltest::App();
        sim.Plug({"KM8-0001", "KM-8 Studio"});
        sim.Plug({"KM8-0002", "KM-8 Stage"});
        theApp.m_hIcon = AppIcon(128);
    }
    void TearDown() override {
        frame.reset();
        theApp.m_hIcon = QIcon();
        // The other tests of this program run in English.
        for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
    // The frame in `locale` (English: untranslated), shown; the texts that do not fit,
    // collected while each page is shown in turn.
    QStringList StartIn(const QLocale& locale) {
        QStringList clipped;
        // English is the untranslated source, so nothing is installed for it. A failed install for
        // another locale is reported with the locale's name, and the test goes on.
        if (locale.language() != QLocale::English) {
            EXPECT_TRUE(InstallTranslations(locale)) << locale.name().toStdString();
        }
        frame = std::make_unique<CMainFrame>();
        frame->show();  // hidden widgets are not laid out
        QCoreApplication::processEvents();
        CZEL_USB_CPLView* view = frame->GetActiveView();
        // The iterator visits every item, child entries included, so every page is shown once.
        // Findings are collected after each switch and deduplicated, because a widget that stays
        // visible across pages would otherwise be reported again and again.
        for (QTreeWidgetItemIterator it(&view->m_tree); *it; ++it) {
            view->m_tree.setCurrentItem(*it);
            QCoreApplication::processEvents();
            for (const QString& text : ClippedTexts(frame.get()))
                if (!clipped.contains(text)) clipped << text;
        }
        return clipped;
    }
    QStringList Texts(const QMenu* menu) {
        QStringList texts;
        for (const QAction* action : menu->actions()) texts << action->text();
        return texts;
    }
    QWidget* Find(const char* objectName) { return frame->findChild<QWidget*>(objectName); }

    zeltest::SimDriverInProcess sim;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(TranslationsTest, GermanFrameMenusAndPages) {
    StartIn(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(frame->windowTitle().toStdString(), "Tolvane KM-8 USB Control Panel")
        << "the title stays";
    // The idle text comes from the string table through the installed translator.
    EXPECT_EQ(LoadStringId(ids::AFX_IDS_IDLEMESSAGE).toStdString(), "Bereit");
    // Pane 1 counts the two devices plugged in SetUp.
    EXPECT_EQ(frame->GetPaneText(1).toStdString(), "2 Geräte verbunden.");
    QStringList menus;
    for (QAction* action : frame->menuBar()->actions()) menus << action->text();
    // Menu texts are compared raw, with their '&' mnemonic marks.
    EXPECT_EQ(menus.join(", ").toStdString(), "&Datei, &Info");
    EXPECT_EQ(Texts(frame->findChild<QMenu*>("File")).join(", ").toStdString(),
              "&Schließen, &Beenden");
    EXPECT_EQ(Texts(frame->findChild<QMenu*>(ctl_id::ObjectName(ctl_id::kTrayMenu)))
                  .join(", ")
                  .toStdString(),
              "Ö&ffnen, &Beenden");

    QStringList entries;
    CZEL_USB_CPLView* view = frame->GetActiveView();
    for (QTreeWidgetItemIterator it(&view->m_tree); *it; ++it) entries << (*it)->text(0);
    EXPECT_TRUE(entries.contains("Geräte")) << entries.join(", ").toStdString();
    EXPECT_TRUE(entries.contains("Einstellungen")) << entries.join(", ").toStdString();
    EXPECT_TRUE(entries.contains("Eingangskanäle")) << entries.join(", ").toStdString();

    // A button of each kind of page.
    QStringList buttons;
    // StartIn has already shown every page, so this search reaches buttons from each of them.
    for (QPushButton* button : frame->findChildren<QPushButton*>())
        buttons << Plain(button->text());
    EXPECT_TRUE(buttons.contains("Anwenden"));
    EXPECT_TRUE(buttons.contains("Hoch"));
    // Finding no English "Apply" shows the buttons were translated, not merely extended.
    EXPECT_FALSE(buttons.contains("Apply"));
}

TEST_F(TranslationsTest, NoTextIsCutOffInAnyLanguage) {
    // Each locale starts without a translator, because TearDown is called by hand between locales.
    // The fixture's own TearDown then runs once more with nothing left to remove.
    for (const QLocale& locale :
         {QLocale(QLocale::English), QLocale(QLocale::German), QLocale(QLocale::French)}) {
        SCOPED_TRACE(locale.name().toStdString());
        // Joining the findings makes a failure list every clipped text, and an empty string means
        // nothing was cut off.
        EXPECT_EQ(StartIn(locale).join(QLatin1Char('\n')).toStdString(), "");
        frame.reset();
        TearDown();
    }
}

// A count is said in the language's plural forms, English included, and the About box
// speaks the language too.
TEST_F(TranslationsTest, CountsUsePluralFormsAndTheAboutBoxIsTranslated) {
    const struct {
        QLocale locale;
        const char* one;
        const char* two;
        // A fragment that AboutText must contain for the driver information given below.
        const char* about;
    } cases[] = {
        {QLocale(QLocale::English), "1 Device connected.", "2 Devices connected.", "Version "},
        {QLocale(QLocale::German), "1 Gerät verbunden.", "2 Geräte verbunden.",
         " - Treiberversion 1."},
        {QLocale(QLocale::French), "1 appareil relié.", "2 appareils reliés.",
         " - Version du pilote 1."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        ASSERT_TRUE(InstallTranslations(c.locale));
        EXPECT_EQ(LoadPluralStringId(ids::IDS_DEVICES_CONNECTED, 1).toStdString(), c.one);
        EXPECT_EQ(LoadPluralStringId(ids::IDS_DEVICES_CONNECTED, 2).toStdString(), c.two);
        const _DRIVER_VERSION_INFO info{2, 0, 1, 4, 2100, {}};
        EXPECT_TRUE(AboutText("T", 0, info).contains(c.about))
            << AboutText("T", 0, info).toStdString();
        // Removing the translator before the next locale keeps each installation from being
        // layered on the previous one.
        TearDown();
    }
}

TEST_F(TranslationsTest, UnknownLanguageKeepsEnglish) {
    // There is no Japanese translation, so the install reports false and the tree keeps its
    // English source text.
    EXPECT_FALSE(InstallTranslations(QLocale(QLocale::Japanese)));
    frame = std::make_unique<CMainFrame>();
    EXPECT_EQ(frame->GetActiveView()->m_tree.topLevelItem(0)->text(0).toStdString(), "Devices");
}

}  // namespace
