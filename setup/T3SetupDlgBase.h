#pragma once

#include <QDialog>

#include <memory>

class LanguageData;

namespace Ui {
class T3SetupDlg;
}

// What the invisible owners of both setup programs share: their empty form, ending the program
// when the main window closes, and what start-up asks of an owner. Each program's owner derives
// from it, builds and wires its controller and windows, and keeps its settings. Never shown;
// GUI thread only.
class T3SetupDlgBase : public QDialog {
    Q_OBJECT

public:
    ~T3SetupDlgBase() override;

    // Shows the main window with its texts, starts what watches the module and hides the owner.
    // Once, after the single-instance lock was taken.
    virtual void initialStart() = 0;
    // The program's language tables; owned by the owner, alive as long as it is.
    virtual LanguageData* getLanguageData() const = 0;

public slots:
    // The main window was closed (code is always 0): closes this dialog, which ends the program.
    void slotCloseDlg(int code);

protected:
    explicit T3SetupDlgBase(QWidget* parent);

    // The first close waits 100 ms in a nested event loop, then ends the event loop with 0; the
    // program then closes the module as the owner goes. Any later close (the main window takes
    // Esc and clicks while the module closes) changes nothing.
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Ui::T3SetupDlg> form;  // deleted after the derived owner has deleted its objects
    // The program's closing has begun. Ending the event loop again once it has returned would
    // leave the thread's quit flag set, and every nested wait of the closing, the module's
    // included, would return at once.
    bool closing = false;
};
