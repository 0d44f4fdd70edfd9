#pragma once

// Shared set-up of the calibration window's tests: the window with its synchronisation state in
// view, the newer module's mark counts, and reading back what the window painted.

#include "T3SetupCtrl/control/CalibDlg.h"
#include "T3SetupCtrl/link/LanguageData.h"
#include "T3SetupCtrl/link/T2Utils.h"
#include "T3SetupCtrl/link/T3Types.h"
#include "tests/support/WindowPictures.h"

#include <gtest/gtest.h>

namespace calibtest {

// Saved language numbers (id + 1) of the languages the tests show.
inline constexpr int kArabic = LANG_ARA + 1;
inline constexpr int kEnglish = LANG_ENU + 1;

// Arabic, Persian and Hebrew run right to left.
inline bool isRightToLeft(int id)
{
    return id == LANG_ARA || id == LANG_FAR || id == LANG_HEB;
}

// Orlim3eSetup's window with its synchronisation state in view.
class ProbedCalibDlg : public CalibDlg {
public:
    using CalibDlg::CalibDlg;
    using CalibDlgBase::isBusy;
    using CalibDlgBase::isPaintPending;
};

using windowtest::paintedWindow;
using windowtest::pixelsOtherThan;

inline QRect leftmostScreen()
{
    QRect screens[2];
    T2Utils::getWindowRect(screens);
    return screens[0];
}

// The newer module's lenses: 20 auto and 16 manual marks; English texts.
class CalibDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MAX_CORNERS_WIDE_AC = 20;
        MAX_CORNERS_WIDE_MC = 16;
        language.loadLanguageData(kEnglish);
    }
    void TearDown() override
    {
        g_bGetTouchEvent = false;
        MAX_CORNERS_WIDE_AC = 0;
        MAX_CORNERS_WIDE_MC = 0;
    }

    // The controller's start of an auto calibration: the black screen is up on return.
    static void showAuto(CalibDlg& dlg)
    {
        dlg.hide();
        dlg.InitialSetupParams(CALB_DLG_BLACK);
        dlg.InitialACalibration();
        dlg.calDlgShow();
    }
    // The controller's start of a manual calibration: the pen marker is on mark 0 on return.
    static void showManual(CalibDlg& dlg)
    {
        dlg.hide();
        dlg.InitialSetupParams(CALB_DLG_MANUAL);
        dlg.InitialMCalibration();
        dlg.setCount(0);
        dlg.setMaxCount(MAX_CORNERS_WIDE_MC);
        dlg.setMCDoneflag(false);
        dlg.calDlgShow();
    }

    LanguageData language;
};

}  // namespace calibtest
