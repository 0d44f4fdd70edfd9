#include "T3SetupCtrl/control/CalibDlgBase.h"

#include "T3SetupCtrl/control/CalibrationMarks.h"
#include "T3SetupCtrl/control/CalibrationScreens.h"
#include "T3SetupCtrl/control/KeyboardFocus.h"
#include "T3SetupCtrl/link/LanguageData.h"
#include "T3SetupCtrl/link/T2Utils.h"

#include <QCloseEvent>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMutexLocker>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>

#include <algorithm>

namespace {

const char* const kPenMarkerPicture = ":/T3Pointer/pen1";
const char* const kBackgroundPicture = ":/T3Pointer/irpen";

// Nested waits of a synchronous show or repaint, 1 ms each: a paint normally comes within a few,
// and a window that is not visible must not hold the controller for long.
constexpr int kPaintWaitPasses = 31;
// The done arcs grow while their span is below this many degrees, then they are erased.
constexpr int kArcEndDegrees = 361;

const QColor kArcColour(255, 0, 0, 255);

bool isMark(int index)
{
    return index >= 0 && index < kMaxMarks;
}

}  // namespace

CalibDlgBase::CalibDlgBase(QWidget* parent, LanguageData* lang, const pen_marker::ArcRects& arcRings)
    : QDialog(parent)
    , m_languageData(lang)
    , m_arcTimer(new QTimer(this))
    , m_arcRings(arcRings)
{
    setWindowFlags(kWindowFlags);
    std::fill(std::begin(m_cornersW), std::end(m_cornersW), Point2D32f(0.0f, 0.0f));
    connect(m_arcTimer, &QTimer::timeout, this, &CalibDlgBase::OnTimer);
}

CalibDlgBase::~CalibDlgBase()
{
    m_arcTimer->stop();
    delete m_arcTimer;
    if (m_markerAnimation)
        m_markerAnimation->stop();
    m_markerAnimation.reset();
}

void CalibDlgBase::attachPenMarker(QLabel* label)
{
    m_penMarker = label;
    m_markerRings = QPixmap(QString::fromLatin1(kPenMarkerPicture));
    m_markerPicture = m_markerRings;
    m_penMarker->setPixmap(m_markerPicture);
    m_penMarker->setAlignment(Qt::AlignCenter);
    placeMarker(0);
    m_penMarker->setVisible(true);
    m_markerAnimation = std::make_unique<QPropertyAnimation>(m_penMarker, "geometry");
    m_markerAnimation->setDuration(kMarkerMoveMs);
}

void CalibDlgBase::prepareScreen(eCALB_DLG_MODE mode, const QRect& screen)
{
    m_drawMode = mode;
    setWindowFlags(kWindowFlags);
    setCursor(Qt::BlankCursor);
    m_windowWidth = screen.right() - screen.left() + 1;
    m_windowHeight = screen.bottom() - screen.top() + 1;
    setGeometry(screen);
    m_background = QImage(QString::fromLatin1(kBackgroundPicture))
                       .scaled(m_windowWidth, m_windowHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

Point2D32f* CalibDlgBase::getCornersWPtr()
{
    return m_cornersW;
}

void CalibDlgBase::getWindowSize(int* w, int* h) const
{
    *w = m_windowWidth;
    *h = m_windowHeight;
}

void CalibDlgBase::waitWhile(const bool& flag)
{
    for (int pass = 0; flag && pass < kPaintWaitPasses; ++pass)
        T2Utils::mSleep(1);
}

void CalibDlgBase::calDlgShow()
{
    waitWhile(m_busy);
    m_busy = true;
    waitWhile(m_paintPending);
    m_paintPending = true;
    show();
    takeKeyboard(*this);
    waitWhile(m_paintPending);
    m_busy = false;
}

void CalibDlgBase::changeModeToDraw(eCALB_DLG_MODE mode)
{
    waitWhile(m_busy);
    m_busy = true;
    waitWhile(m_paintPending);
    if (mode != CALB_DLG_REPAINT)
        m_drawMode = mode;
    m_paintPending = true;
    update();
    waitWhile(m_paintPending);
    m_busy = false;
}

void CalibDlgBase::paintEvent(QPaintEvent* /*event*/)
{
    {
        QPainter painter(this);
        switch (m_drawMode) {
        case CALB_DLG_BLACK:
            OnDrawFillScreen(painter, m_windowWidth, m_windowHeight, Qt::black);
            break;
        case CALB_DLG_WHITE:
            OnDrawFillScreen(painter, m_windowWidth, m_windowHeight, Qt::white);
            break;
        case CALB_DLG_MANUAL:
            // After the last mark only the window's own background shows.
            if (m_count < markLimit())
                paintManualScreen(painter);
            break;
        case CALB_DLG_PATTERN:
            paintPattern(painter);
            break;
        default:
            break;
        }
    }
    m_paintPending = false;
}

void CalibDlgBase::closeEvent(QCloseEvent* event)
{
    // Closing only hides: the controller owns the window and shows it again for the next run.
    hide();
    event->accept();
}

void CalibDlgBase::hideEvent(QHideEvent* event)
{
    unsetCursor();
    // Four bytes a screen pixel, kept for nothing between runs: every run prepares its screen
    // and the picture again before it shows the window.
    m_background = QImage();
    event->accept();
}

void CalibDlgBase::keyPressEvent(QKeyEvent* event)
{
    // The dialog's own key handling is never run, so Return and Escape cannot close the window
    // behind the controller's back.
    if (!isVisible())
        return;
    if (event->key() == Qt::Key_Escape)
        cancelCalibration();
    else
        markKeyPressed(event->key());
}

void CalibDlgBase::markKeyPressed(int /*key*/) {}

void CalibDlgBase::drawManualMarkScreen(QPainter& painter, std::initializer_list<int> textIndexes,
                                        double dpiRatio) const
{
    QStringList texts;
    bool rightToLeft = false;
    if (m_languageData) {
        for (int index : textIndexes)
            texts << m_languageData->getCalibrationStr(index);
        rightToLeft = m_languageData->reverseLanguage();
    }
    OnDrawManualMarkScreen(painter, m_windowWidth, m_windowHeight, m_background, texts, rightToLeft, dpiRatio);
}

void CalibDlgBase::cancelCalibration()
{
    hide();
    emit sigCaliDlgWorkingDone(false);
}

int CalibDlgBase::getCount() const
{
    return m_count;
}

void CalibDlgBase::setCount(int count)
{
    m_count = count;
}

void CalibDlgBase::incCount()
{
    ++m_count;
}

void CalibDlgBase::setMCNext(bool next)
{
    QMutexLocker lock(&m_nextMutex);
    m_mcNext = next;
}

bool CalibDlgBase::getMCNext()
{
    QMutexLocker lock(&m_nextMutex);
    return m_mcNext;
}

void CalibDlgBase::setMCDoneflag(bool on)
{
    if (on) {
        m_arcAngle = 0;
        m_arcTimer->start(kArcTickMs);
    } else {
        eraseArcs();
        m_arcTimer->stop();
        m_arcAngle = 0;
    }
    update();
}

void CalibDlgBase::OnTimer()
{
    if (m_arcAngle < kArcEndDegrees) {
        m_arcAngle += kArcStepDegrees;
        drawArcs(m_arcAngle, kArcColour);
    } else {
        eraseArcs();
        if (m_count < markLimit())
            emit sigMCNextStepPointer();
    }
}

void CalibDlgBase::drawArcs(int spanDegrees, const QColor& colour)
{
    OnDrawDoneArcs(m_markerPicture, m_arcRings, spanDegrees, colour);
    showMarkerPicture();
}

void CalibDlgBase::eraseArcs()
{
    // The picture as loaded: white circles painted over antialiased red arcs would leave pink,
    // ever brighter fringes on the rings after every mark.
    m_markerPicture = m_markerRings;
    showMarkerPicture();
}

void CalibDlgBase::showMarkerPicture()
{
    // The label shows a copy of the picture: hand it the current one, which repaints the label.
    if (m_penMarker)
        m_penMarker->setPixmap(m_markerPicture);
}

void CalibDlgBase::setMCNextAnimation()
{
    // After the last mark the marker goes away; the table may hold no entry beyond the marks.
    if (m_count == markLimit()) {
        if (m_penMarker)
            m_penMarker->hide();
        return;
    }
    moveMarker(m_count - 1, m_count);
}

void CalibDlgBase::placeMarker(int mark)
{
    if (m_penMarker && isMark(mark))
        m_penMarker->setGeometry(MarkerRect(m_cornersW[mark]));
}

void CalibDlgBase::moveMarker(int from, int to)
{
    if (!m_markerAnimation || !isMark(from) || !isMark(to))
        return;
    // A movement still running is replaced: the marker always ends on the latest mark.
    m_markerAnimation->stop();
    m_markerAnimation->setStartValue(MarkerRect(m_cornersW[from]));
    m_markerAnimation->setEndValue(MarkerRect(m_cornersW[to]));
    m_markerAnimation->start();
}
