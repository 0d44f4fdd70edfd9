/*
 * Finds the windows, the simulated module and the files named by environment variables, and acts
 * on them as a user would. Nothing is cached except one timer: windows and module are looked up
 * afresh on each call. Actions that take effect later are followed by a bounded wait that keeps
 * Qt's events running, so they belong on the GUI thread. Helpers with fatal assertions return only
 * from themselves, which is why callers wrap them in ASSERT_NO_FATAL_FAILURE.
 */
#include "tests/setup/ProgramWindows.h"

#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "T3SetupCtrl/link/T2Utils.h"
#include "simulator/SimulatedBackend.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

namespace programtest {

namespace {
QElapsedTimer g_sinceMainWindowShown;
}  // namespace

qint64 msSinceMainWindowShown()
{
    // An unstarted QElapsedTimer has no defined elapsed time, so 0 stands for "not shown yet".
    return g_sinceMainWindowShown.isValid() ? g_sinceMainWindowShown.elapsed() : 0;
}

void markMainWindowShown()
{
    g_sinceMainWindowShown.start();
}

QWidget* window(const char* objectName)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QLatin1String(objectName))
            return top;
    }
    return nullptr;
}

simulator::SimulatedModule* simulatedModule()
{
    auto* backend = dynamic_cast<simulator::SimulatedBackend*>(&t3hid::backend());
    if (backend == nullptr)
        return nullptr;
    // The returned raw pointer holds no ownership: it is valid only while something besides this
    // local vector keeps the module alive.
    const std::vector<std::shared_ptr<simulator::SimulatedModule>> modules = backend->modules();
    return modules.empty() ? nullptr : modules.front().get();
}

void reportToTest(const char* key, int value)
{
    // Append mode keeps earlier values, and the file closes on return, so each line is written out
    // even if the program ends soon after.
    QFile file(qEnvironmentVariable("ORLIM3_TEST_REPORT"));
    if (file.open(QIODevice::Append))
        file.write(QByteArray(key) + '=' + QByteArray::number(value) + '\n');
}

void reportMemoryOverRuns(int runs, const std::function<void()>& run)
{
    const auto reportResidentMemory = [](const QByteArray& key) {
        // The second figure of statm: resident pages.
        QFile statm("/proc/self/statm");
        const QList<QByteArray> pages =
            statm.open(QIODevice::ReadOnly) ? statm.readAll().split(' ') : QList<QByteArray>();
        // With 4096-byte pages, 5000 resident pages give 5000 * 4096 / 1024 = 20000 KiB; -1 means
        // that statm could not be read.
        const long kib = pages.size() > 1 ? pages[1].toLong() * sysconf(_SC_PAGESIZE) / 1024 : -1;
        reportToTest(key.constData(), static_cast<int>(kib));
    };
    reportResidentMemory("rss-start");
    // A run that fails fatally gets no line of its own and ends the loop; with runs at 0 only
    // "rss-start" is reported.
    for (int n = 1; n <= runs && !::testing::Test::HasFatalFailure(); ++n) {
        run();
        if (!::testing::Test::HasFatalFailure())
            reportResidentMemory("rss-run-" + QByteArray::number(n));
    }
}

QString shownBoxes()
{
    QFile file(qEnvironmentVariable("ORLIM3_TEST_BOX_LOG"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void clickClose()
{
    if (auto* close = widget<QPushButton>("MainDlg", "pushClose"))
        QTest::mouseClick(close, Qt::LeftButton);
}

namespace {

// Writes the plug file and waits until the module follows it.
void setPlugged(bool plugged)
{
    QFile file(qEnvironmentVariable(simulator::kPlugFileVariable));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.fileName();
    file.write(plugged ? "1\n" : "0\n");
    // Closing flushes the buffered text; without it the wait below could run out with the file
    // still empty.
    file.close();
    simulator::SimulatedModule* module = simulatedModule();
    ASSERT_NE(module, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return module->plugged() == plugged; }, 1000));
}

}  // namespace

void unplugFor(int ms)
{
    ASSERT_NO_FATAL_FAILURE(setPlugged(false));
    // Counted from when the module was seen unplugged, so the whole outage lasts somewhat longer
    // than ms.
    QTest::qWait(ms);
    ASSERT_NO_FATAL_FAILURE(setPlugged(true));
}

void click(QWidget* widget)
{
    const bool indicator =
        qobject_cast<QCheckBox*>(widget) != nullptr || qobject_cast<QRadioButton*>(widget) != nullptr;
    // The indicator lies at the leading edge: the right one in a right-to-left layout.
    const int indicatorX = widget->isRightToLeft() ? widget->width() - 7 : 6;
    // A null QPoint makes QTest click the widget's centre.
    QTest::mouseClick(widget, Qt::LeftButton, {}, indicator ? QPoint(indicatorX, widget->height() / 2) : QPoint());
}

void pressEsc(QWidget* window)
{
    QWidget* focus = QApplication::focusWidget();
    // Focus in another window is passed over, so the key cannot reach the wrong window.
    QTest::keyClick(focus != nullptr && focus->window() == window ? focus : window, Qt::Key_Escape);
}

void expectViewStepsTheBinningByF11()
{
    click(widget<QPushButton>("MainDlg", "pushView"));
    QWidget* view = window("AlignmentDlg");
    // The key travels through the X server, so each binning value is awaited before the next
    // press; the sequence expects the view to start at 0.
    for (int bin : {1, 2, 0}) {
        ASSERT_NO_FATAL_FAILURE(typeKey(view, Qt::Key_F11));
        EXPECT_TRUE(QTest::qWaitFor([bin] { return simulatedModule()->state().camera.binning == bin; })) << bin;
    }
    click(widget<QPushButton>("AlignmentDlg", "pushButton"));
    EXPECT_FALSE(view->isVisible());
}

QWidget* startedCalibration(const char* button)
{
    // Looked up before the click, so the window must already exist, though it may be hidden.
    QWidget* calibration = window("CalibDlg");
    click(widget<QPushButton>("MainDlg", button));
    EXPECT_TRUE(calibration->isVisible());
    return calibration;
}

size_t calibrationResultsSent()
{
    size_t sent = 0;
    // The sum is cumulative, so callers compare the figures from before and after an action.
    for (unsigned code : {CMD_AC_PATTERN_CENTER, CMD_MC_PATTERN_CENTER, CMD_SET_CALIB_PARAMETER})
        sent += simulatedModule()->receivedCommands(code).size();
    return sent;
}

QRect leftmostScreen()
{
    QRect screens[2];
    T2Utils::getWindowRect(screens);
    return screens[0];
}

cv::Mat greyMat(const QImage& image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // The Mat first borrows the pixels of grey, which dies on return, so clone() is essential. The
    // stride is passed because QImage pads rows to 4 bytes: a width of 558 takes 560.
    return cv::Mat(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
                   static_cast<size_t>(grey.bytesPerLine()))
        .clone();
}

QImage shownWindow(QWidget& window, const QImage& previous)
{
    // How long the X server may take to show a change of the window, in ms.
    constexpr int kPaintedWithinMs = 3000;
    // Inside the banner label's 1-pixel frame, the 558 x 81 picture centred on 79 rows.
    const QRect bannerOnScreen(1, 1, 558, 79);
    // Skips one row at the top and one at the bottom, (81 - 79) / 2 = 1, and uses the same pixel
    // format as the shot so that the two compare equal.
    const QImage banner =
        QPixmap(":/T3Pointer/vis").toImage().convertToFormat(QImage::Format_RGB32).copy(0, 1, 558, 79);
    QImage shot;
    QElapsedTimer waited;
    waited.start();
    do {
        QTest::qWait(50);
        // Grabs from the screen instead of rendering the widget, so the shot holds what the server
        // really displays.
        shot = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    } while ((shot.copy(bannerOnScreen) != banner || shot == previous) && waited.elapsed() < kPaintedWithinMs);
    // The loop also ends on timeout; these two checks tell which condition was not met.
    EXPECT_EQ(shot.copy(bannerOnScreen), banner) << "the banner is not on the screen";
    EXPECT_NE(shot, previous) << "the screen did not change";
    return shot;
}

void saveScreenshot(const QImage& shot, const char* state)
{
    const QDir folder(qEnvironmentVariable("ORLIM3_TEST_SCREENSHOT_DIR"));
    ASSERT_TRUE(folder.mkpath("."));
    const QString path = folder.filePath(
        QStringLiteral("program_%1_%2.png").arg(qEnvironmentVariable("ORLIM3_TEST_SCREENSHOT_NAME"), state));
    EXPECT_TRUE(shot.save(path)) << path;
    std::printf("screenshot: %s\n", qPrintable(path));
}

}  // namespace programtest
