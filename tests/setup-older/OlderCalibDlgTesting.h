#pragma once

// Shared set-up of the older calibration window's tests: the mark counts of each device type,
// the controller's calling order, and reading back what the window painted.

#include "T3SetupCtrl/link/LanguageData.h"
#include "T3SetupCtrl/link/T2Utils.h"
#include "T3SetupCtrl/link/T3Types.h"
#include "setup-older/CalibDlg.h"
#include "tests/support/WindowPictures.h"

#include <gtest/gtest.h>

namespace oldercalibtest {

// Saved language numbers (id + 1) of the languages the tests show.
inline constexpr int kArabic = LANG_ARA + 1;
inline constexpr int kEnglish = LANG_ENU + 1;

using windowtest::paintedWindow;
using windowtest::pixelsOtherThan;

inline QRect windowScreen()
{
    QRect screens[2];
    T2Utils::getWindowRectOfFirstTwoScreens(screens);
    return screens[0];
}

// English texts of the older language set; the mark counts follow the device type as the older
// module link sets them.
class OlderCalibDlgTest : public ::testing::Test {
protected:
    void SetUp() override { language.loadLanguageData(kEnglish); }
    void TearDown() override { useDeviceType(DEVICE_NONE); }

    // The older link's counts: 20 auto and 25 manual marks for type 1, 16 and 16 for type 2.
    static void useDeviceType(eDeviceType type)
    {
        MAX_CORNERS_WIDE_AC = type == DEVICE_TYPE_1 ? 20 : type == DEVICE_TYPE_2 ? 16 : 0;
        MAX_CORNERS_WIDE_MC = type == DEVICE_TYPE_1 ? 25 : type == DEVICE_TYPE_2 ? 16 : 0;
    }

    // The controller's start of an auto calibration: the black screen is up on return.
    static void showAuto(CalibDlg& dlg, eDeviceType type)
    {
        useDeviceType(type);
        dlg.hide();
        dlg.SetDeviceType(type);
        dlg.InitialSetupParams(CALB_DLG_BLACK);
        dlg.InitialACalibration();
        dlg.calDlgShow();
    }
    // The controller's start of a manual calibration: the manual-mark screen is up on return.
    static void showManual(CalibDlg& dlg, eDeviceType type)
    {
        useDeviceType(type);
        dlg.hide();
        dlg.SetDeviceType(type);
        dlg.InitialSetupParams(CALB_DLG_MANUAL);
        dlg.InitialMCalibration();
        dlg.setCount(0);
        dlg.setMCDoneflag(false);
        dlg.calDlgShow();
    }

    LanguageData language;
};

}  // namespace oldercalibtest
