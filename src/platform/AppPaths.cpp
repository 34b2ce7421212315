/*
 * Works out the program's folders from the Qt application object, the environment and the file
 * system, asking afresh at each call. The executable's paths need a QCoreApplication to exist
 * first.
 */
#include "platform/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace tolvane::platform {

QString AppPaths::ExecutablePath() { return QCoreApplication::applicationFilePath(); }

QString AppPaths::ExecutableDir() { return QCoreApplication::applicationDirPath(); }

QString AppPaths::ConfigDir() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty()) base = QDir::homePath() + "/.config";
    const QString dir = base + "/tolvane";
    if (!QFileInfo::exists(dir)) {
        // Only a folder made here gets mode 0700; an existing one keeps its mode.
        QDir().mkpath(dir);
        ::chmod(QFile::encodeName(dir).constData(), 0700);
    }
    return dir;
}

QString AppPaths::BesideExecutable(const QString& fileName) {
    const QString exeDir = ExecutableDir();
    // Tests the folder, not the file itself.
    if (::access(QFile::encodeName(exeDir).constData(), W_OK) == 0) return exeDir + "/" + fileName;
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dataDir);
    return dataDir + "/" + fileName;
}

}  // namespace tolvane::platform
