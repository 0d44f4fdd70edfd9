#include "setup/MainDlgBase.h"

#include "T3SetupCtrl/link/LanguageData.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>

#include <initializer_list>

namespace {
const char* const kBanner = ":/T3Pointer/vis";
const char* const kDialogFontFamily = "Tahoma";
// Tahoma comes with macOS. Where it is missing, the usual fallback is wide enough to wrap the
// English texts in the fixed-size form; this narrow face keeps them on their lines.
const char* const kDialogFontSubstitute = "DejaVu Sans Condensed";
const char* const kFirmwarePrefix = "Firmware Version : ";
const char* const kSoftwarePrefix = "Software Version : ";
// Height of every line of the text boxes, in pixels: fixed, so that every language's lines have
// the same rhythm whatever font the fallback brings.
const int kTextBoxLineHeight = 20;
// Invisible; a plain label reads in the direction of its text's first strong character, and
// this is one of right to left.
const QChar kRightToLeftMark(0x200F);
}  // namespace

MainDlgBase::MainDlgBase(QWidget* parent, const MAIN_DLG_PARAMS* params)
    : QDialog(parent)
    , pLangData(params->pLangData)
{
}

MainDlgBase::~MainDlgBase() = default;

void MainDlgBase::setUpSharedWidgets(const MainDlgWidgets& widgets)
{
    m_widgets = widgets;
    m_widgets.label->setPixmap(QPixmap(QString::fromLatin1(kBanner)));
    QFont::insertSubstitution(QString::fromLatin1(kDialogFontFamily), QString::fromLatin1(kDialogFontSubstitute));
    setFont(QFont(QString::fromLatin1(kDialogFontFamily)));
    setFixedSize(size());
    SetFWVersion(QString());
    SetSWVersion(QCoreApplication::applicationVersion());
    m_widgets.pushTCDebug->hide();
}

void MainDlgBase::SetFWVersion(const QString& version)
{
    m_widgets.labelFWVersion->setText(QLatin1String(kFirmwarePrefix) + version);
}

void MainDlgBase::SetSWVersion(const QString& version)
{
    m_widgets.labelSWVersion->setText(QLatin1String(kSoftwarePrefix) + version);
}

void MainDlgBase::setTextBoxLineheight(QTextCursor cursor, const QString& text, Qt::LayoutDirection direction)
{
    cursor.movePosition(QTextCursor::Start);
    QTextBlockFormat format = cursor.blockFormat();
    format.setLineHeight(kTextBoxLineHeight, QTextBlockFormat::FixedHeight);
    format.setAlignment(Qt::AlignJustify);
    // Set both ways: Qt would otherwise take each paragraph's direction from its first strong
    // character, and several right-to-left lines begin with the Latin product name.
    format.setLayoutDirection(direction);
    cursor.setBlockFormat(format);
    // The paragraphs that the line breaks open take the current block's format.
    cursor.insertText(text);
}

QString MainDlgBase::configText(int key) const
{
    return pLangData->getConfigurationStr(key - 1);
}

QString MainDlgBase::trayText(int key) const
{
    return pLangData->getTrayIconStr(key - 1);
}

QString MainDlgBase::messageText(int key) const
{
    return pLangData->getMessageBoxStr(key - 1);
}

void MainDlgBase::clearSharedTexts()
{
    m_widgets.textEditInfo1->clear();
    m_widgets.textEditInfo3->clear();
    m_widgets.comboLanguage->clear();
}

QList<QWidget*> MainDlgBase::childWidgetsAndGroupContents() const
{
    QList<QWidget*> widgets;
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        widgets.append(child);
        if (qobject_cast<QGroupBox*>(child))
            widgets.append(child->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    }
    return widgets;
}

void MainDlgBase::applyDialogFont(const QList<QWidget*>& widgets)
{
    const QFont dialogFont = font();
    for (QWidget* widget : widgets)
        widget->setFont(dialogFont);
}

void MainDlgBase::applySharedTexts()
{
    setWindowTitle(configText(1));
    m_widgets.groupBasic->setTitle(configText(4));
    m_widgets.checkCeiling->setText(configText(19));
    m_widgets.checkRear->setText(configText(20));
    m_widgets.groupLanguage->setTitle(configText(22));
    m_widgets.labelUse->setText(configText(23));
    m_widgets.labelSel->setText(configText(24));
    m_widgets.radioPen->setText(trayText(5));
    m_widgets.radioFinger->setText(trayText(6));
    m_widgets.groupAdjust->setTitle(configText(26));
    m_widgets.pushView->setText(trayText(2));
    m_widgets.groupCalib->setTitle(configText(27));
    const QString methods = messageText(11);
    m_widgets.labelInfo3->setText(pLangData->reverseLanguage() ? kRightToLeftMark + methods : methods);
    m_widgets.pushAutoCalib->setText(configText(16));
    m_widgets.pushManualCalib->setText(configText(15));
    m_widgets.pushClose->setText(trayText(11));
}

void MainDlgBase::fillLanguageList(const QString& placeholder, int languageCount)
{
    // Adding the first entry selects it: index 0, which the list handler ignores.
    m_widgets.comboLanguage->addItem(placeholder);
    for (int id = 0; id < languageCount; ++id)
        m_widgets.comboLanguage->addItem(pLangData->getLanguageListStr(static_cast<_eLanguageID>(id)));
    // The index first, so that the list handler sees the current language and ignores it.
    nLanguageIndex = pLangData->getLanguageId() + 1;
    m_widgets.comboLanguage->setCurrentIndex(nLanguageIndex);
    m_widgets.labelUseL->setText(pLangData->getLanguageListStr(pLangData->getLanguageId()));
}

void MainDlgBase::writeTextBoxes(bool withTuningLine)
{
    const Qt::LayoutDirection direction = languageDirection();
    setTextBoxLineheight(m_widgets.textEditInfo1->textCursor(), messageText(9) + '\n' + messageText(10), direction);
    QString calibration = messageText(13) + '\n';
    if (withTuningLine)
        calibration += messageText(21) + '\n';
    calibration += messageText(12);
    setTextBoxLineheight(m_widgets.textEditInfo3->textCursor(), calibration, direction);
}

Qt::LayoutDirection MainDlgBase::languageDirection() const
{
    return pLangData->reverseLanguage() ? Qt::RightToLeft : Qt::LeftToRight;
}

void MainDlgBase::setGroupBoxDirection(QGroupBox* programGroup)
{
    const Qt::LayoutDirection direction = languageDirection();
    for (QGroupBox* group : {m_widgets.groupMode, m_widgets.groupBasic, m_widgets.groupLanguage, m_widgets.groupAdjust,
                             m_widgets.groupCalib, programGroup})
        group->setLayoutDirection(direction);
}

void MainDlgBase::showConnectionState(bool connected)
{
    for (QWidget* widget : std::initializer_list<QWidget*>{
             m_widgets.textEditInfo1, m_widgets.textEditInfo3, m_widgets.comboLanguage, m_widgets.checkCeiling,
             m_widgets.checkRear, m_widgets.labelUse, m_widgets.labelSel, m_widgets.labelUseL, m_widgets.pushView,
             m_widgets.labelInfo3, m_widgets.radioPen, m_widgets.radioFinger})
        widget->setEnabled(connected);
    if (!connected)
        SetFWVersion(QString());
}

void MainDlgBase::showModuleOptions(unsigned char ceiling, unsigned char rear, unsigned char finger)
{
    m_widgets.checkCeiling->setChecked(ceiling != 0);
    m_widgets.checkRear->setChecked(rear != 0);
    // The owner takes over the module's mounting; the mode the module reports needs no hand-over.
    emit sigSetCeiling(ceiling != 0);
    emit sigSetRear(rear != 0);
    if (finger != 0)
        m_widgets.radioFinger->setChecked(true);
    else
        m_widgets.radioPen->setChecked(true);
}

void MainDlgBase::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && isVisible()) {
        emit sigClose(0);
        return;
    }
    // Past QDialog's own handling: Esc would reject the dialog and Enter press a default button.
    QWidget::keyPressEvent(event);
}

void MainDlgBase::closeEvent(QCloseEvent* event)
{
    hide();
    destroy(true, true);
    event->accept();
    emit sigClose(0);
}

void MainDlgBase::on_comboLanguage_currentIndexChanged(int index)
{
    // Entry 0 is the placeholder; the current language needs no reload. The choice is saved by
    // the owner when the program ends.
    if (index < 1 || index == nLanguageIndex)
        return;
    pLangData->loadLanguageData(index);
    setCondition();
}

void MainDlgBase::on_pushView_clicked()
{
    emit sigStartAlignmentDisplay();
}

void MainDlgBase::on_pushManualCalib_clicked()
{
    emit sigStartMCalibration();
}

void MainDlgBase::on_checkCeiling_clicked()
{
    emit sigSetCeiling(m_widgets.checkCeiling->isChecked());
}

void MainDlgBase::on_checkRear_clicked()
{
    emit sigSetRear(m_widgets.checkRear->isChecked());
}

void MainDlgBase::on_pushClose_clicked()
{
    close();
}

void MainDlgBase::on_pushTCDebug_clicked() {}

void MainDlgBase::on_radioPen_clicked()
{
    emit sigSetFingerMode(false);
}

void MainDlgBase::on_radioFinger_clicked()
{
    emit sigSetFingerMode(true);
}

void MainDlgBase::on_comboLanguage_highlighted(int) {}
