#include "T3SetupCtrl/control/CalibDlg.h"

#include "T3SetupCtrl/control/CalibrationMarks.h"
#include "T3SetupCtrl/link/T2Utils.h"

#include "ui_CalibDlg.h"

#include <QTouchEvent>

bool g_bGetTouchEvent = false;

CalibDlg::CalibDlg(QWidget* parent, LanguageData* lang)
    : CalibDlgBase(parent, lang, pen_marker::kRings)
    , ui(std::make_unique<Ui::CalibDlg>())
{
    ui->setupUi(this);
    attachPenMarker(ui->label);
    // The touch check's touches come to the window itself; it filters them before they become
    // mouse events.
    setAttribute(Qt::WA_AcceptTouchEvents);
    installEventFilter(this);
}

CalibDlg::~CalibDlg() = default;

void CalibDlg::InitialSetupParams(eCALB_DLG_MODE mode)
{
    QRect screens[2];
    T2Utils::getWindowRect(screens);
    m_dpiRatio = T2Utils::getDpiRatio(&screens[0]);
    prepareScreen(mode, screens[0]);
    hideButtons();
}

void CalibDlg::InitialCalibration(bool autoLayout)
{
    ::InitialCalibration(m_windowWidth, m_windowHeight, autoLayout, m_cornersW);
}

void CalibDlg::InitialACalibration()
{
    penMarker()->hide();
    InitialCalibration(true);
    hideButtons();
}

void CalibDlg::InitialMCalibration()
{
    penMarker()->show();
    InitialCalibration(false);
    hideButtons();
    placeMarker(0);
}

void CalibDlg::InitialSCalibration()
{
    penMarker()->show();
    InitialCalibration(true);
    TuningOrder(m_cornersW);
    hideButtons();
    placeMarker(0);
}

void CalibDlg::hideButtons()
{
    ui->pushButton->hide();
    ui->pushButtonLeft->hide();
}

void CalibDlg::decCount()
{
    --m_count;
}

void CalibDlg::setMaxCount(int maxCount)
{
    m_maxCount = maxCount;
}

int CalibDlg::markLimit() const
{
    return m_maxCount;
}

void CalibDlg::setMCPrevAnimation()
{
    // Back from beyond the last mark: the marker went away there, still over the last mark.
    if (m_count + 1 == markLimit()) {
        placeMarker(m_count);
        penMarker()->show();
        return;
    }
    moveMarker(m_count + 1, m_count);
}

void CalibDlg::paintManualScreen(QPainter& painter)
{
    // Instructions: CW1, CW2 and CW4.
    drawManualMarkScreen(painter, {0, 1, 3}, m_dpiRatio);
}

void CalibDlg::paintPattern(QPainter& painter)
{
    OnDrawPattern(painter, m_windowWidth, m_windowHeight, m_cornersW, ceiling, rear);
}

void CalibDlg::markKeyPressed(int key)
{
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace)
        emit sigMCPrevStepPointer();
}

void CalibDlg::on_pushButton_clicked()
{
    if (isVisible())
        cancelCalibration();
}

void CalibDlg::on_pushButtonLeft_clicked()
{
    if (isVisible())
        emit sigMCPrevStepPointer();
}

bool CalibDlg::eventFilter(QObject* /*watched*/, QEvent* event)
{
    if (!g_bGetTouchEvent)
        return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::TouchBegin && type != QEvent::TouchUpdate && type != QEvent::TouchEnd)
        return false;
    // The flag is looked at once per event: every released point of this event is reported.
    for (const QEventPoint& point : static_cast<QTouchEvent*>(event)->points()) {
        if (point.state() != QEventPoint::Released)
            continue;
        const QPoint local(static_cast<int>(point.position().x()), static_cast<int>(point.position().y()));
        const QPoint global = mapToGlobal(local);
        g_bGetTouchEvent = false;
        emit sigTouchEvent(global.x(), global.y());
    }
    // Consumed, also without a released point, so that no mouse events are made from it.
    event->accept();
    return true;
}
