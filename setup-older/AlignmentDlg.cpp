#include "setup-older/AlignmentDlg.h"

#include "T3SetupCtrl/link/T2Utils.h"
#include "ui_AlignmentDlg.h"

namespace {

// Panel size in pixels: brightness only, and the height with the camera-register fields.
constexpr int kPanelWidth = 230;
constexpr int kPanelHeight = 70;
constexpr int kServicePanelHeight = 155;

}  // namespace

AlignmentDlg::AlignmentDlg(QWidget* parent)
    : AlignmentView(parent, GainTable, ExposureTable)
    , ui(new Ui_AlignmentDlg)
{
    // The group box lies under the brightness widgets in the form, so they take the mouse.
    ui->setupUi(this);
    bindForm(*ui, ui->groupBox);
    SetVisibleCtrl(false);
}

AlignmentDlg::~AlignmentDlg()
{
    delete ui;
}

void AlignmentDlg::imageDisplay(bool on)
{
    if (!on) {
        closeView();
        return;
    }
    // The panel's own widgets relative to its top left.
    const PanelInset inset = {QRect(5, 7, 100, 16), QRect(15, 27, 150, 25), QRect(180, 27, 45, 25)};
    QRect screens[2];
    T2Utils::getWindowRectOfFirstTwoScreens(screens);
    // The image label keeps the last frame until a new one comes.
    openFullScreen(screens[0]);
    layOutSharedWidgets(inset);
    placeServiceFields();  // they stay hidden
    finishOpening();
}

void AlignmentDlg::SetVisibleCtrl(bool show)
{
    ui->groupBox->setGeometry(viewWidth / 2 + 325, viewHeight / 2 - 180, kPanelWidth,
                              show ? kServicePanelHeight : kPanelHeight);
    placeServiceFields();
    QWidget* const registerFields[] = {ui->label_3, ui->label_4,       ui->lineEditAddr,
                                       ui->label_8, ui->lineEditValue, ui->pushButtonSend};
    for (QWidget* widget : registerFields)
        widget->setVisible(show);
    // The image-position fields have no use in this program.
    QWidget* const imagePositionFields[] = {ui->labelImgPosX, ui->lineEditImgPosX, ui->labelImgPosY,
                                            ui->lineEditImgPosY, ui->pushButtonSetImgPos};
    for (QWidget* widget : imagePositionFields)
        widget->hide();
}

void AlignmentDlg::placeServiceFields()
{
    const QPoint panel(viewWidth / 2 + 325, viewHeight / 2 - 180);
    const auto place = [&](QWidget* widget, int x, int y, int w, int h) {
        widget->setGeometry(panel.x() + x, panel.y() + y, w, h);
    };
    place(ui->label_3, 5, 60, 100, 16);
    place(ui->label_4, 5, 82, 100, 16);
    place(ui->lineEditAddr, 110, 80, 60, 20);
    place(ui->label_8, 5, 112, 100, 16);
    place(ui->lineEditValue, 110, 110, 60, 20);
    place(ui->pushButtonSend, 175, 80, 50, 50);
    place(ui->labelImgPosX, 5, 160, 100, 16);
    place(ui->lineEditImgPosX, 110, 158, 60, 20);
    place(ui->labelImgPosY, 5, 185, 100, 16);
    place(ui->lineEditImgPosY, 110, 183, 60, 20);
    place(ui->pushButtonSetImgPos, 175, 158, 50, 45);
}
