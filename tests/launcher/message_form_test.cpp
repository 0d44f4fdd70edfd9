// The no-module window: its form, its place on the screen and how it ends.
#include "launcher/MessageForm.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

namespace {
// The size of the picture ":/Combine/DeviceNone", in pixels.
const QSize kPictureSize(834, 272);
} // namespace

TEST(MessageForm, IsAFramelessWindowOnTopWithTheFormsNamesAndTexts)
{
    MessageForm form(nullptr);
    EXPECT_EQ(form.objectName(), "MessageForm");
    EXPECT_EQ(form.windowTitle(), "Form");
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(form.isWindow());

    const QLabel* label = form.findChild<QLabel*>("label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->frameShape(), QFrame::Box);
    EXPECT_TRUE(label->text().isEmpty());
}

TEST(MessageForm, TakesThePicturesSizeCentredOnThePrimaryScreen)
{
    MessageForm form(nullptr);
    form.show();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(form.geometry().size(), kPictureSize);
    // QRect::center() rounds to whole pixels, and an even side such as 834 has no middle pixel:
    // with left at 0 its centre is 416, not 416.5. One pixel is therefore allowed, counted over
    // both axes together.
    EXPECT_LE((form.geometry().center() - screen.center()).manhattanLength(), 1);

    const QLabel* label = form.findChild<QLabel*>("label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->geometry(), QRect(QPoint(0, 0), kPictureSize));
    EXPECT_EQ(label->pixmap().size(), kPictureSize);
    EXPECT_TRUE(label->hasScaledContents());
}

TEST(MessageForm, HideImageClosesTheLastWindowAndEndsTheEventLoop)
{
    MessageForm form(nullptr);
    form.show();
    // A zero timer fires once exec() is running. Called directly here, hideImage would close the
    // window before the loop starts, and a quit asked for then has no effect on the later exec().
    QTimer::singleShot(0, &form, &MessageForm::hideImage);
    // Stands in for an event loop that would never end.
    QTimer neverEnded;
    neverEnded.setSingleShot(true);
    QObject::connect(&neverEnded, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    neverEnded.start(3000);
    // A normal quit returns 0, while the 3-second guard makes exec() return 1, so a form that
    // fails to end the loop gives a failed check instead of a hang.
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(form.isVisible());
}
