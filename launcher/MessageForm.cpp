#include "launcher/MessageForm.h"

#include "ui_MessageForm.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

namespace {
// How long the picture stays up, in ms, counted from when the form was built.
const int kPictureShownMs = 5000;
const char* const kPicture = ":/Combine/DeviceNone";
} // namespace

MessageForm::MessageForm(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::MessageForm>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    showImage();
}

MessageForm::~MessageForm() = default;

void MessageForm::showImage()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect screen = primary != nullptr ? primary->geometry() : QRect();
    const QPixmap picture(kPicture);
    const int width = picture.width();
    const int height = picture.height();
    setGeometry(screen.left() + screen.width() / 2 - width / 2,
                screen.top() + screen.height() / 2 - height / 2, width, height);

    ui->label->setGeometry(0, 0, width, height);
    ui->label->setPixmap(picture);
    ui->label->setScaledContents(true);

    QTimer::singleShot(kPictureShownMs, this, &MessageForm::hideImage);
}

void MessageForm::hideImage()
{
    // close() hides the form itself. Hiding it first would end it as a hidden window, which Qt 6
    // does not count as the last window closing, and the launcher would never end.
    close();
}
