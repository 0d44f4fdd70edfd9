#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <vector>

// The settings file that both setup programs share, read at start and written at exit:
// "config.ini" in Qt's INI format (UTF-8), group "Configuration", every value a decimal number
// written as text. Keys that a program does not write stay in the file as they were. Only one
// setup program runs at a time (the single-instance lock), so the file has one writer.
// GUI thread only.
class ConfigIni {
public:
    // Where the file lies. Linux: "Orlim3/config.ini" in the user's configuration folder
    // ($XDG_CONFIG_HOME, else ~/.config), which stays writable once the programs are installed.
    // macOS: beside the application bundles (the application folder when it lies in no bundle).
    static QString getPath_ConfigIni();

    // The value under key as an integer (text that is not a number reads as 0); nothing when the
    // file or the key is missing, and when something other than a regular file lies at the path
    // (a FIFO would block the program), which one warning line says once per run. A file not all
    // in the format is read as far as it goes, with one warning line once per run.
    static std::optional<int> readNumber(const char* key);

    // Writes each key with its number, creating the file and its folder when they are missing.
    // False, with one warning line naming the file, when it cannot be written; false without a
    // write or a second line when something other than a regular file lies at the path. Nothing
    // else is lost, the program goes on. A file that was not in the format is written anew, with the settings of the
    // group that could be read from it.
    static bool writeNumbers(const std::vector<std::pair<const char*, int>>& values);
};
