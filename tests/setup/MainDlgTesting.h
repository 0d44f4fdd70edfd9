#pragma once

// What the main-window tests of both setup programs share: a window started as its owner starts
// it with the shared signals recorded, the language files' texts read from their bytes, and the
// checks of the form, the focus chain, the shown texts, the reported options and the text
// direction. GUI thread only.

#include "T3SetupCtrl/link/LanguageData.h"
#include "setup/MainDlgBase.h"
#include "tests/language/LanguageFileChecker.h"
#include "tests/setup/LanguageFileTexts.h"
#include "tests/setup/QStringPrinting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QRadioButton>
#include <QRect>
#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>

namespace maindlgtest {

// Saved language numbers (language id + 1), as the language list's entries.
inline constexpr int kArabic = 1;
inline constexpr int kEnglish = 7;
inline constexpr int kPersian = 8;
inline constexpr int kJapanese = 14;

// The texts of a language resource by key, read from its bytes without Qt's INI reader.
using setuptest::resourceTexts;

// One widget of a main-window form, as the form builds it.
struct FormWidget {
    const char* name;
    const char* className;
    const char* parent;
    QRect geometry;
};

// Checks the dialog (object name, fixed 560 x 710, Tahoma), that its direct children are the
// table's in the table's order, and each widget's class, parent, geometry and whether it is hidden.
void expectForm(const QWidget& window, const FormWidget* form, std::size_t count, const QStringList& hidden);
template <std::size_t N> void expectForm(const QWidget& window, const FormWidget (&form)[N], const QStringList& hidden)
{
    expectForm(window, form, N, hidden);
}

// The names, in the order the focus chain from first meets them.
QStringList focusChain(QWidget* first, const QStringList& names);
// The entries of a list, first to last.
QStringList entries(const QComboBox& list);
// Clicks a check box or radio button on its indicator (they take clicks on their indicator and
// text only), a push button in its middle.
void click(QWidget* target);
// Every visible label, button and group box of the window is in expected (by object name) with
// its text, and every entry of expected is such a widget.
void expectShownTexts(const QWidget& window, const QHash<QString, QString>& expected);
// Every shown text of the window fits its widget whole: each visible text box holds its document
// without a scroll bar, and each visible label, button, check box, radio button, group title and
// list holds its text on its one line. The window must be shown.
void expectTextsFit(const QWidget& window);
// The text boxes and the calibration-methods line read in direction: each paragraph runs that
// way and each of its lines starts at that side of its box.
void expectTextBoxesRunIn(const QWidget& window, Qt::LayoutDirection direction);

// The window as the X server shows it (RGB32), grabbed until the program's banner is on screen or
// 3 s have passed; checks the window's size and the banner.
QImage shownWindow(const QWidget& window);

// Each user action on the shared widgets, as the text of its signal: "sigSetRear(true)".
void recordSharedSignals(MainDlgBase& window, QStringList& events);
QString signalWithFlag(const char* name, bool on);

// The owner's start: show and activate, then the texts, then the state before any module.
template <class Window> void startAsTheOwnerDoes(Window& window)
{
    window.show();
    window.activateWindow();
    window.setCondition();
    window.initialDlg();
}

// Options as the module reports them, and what the window must show and signal for them.
struct ModuleOptions {
    unsigned char ceiling, rear, finger;
    const char* checkedMode;
    QStringList signalled;
};

// A program's main window in English, with its signals recorded in events.
template <class Window> class MainDlgFixture : public ::testing::Test {
protected:
    void TearDown() override { languages.loadLanguageData(kEnglish); }

    // A new window in English with the shared signals recorded, not shown yet.
    void createWindow(const char* softwareVersion)
    {
        QCoreApplication::setApplicationVersion(softwareVersion);
        languages.loadLanguageData(kEnglish);
        params.pLangData = &languages;
        window = std::make_unique<Window>(nullptr, &params);
        recordSharedSignals(*window, events);
    }

    template <class T> T* widget(const char* name) const
    {
        T* found = window->template findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // report hands the options to the window: the ticks change without clicks, the mode is
    // selected, and only ceiling and rear go to the owner.
    void expectReportedOptions(const ModuleOptions& options, const std::function<void()>& report)
    {
        events.clear();
        QCheckBox* ceiling = widget<QCheckBox>("checkCeiling");
        QCheckBox* rear = widget<QCheckBox>("checkRear");
        QSignalSpy ceilingClicks(ceiling, &QCheckBox::clicked);
        QSignalSpy rearClicks(rear, &QCheckBox::clicked);

        report();

        EXPECT_EQ(events, options.signalled);
        EXPECT_EQ(ceiling->isChecked(), options.ceiling != 0);
        EXPECT_EQ(rear->isChecked(), options.rear != 0);
        EXPECT_TRUE(widget<QRadioButton>(options.checkedMode)->isChecked());
        EXPECT_EQ(ceilingClicks.count() + rearClicks.count(), 0);
    }

    // Choosing the first entry and then the current language (English) again runs nothing.
    void expectFirstEntryAndCurrentLanguageDoNothing()
    {
        QComboBox* list = widget<QComboBox>("comboLanguage");
        ASSERT_EQ(list->currentIndex(), kEnglish);
        // setCondition would write the title again: a changed title shows that nothing ran.
        window->setWindowTitle("untouched");

        list->setCurrentIndex(0);
        EXPECT_EQ(list->currentIndex(), 0) << "the list keeps showing its first entry";
        list->setCurrentIndex(kEnglish);

        EXPECT_EQ(window->windowTitle(), "untouched");
        EXPECT_EQ(languages.getLanguageId(), LANG_ENU);
        EXPECT_TRUE(events.isEmpty());
    }

    // A right-to-left language turns the six group boxes (the program's own among them) and
    // nothing else; English turns them back.
    void expectGroupBoxesTurnRightToLeft(int language, const char* const (&groupBoxes)[6])
    {
        QComboBox* list = widget<QComboBox>("comboLanguage");
        list->setCurrentIndex(language);
        EXPECT_EQ(languages.getLanguageId(), language - 1);
        EXPECT_EQ(list->currentIndex(), language);
        for (const char* name : groupBoxes)
            EXPECT_EQ(widget<QWidget>(name)->layoutDirection(), Qt::RightToLeft) << name;
        for (const char* name : {"pushClose", "labelFWVersion", "label"})
            EXPECT_EQ(widget<QWidget>(name)->layoutDirection(), Qt::LeftToRight) << name;
        EXPECT_EQ(window->layoutDirection(), Qt::LeftToRight);

        list->setCurrentIndex(kEnglish);
        for (const char* name : groupBoxes)
            EXPECT_EQ(widget<QWidget>(name)->layoutDirection(), Qt::LeftToRight) << name;
    }

    LanguageData languages;
    MAIN_DLG_PARAMS params{};
    std::unique_ptr<Window> window;
    QStringList events;
};

}  // namespace maindlgtest
