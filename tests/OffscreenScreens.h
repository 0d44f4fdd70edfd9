#pragma once

// Screens of Qt's offscreen platform for tests that need a given screen arrangement: the platform
// reads them once, from a configuration file named in its platform argument, so each arrangement
// runs in its own process.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QTemporaryFile>

#include <vector>

namespace testsupport {

// Writes the offscreen platform's configuration for these screens (96 dpi, pixel ratio 1) into
// file, which stays open and must outlive the application object. False when it cannot be written.
inline bool writeOffscreenScreens(const std::vector<QRect>& screens, QTemporaryFile& file)
{
    QJsonArray list;
    for (size_t i = 0; i < screens.size(); ++i) {
        const QRect& r = screens[i];
        list.append(QJsonObject{{"name", QString("screen%1").arg(i)},
                                {"x", r.x()},
                                {"y", r.y()},
                                {"width", r.width()},
                                {"height", r.height()},
                                {"logicalDpi", 96},
                                {"logicalBaseDpi", 96},
                                {"dpr", 1}});
    }
    if (!file.open())
        return false;
    file.write(QJsonDocument(QJsonObject{{"screens", list}}).toJson());
    file.flush();
    return true;
}

// The platform argument that selects the offscreen platform with the screens of file.
inline QByteArray offscreenPlatformArgument(const QTemporaryFile& file)
{
    return "offscreen:configfile=" + QFile::encodeName(file.fileName());
}

}  // namespace testsupport
