/*
 * Builds the form of one alignment view and adds to the shared base class a gain table without
 * exposures, a system setting switched around each opening, and a panel that can grow for service
 * fields. imageDisplay runs the opening steps in a fixed order: the screen's size and ratio come
 * first because the later placements read them, and the slider step is sent last, once the widgets
 * are in place.
 */
#include "T3SetupCtrl/control/AlignmentDlg.h"

#include "T3SetupCtrl/control/AlignmentLayout.h"
#include "T3SetupCtrl/link/OSXUtil.h"
#include "ui_AlignmentDlg.h"

namespace {

// Panel heights before scaling: brightness only, and with the camera-register fields.
constexpr int kPanelHeight = 70;
constexpr int kServicePanelHeight = 180;
const char* const kPanelStyle = "border: 1px solid rgb(220, 220, 220);";

}  // namespace

AlignmentDlg::AlignmentDlg(QWidget* parent)
    : AlignmentView(parent, GainTable, nullptr)
    , ui(new Ui_AlignmentDlg)
{
    ui->setupUi(this);
    bindForm(*ui, ui->frame);
    // No screen is known yet, so this places the panel for a 0 x 0 view, at (-115, 185); each
    // opening places it again.
    SetVisibleCtrl(false);
}

AlignmentDlg::~AlignmentDlg()
{
    // Frees only the struct of widget pointers; the widgets are children of the dialog and go with
    // it.
    delete ui;
}

void AlignmentDlg::imageDisplay(bool on)
{
    if (!on) {
        closeView();
        OSXUtil::changeSetting(true);
        return;
    }
    // The panel's own widgets relative to its top left, before scaling.
    const PanelInset inset = {QRect(5, 7, 200, 20), QRect(15, 30, 150, 25), QRect(180, 30, 45, 25)};
    openFullScreen();
    OSXUtil::changeSetting(false);
    layOutSharedWidgets(inset);
    ui->frame->setStyleSheet(kPanelStyle);
    clearAlignmentImage();
    ui->listWidget->hide();
    SetVisibleCtrl(false);  // the service fields, placed under the brightness row and hidden
    finishOpening();
}

void AlignmentDlg::clearAlignmentImage()
{
    QImage white(640, 360, QImage::Format_RGB888);
    white.fill(Qt::white);
    ui->label->setPixmap(QPixmap::fromImage(white));
}

void AlignmentDlg::SetVisibleCtrl(bool show)
{
    const QPoint panel = alignmentPanelPlace(viewWidth, viewHeight);
    ui->frame->setGeometry(panel.x(), panel.y(), scaled(230), scaled(show ? kServicePanelHeight : kPanelHeight));

    // The camera-register rows under the brightness row, inside the taller panel.
    const auto place = [&](QWidget* widget, int x, int y, int w, int h) {
        // The panel's corner is added to each offset: on a 1920 x 1080 screen at ratio 1 the panel
        // is at (1285, 360), so label_3 lands at (1290, 425).
        widget->setGeometry(panel.x() + scaled(x), panel.y() + scaled(y), scaled(w), scaled(h));
        widget->setVisible(show);
    };
    place(ui->label_3, 5, 65, 200, 20);
    place(ui->label_4, 5, 90, 100, 20);
    place(ui->lineEditAddr, 110, 90, 60, 20);
    place(ui->label_8, 5, 120, 100, 20);
    place(ui->lineEditValue, 110, 120, 60, 20);
    place(ui->pushButtonSend, 175, 90, 50, 50);

    // Hidden on both kinds of call, since a child widget that is not hidden explicitly would
    // appear together with the dialog.
    QWidget* const alwaysHidden[] = {
        ui->labelImgPosX,        ui->lineEditImgPosX,     ui->labelImgPosY,     ui->lineEditImgPosY,
        ui->pushButtonSetImgPos, ui->label_O_1,           ui->label_O_2,        ui->label_O_3,
        ui->label_O_4,           ui->label_O_5,           ui->label_O_6,        ui->label_O_7,
        ui->label_O_8,           ui->label_O_9,           ui->label_O_A,        ui->lineEditC1_a_bunja,
        ui->lineEditC1_a_bunmo,  ui->lineEditC1_b,        ui->lineEditC2_th,    ui->lineEditC1_R_th,
        ui->lineEditC1_B_th,     ui->lineEditC1_b_Y_th,   ui->lineEditC1_b_alt, ui->lineEditC2_th_Y_th,
        ui->lineEditC2_th_alt,   ui->pushButtonSetOption,
    };
    for (QWidget* widget : alwaysHidden)
        widget->hide();
}
