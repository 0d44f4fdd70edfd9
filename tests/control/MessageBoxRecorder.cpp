#include "tests/control/MessageBoxRecorder.h"

#include <QApplication>
#include <QPushButton>

namespace controltest {

namespace {

// Look-out period, ms: short beside any wait of the code under test.
constexpr int kLookMs = 10;

}  // namespace

MessageBoxRecorder::MessageBoxRecorder()
{
    QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
    m_timer.start(kLookMs);
}

void MessageBoxRecorder::look()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible())
        return;
    m_boxes.push_back({box->icon(), box->windowTitle(), box->text(), box->standardButtons(),
                       box->parentWidget() != nullptr, std::chrono::steady_clock::now()});
    box->done(QMessageBox::Ok);
}

}  // namespace controltest
