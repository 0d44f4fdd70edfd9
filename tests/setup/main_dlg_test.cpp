// Orlim3eSetup's main window on the offscreen platform, started as its owner starts it: the form,
// the lens and language lists, the connection state, the handlers, the keys and every text.
#include "setup/MainDlg.h"

#include "T3SetupCtrl/link/LanguageData.h"
#include "tests/setup/MainDlgTesting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace maindlgtest;

// Saved numbers are the language id plus one and match the row in comboLanguage, whose row 0 is
// the placeholder: 24 is the language with id 23.
const int kHebrew = 24;  // saved language number, the last of the list

const char* const kSoftwareVersion = "1.0.1.5";

// The boxes that turn with a right-to-left language. They stay enabled while no module is
// connected, when the controls inside them are disabled.
const char* const kGroupBoxes[] = {"groupMode",   "groupBasic", "groupLanguage",
                                   "groupAdjust", "groupCalib", "groupLens"};

// Positions of the calibration controls in groupCalib.
const QPoint kAutoOfThree(50, 125);
const QPoint kTuningOfThree(190, 125);
const QPoint kManualOfThree(340, 125);
// With the tuning box hidden, the two buttons, 130 wide, move towards the middle of the 520 wide
// group: they span 110 to 240 and 280 to 410, which leaves 110 free on either side.
const QPoint kAutoOfTwo(110, 125);
const QPoint kManualOfTwo(280, 125);

// Tests act on the window and compare the texts gathered in events with the signals they expect,
// in order. A test starts with a window that is not connected and an empty list; connectModule
// leads to the connected state and empties the list again. Call startWindow once more where state
// left by an earlier step would blur the result.
class MainDlgTest : public MainDlgFixture<MainDlg> {
protected:
    void SetUp() override { startWindow(); }

    // A new window in English, started as the owner starts it: disabled until connected.
    void startWindow()
    {
        // The window must exist before the connections below, which are made on it and would be
        // lost with an earlier window.
        createWindow(kSoftwareVersion);
        // The lambda runs while the signal is being raised, so the text holds the state of the
        // tuning box at that moment, not the state after the click handler has finished.
        QObject::connect(window.get(), &MainDlg::sigStartSCalibration, [this] {
            events << QStringLiteral("sigStartSCalibration, tuning box %1")
                          .arg(widget<QCheckBox>("checkSemiAutoCalib")->isChecked() ? "ticked" : "unticked");
        });
        // The lens is written as its number, so lens 3 gives "sigSetLens(3)".
        QObject::connect(window.get(), &MainDlg::sigSetLens,
                         [this](eLens lens) { events << QStringLiteral("sigSetLens(%1)").arg(lens); });
        startAsTheOwnerDoes(*window);
        // Drops whatever the start itself signalled, so that a test sees the results of its own
        // steps.
        events.clear();
    }

    // As the controller reports an opened module: version, options, then the connected state.
    void connectModule(unsigned char lens)
    {
        // The lens byte is the last of the four options; the zeros before it are ceiling, rear and
        // finger mode, all off.
        window->SetFWVersion("51.12");
        window->SetFWOption(0, 0, 0, lens);
        window->changeUIState(true);
        // The report of the options raises signals of its own (ceiling, rear, lens), which would
        // otherwise show up in the first comparison of the test.
        events.clear();
    }

    // Needs a shown window: isVisible is false for a child of a hidden one, whatever the layout.
    void expectThreeControlLayout(bool three) const
    {
        EXPECT_EQ(widget<QPushButton>("pushAutoCalib")->pos(), three ? kAutoOfThree : kAutoOfTwo);
        EXPECT_EQ(widget<QPushButton>("pushManualCalib")->pos(), three ? kManualOfThree : kManualOfTwo);
        EXPECT_TRUE(widget<QPushButton>("pushAutoCalib")->isVisible());
        EXPECT_TRUE(widget<QPushButton>("pushManualCalib")->isVisible());
        EXPECT_EQ(widget<QCheckBox>("checkSemiAutoCalib")->isVisible(), three);
        // In the two-control layout the tuning box is hidden, so its position is left unchecked.
        if (three) {
            EXPECT_EQ(widget<QCheckBox>("checkSemiAutoCalib")->pos(), kTuningOfThree);
        }
    }
    // The tuning box is checked even where the layout hides it, so it has to follow the two
    // buttons in both layouts.
    void expectCalibControlsEnabled(bool enabled) const
    {
        for (const char* name : {"pushAutoCalib", "pushManualCalib", "checkSemiAutoCalib"})
            EXPECT_EQ(widget<QWidget>(name)->isEnabled(), enabled) << name;
    }
    // Keys count from 1 as in the language file, the stored strings from 0: message(13) reads
    // string 12, which is M13.
    QString message(int key) const { return languages.getMessageBoxStr(key - 1); }
    // M13, the tuning line M21 while the tuning box is shown, M12.
    QString calibrationText(bool withTuningLine) const
    {
        // With the tuning line the text has three lines, M13, M21, M12; without it two, M13 and
        // M12. The line breaks match the ones toPlainText puts between paragraphs.
        return message(13) + '\n' + (withTuningLine ? message(21) + '\n' : QString()) + message(12);
    }
    // Picks the lens signals out of the ceiling and rear signals that the same report of options
    // raises.
    QStringList lensEvents() const { return events.filter(QStringLiteral("sigSetLens")); }
};

// ---- the form ----

const FormWidget kFormWidgets[] = {
    {"label", "QLabel", "MainDlg", {0, 0, 560, 81}},
    {"groupBasic", "QGroupBox", "MainDlg", {20, 189, 520, 61}},
    {"checkCeiling", "QCheckBox", "groupBasic", {20, 30, 240, 16}},
    {"checkRear", "QCheckBox", "groupBasic", {260, 30, 250, 16}},
    {"groupAdjust", "QGroupBox", "MainDlg", {20, 327, 520, 161}},
    {"pushView", "QPushButton", "groupAdjust", {160, 120, 210, 30}},
    {"textEditInfo1", "QTextEdit", "groupAdjust", {30, 25, 470, 90}},
    {"groupLanguage", "QGroupBox", "MainDlg", {320, 90, 221, 91}},
    {"labelUse", "QLabel", "groupLanguage", {10, 30, 111, 16}},
    {"labelUseL", "QLabel", "groupLanguage", {125, 30, 90, 16}},
    {"labelSel_1", "QLabel", "groupLanguage", {10, 60, 111, 16}},
    {"comboLanguage", "QComboBox", "groupLanguage", {125, 57, 90, 22}},
    {"groupCalib", "QGroupBox", "MainDlg", {20, 496, 520, 166}},
    {"labelInfo3", "QLabel", "groupCalib", {30, 25, 480, 20}},
    {"pushAutoCalib", "QPushButton", "groupCalib", {50, 125, 130, 30}},
    {"pushManualCalib", "QPushButton", "groupCalib", {340, 125, 130, 30}},
    {"textEditInfo3", "QTextEdit", "groupCalib", {30, 50, 470, 70}},
    {"checkSemiAutoCalib", "QCheckBox", "groupCalib", {190, 125, 100, 30}},
    {"pushClose", "QPushButton", "MainDlg", {220, 670, 120, 30}},
    {"pushTCDebug", "QPushButton", "MainDlg", {180, 670, 31, 31}},
    {"labelFWVersion", "QLabel", "MainDlg", {360, 667, 181, 16}},
    {"groupMode", "QGroupBox", "MainDlg", {20, 90, 290, 91}},
    {"radioPen", "QRadioButton", "groupMode", {20, 30, 260, 16}},
    {"radioFinger", "QRadioButton", "groupMode", {20, 60, 260, 16}},
    {"labelSWVersion", "QLabel", "MainDlg", {360, 687, 181, 16}},
    {"groupLens", "QGroupBox", "MainDlg", {20, 258, 520, 61}},
    {"comboLens", "QComboBox", "groupLens", {160, 27, 210, 22}},
    {"labelSel_2", "QLabel", "groupLens", {20, 30, 111, 16}},
    {"pushClearEEPROM", "QPushButton", "MainDlg", {20, 670, 101, 31}},
};

// The table holds the state right after the start, when the three-control layout is in force, so
// the calibration rows repeat kAutoOfThree, kTuningOfThree and kManualOfThree. A change of that
// layout has to be made in both places.
TEST_F(MainDlgTest, FormHasEveryWidgetWithItsGeometryAndTheTwoHiddenButtons)
{
    // The names at the end are the two buttons expected to be hidden.
    expectForm(*window, kFormWidgets, {"pushTCDebug", "pushClearEEPROM"});

    const QLabel* banner = widget<QLabel>("label");
    EXPECT_EQ(banner->frameShape(), QFrame::Panel);
    EXPECT_EQ(banner->styleSheet(), "background-color: rgb(255, 255, 255);");
    EXPECT_EQ(banner->pixmap().size(), QSize(558, 81));
    EXPECT_FALSE(banner->pixmap().hasAlphaChannel());
    for (const char* name : {"textEditInfo1", "textEditInfo3"}) {
        const QTextEdit* box = widget<QTextEdit>(name);
        EXPECT_TRUE(box->isReadOnly()) << name;
        EXPECT_EQ(box->frameShape(), QFrame::NoFrame) << name;
        EXPECT_EQ(box->styleSheet(), "background-color: transparent;") << name;
    }
    EXPECT_EQ(widget<QLabel>("labelUseL")->alignment(), Qt::AlignCenter);
}

// The order differs from that of the table above: the tuning box comes between the two calibration
// buttons, as it does on screen, and the hidden pushTCDebug keeps its place before pushClose.
TEST_F(MainDlgTest, TabOrderFollowsTheForm)
{
    const QStringList expected = {"radioPen",           "radioFinger",     "comboLanguage", "checkCeiling",
                                  "checkRear",          "comboLens",       "pushView",      "pushAutoCalib",
                                  "checkSemiAutoCalib", "pushManualCalib", "pushTCDebug",   "pushClose"};
    EXPECT_EQ(focusChain(widget<QWidget>("radioPen"), expected), expected);
}

TEST_F(MainDlgTest, StartsWithEveryControlButCloseDisabledAndOnlyThePrefixes)
{
    EXPECT_EQ(widget<QLabel>("labelFWVersion")->text(), "Firmware Version : ");
    EXPECT_EQ(widget<QLabel>("labelSWVersion")->text(), QStringLiteral("Software Version : ") + kSoftwareVersion);
    for (const char* name : {"textEditInfo1", "textEditInfo3", "comboLanguage", "checkCeiling", "checkRear", "labelUse",
                             "labelSel_1", "labelUseL", "pushView", "labelInfo3", "radioPen", "radioFinger",
                             "labelSel_2", "comboLens", "pushAutoCalib", "pushManualCalib", "checkSemiAutoCalib"})
        EXPECT_FALSE(widget<QWidget>(name)->isEnabled()) << name;
    EXPECT_TRUE(widget<QPushButton>("pushClose")->isEnabled());
    // A disabled box would disable its children with it, so this shows that the controls above are
    // disabled in their own right.
    for (const char* name : kGroupBoxes)
        EXPECT_TRUE(widget<QWidget>(name)->isEnabled()) << name;

    // Lens 3 from construction in the three-control layout, while the list shows its placeholder.
    EXPECT_EQ(widget<QComboBox>("comboLens")->currentIndex(), 0);
    expectThreeControlLayout(true);
    EXPECT_EQ(widget<QTextEdit>("textEditInfo3")->toPlainText(), calibrationText(true));
    EXPECT_TRUE(events.isEmpty());
}

// ---- lens ----

struct LensReport {
    // The lens byte as the module reports it, passed as the last argument of SetFWOption.
    unsigned char reported;
    bool lensSignalled;  // false: the report changes nothing about the lens
    // The lens in force after the report, which is also the number in sigSetLens; 0 stands for no
    // usable lens and disables calibration.
    int lens;
    // Row of comboLens: 0 is the placeholder, 1 the entry for lens 3.
    int listIndex;
    bool threeControls;
};

// Byte 3 is taken over as lens 3. Bytes 1, 2 and 4 end as lens 0 with the placeholder and two
// controls. Byte 5 leaves everything as construction made it: lens 3 in force, the list on its
// placeholder, three controls.
const LensReport kLensReports[] = {
    {3, true, 3, 1, true},  {4, true, 0, 0, false}, {1, true, 0, 0, false},
    {2, true, 0, 0, false}, {5, false, 3, 0, true},
};

TEST_F(MainDlgTest, ReportedLensSetsLayoutEnabledStateSignalAndTuningLine)
{
    for (const LensReport& report : kLensReports) {
        SCOPED_TRACE(testing::Message() << "lens byte " << int(report.reported));
        // A new window for every row, since a report that changes nothing would otherwise show the
        // previous row's result: byte 5 would find the lens 0 that byte 2 left.
        startWindow();
        // Connected before the report, so that the enabled state checked below depends on the lens
        // and not on a missing module.
        window->changeUIState(true);
        events.clear();

        window->SetFWOption(0, 0, 0, report.reported);

        if (report.lensSignalled) {
            // Without this an empty list would pass the loop below unchecked.
            ASSERT_FALSE(lensEvents().isEmpty());
            // One report may raise the signal more than once; what counts is that no text carries
            // another lens.
            for (const QString& event : lensEvents())
                EXPECT_EQ(event, QStringLiteral("sigSetLens(%1)").arg(report.lens));
        } else {
            EXPECT_TRUE(lensEvents().isEmpty()) << events.join(", ");
        }
        EXPECT_EQ(widget<QComboBox>("comboLens")->currentIndex(), report.listIndex);
        expectThreeControlLayout(report.threeControls);
        expectCalibControlsEnabled(report.lens != 0);
        EXPECT_EQ(widget<QTextEdit>("textEditInfo3")->toPlainText(), calibrationText(report.threeControls));
    }
}

// Moves through the list with the arrow keys, as a user does. In Qt a key press raises activated
// as well as the change of index, while setCurrentIndex raises the change alone.
TEST_F(MainDlgTest, PlaceholderLensEntryDisablesCalibrationAndTheUltraShortThrowEntryBringsItBack)
{
    // Byte 3 puts the list on row 1, so one step up reaches the placeholder and one step down
    // returns.
    connectModule(3);
    QComboBox* lenses = widget<QComboBox>("comboLens");

    QTest::keyClick(lenses, Qt::Key_Up);
    EXPECT_EQ(lenses->currentIndex(), 0);
    // The whole list is compared, so one step has to raise the signal exactly once.
    EXPECT_EQ(events, QStringList{"sigSetLens(0)"});
    expectThreeControlLayout(false);
    expectCalibControlsEnabled(false);
    EXPECT_EQ(widget<QTextEdit>("textEditInfo3")->toPlainText(), calibrationText(false));

    events.clear();
    QTest::keyClick(lenses, Qt::Key_Down);
    EXPECT_EQ(lenses->currentIndex(), 1);
    EXPECT_EQ(events, QStringList{"sigSetLens(3)"});
    expectThreeControlLayout(true);
    expectCalibControlsEnabled(true);
    EXPECT_EQ(widget<QTextEdit>("textEditInfo3")->toPlainText(), calibrationText(true));
}

// ---- language ----

TEST_F(MainDlgTest, FirstLanguageEntryAndTheCurrentLanguageDoNothing)
{
    // The language list is disabled until a module is connected, and a disabled list takes no
    // input from the user.
    connectModule(3);
    expectFirstEntryAndCurrentLanguageDoNothing();
}

TEST_F(MainDlgTest, RightToLeftLanguagesTurnTheSixGroupBoxesAndBack)
{
    connectModule(3);
    // All three run on the same window, so each language starts from what the one before it left.
    for (int language : {kArabic, kPersian, kHebrew}) {
        SCOPED_TRACE(language);
        expectGroupBoxesTurnRightToLeft(language, kGroupBoxes);
    }
    EXPECT_TRUE(events.isEmpty()) << "the language list signals nothing to the owner";
}

// In every language, before the module is known (the lens list's placeholder) and with lens 3
// (the tuning line in the calibration box), every text fits its widget and the text boxes run in
// the language's direction.
TEST_F(MainDlgTest, EveryLanguagesTextsFitTheirWidgetsAndRunInItsDirection)
{
    const QStringList codes = LanguageFileChecker::orlim3eFiles().codes;
    // Stops here on a mismatch, because the loop uses every id below LANG_COUNT as an index into
    // codes.
    ASSERT_EQ(codes.size(), LANG_COUNT);
    for (int id = 0; id < LANG_COUNT; ++id) {
        SCOPED_TRACE(codes[id]);
        const bool rightToLeft = id + 1 == kArabic || id + 1 == kPersian || id + 1 == kHebrew;
        // A new window brings back the unconnected state and the lens placeholder; after a lost
        // connection the window would keep the lens of the previous language.
        startWindow();
        // Set from code, as the list is still disabled at this point. Row 0 is the placeholder, so
        // id 0 is row 1, and the line after checks that the row led to that id.
        widget<QComboBox>("comboLanguage")->setCurrentIndex(id + 1);
        ASSERT_EQ(languages.getLanguageId(), id);
        // Not connected has to come first: once connectModule has run, the lens list no longer
        // shows its placeholder.
        for (bool connected : {false, true}) {
            SCOPED_TRACE(connected ? "connected" : "not connected");
            if (connected)
                connectModule(3);
            expectTextsFit(*window);
            expectTextBoxesRunIn(*window, rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        }
    }
}

// Every text on screen against the language file's own bytes, in English and in Japanese.
TEST_F(MainDlgTest, EveryVisibleTextIsTheLanguageFilesText)
{
    // Lens 3 makes the tuning box and its line M21 visible, so their texts are compared too.
    connectModule(3);
    const LanguageFileChecker::FileSet files = LanguageFileChecker::orlim3eFiles();
    // The index file holds the names of the languages under L1, L2 and so on, numbered like the
    // saved language numbers.
    const QHash<QString, QString> names = resourceTexts(":/Language/l_Idx", files.indexLayout, {});
    for (const auto& [number, code] : {std::pair{kEnglish, "ENU"}, std::pair{kJapanese, "JPN"}}) {
        SCOPED_TRACE(code);
        widget<QComboBox>("comboLanguage")->setCurrentIndex(number);
        const QHash<QString, QString> file =
            resourceTexts(QStringLiteral(":/Language/l_") + code, files.languageLayout, files.quotedKeys);
        // The placeholder at the head of both lists: the text of labelSel_1 between dashes.
        const QString select = "-- " + file["C24"] + " --";

        // Some texts do not come from the language file: "Mode" and the two version prefixes are
        // the same in both languages, labelUseL shows the current language's name from the index
        // file, and the banner is a picture without text. Lists and text boxes are compared
        // separately below.
        const QHash<QString, QString> expected = {
            {"groupBasic", file["C4"]},
            {"checkCeiling", file["C19"]},
            {"checkRear", file["C20"]},
            {"groupLanguage", file["C22"]},
            {"labelUse", file["C23"]},
            {"labelSel_1", file["C24"]},
            {"labelUseL", names[QStringLiteral("L%1").arg(number)]},
            {"radioPen", file["T5"]},
            {"radioFinger", file["T6"]},
            {"groupLens", file["C25"]},
            {"labelSel_2", file["C24"]},
            {"groupAdjust", file["C26"]},
            {"pushView", file["T2"]},
            {"groupCalib", file["C27"]},
            {"labelInfo3", file["M11"]},
            {"pushAutoCalib", file["C16"]},
            {"pushManualCalib", file["C15"]},
            {"checkSemiAutoCalib", file["C30"]},
            {"pushClose", file["T11"]},
            {"groupMode", "Mode"},
            {"labelFWVersion", "Firmware Version : 51.12"},
            {"labelSWVersion", QStringLiteral("Software Version : ") + kSoftwareVersion},
            {"label", ""},
        };
        EXPECT_EQ(window->windowTitle(), file["C1"]);

        expectShownTexts(*window, expected);

        EXPECT_EQ(widget<QTextEdit>("textEditInfo1")->toPlainText(), file["M9"] + '\n' + file["M10"]);
        EXPECT_EQ(widget<QTextEdit>("textEditInfo3")->toPlainText(),
                  file["M13"] + '\n' + file["M21"] + '\n' + file["M12"]);

        EXPECT_EQ(entries(*widget<QComboBox>("comboLens")), (QStringList{select, file["C18"]}));

        // The names are taken from the index file whatever the current language, so between the
        // two passes only the placeholder changes.
        QStringList languageList{select};
        for (int i = 1; i <= LANG_COUNT; ++i)
            languageList << names[QStringLiteral("L%1").arg(i)];
        EXPECT_EQ(entries(*widget<QComboBox>("comboLanguage")), languageList);
    }
}

TEST_F(MainDlgTest, TextBoxLinesAreTwentyPixelsHighAndJustified)
{
    for (const char* name : {"textEditInfo1", "textEditInfo3"}) {
        const QTextDocument* document = widget<QTextEdit>(name)->document();
        // Even an empty document has one block, so fewer than two would mean that the box lacks
        // its text.
        ASSERT_GE(document->blockCount(), 2) << name;
        // Line height and alignment belong to the single block, so a line added without the format
        // would show here. The block after the last one is invalid and ends the loop.
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            EXPECT_EQ(block.blockFormat().lineHeight(), 20.0) << name;
            EXPECT_EQ(block.blockFormat().lineHeightType(), int(QTextBlockFormat::FixedHeight)) << name;
            EXPECT_EQ(block.blockFormat().alignment(), Qt::AlignJustify) << name;
        }
    }
}

// ---- connection state and options ----

TEST_F(MainDlgTest, LosingTheModuleShowsOnlyThePrefixAndKeepsLensTicksAndLayout)
{
    window->SetFWVersion("51.12");
    // Ceiling on, rear off, finger mode on and lens 3: values that differ from the defaults, so
    // that keeping them after the loss can be told from a reset.
    window->SetFWOption(1, 0, 1, 3);
    window->changeUIState(true);
    EXPECT_EQ(widget<QLabel>("labelFWVersion")->text(), "Firmware Version : 51.12");
    expectCalibControlsEnabled(true);

    // Losing the module takes away the version and disables the controls, but the choices stay
    // visible as last reported.
    window->changeUIState(false);
    EXPECT_EQ(widget<QLabel>("labelFWVersion")->text(), "Firmware Version : ");
    EXPECT_EQ(widget<QComboBox>("comboLens")->currentIndex(), 1);
    EXPECT_TRUE(widget<QCheckBox>("checkCeiling")->isChecked());
    EXPECT_TRUE(widget<QRadioButton>("radioFinger")->isChecked());
    expectThreeControlLayout(true);
    expectCalibControlsEnabled(false);
    EXPECT_FALSE(widget<QComboBox>("comboLens")->isEnabled());
    EXPECT_TRUE(widget<QPushButton>("pushClose")->isEnabled());
}

TEST_F(MainDlgTest, ReportedOptionsTickWithoutClicksAndReEmitOnlyCeilingAndRear)
{
    // A row gives ceiling, rear and finger as reported, the mode button then checked, and the
    // signals expected. The rear value 2 counts as on, like 1. From the second row to the third
    // ceiling stays 0 and sigSetCeiling(false) is still expected, so the signal does not depend on
    // a change. Finger mode goes from 1 to 0 without a signal.
    const ModuleOptions cases[] = {
        {1, 1, 1, "radioFinger", {"sigSetCeiling(true)", "sigSetRear(true)"}},
        {0, 2, 0, "radioPen", {"sigSetCeiling(false)", "sigSetRear(true)"}},
        {0, 0, 0, "radioPen", {"sigSetCeiling(false)", "sigSetRear(false)"}},
    };
    window->changeUIState(true);
    for (const ModuleOptions& options : cases) {
        SCOPED_TRACE(options.checkedMode);
        // Lens byte 5 changes nothing about the lens, so no sigSetLens mixes with the expected
        // signals.
        expectReportedOptions(options, [&] { window->SetFWOption(options.ceiling, options.rear, options.finger, 5); });
    }
}

// ---- handlers ----

struct Click {
    const char* widget;
    QStringList signalled;
};

TEST_F(MainDlgTest, EachControlRaisesItsSignal)
{
    // The order matters. The second click on checkCeiling undoes the first. radioFinger comes
    // before radioPen because the reported finger value 0 has already checked radioPen.
    const Click clicks[] = {
        {"pushView", {"sigStartAlignmentDisplay"}},    {"pushAutoCalib", {"sigStartACalibration"}},
        {"pushManualCalib", {"sigStartMCalibration"}}, {"checkCeiling", {"sigSetCeiling(true)"}},
        {"checkCeiling", {"sigSetCeiling(false)"}},    {"checkRear", {"sigSetRear(true)"}},
        {"radioFinger", {"sigSetFingerMode(true)"}},   {"radioPen", {"sigSetFingerMode(false)"}},
    };
    connectModule(3);
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.widget);
        events.clear();
        maindlgtest::click(widget<QWidget>(c.widget));
        // Compares the whole list, so a click that raises a second signal fails as well; for the
        // mode buttons this covers the one that loses its check.
        EXPECT_EQ(events, c.signalled);
    }
}

TEST_F(MainDlgTest, AutoWithTheTuningBoxTickedStartsTuningAndUnticksTheBox)
{
    connectModule(3);
    QCheckBox* tuning = widget<QCheckBox>("checkSemiAutoCalib");
    QTest::mouseClick(tuning, Qt::LeftButton);
    ASSERT_TRUE(tuning->isChecked());
    // Ticking the box signals nothing; it merely decides what the next press of the auto button
    // starts.
    EXPECT_TRUE(events.isEmpty());

    QTest::mouseClick(widget<QPushButton>("pushAutoCalib"), Qt::LeftButton);
    // The box is still ticked when the signal goes out and is unticked afterwards, so a receiver
    // can read it while handling the signal.
    EXPECT_EQ(events, QStringList{"sigStartSCalibration, tuning box ticked"});
    EXPECT_FALSE(tuning->isChecked());

    events.clear();
    // With the box unticked again, the same button starts the plain automatic calibration.
    QTest::mouseClick(widget<QPushButton>("pushAutoCalib"), Qt::LeftButton);
    EXPECT_EQ(events, QStringList{"sigStartACalibration"});
}

// ---- keys and closing ----

TEST_F(MainDlgTest, EscClosesOnlyWhileTheWindowIsShown)
{
    // The key is sent to the window object directly, so it arrives although the window is hidden.
    window->hide();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(events.isEmpty());

    window->show();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(events, QStringList{"sigClose(0)"});
    // By default Esc rejects a Qt dialog, which hides it. That it is still visible shows that the
    // key merely raises the signal.
    EXPECT_TRUE(window->isVisible()) << "the owner ends the program; the dialog is not rejected";
}

// In a Qt dialog Enter can press a default button while another control has the focus; here that
// could close the program or start a calibration.
TEST_F(MainDlgTest, EnterOnAFocusedBoxOrListPressesNoButton)
{
    connectModule(3);
    QList<QSignalSpy*> buttonClicks;
    // Watches every button of the window, the hidden ones included, since a press of one need not
    // show in events.
    for (QPushButton* button : window->findChildren<QPushButton*>())
        buttonClicks << new QSignalSpy(button, &QPushButton::clicked);
    for (const char* name : {"checkCeiling", "checkSemiAutoCalib", "radioPen", "comboLanguage", "comboLens"}) {
        SCOPED_TRACE(name);
        QWidget* focused = widget<QWidget>(name);
        focused->setFocus();
        // Return and the keypad's Enter are different keys in Qt, so both are tried.
        QTest::keyClick(focused, Qt::Key_Return);
        QTest::keyClick(focused, Qt::Key_Enter);
    }
    for (QSignalSpy* spy : buttonClicks)
        EXPECT_EQ(spy->count(), 0);
    // The spies have no parent to delete them. The checks above are EXPECTs, so a failed count
    // still reaches this line.
    qDeleteAll(buttonClicks);
    EXPECT_TRUE(events.isEmpty()) << events.join(", ");
    EXPECT_FALSE(widget<QCheckBox>("checkCeiling")->isChecked());
    EXPECT_TRUE(window->isVisible());
}

// Unlike Esc, both ways of closing hide the window as well as raising the signal, and they raise
// it once.
TEST_F(MainDlgTest, CloseButtonAndTitleBarCloseHideTheWindowAndCloseTheProgram)
{
    QTest::mouseClick(widget<QPushButton>("pushClose"), Qt::LeftButton);
    EXPECT_EQ(events, QStringList{"sigClose(0)"});
    EXPECT_FALSE(window->isVisible());

    events.clear();
    // The button has hidden the window, so it has to be shown again before the title bar can close
    // it.
    window->show();
    window->windowHandle()->close();  // as the window system's close control does
    EXPECT_EQ(events, QStringList{"sigClose(0)"});
    EXPECT_FALSE(window->isVisible());
}

}  // namespace
