#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class LanguageData;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTextCursor;
class QTextEdit;

// What the owner hands the main window when it builds it.
struct MAIN_DLG_PARAMS {
    LanguageData* pLangData;  // the process's language tables; the window keeps it and does not own it
};

// The widgets that every setup program's main-window form has, found by the same object names;
// the forms own them.
struct MainDlgWidgets {
    QLabel* label;  // the banner
    QGroupBox* groupMode;
    QRadioButton* radioPen;
    QRadioButton* radioFinger;
    QGroupBox* groupBasic;
    QCheckBox* checkCeiling;
    QCheckBox* checkRear;
    QGroupBox* groupLanguage;
    QLabel* labelUse;
    QLabel* labelUseL;
    QLabel* labelSel;  // "Select" beside the language list
    QComboBox* comboLanguage;
    QGroupBox* groupAdjust;
    QTextEdit* textEditInfo1;
    QPushButton* pushView;
    QGroupBox* groupCalib;
    QLabel* labelInfo3;
    QTextEdit* textEditInfo3;
    QPushButton* pushAutoCalib;
    QPushButton* pushManualCalib;
    QPushButton* pushClose;
    QPushButton* pushTCDebug;
    QLabel* labelFWVersion;
    QLabel* labelSWVersion;
};

// What the setup programs' main windows share: the banner, fonts, version labels, the texts and
// text boxes of the shared widgets, the language list, the connection state of the shared
// controls, the option ticks, the shared handlers (connected by object name when the derived
// window builds its form), Esc and the close event. Each program's window derives from it with its
// own form and adds what differs. GUI thread only.
class MainDlgBase : public QDialog {
    Q_OBJECT

public:
    ~MainDlgBase() override;

    // Applies every text of the current language, refills the lists, sets fonts and text direction.
    // Runs after the window is shown, and again after each change of language.
    virtual void setCondition() = 0;

    // The firmware label shows "Firmware Version : " followed by version; the software label
    // "Software Version : " followed by version.
    void SetFWVersion(const QString& version);
    void SetSWVersion(const QString& version);

    // Writes text at the start of the cursor's document with 20-pixel lines, justified, each
    // paragraph running in direction.
    static void setTextBoxLineheight(QTextCursor cursor, const QString& text, Qt::LayoutDirection direction);

signals:
    void sigStartAlignmentDisplay();
    void sigStartMCalibration();
    void sigStartACalibration();
    void sigSetCeiling(bool bcheck);
    void sigSetRear(bool bcheck);
    void sigSetFingerMode(bool bcheck);
    void sigClose(int code);  // code is always 0

protected:
    MainDlgBase(QWidget* parent, const MAIN_DLG_PARAMS* params);

    // Right after the derived form is built: keeps the widgets, loads the banner, sets the dialog
    // font, fixes the size, fills the version labels and hides the debug button for good.
    void setUpSharedWidgets(const MainDlgWidgets& widgets);
    // The same from a built form whose shared widgets carry the object names of MainDlgWidgets;
    // labelSel is the form's "Select" label beside the language list.
    template <class Form>
    void setUpSharedWidgets(const Form& form, QLabel* labelSel)
    {
        setUpSharedWidgets({form.label,       form.groupMode,     form.radioPen,       form.radioFinger,
                            form.groupBasic,  form.checkCeiling,  form.checkRear,      form.groupLanguage,
                            form.labelUse,    form.labelUseL,     labelSel,            form.comboLanguage,
                            form.groupAdjust, form.textEditInfo1, form.pushView,       form.groupCalib,
                            form.labelInfo3,  form.textEditInfo3, form.pushAutoCalib,  form.pushManualCalib,
                            form.pushClose,   form.pushTCDebug,   form.labelFWVersion, form.labelSWVersion});
    }

    // Text of key C<key>, T<key> or M<key> of the current language; empty when missing.
    QString configText(int key) const;
    QString trayText(int key) const;
    QString messageText(int key) const;

    // Parts of setCondition, in the order it runs them.
    void clearSharedTexts();  // both text boxes and the language list
    QList<QWidget*> childWidgetsAndGroupContents() const;
    void applyDialogFont(const QList<QWidget*>& widgets);
    // The calibration-methods line reads in the language's direction.
    void applySharedTexts();
    // The placeholder entry, then the native names of language ids 0 to languageCount - 1; selects
    // the current language and names it in labelUseL.
    void fillLanguageList(const QString& placeholder, int languageCount);
    // textEditInfo1: M9, M10; textEditInfo3: M13, the tuning line M21 when asked, M12; every
    // paragraph in the language's direction.
    void writeTextBoxes(bool withTuningLine);
    // The five shared group boxes and the program's own one turn right-to-left for Arabic,
    // Persian and Hebrew, else left-to-right.
    void setGroupBoxDirection(QGroupBox* programGroup);

    // Enables the shared controls but the calibration buttons by connection state; when not
    // connected the firmware label shows only its prefix.
    void showConnectionState(bool connected);
    // Ticks ceiling and rear (no click) and hands both to the owner; selects the mode silently.
    void showModuleOptions(unsigned char ceiling, unsigned char rear, unsigned char finger);

    // Esc closes the program while the window is shown; no other key is handled here, so Enter
    // presses no default button.
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    LanguageData* pLangData;  // not owned
    int nLanguageIndex = 0;   // current entry of the language list: language id + 1

private slots:
    void on_comboLanguage_currentIndexChanged(int index);
    void on_pushView_clicked();
    void on_pushManualCalib_clicked();
    void on_checkCeiling_clicked();
    void on_checkRear_clicked();
    void on_pushClose_clicked();
    void on_pushTCDebug_clicked();
    void on_radioPen_clicked();
    void on_radioFinger_clicked();
    void on_comboLanguage_highlighted(int index);

private:
    // Right to left for Arabic, Persian and Hebrew.
    Qt::LayoutDirection languageDirection() const;

    MainDlgWidgets m_widgets{};
};
