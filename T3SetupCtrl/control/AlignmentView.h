#pragma once

#include <QDialog>
#include <QImage>
#include <QRect>

class QCheckBox;
class QKeyEvent;
class QLabel;
class QLCDNumber;
class QPaintEvent;
class QPushButton;
class QShowEvent;
class QSlider;

// What the alignment views of both programs share: the full-screen window on the leftmost
// screen with the live image, the aiming marks, the OK button, the brightness slider of ten
// steps with its number display, F11 (binning) and Esc, and the signals to the owner. Each
// program's view builds its own form, hands its widgets over with bindForm and adds only what
// differs (its brightness codes, what opening and closing do besides). GUI thread only.
class AlignmentView : public QDialog {
    Q_OBJECT
public:
    // Number of brightness steps; the slider runs from 0 to kSteps - 1.
    static constexpr int kSteps = 10;

    // Moves the slider to step (the slider keeps it within 0 to 9) and emits the brightness codes
    // of the slider's step. The step kept for the next opening does not change.
    void initDlg(int step);
    // Shows one frame while the view is open and visible; otherwise the frame is dropped. The
    // image is copied into a pixmap at once (it may refer to a buffer the next frame reuses).
    void updateAlignmentImage(const QImage& image);
    // The brightness codes of a step: entries of the view's tables; 0 outside 0 to 9, and an
    // exposure of 0 for a view without exposure codes.
    unsigned short getGainValue(int step) const;
    unsigned int getExposureValue(int step) const;

signals:
    void sigCamParamSend(int address, int value);  // a single register write; never emitted
    void sigCamParamSendWait(unsigned short gain, unsigned int exposure);
    void sigStopAlignmentDisplay();
    void sigSetBin(int mode);

public slots:
    // OK: hides the view if it is visible and tells the owner in any case.
    void on_pushButton_clicked();
    // Emits the brightness codes of the slider's step; connected to the slider's release after a
    // drag. A change of the value that is no drag (a click on the track, the wheel, the arrow and
    // Page keys) sends them too, so the camera follows every step the slider settles on.
    void valueAlignmentGain();

protected:
    // The widgets every view's form has, under the same object names.
    struct Widgets {
        QLabel* image = nullptr;           // "label"
        QPushButton* ok = nullptr;         // "pushButton"
        QCheckBox* touch = nullptr;        // "cb_touch"
        QWidget* panel = nullptr;          // the brightness panel
        QLabel* brightness = nullptr;      // "label_7"
        QSlider* gain = nullptr;           // "hSlideAlignmentViewGain"
        QLCDNumber* gainNumber = nullptr;  // "numObjAlignmentViewGain"
        QWidget* guides[4] = {};           // "line_topMin", "line_topMax", "line_leftMin", "line_rightMin"
        QLabel* mode = nullptr;            // "labelMode"
    };
    // Where the panel's own widgets sit, relative to the panel's top left, before scaling.
    struct PanelInset {
        QRect brightness;
        QRect gain;
        QRect gainNumber;
    };

    // gains (kSteps entries) and exposures (kSteps entries, or null for none) are not owned and
    // outlive the view.
    AlignmentView(QWidget* parent, const unsigned short* gains, const unsigned int* exposures);

    // Takes the form's widgets: the number display follows the slider, and each step it settles
    // on emits its brightness codes. Call once, after the form is built.
    void bindForm(const Widgets& widgets);
    // The same for a built form whose shared widgets carry the object names above; panel is the
    // form's brightness panel.
    template <class Form>
    void bindForm(const Form& form, QWidget* panel)
    {
        Widgets bound;
        bound.image = form.label;
        bound.ok = form.pushButton;
        bound.touch = form.cb_touch;
        bound.panel = panel;
        bound.brightness = form.label_7;
        bound.gain = form.hSlideAlignmentViewGain;
        bound.gainNumber = form.numObjAlignmentViewGain;
        bound.guides[0] = form.line_topMin;
        bound.guides[1] = form.line_topMax;
        bound.guides[2] = form.line_leftMin;
        bound.guides[3] = form.line_rightMin;
        bound.mode = form.labelMode;
        bindForm(bound);
    }
    // Marks the view open, makes it a frameless stay-on-top window and gives it the leftmost
    // screen; viewWidth, viewHeight and dpiRatio follow that screen.
    void openFullScreen();
    // The same on the given screen rectangle, with dpiRatio left as it is.
    void openFullScreen(const QRect& screen);
    // Places the shared widgets for the screen (the panel's own by inset) and hides the touch
    // check box (unchecked), the guide lines (red) and the mode label.
    void layOutSharedWidgets(const PanelInset& inset);
    // The end of every opening: the slider goes to the kept step, its codes are emitted, and a
    // 500 ms wait runs in a nested event loop (frames that arrive meanwhile are dropped, as the
    // owner shows the view only afterwards).
    void finishOpening();
    // Marks the view closed, keeps the slider's step for the next opening and hides the view.
    void closeView();
    int scaled(int v) const;

    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Whoever shows the view, it comes in front with the keyboard, for F11 and Esc.
    void showEvent(QShowEvent* event) override;

    int viewWidth = 0;  // size of the screen the view covers; 0 until first opened
    int viewHeight = 0;
    bool displaying = false;
    int bin = 0;       // binning mode 0, 1 or 2
    int gainStep = 5;  // brightness step kept while the view is closed
    double dpiRatio = 1.0;
    Widgets widgets;

private slots:
    // A new value of the slider: its codes go out unless the handle is being dragged, whose
    // release sends the step it ends on.
    void gainStepChanged();

private:
    const unsigned short* m_gains;
    const unsigned int* m_exposures;
};
