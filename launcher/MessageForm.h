#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class MessageForm;
}

// The launcher's no-module window: the picture ":/Combine/DeviceNone", frameless and on top,
// centred on the primary screen, which closes itself five seconds after it was built.
// GUI thread only.
class MessageForm : public QWidget {
    Q_OBJECT

public:
    // Builds the form and calls showImage(); the window stays hidden until show() is called.
    explicit MessageForm(QWidget* parent = nullptr);
    ~MessageForm() override;

    // Sizes the form and its label to the picture, centres it on the primary screen and arms the
    // five-second timer. A missing picture leaves a 0 x 0 form; the timer is armed all the same.
    void showImage();

public slots:
    // Hides and closes the form; with no other window left the application's event loop ends.
    void hideImage();

private:
    std::unique_ptr<Ui::MessageForm> ui;
};
