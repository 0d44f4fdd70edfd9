/*
 * Looks up a text by table index and shows it in a modal box, so the caller resumes only once the
 * user has closed it.
 */
#include "T3SetupCtrl/control/CalibrationMessages.h"

#include "T3SetupCtrl/link/LanguageData.h"

#include <QMessageBox>

namespace {

const char* const kTitle = "Orlim3";
// Indexes of M14 and M25 in the message-box table.
constexpr int kCalibrationFailed = 13;
// The table counts from 0 and the M numbers from 1, so M25 is entry 24.
constexpr int kTuningFellBack = 24;

QString message(const LanguageData* lang, int index)
{
    return lang ? lang->getMessageBoxStr(index) : QString();
}

}  // namespace

void showCalibrationFailedBox(const LanguageData* lang)
{
    QMessageBox::critical(nullptr, kTitle, message(lang, kCalibrationFailed), QMessageBox::Ok, QMessageBox::NoButton);
}

void showTuningFellBackBox(const LanguageData* lang)
{
    QMessageBox::information(nullptr, kTitle, message(lang, kTuningFellBack), QMessageBox::Ok, QMessageBox::NoButton);
}
