#include "setup/T3SetupDlgBase.h"

#include "T3SetupCtrl/link/T2Utils.h"
#include "ui_T3SetupDlg.h"

#include <QCloseEvent>
#include <QCoreApplication>

namespace {

// Wait between the main window's close and the end of the event loop, in ms: the close of the
// main window is painted and its last events are served first.
constexpr int kCloseWaitMs = 100;

}  // namespace

T3SetupDlgBase::T3SetupDlgBase(QWidget* parent)
    : QDialog(parent)
    , form(std::make_unique<Ui::T3SetupDlg>())
{
    form->setupUi(this);
}

T3SetupDlgBase::~T3SetupDlgBase() = default;

void T3SetupDlgBase::slotCloseDlg(int)
{
    close();
}

void T3SetupDlgBase::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (closing)
        return;
    closing = true;
    T2Utils::mSleep(kCloseWaitMs);
    QCoreApplication::exit(0);
}
