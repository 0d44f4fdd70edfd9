// gtest main for tests that look at real windows in an X server of their own, of the screen size
// T3_OWN_DISPLAY_SCREEN ("WIDTHxHEIGHTxDEPTH"): the process starts Xvfb on a free display, runs
// itself again there on Qt's xcb platform (the child runs the tests), then ends the server.
#include <QApplication>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdio>

#ifndef T3_OWN_DISPLAY_SCREEN
#error "T3_OWN_DISPLAY_SCREEN must name the screen, for example \"1280x800x24\""
#endif

namespace {

// Set in the child's environment: it runs the tests instead of starting a server.
const char* const kChildVariable = "T3_OWN_DISPLAY_CHILD";
// Longest wait for the server to report its display, in ms.
constexpr int kServerStartMs = 20000;

int runTests(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        return runTests(argc, argv);

    QCoreApplication app(argc, argv);
    QProcess server;
    // -displayfd: the server picks a free display and writes its number once it accepts clients.
    server.start("Xvfb", {"-displayfd", "1", "-screen", "0", T3_OWN_DISPLAY_SCREEN, "-nolisten", "tcp"});
    QByteArray display;
    while (!display.endsWith('\n') && server.waitForReadyRead(kServerStartMs))
        display += server.readAllStandardOutput();
    display = display.trimmed();
    if (display.isEmpty()) {
        std::fprintf(stderr, "Xvfb did not start: %s\n", qPrintable(server.errorString()));
        server.kill();
        server.waitForFinished();
        return 1;
    }

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", ":" + QString::fromLatin1(display));
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert(kChildVariable, "1");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
    child.waitForFinished(-1);
    const int code = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;

    server.terminate();
    if (!server.waitForFinished(5000)) {
        server.kill();
        server.waitForFinished();
    }
    return code;
}
