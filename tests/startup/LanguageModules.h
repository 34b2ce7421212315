#pragma once
// Language module files for tests: the one the build makes, and modules made
// here with rcc from chosen descriptions and texts.

#include "TestSupport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMap>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

namespace tolvane::test {

// The English module that the build puts beside the program.
inline QString BuiltEnglishModule() {
    return QDir(QString::fromStdString(BinDir())).absoluteFilePath("tolvane.ENU");
}

inline QString Rcc() { return QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + "/rcc"; }

inline QByteArray BuiltInFile(const QString& path) {
    QFile file(":/tolvane/" + path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes files (path in the module -> contents) and compiles them into the
// module file at modulePath. A test that can't make one is skipped.
#define TOLVANE_MAKE_MODULE(modulePath, files) \
    do {                                         \
        QString why_;                            \
        if (!::tolvane::test::MakeModule(modulePath, files, why_)) GTEST_SKIP() << why_.toStdString(); \
    } while (0)

inline bool MakeModule(const QString& modulePath, const QMap<QString, QByteArray>& files, QString& why) {
    if (!QFileInfo(Rcc()).isExecutable()) {
        why = "rcc is not at " + Rcc();
        return false;
    }
    const QString sources = modulePath + ".sources";
    QByteArray qrc = "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/\">\n";
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = sources + "/" + it.key();
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size()) {
            why = "can't write " + path;
            return false;
        }
        qrc += "<file>" + it.key().toUtf8() + "</file>\n";
    }
    qrc += "</qresource>\n</RCC>\n";
    QFile qrcFile(sources + "/module.qrc");
    if (!qrcFile.open(QIODevice::WriteOnly) || qrcFile.write(qrc) != qrc.size()) {
        why = "can't write the qrc";
        return false;
    }
    qrcFile.close();
    QProcess rcc;
    rcc.setWorkingDirectory(sources);
    rcc.start(Rcc(), {"--binary", "--output", modulePath, "module.qrc"});
    if (!rcc.waitForFinished(60000) || rcc.exitCode() != 0) {
        why = "rcc failed: " + QString::fromLocal8Bit(rcc.readAllStandardError());
        return false;
    }
    return true;
}

}  // namespace tolvane::test
