// The state file of the simulated modules: one object per module, rewritten on change, and a
// path it cannot write.
#include "simulator/ModuleStateFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using simulator::ModuleStateFile;

namespace {

// If the file cannot be opened, the failure is recorded and an empty object comes back, so the
// caller's comparison fails too.
QJsonObject readBack(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object();
}

}  // namespace

TEST(ModuleStateFile, KeepsOneObjectPerModuleAndRewritesOnChange)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("state.json");
    ModuleStateFile file(path);
    ASSERT_TRUE(file.publish("newer", QJsonObject{{"touchMode", 0}}));
    ASSERT_TRUE(file.publish("older", QJsonObject{{"touchMode", 1}}));
    EXPECT_EQ(readBack(path),
              (QJsonObject{{"newer", QJsonObject{{"touchMode", 0}}}, {"older", QJsonObject{{"touchMode", 1}}}}));
    // The same object again writes nothing: a file removed meanwhile stays away.
    QFile::remove(path);
    // An unchanged object counts as success even though nothing is written.
    EXPECT_TRUE(file.publish("newer", QJsonObject{{"touchMode", 0}}));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(file.publish("newer", QJsonObject{{"touchMode", 1}}));
    EXPECT_EQ(readBack(path).value("newer").toObject().value("touchMode").toInt(), 1);
    // The file was removed before this write, so the older module's value has to come from what
    // the object remembers, not from the disk.
    EXPECT_EQ(readBack(path).value("older").toObject().value("touchMode").toInt(), 1);
}

TEST(ModuleStateFile, WarnsOnceWhenItCannotWrite)
{
    QTemporaryDir folder;
    // The folder "missing" does not exist, so the file cannot be created.
    ModuleStateFile file(folder.filePath("missing/state.json"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(file.publish("newer", QJsonObject{{"touchMode", 0}}));
    // A failed write is not remembered as published: the same object again returns false, not the
    // success of an unchanged one.
    EXPECT_FALSE(file.publish("newer", QJsonObject{{"touchMode", 0}})) << "tried again";
    const std::string warnings = testing::internal::GetCapturedStderr();
    // One newline for two failed calls means one warning line.
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 1) << warnings;
}
