// Orlim3Setup's main window on the offscreen platform, started as its owner starts it: the form,
// the resolution buttons by device type, when Auto is enabled, the connection state, the
// handlers, the language list and every text.
#include "setup-older/MainDlg.h"

#include "T3SetupCtrl/link/LanguageData.h"
#include "tests/setup/MainDlgTesting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace maindlgtest;

// Also serves as the number of languages, as the numbers run from 1 without a gap.
const int kSwedish = 23;  // saved language number, the last of the list

// Given to the window when it is created and expected again in its software version label.
const char* const kSoftwareVersion = "1.0.0.11";

// The boxes whose direction has to turn with a right-to-left language.
const char* const kGroupBoxes[] = {"groupMode",   "groupBasic", "groupLanguage",
                                   "groupAdjust", "groupCalib", "groupResolution"};
// Indexed by eResolution, whose values 1 to 3 are XGA, WXGA and 1080p. Entry 0 is null because
// RESOLUTION_NONE has no button, so look up a name only for a real resolution.
const char* const kResolutionButtons[] = {nullptr, "radioResXGA", "radioResWXGA", "radioResFHD"};

// Places of the resolution buttons in groupResolution.
const QPoint kXgaOfThree(20, 30);
// With three buttons WXGA makes room for XGA at the left, and 1080p moves from 260 to 390.
const QPoint kWxgaOfThree(210, 30);
const QPoint kFhdOfThree(390, 30);
// The same place as XGA in the three-button layout. The two do not collide because XGA is hidden
// here.
const QPoint kWxgaOfTwo(20, 30);
const QPoint kFhdOfTwo(260, 30);  // under the rear-projection box

// Each test begins with a freshly started window without a stored resolution. Tests that need
// another start, or a clean one for each row of a table, call startWindow again. Signals are
// collected as text in events, and both startWindow and connectModule empty that list, so a test
// sees only what its own steps raised.
class OlderMainDlgTest : public MainDlgFixture<MainDlg> {
protected:
    void SetUp() override { startWindow(RESOLUTION_NONE); }

    // A new window in English, started as the owner starts it with the stored resolution.
    void startWindow(eResolution stored)
    {
        createWindow(kSoftwareVersion);
        // Set before the start, so the window already has its stored resolution when it first
        // appears and before a module is reported.
        window->SetResolution(stored);
        startAsTheOwnerDoes(*window);
        events.clear();
    }

    // Typed as a plain widget, since the tests only ask whether it is enabled and send clicks to
    // it.
    QWidget* autoButton() const { return widget<QWidget>("pushAutoCalib"); }

    // As the controller reports an opened module: version with its device type, options, then
    // the connected state.
    void connectModule(eDeviceType type)
    {
        // The type is a separate argument. Any type other than 1, DEVICE_NONE included, comes with
        // the second version text.
        window->SetFWVersion(type == DEVICE_TYPE_1 ? "40.07" : "30.06", type);
        window->SetFWOption(0, 0, 0);
        window->changeUIState(true);
        // Reporting the options raises sigSetCeiling and sigSetRear, which would otherwise stand
        // before the signals a test waits for.
        events.clear();
    }

    // The resolution button that is selected, 0 when none is.
    int selectedResolution() const
    {
        // Reads the buttons themselves and not eCurResolution, because the two can differ: after
        // SetResolution(RESOLUTION_NONE) a button may stay selected while the window holds no
        // resolution.
        int selected = 0;
        for (int r = RESOLUTION_XGA; r <= RESOLUTION_FHD; ++r) {
            if (widget<QRadioButton>(kResolutionButtons[r])->isChecked()) {
                // Fails when an earlier button was selected too. With XGA and 1080p both checked,
                // selected is already 1 when the loop reaches 3.
                EXPECT_EQ(selected, 0) << "two resolutions selected";
                selected = r;
            }
        }
        return selected;
    }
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
    {"labelSel", "QLabel", "groupLanguage", {10, 60, 111, 16}},
    {"comboLanguage", "QComboBox", "groupLanguage", {125, 57, 90, 22}},
    {"groupCalib", "QGroupBox", "MainDlg", {20, 496, 520, 166}},
    {"labelInfo3", "QLabel", "groupCalib", {30, 25, 480, 20}},
    {"pushAutoCalib", "QPushButton", "groupCalib", {120, 125, 120, 30}},
    {"pushManualCalib", "QPushButton", "groupCalib", {290, 125, 120, 30}},
    {"textEditInfo3", "QTextEdit", "groupCalib", {30, 50, 470, 70}},
    {"pushClose", "QPushButton", "MainDlg", {229, 670, 111, 30}},
    {"pushTCDebug", "QPushButton", "MainDlg", {190, 670, 31, 31}},
    {"labelFWVersion", "QLabel", "MainDlg", {360, 667, 181, 16}},
    {"groupMode", "QGroupBox", "MainDlg", {20, 90, 290, 91}},
    {"radioPen", "QRadioButton", "groupMode", {20, 30, 260, 16}},
    {"radioFinger", "QRadioButton", "groupMode", {20, 60, 260, 16}},
    {"labelSWVersion", "QLabel", "MainDlg", {360, 687, 181, 16}},
    {"groupResolution", "QGroupBox", "MainDlg", {20, 258, 520, 61}},
    {"radioResXGA", "QRadioButton", "groupResolution", {20, 30, 111, 18}},
    {"radioResWXGA", "QRadioButton", "groupResolution", {20, 30, 111, 18}},  // type-2 layout at start
    {"radioResFHD", "QRadioButton", "groupResolution", {260, 30, 111, 18}},
};

TEST_F(OlderMainDlgTest, FormHasEveryWidgetWithItsGeometryTheOlderBannerAndNoLensOrTuning)
{
    expectForm(*window, kFormWidgets, {"pushTCDebug", "radioResXGA"});
    // Looked up by object name among all descendants, so a widget counts as present even if it is
    // hidden.
    for (const char* absent :
         {"groupLens", "comboLens", "labelSel_1", "labelSel_2", "checkSemiAutoCalib", "pushClearEEPROM"})
        EXPECT_EQ(window->findChild<QWidget*>(QLatin1String(absent)), nullptr) << absent;
    EXPECT_EQ(widget<QGroupBox>("groupResolution")->font().family(), "Tahoma");
    for (const char* name : {"radioResXGA", "radioResWXGA", "radioResFHD"})
        EXPECT_TRUE(widget<QRadioButton>(name)->autoExclusive()) << name;

    const QLabel* banner = widget<QLabel>("label");
    EXPECT_EQ(banner->frameShape(), QFrame::Panel);
    EXPECT_EQ(banner->styleSheet(), "background-color: rgb(255, 255, 255);");
    EXPECT_FALSE(banner->pixmap().hasAlphaChannel());
    const QImage older(QStringLiteral(OLDER_BANNER_PNG));
    // An image that failed to load is null and has size 0 x 0, so a missing file stops the test
    // here with a clear message.
    ASSERT_EQ(older.size(), QSize(558, 81));
    // Both sides are brought to one format first, since QImage treats pictures of different
    // formats as unequal.
    EXPECT_EQ(banner->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
              older.convertToFormat(QImage::Format_RGB32));
}

TEST_F(OlderMainDlgTest, TabOrderFollowsTheForm)
{
    // The hidden XGA button has its place between the rear box and WXGA, so the order is already
    // right when a type-1 module brings it into view.
    const QStringList expected = {"radioPen",      "radioFinger",   "comboLanguage",   "checkCeiling",  "checkRear",
                                  "radioResXGA",   "radioResWXGA",  "radioResFHD",     "textEditInfo1", "pushView",
                                  "textEditInfo3", "pushAutoCalib", "pushManualCalib", "pushClose",     "pushTCDebug"};
    EXPECT_EQ(focusChain(widget<QWidget>("radioPen"), expected), expected);
}

// Before the first changeUIState the controls are as the form made them. Even Auto is enabled
// although no resolution is chosen, because the rule that ties the two together is applied only
// with a connection state.
TEST_F(OlderMainDlgTest, KeepsTheFormsStateUntilTheFirstConnectionState)
{
    EXPECT_EQ(widget<QLabel>("labelFWVersion")->text(), "Firmware Version : ");
    EXPECT_EQ(widget<QLabel>("labelSWVersion")->text(), QStringLiteral("Software Version : ") + kSoftwareVersion);
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Leaves out the unnamed children and those that Qt creates inside its own widgets, whose
        // names begin with qt_.
        if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_")) {
            // Compares in both directions: labelUseL must be disabled and every other named widget
            // enabled.
            EXPECT_EQ(w->isEnabled(), w->objectName() != "labelUseL") << w->objectName();
        }
    }
    EXPECT_EQ(window->eCurResolution, RESOLUTION_NONE);
    EXPECT_EQ(selectedResolution(), 0);
    EXPECT_TRUE(events.isEmpty());
}

// ---- resolution buttons by device type ----

struct Layout {
    const char* name;
    std::vector<eDeviceType> reported;  // in order, each with a firmware version
    // Decides the places as well as the visibility of XGA. WXGA and 1080p are shown in both
    // layouts.
    bool threeButtons;                  // else WXGA and 1080p only
};

// Only types 1 and 2 choose a layout. A window starts with two buttons, and type 0 or an unknown
// type keeps what is there: after type 1, a report of type 0 or 3 still leaves three.
const Layout kLayouts[] = {
    {"before any module", {}, false},
    {"type 0", {DEVICE_NONE}, false},
    {"type 1", {DEVICE_TYPE_1}, true},
    {"type 2", {DEVICE_TYPE_2}, false},
    {"type 1 after type 2", {DEVICE_TYPE_2, DEVICE_TYPE_1}, true},
    {"type 2 after type 1", {DEVICE_TYPE_1, DEVICE_TYPE_2}, false},
    {"type 1, then type 0", {DEVICE_TYPE_1, DEVICE_NONE}, true},
    {"type 1, then an unknown type", {DEVICE_TYPE_1, static_cast<eDeviceType>(3)}, true},
};

TEST_F(OlderMainDlgTest, ResolutionButtonsAreOfferedAndPlacedByDeviceType)
{
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        // The layout outlasts a report of type 0, so a window reused from the row before could
        // show that row's buttons.
        startWindow(RESOLUTION_NONE);
        // The version text is the same for every type, which shows that the layout depends on the
        // type alone.
        for (eDeviceType type : layout.reported)
            window->SetFWVersion("40.07", type);

        QRadioButton* xga = widget<QRadioButton>("radioResXGA");
        EXPECT_EQ(xga->isVisible(), layout.threeButtons);
        if (layout.threeButtons) {
            EXPECT_EQ(xga->pos(), kXgaOfThree);
        }
        EXPECT_TRUE(widget<QRadioButton>("radioResWXGA")->isVisible());
        EXPECT_TRUE(widget<QRadioButton>("radioResFHD")->isVisible());
        EXPECT_EQ(widget<QRadioButton>("radioResWXGA")->pos(), layout.threeButtons ? kWxgaOfThree : kWxgaOfTwo);
        EXPECT_EQ(widget<QRadioButton>("radioResFHD")->pos(), layout.threeButtons ? kFhdOfThree : kFhdOfTwo);
        EXPECT_EQ(widget<QCheckBox>("checkRear")->x(), kFhdOfTwo.x()) << "1080p lines up under the rear box";
        // Learning the type must not choose a resolution for the user, even when the layout
        // changes.
        EXPECT_EQ(window->eCurResolution, RESOLUTION_NONE);
        EXPECT_EQ(selectedResolution(), 0);
        EXPECT_EQ(widget<QLabel>("labelFWVersion")->text(),
                  layout.reported.empty() ? "Firmware Version : " : "Firmware Version : 40.07");
    }
}

// One start with a resolution from the settings, followed by the report of a module.
struct StoredResolution {
    eResolution stored;
    eDeviceType module;
    eResolution chosen;  // after the module's version
};

TEST_F(OlderMainDlgTest, AStoredXgaBecomesWxgaOnATypeTwoModuleOnly)
{
    // Type 2 offers no XGA button, so XGA has to move to WXGA, the smallest one offered. The other
    // rows show that type 1 and type 0 keep XGA and that a resolution the module does offer is
    // left alone.
    const StoredResolution cases[] = {
        {RESOLUTION_XGA, DEVICE_TYPE_2, RESOLUTION_WXGA},  {RESOLUTION_XGA, DEVICE_TYPE_1, RESOLUTION_XGA},
        {RESOLUTION_XGA, DEVICE_NONE, RESOLUTION_XGA},     {RESOLUTION_FHD, DEVICE_TYPE_2, RESOLUTION_FHD},
        {RESOLUTION_WXGA, DEVICE_TYPE_1, RESOLUTION_WXGA},
    };
    for (const StoredResolution& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << c.stored << ", type " << c.module);
        startWindow(c.stored);
        // Before any module is known a stored XGA selects the hidden XGA button.
        EXPECT_EQ(selectedResolution(), c.stored);

        connectModule(c.module);
        EXPECT_EQ(window->eCurResolution, c.chosen);
        EXPECT_EQ(selectedResolution(), c.chosen);
        // Holds because the only DEVICE_NONE row ends on XGA, which the two-button layout hides. A
        // new row with DEVICE_NONE and WXGA or 1080p would need another condition, since those
        // buttons are visible there.
        EXPECT_EQ(widget<QRadioButton>(kResolutionButtons[c.chosen])->isVisible(), c.module != DEVICE_NONE);
        // The resolution was known before the connection state came, so Auto needs no click.
        EXPECT_TRUE(autoButton()->isEnabled());
        EXPECT_TRUE(events.isEmpty()) << "the resolution raises no signal";
    }
}

// ---- Auto needs a resolution ----

TEST_F(OlderMainDlgTest, ConnectedWithoutAResolutionAutoIsDisabledUntilAResolutionIsClicked)
{
    for (eResolution r : {RESOLUTION_XGA, RESOLUTION_WXGA, RESOLUTION_FHD}) {
        SCOPED_TRACE(kResolutionButtons[r]);
        startWindow(RESOLUTION_NONE);
        // Type 1, because only its layout shows all three buttons, XGA among them.
        connectModule(DEVICE_TYPE_1);
        EXPECT_FALSE(autoButton()->isEnabled());
        EXPECT_TRUE(widget<QWidget>("pushManualCalib")->isEnabled()) << "Manual needs no resolution";
        // A disabled button ignores the mouse. The same click is sent again after a resolution is
        // chosen and must then raise the signal, so the silence here comes from the button's
        // state.
        QTest::mouseClick(autoButton(), Qt::LeftButton);
        EXPECT_TRUE(events.isEmpty());

        click(widget<QRadioButton>(kResolutionButtons[r]));
        EXPECT_EQ(window->eCurResolution, r);
        EXPECT_EQ(selectedResolution(), r);
        // The click itself enables Auto; no further connection state is reported in between.
        EXPECT_TRUE(autoButton()->isEnabled());
        EXPECT_TRUE(events.isEmpty()) << "the resolution raises no signal";

        QTest::mouseClick(autoButton(), Qt::LeftButton);
        EXPECT_EQ(events, QStringList{"sigStartACalibration"});
    }
}

struct SetResolutionCase {
    // A plain number, so that the table can hold values outside the named resolutions.
    int value;
    eResolution chosen;
    int selected;  // the button selected afterwards, 0 for none
};

TEST_F(OlderMainDlgTest, SetResolutionChoosesOneToThreeAndNothingElseWithoutTouchingAuto)
{
    // Values 1 to 3 are taken, and anything else counts as no resolution. In the row for 2 the
    // window holds WXGA with its button selected, and Auto becomes enabled with the next
    // changeUIState(true). In the row for 4 nothing is selected and Auto stays disabled.
    const SetResolutionCase cases[] = {
        {0, RESOLUTION_NONE, 0}, {1, RESOLUTION_XGA, 1},   {2, RESOLUTION_WXGA, 2},    {3, RESOLUTION_FHD, 3},
        {4, RESOLUTION_NONE, 0}, {-1, RESOLUTION_NONE, 0}, {1000, RESOLUTION_NONE, 0},
    };
    for (const SetResolutionCase& c : cases) {
        SCOPED_TRACE(c.value);
        startWindow(RESOLUTION_NONE);
        connectModule(DEVICE_TYPE_1);

        window->SetResolution(static_cast<eResolution>(c.value));

        EXPECT_EQ(window->eCurResolution, c.chosen);
        EXPECT_EQ(selectedResolution(), c.selected);
        EXPECT_FALSE(autoButton()->isEnabled()) << "SetResolution leaves Auto as it was";
        // Auto is decided anew with each connection state, so only now does the new resolution
        // show in it.
        window->changeUIState(true);
        EXPECT_EQ(autoButton()->isEnabled(), c.chosen != RESOLUTION_NONE);
    }
}

TEST_F(OlderMainDlgTest, NoResolutionLeavesTheSelectedButtonAndAutoWaitsForAClickOnIt)
{
    startWindow(RESOLUTION_FHD);
    connectModule(DEVICE_TYPE_2);
    ASSERT_TRUE(autoButton()->isEnabled());

    // RESOLUTION_NONE itself and a number out of range must act alike. Each round ends with 1080p
    // chosen again, which is the state the next one starts from.
    for (int none : {0, 7}) {
        SCOPED_TRACE(none);
        window->SetResolution(static_cast<eResolution>(none));
        EXPECT_EQ(window->eCurResolution, RESOLUTION_NONE);
        // The button keeps its mark although the window no longer holds a resolution, so the
        // selected button alone does not tell whether Auto may start.
        EXPECT_EQ(selectedResolution(), RESOLUTION_FHD);
        window->changeUIState(true);
        EXPECT_FALSE(autoButton()->isEnabled());

        // This button is already checked, so the click does not change its state. The resolution
        // comes back only if the window reacts to the click and not to a toggle.
        click(widget<QRadioButton>("radioResFHD"));
        EXPECT_EQ(window->eCurResolution, RESOLUTION_FHD);
        EXPECT_TRUE(autoButton()->isEnabled());
    }
}

// ---- connection state and options ----

TEST_F(OlderMainDlgTest, ConnectionStateEnablesTheControlsAndAutoOnlyWithAResolution)
{
    // The controls whose state equals the connection. Auto is not among them because it needs a
    // resolution as well, and it is checked on its own below.
    const char* const followConnection[] = {
        "textEditInfo1", "textEditInfo3",   "comboLanguage", "checkCeiling", "checkRear",       "labelUse",
        "labelSel",      "labelUseL",       "pushView",      "labelInfo3",   "pushManualCalib", "radioPen",
        "radioFinger",   "groupResolution", "radioResWXGA",  "radioResFHD",
    };
    // Disabling a group box in Qt disables everything inside it, so the boxes stay enabled and
    // their contents are switched one by one. groupResolution is the exception and follows the
    // connection itself. Close has to work without a module.
    const char* const neverTouched[] = {"pushClose",  "groupMode", "groupBasic",     "groupLanguage", "groupAdjust",
                                        "groupCalib", "label",     "labelFWVersion", "labelSWVersion"};
    for (eResolution stored : {RESOLUTION_NONE, RESOLUTION_WXGA}) {
        SCOPED_TRACE(stored);
        startWindow(stored);
        // Begins with false because a new window has its controls enabled, then checks the way up
        // and the way down again.
        for (bool connected : {false, true, false}) {
            SCOPED_TRACE(connected ? "connected" : "not connected");
            window->changeUIState(connected);
            for (const char* name : followConnection)
                EXPECT_EQ(widget<QWidget>(name)->isEnabled(), connected) << name;
            EXPECT_EQ(autoButton()->isEnabled(), connected && stored != RESOLUTION_NONE);
            for (const char* name : neverTouched)
                EXPECT_TRUE(widget<QWidget>(name)->isEnabled()) << name;
        }
    }
}

TEST_F(OlderMainDlgTest, LosingTheModuleKeepsTheChoiceAndLayoutAndComingBackEnablesAutoAgain)
{
    window->SetFWVersion("40.07", DEVICE_TYPE_1);
    // Ticks ceiling and finger mode and leaves rear off. Both ticks are looked for again after the
    // module is lost.
    window->SetFWOption(1, 0, 1);
    window->changeUIState(true);
    click(widget<QRadioButton>("radioResXGA"));

    // The controller's watch reports a lost module with device type 0.
    window->changeUIState(false);
    // The empty version clears the label, while type 0 leaves the layout, the resolution and the
    // options as they were.
    window->SetFWVersion(QString(), DEVICE_NONE);
    EXPECT_EQ(widget<QLabel>("labelFWVersion")->text(), "Firmware Version : ");
    EXPECT_FALSE(autoButton()->isEnabled());
    EXPECT_EQ(window->eCurResolution, RESOLUTION_XGA);
    EXPECT_EQ(selectedResolution(), RESOLUTION_XGA);
    EXPECT_TRUE(widget<QRadioButton>("radioResXGA")->isVisible()) << "the type-1 layout stays";
    EXPECT_TRUE(widget<QCheckBox>("checkCeiling")->isChecked());
    EXPECT_TRUE(widget<QRadioButton>("radioFinger")->isChecked());
    EXPECT_TRUE(widget<QPushButton>("pushClose")->isEnabled());

    window->SetFWVersion("40.07", DEVICE_TYPE_1);
    window->changeUIState(true);
    // The resolution survived the loss, so Auto returns with the connection state and without
    // another click.
    EXPECT_TRUE(autoButton()->isEnabled());
    EXPECT_EQ(window->eCurResolution, RESOLUTION_XGA);
    EXPECT_EQ(widget<QRadioButton>("radioResXGA")->pos(), kXgaOfThree);
}

TEST_F(OlderMainDlgTest, ReportedOptionsTickWithoutClicksAndReEmitOnlyCeilingAndRear)
{
    // Any value other than 0 means on, as 255, 2 and 9 show. Ceiling and rear are signalled for
    // both on and off, while the finger option only selects its radio button and raises nothing.
    const ModuleOptions cases[] = {
        {1, 1, 1, "radioFinger", {"sigSetCeiling(true)", "sigSetRear(true)"}},
        {0, 2, 0, "radioPen", {"sigSetCeiling(false)", "sigSetRear(true)"}},
        {255, 0, 9, "radioFinger", {"sigSetCeiling(true)", "sigSetRear(false)"}},
    };
    window->changeUIState(true);
    for (const ModuleOptions& options : cases) {
        SCOPED_TRACE(options.checkedMode);
        // Passed as a function, so that the report is made inside the shared check.
        expectReportedOptions(options, [&] { window->SetFWOption(options.ceiling, options.rear, options.finger); });
    }
}

// ---- handlers ----

struct Click {
    const char* widget;
    // The complete list of signals expected from one click; an empty list means the click must
    // raise none.
    QStringList signalled;
};

TEST_F(OlderMainDlgTest, EachControlRaisesItsSignal)
{
    // The order of the rows matters. WXGA comes before Auto, which is disabled without a
    // resolution. The second click on the ceiling box takes back the first. Finger comes before
    // pen, which connectModule has selected. Close comes last because it hides the window.
    const Click clicks[] = {
        {"pushView", {"sigStartAlignmentDisplay"}},  {"radioResWXGA", {}},
        {"pushAutoCalib", {"sigStartACalibration"}}, {"pushManualCalib", {"sigStartMCalibration"}},
        {"checkCeiling", {"sigSetCeiling(true)"}},   {"checkCeiling", {"sigSetCeiling(false)"}},
        {"checkRear", {"sigSetRear(true)"}},         {"radioFinger", {"sigSetFingerMode(true)"}},
        {"radioPen", {"sigSetFingerMode(false)"}},   {"pushClose", {"sigClose(0)"}},
    };
    connectModule(DEVICE_TYPE_2);
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.widget);
        events.clear();
        click(widget<QWidget>(c.widget));
        EXPECT_EQ(events, c.signalled);
    }
    EXPECT_FALSE(window->isVisible());
}

// The key is sent straight to the window in both halves, so the hidden window does receive it and
// has to ignore it by itself.
TEST_F(OlderMainDlgTest, EscClosesOnlyWhileTheWindowIsShown)
{
    window->hide();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(events.isEmpty());

    window->show();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    // The whole list is compared, so a second sigClose for the same key would fail.
    EXPECT_EQ(events, QStringList{"sigClose(0)"});
}

// ---- language ----

TEST_F(OlderMainDlgTest, LanguageListHasSelectAndTheTwentyThreeLanguagesWithoutHebrew)
{
    const QHash<QString, QString> names =
        resourceTexts(":/Language/l_Idx", LanguageFileChecker::orlim3Files().indexLayout, {});
    // The entry at index 0 is not a language, which makes the index in the list equal to the saved
    // number. The language id is one lower: Swedish is entry 23 and id 22.
    QStringList expected{"select"};
    for (int number = 1; number <= kSwedish; ++number)
        expected << names[QStringLiteral("L%1").arg(number)];
    for (int language : {kEnglish, kJapanese, kSwedish}) {
        SCOPED_TRACE(language);
        widget<QComboBox>("comboLanguage")->setCurrentIndex(language);
        EXPECT_EQ(languages.getLanguageId(), language - 1);
        // The same names are expected in each language, since they come from the index file and
        // not from the chosen language's file.
        EXPECT_EQ(entries(*widget<QComboBox>("comboLanguage")), expected);
        EXPECT_EQ(widget<QComboBox>("comboLanguage")->currentIndex(), language);
        EXPECT_EQ(widget<QLabel>("labelUseL")->text(), names[QStringLiteral("L%1").arg(language)]);
    }
}

TEST_F(OlderMainDlgTest, FirstLanguageEntryAndTheCurrentLanguageDoNothing)
{
    connectModule(DEVICE_TYPE_1);
    expectFirstEntryAndCurrentLanguageDoNothing();
}

TEST_F(OlderMainDlgTest, ArabicAndPersianTurnTheSixGroupBoxesAndBack)
{
    connectModule(DEVICE_TYPE_1);
    // Chosen so that the end of the test can show that neither change of direction drops it or
    // disables Auto.
    click(widget<QRadioButton>("radioResWXGA"));
    for (int language : {kArabic, kPersian}) {
        SCOPED_TRACE(language);
        expectGroupBoxesTurnRightToLeft(language, kGroupBoxes);
    }
    EXPECT_EQ(window->eCurResolution, RESOLUTION_WXGA) << "a change of language keeps the resolution";
    EXPECT_TRUE(autoButton()->isEnabled());
    EXPECT_TRUE(events.isEmpty()) << "the language list signals nothing to the owner";
}

// In every language, before the module is known and connected to a type-1 module with all three
// resolutions, every text fits its widget and the text boxes run in the language's direction.
TEST_F(OlderMainDlgTest, EveryLanguagesTextsFitTheirWidgetsAndRunInItsDirection)
{
    const QStringList codes = LanguageFileChecker::orlim3Files().codes;
    // The loop below takes its bound from kSwedish and indexes codes with it, so a shorter list
    // must stop the test here.
    ASSERT_EQ(codes.size(), kSwedish);
    for (int id = 0; id < kSwedish; ++id) {
        SCOPED_TRACE(codes[id]);
        const bool rightToLeft = id + 1 == kArabic || id + 1 == kPersian;
        // Starts again for each language, because the connected round before it left the
        // three-button layout and a firmware version.
        startWindow(RESOLUTION_NONE);
        widget<QComboBox>("comboLanguage")->setCurrentIndex(id + 1);
        ASSERT_EQ(languages.getLanguageId(), id);
        // The unconnected round has to come first. It checks the window as started, without any
        // connection state, with two resolution buttons. Connecting then adds XGA and the version
        // text, and nothing in the loop takes them away again.
        for (bool connected : {false, true}) {
            SCOPED_TRACE(connected ? "connected" : "not connected");
            if (connected)
                connectModule(DEVICE_TYPE_1);
            expectTextsFit(*window);
            expectTextBoxesRunIn(*window, rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        }
    }
}

// Every text on screen against the language file's own bytes, in English and in Japanese.
TEST_F(OlderMainDlgTest, EveryVisibleTextIsTheLanguageFilesText)
{
    // A type-1 module, so that XGA is visible and the firmware label holds a version.
    connectModule(DEVICE_TYPE_1);
    const LanguageFileChecker::FileSet files = LanguageFileChecker::orlim3Files();
    const QHash<QString, QString> names = resourceTexts(":/Language/l_Idx", files.indexLayout, {});
    for (const auto& [number, code] : {std::pair{kEnglish, "ENU"}, std::pair{kJapanese, "JPN"}}) {
        SCOPED_TRACE(code);
        widget<QComboBox>("comboLanguage")->setCurrentIndex(number);
        // Read from the resource separately from the window, so the expected texts do not depend
        // on what the window loaded.
        const QHash<QString, QString> file =
            resourceTexts(QStringLiteral(":/Language/l_") + code, files.languageLayout, files.quotedKeys);

        // Texts written out here are the same in both languages: the resolution names, the Mode
        // title and the two version lines. The others are taken from the file by key, except the
        // name of the language in use, which comes from the index file.
        const QHash<QString, QString> expected = {
            {"groupBasic", file["C4"]},
            {"checkCeiling", file["C19"]},
            {"checkRear", file["C20"]},
            {"groupLanguage", file["C22"]},
            {"labelUse", file["C23"]},
            {"labelSel", file["C24"]},
            {"labelUseL", names[QStringLiteral("L%1").arg(number)]},
            {"radioPen", file["T5"]},
            {"radioFinger", file["T6"]},
            {"groupResolution", file["C29"]},
            {"radioResXGA", "XGA"},
            {"radioResWXGA", "WXGA"},
            {"radioResFHD", "1080p"},
            {"groupAdjust", file["C26"]},
            {"pushView", file["T2"]},
            {"groupCalib", file["C27"]},
            {"labelInfo3", file["M11"]},
            {"pushAutoCalib", file["C16"]},
            {"pushManualCalib", file["C15"]},
            {"pushClose", file["T11"]},
            {"groupMode", "Mode"},
            {"labelFWVersion", "Firmware Version : 40.07"},
            {"labelSWVersion", QStringLiteral("Software Version : ") + kSoftwareVersion},
            {"label", ""},
        };
        // The title belongs to no child widget, so it is compared apart from the table.
        EXPECT_EQ(window->windowTitle(), file["C1"]);

        expectShownTexts(*window, expected);

        EXPECT_EQ(widget<QTextEdit>("textEditInfo1")->toPlainText(), file["M9"] + '\n' + file["M10"]);
        // The two texts stand in the reverse of their key order, M13 above M12, with one line
        // break between them.
        EXPECT_EQ(widget<QTextEdit>("textEditInfo3")->toPlainText(), file["M13"] + '\n' + file["M12"])
            << "no tuning line";
    }
}

}  // namespace
