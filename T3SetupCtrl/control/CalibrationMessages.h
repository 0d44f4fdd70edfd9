#pragma once

class LanguageData;

// The result boxes that end a calibration in both setup programs: titled "Orlim3", one OK
// button, no default button, no parent. Each runs modally (a nested event loop) and returns
// when the user closes it. lang may be null: the box then shows no text. GUI thread only.

// M14 in a critical box: the calibration failed.
void showCalibrationFailedBox(const LanguageData* lang);
// M25 in an information box: the tuning fit failed and the run went on as a plain auto
// calibration.
void showTuningFellBackBox(const LanguageData* lang);
