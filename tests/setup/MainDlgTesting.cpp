/*
 * Checks the fixed-size main window of a setup program against expected tables, clicks its
 * controls and records what it emits. Widgets are looked up or named by object name, so those
 * names tie the window to the expectations. The text checks count only visible widgets, so the
 * window must be shown before they run. Failures are reported through gtest; a failed ASSERT
 * leaves just the helper it stands in, and the calling test goes on. No state is kept between
 * calls.
 */
#include "tests/setup/MainDlgTesting.h"

#include "tests/support/WindowPictures.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>

namespace maindlgtest {

namespace {

// How long the X server may take to show the first paint, in ms.
const int kPaintedWithinMs = 3000;

// The banner's place on screen: inside the label's 1-pixel frame, the 558 x 81 picture centred
// on the 79 rows left, so its first row is cut.
const QRect kBannerOnScreen(1, 1, 558, 79);
// The part of the picture that stays visible, in the picture's own coordinates. Centring 81 rows
// on 79 cuts one at each end, which leaves rows 1 to 79. Both rectangles must keep the same size,
// because their contents are compared as whole images.
const QRect kBannerShown(0, 1, 558, 79);

}  // namespace

// The form table must list widgets in creation order, as the direct children are compared with it
// as an ordered list. The names in hidden are the widgets that must be hidden; all others must not
// be.
void expectForm(const QWidget& window, const FormWidget* form, std::size_t count, const QStringList& hidden)
{
    EXPECT_EQ(window.objectName(), "MainDlg");
    EXPECT_EQ(window.size(), QSize(560, 710));
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "fixed size";
    EXPECT_EQ(window.font().family(), "Tahoma");

    QStringList dialogChildren;
    for (const QWidget* child : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        dialogChildren << child->objectName();
    // Widgets nested in a group are left out here, since the window's list holds direct children
    // only; the loop below checks their parent by name.
    QStringList formOrder;
    for (const FormWidget* expected = form; expected != form + count; ++expected) {
        if (expected->parent == QLatin1String("MainDlg"))
            formOrder << expected->name;
    }
    EXPECT_EQ(dialogChildren, formOrder) << "created in the form's order";

    for (const FormWidget* expected = form; expected != form + count; ++expected) {
        SCOPED_TRACE(expected->name);
        const QWidget* w = window.findChild<QWidget*>(QLatin1String(expected->name));
        ASSERT_NE(w, nullptr);
        EXPECT_STREQ(w->metaObject()->className(), expected->className);
        EXPECT_EQ(w->parentWidget()->objectName(), expected->parent);
        EXPECT_EQ(w->geometry(), expected->geometry);
        // isHidden() tells whether the widget itself was hidden, so this also holds while the
        // window has not been shown yet; isVisible() would then be false for every child.
        EXPECT_EQ(w->isHidden(), hidden.contains(QLatin1String(expected->name)));
    }
}

// Walks the focus ring once from first and keeps the given names in tab order. Widgets outside
// names, such as the inner parts of a composite control, are passed over. The ring is circular, so
// the walk ends when it is back at first, which itself need not be in names.
QStringList focusChain(QWidget* first, const QStringList& names)
{
    QStringList chain;
    QWidget* w = first;
    do {
        if (names.contains(w->objectName()))
            chain << w->objectName();
        w = w->nextInFocusChain();
    } while (w != first);
    return chain;
}

QStringList entries(const QComboBox& list)
{
    QStringList shown;
    for (int i = 0; i < list.count(); ++i)
        shown << list.itemText(i);
    return shown;
}

void click(QWidget* target)
{
    // A null point makes QTest click the centre, which suits push buttons. A check box or radio
    // button may be much wider than its text, and a click in its empty middle would not toggle it,
    // so the click goes 6 pixels from the left edge at half height.
    const QPoint onIndicator(6, target->height() / 2);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->inherits("QPushButton") ? QPoint() : onIndicator);
}

void expectShownTexts(const QWidget& window, const QHash<QString, QString>& expected)
{
    int checked = 0;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        QString shown;
        if (auto* label = qobject_cast<QLabel*>(w))
            shown = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            shown = button->text();
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            shown = group->title();
        else
            continue;
        // Leaves out the inner widgets of combo boxes and those Qt names itself with "qt_", which
        // are not part of the form.
        if (!w->isVisible() || w->parentWidget()->inherits("QComboBox") || w->objectName().startsWith("qt_"))
            continue;
        ASSERT_TRUE(expected.contains(w->objectName())) << w->objectName() << ": " << shown;
        EXPECT_EQ(shown, expected[w->objectName()]) << w->objectName();
        ++checked;
    }
    // The loop catches shown widgets that are not expected; the count catches the reverse, an
    // expected text whose widget is hidden or missing.
    EXPECT_EQ(checked, expected.size());
}

namespace {

// The one line of text a widget shows, with the room it needs for it and the room it has; an
// empty text for widgets that show none.
struct ShownLine {
    QString text;
    QSize needed;
    QSize room;
};

ShownLine shownLine(const QWidget& w)
{
    if (auto* label = qobject_cast<const QLabel*>(&w))
        return {label->text(), label->sizeHint(), label->size()};
    if (auto* button = qobject_cast<const QAbstractButton*>(&w)) {
        // Buttons ask for margins beyond the text; in height only the text must fit.
        const QSize text = button->fontMetrics().boundingRect(button->text()).size();
        return {button->text(), {button->sizeHint().width(), text.height()}, button->size()};
    }
    // Only the title's width matters for a group box, so the needed height of 0 passes for every
    // size.
    if (auto* group = qobject_cast<const QGroupBox*>(&w))
        return {group->title(), {group->minimumSizeHint().width(), 0}, group->size()};
    if (auto* list = qobject_cast<const QComboBox*>(&w)) {
        QStyleOptionComboBox option;
        // initFrom() fills in only what all widgets share, such as rectangle and direction; the
        // combo box's own fields must be set by hand before the style is asked for the edit field,
        // the room left beside the arrow.
        option.initFrom(list);
        option.editable = list->isEditable();
        option.currentText = list->currentText();
        const QRect field =
            list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
        return {list->currentText(), list->fontMetrics().boundingRect(list->currentText()).size(), field.size()};
    }
    return {};
}

}  // namespace

// Text boxes wrap over several lines, so their whole document is measured against the viewport.
// The other widgets go through shownLine(), which returns an empty text for a text box and so
// skips it in the second loop.
void expectTextsFit(const QWidget& window)
{
    for (const QTextEdit* box : window.findChildren<QTextEdit*>()) {
        if (!box->isVisible())
            continue;
        SCOPED_TRACE(box->objectName());
        const QTextDocument* document = box->document();
        EXPECT_LE(document->size().height(), box->viewport()->height()) << box->toPlainText();
        // Wrapping cannot break a long word at a space, so a document can fit in height and still
        // be too wide.
        EXPECT_LE(document->idealWidth(), box->viewport()->width()) << box->toPlainText();
        EXPECT_FALSE(box->verticalScrollBar()->isVisible());
        EXPECT_FALSE(box->horizontalScrollBar()->isVisible());
    }
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisible() || w->parentWidget()->inherits("QComboBox") || w->objectName().startsWith("qt_"))
            continue;
        const ShownLine line = shownLine(*w);
        if (line.text.isEmpty())
            continue;
        EXPECT_LE(line.needed.width(), line.room.width()) << w->objectName() << ": " << line.text;
        EXPECT_LE(line.needed.height(), line.room.height()) << w->objectName() << ": " << line.text;
    }
}

void expectTextBoxesRunIn(const QWidget& window, Qt::LayoutDirection direction)
{
    const bool rightToLeft = direction == Qt::RightToLeft;
    for (const QTextEdit* box : window.findChildren<QTextEdit*>()) {
        SCOPED_TRACE(box->objectName());
        for (QTextBlock block = box->document()->begin(); block.isValid(); block = block.next()) {
            EXPECT_EQ(block.textDirection(), direction) << block.text();
            const QTextLayout* layout = block.layout();
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                const QRectF ink = line.naturalTextRect();
                // Text must start at the edge its direction begins from, within one pixel. For a
                // line at x 4 with width 200 holding 120 pixels of text, left-to-right text starts
                // at 4 and right-to-left text ends at 204.
                EXPECT_NEAR(rightToLeft ? ink.right() : ink.left(), rightToLeft ? line.x() + line.width() : line.x(),
                            1.0)
                    << block.text() << ", line " << i;
            }
        }
    }
    // A label lays its plain text out in the direction of the text's first strong character.
    const QLabel* methods = window.findChild<QLabel*>(QStringLiteral("labelInfo3"));
    ASSERT_NE(methods, nullptr);
    EXPECT_EQ(methods->text().isRightToLeft(), rightToLeft) << methods->text();
}

QImage shownWindow(const QWidget& window)
{
    // Converted to a fixed format because comparing two QImages also compares their formats. A
    // missing resource gives a null image, which the next check reports.
    const QImage banner = QPixmap(":/T3Pointer/vis").toImage().convertToFormat(QImage::Format_RGB32).copy(kBannerShown);
    EXPECT_FALSE(banner.isNull());
    // Grab until the X server shows the banner, which is painted with the rest of the window.
    QImage image = windowtest::paintedWindow(window);
    QElapsedTimer waited;
    waited.start();
    while (image.copy(kBannerOnScreen) != banner && waited.elapsed() < kPaintedWithinMs) {
        // qWait() keeps the event loop running, so pending paint events are handled between grabs.
        // After a timeout the last image is still compared and returned, and the failed comparison
        // reports it.
        QTest::qWait(50);
        image = windowtest::paintedWindow(window);
    }
    EXPECT_EQ(image.size(), QSize(560, 710));
    EXPECT_EQ(image.copy(kBannerOnScreen), banner);
    return image;
}

// Spells a log entry for a signal with a flag, for example "sigSetRear(true)".
QString signalWithFlag(const char* name, bool on)
{
    return QStringLiteral("%1(%2)").arg(QLatin1String(name), on ? "true" : "false");
}

// Appends one entry per emission, in the order emitted, so a test can compare the whole sequence.
// The connections last as long as the window and hold a pointer to events, so the list must
// outlive the window or at least its last signal.
void recordSharedSignals(MainDlgBase& window, QStringList& events)
{
    QStringList* log = &events;
    QObject::connect(&window, &MainDlgBase::sigStartAlignmentDisplay, [log] { *log << "sigStartAlignmentDisplay"; });
    QObject::connect(&window, &MainDlgBase::sigStartMCalibration, [log] { *log << "sigStartMCalibration"; });
    QObject::connect(&window, &MainDlgBase::sigStartACalibration, [log] { *log << "sigStartACalibration"; });
    QObject::connect(&window, &MainDlgBase::sigSetCeiling,
                     [log](bool on) { *log << signalWithFlag("sigSetCeiling", on); });
    QObject::connect(&window, &MainDlgBase::sigSetRear, [log](bool on) { *log << signalWithFlag("sigSetRear", on); });
    QObject::connect(&window, &MainDlgBase::sigSetFingerMode,
                     [log](bool on) { *log << signalWithFlag("sigSetFingerMode", on); });
    QObject::connect(&window, &MainDlgBase::sigClose,
                     [log](int code) { *log << QStringLiteral("sigClose(%1)").arg(code); });
}

}  // namespace maindlgtest
