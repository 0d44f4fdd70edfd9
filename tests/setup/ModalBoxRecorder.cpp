// Linked into a test build of a setup program: records and closes every message box, so that
// a test can run the real start-up to its end. The box's title and text are appended to the
// file named by ORLIM3_TEST_BOX_LOG.
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>
#include <QTimer>

namespace {

void closeMessageBoxes()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box)
        return;
    QFile log(qEnvironmentVariable("ORLIM3_TEST_BOX_LOG"));
    if (log.open(QIODevice::Append)) {
        log.write((box->windowTitle() + '\n' + box->text() + '\n').toUtf8());
    }
    box->done(QMessageBox::Ok);
}

void startRecorder()
{
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, &closeMessageBoxes);
    timer->start(50);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(startRecorder)
