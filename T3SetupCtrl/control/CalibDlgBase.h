#pragma once

#include "T3SetupCtrl/control/PenMarker.h"
#include "T3SetupCtrl/engine/CvPoints.h"
#include "T3SetupCtrl/link/T3Types.h"

#include <QDialog>
#include <QImage>
#include <QMutex>
#include <QPixmap>

#include <initializer_list>
#include <memory>

class LanguageData;
class QLabel;
class QPropertyAnimation;
class QTimer;

// The full-screen calibration window that both setup programs build on: the black, white,
// pattern and manual-mark screens with their synchronous show and repaint, the mark positions,
// the pen marker with its movement and done arcs, the mark counter, the accepted-mark flag, and
// Escape, close and hide. A program's window adds its form, layouts, pattern, texts and keys.
// GUI thread only; created hidden.
class CalibDlgBase : public QDialog {
    Q_OBJECT

public:
    ~CalibDlgBase() override;

    int ceiling = 0;  // 1 ceiling mount, 0 table; written by the owner, read by the controller and the pattern
    int rear = 0;     // 1 rear projection, 0 front; written by the owner, read likewise

    // Shows the window in front, with the keyboard; returns after its first paint, or after 31
    // waits of about 1 ms when none comes. The waits are nested event loops: slots, timers and
    // keys run meanwhile.
    void calDlgShow();
    // Switches what the window draws (CALB_DLG_REPAINT keeps the mode) and returns after the
    // repaint, bounded as calDlgShow.
    void changeModeToDraw(eCALB_DLG_MODE mode);

    // The kMaxMarks mark positions in window pixels; lives as long as the window.
    Point2D32f* getCornersWPtr();
    // The window's width and height in pixels, from the last screen set-up (0 before it).
    void getWindowSize(int* w, int* h) const;

    // The index of the current manual mark.
    int getCount() const;
    void setCount(int count);
    void incCount();

    // The current manual mark was accepted; each access holds the flag's mutex.
    void setMCNext(bool next);
    bool getMCNext();

    // on: starts the done arcs from 0 degrees (restarting them when they run); off: stops them
    // and erases them, which restores the marker's white rings.
    void setMCDoneflag(bool on);
    // Moves the pen marker from mark count - 1 to mark count in 400 ms; after the last mark it
    // hides the marker instead.
    void setMCNextAnimation();

signals:
    // The user abandoned the calibration (Escape or Cancel); always false.
    void sigCaliDlgWorkingDone(bool bDone);
    // The done arcs have ended on a mark below the mark limit.
    void sigMCNextStepPointer();

protected:
    // A frameless dialog that stays on top: Qt::Dialog, FramelessWindowHint, WindowTitleHint and
    // WindowStaysOnTopHint (0x41803).
    static constexpr Qt::WindowFlags kWindowFlags =
        Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint;
    // Period of the done arcs' timer in ms, and the degrees they grow by on each tick: ten ticks
    // to a full circle, about 240 ms to the end.
    static constexpr int kArcTickMs = 20;
    static constexpr int kArcStepDegrees = 36;
    // Duration of the pen marker's movement to the next or previous mark, in ms.
    static constexpr int kMarkerMoveMs = 400;

    // lang is shared and not owned; arcRings are the done arcs' rectangles in marker pixels.
    CalibDlgBase(QWidget* parent, LanguageData* lang, const pen_marker::ArcRects& arcRings);

    // Makes the form's label the pen marker: its picture, over mark 0, shown, with its movement.
    // The derived constructor calls it once, after setting up its form.
    void attachPenMarker(QLabel* label);
    // Readies the hidden window for a calibration on screen (a window-sized rectangle): draw
    // mode, window flags, blank cursor, geometry and the manual-mark background scaled to it.
    void prepareScreen(eCALB_DLG_MODE mode, const QRect& screen);
    // Puts the pen marker over a mark at once; moves it from one mark to another in 400 ms.
    // An index outside the mark table leaves the marker where it is.
    void placeMarker(int mark);
    void moveMarker(int from, int to);
    // Escape and Cancel: hides the window, then reports the abandoned calibration.
    void cancelCalibration();
    // Draws the manual-mark screen with the calibration texts of the given indexes (none without
    // language data), in the language's direction, laid out at dpiRatio.
    void drawManualMarkScreen(QPainter& painter, std::initializer_list<int> textIndexes, double dpiRatio) const;

    // Marks of the manual stage: from this count on, the done arcs emit nothing and the
    // manual-mark screen draws nothing of its own.
    virtual int markLimit() const = 0;
    // The manual-mark screen (below the mark limit) and the auto-calibration pattern.
    virtual void paintManualScreen(QPainter& painter) = 0;
    virtual void paintPattern(QPainter& painter) = 0;
    // A key other than Escape, while the window is visible; nothing by default.
    virtual void markKeyPressed(int key);

    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    QLabel* penMarker() const { return m_penMarker; }
    // A requested repaint has not been painted yet; a synchronous show or mode change is running.
    bool isPaintPending() const { return m_paintPending; }
    bool isBusy() const { return m_busy; }

    LanguageData* m_languageData;      // not owned
    Point2D32f m_cornersW[kMaxMarks];  // mark positions in window pixels; unused entries (0, 0)
    int m_count = 0;
    int m_windowWidth = 0;
    int m_windowHeight = 0;
    QImage m_background;  // the manual-mark screen's picture, at the window's size

private slots:
    // One tick of the done arcs.
    void OnTimer();

private:
    // Runs nested 1-ms event loops while the flag is set, at most 31 of them.
    static void waitWhile(const bool& flag);
    void drawArcs(int spanDegrees, const QColor& colour);
    void eraseArcs();
    void showMarkerPicture();

    eCALB_DLG_MODE m_drawMode = CALB_DLG_BLACK;
    bool m_paintPending = false;
    bool m_busy = false;
    QLabel* m_penMarker = nullptr;  // the form's label, owned by the form
    QPixmap m_markerRings;          // the pen marker picture as loaded, without arcs
    QPixmap m_markerPicture;        // what the pen marker shows; the done arcs are drawn on it
    std::unique_ptr<QPropertyAnimation> m_markerAnimation;
    QTimer* m_arcTimer;  // child of the window
    int m_arcAngle = 0;  // span of the done arcs, degrees
    pen_marker::ArcRects m_arcRings;
    QMutex m_nextMutex;  // guards m_mcNext
    bool m_mcNext = false;
};
