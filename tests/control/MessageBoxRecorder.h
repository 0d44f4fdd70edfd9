#pragma once

#include <QMessageBox>
#include <QString>
#include <QTimer>

#include <chrono>
#include <vector>

namespace controltest {

// Records and closes every message box that the code under test shows, so that a test can run a
// calibration to its end and then read which boxes came up. It looks for the active modal box
// every few ms while it lives; a box runs its own event loop, in which the look-out goes on.
// GUI thread only.
class MessageBoxRecorder {
public:
    struct Box {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
        bool hasParent = false;
        std::chrono::steady_clock::time_point at;  // when it was seen
    };

    MessageBoxRecorder();
    const std::vector<Box>& boxes() const { return m_boxes; }
    void clear() { m_boxes.clear(); }

private:
    void look();

    QTimer m_timer;
    std::vector<Box> m_boxes;
};

}  // namespace controltest
