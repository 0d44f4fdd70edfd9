#include "setup-older/CalibDlg.h"

#include "T3SetupCtrl/link/T2Utils.h"
#include "setup-older/marks/CalibrationMarks.h"

#include "ui_CalibDlg.h"

namespace {

// The older window lays out in device pixels at every screen density.
constexpr double kUnitRatio = 1.0;

}  // namespace

CalibDlg::CalibDlg(QWidget* parent, LanguageData* lang)
    : CalibDlgBase(parent, lang, kDoneArcs)
    , ui(std::make_unique<Ui::CalibDlg>())
{
    ui->setupUi(this);
    attachPenMarker(ui->label);
}

CalibDlg::~CalibDlg() = default;

void CalibDlg::SetDeviceType(eDeviceType type)
{
    m_deviceType = type;
}

void CalibDlg::InitialSetupParams(eCALB_DLG_MODE mode)
{
    QRect screens[2];
    T2Utils::getWindowRectOfFirstTwoScreens(screens);
    prepareScreen(mode, screens[0]);
}

void CalibDlg::InitialCalibration(bool autoLayout)
{
    older::InitialCalibration(m_windowWidth, m_windowHeight, autoLayout, m_deviceType, m_cornersW);
}

void CalibDlg::InitialACalibration()
{
    penMarker()->hide();
    InitialCalibration(true);
}

void CalibDlg::InitialMCalibration()
{
    penMarker()->show();
    InitialCalibration(false);
}

int CalibDlg::markLimit() const
{
    return MAX_CORNERS_WIDE_MC;
}

void CalibDlg::paintManualScreen(QPainter& painter)
{
    // The marker starts every manual stage on mark 0; from there the movements carry it on.
    if (m_count == 0)
        placeMarker(0);
    // Instructions: CW1 and CW2.
    drawManualMarkScreen(painter, {0, 1}, kUnitRatio);
}

void CalibDlg::paintPattern(QPainter& painter)
{
    older::OnDrawPattern(painter, m_windowWidth, m_windowHeight, m_cornersW, m_deviceType, ceiling);
}

void CalibDlg::markKeyPressed(int key)
{
    switch (key) {
    case Qt::Key_F3:
        // Accepts the mark as the end of the done arcs would; the table ends with the last mark.
        if (m_count < markLimit()) {
            setMCNext(true);
            setMCDoneflag(false);  // also repaints
            incCount();
            setMCNextAnimation();
        }
        break;
    case Qt::Key_F4:
        setMCDoneflag(true);
        break;
    case Qt::Key_F5:
        setMCDoneflag(false);
        break;
    default:
        break;
    }
}
