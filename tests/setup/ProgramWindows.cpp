#include "tests/setup/ProgramWindows.h"

#include "simulator/SimulatedBackend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace programtest {

namespace {
QElapsedTimer g_sinceMainWindowShown;
}  // namespace

qint64 msSinceMainWindowShown()
{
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

T3MainCtrl* controller()
{
    QWidget* owner = window("T3SetupDlg");
    return owner != nullptr ? owner->findChild<T3MainCtrl*>() : nullptr;
}

simulator::SimulatedModule* simulatedModule()
{
    auto* backend = dynamic_cast<simulator::SimulatedBackend*>(&t3hid::backend());
    if (backend == nullptr)
        return nullptr;
    for (const std::shared_ptr<simulator::SimulatedModule>& module : backend->modules()) {
        if (module->generation() == simulator::ModuleGeneration::Newer)
            return module.get();
    }
    return nullptr;
}

void reportToTest(const char* key, int value)
{
    QFile file(qEnvironmentVariable("ORLIM3_TEST_REPORT"));
    if (file.open(QIODevice::Append))
        file.write(QByteArray(key) + '=' + QByteArray::number(value) + '\n');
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

}  // namespace programtest
