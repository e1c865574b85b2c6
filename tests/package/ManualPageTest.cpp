// The manual page as man shows it: it tells of everything a user meets,
// tracing included, and names every section of the settings file.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include "core/SettingKeys.h"

TEST(ManualPage, TellsOfTracingItsKeysAndWhereEverythingIsKept)
{
    QProcess man;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("200"));  // no words broken over lines
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    man.setProcessEnvironment(env);
    man.start(QStringLiteral("man"), {QStringLiteral("-l"), QStringLiteral("-P"), QStringLiteral("cat"),
                                      QStringLiteral(VELMORA_DIST_DIR "/velmora.1")});
    ASSERT_TRUE(man.waitForFinished(30000) && man.exitCode() == 0) << man.readAllStandardError().toStdString();
    const QString page = QString::fromUtf8(man.readAllStandardOutput()).simplified();
    const QString told[] = {
        QStringLiteral("なぞり書き"), QStringLiteral("Ctrl+T"), QStringLiteral("Ctrl+E"), QStringLiteral("Ctrl+P"),
        QStringLiteral("Ctrl+Z"), QStringLiteral("300 dpi PNG"), QStringLiteral("practice.sqlite"),
        QStringLiteral("the traced sheets"),
        // Every section of the settings file.
        QString::fromUtf8(Setting::kReading), QString::fromUtf8(Setting::kEcho), QString::fromUtf8(Setting::kSpeed),
        QString::fromUtf8(Setting::kPause), QString::fromUtf8(Setting::kWavConfig),
        QString::fromUtf8(Setting::kPractice), QStringLiteral("Tracing, which keeps"),
    };
    for (const QString& text : told) EXPECT_TRUE(page.contains(text)) << text.toStdString();
}
