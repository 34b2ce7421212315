#pragma once
// Points XDG_CONFIG_HOME at a fresh temporary folder for the life of the
// object, so that tests never touch the real ~/.config, and restores the
// previous value afterwards.

#include "TestSupport.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace tolvane::test {

class TempConfigHome {
public:
    TempConfigHome() : hadOld_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")), old_(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir_.Path()));
    }
    ~TempConfigHome() {
        if (hadOld_)
            qputenv("XDG_CONFIG_HOME", old_);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    TempConfigHome(const TempConfigHome&) = delete;
    TempConfigHome& operator=(const TempConfigHome&) = delete;

    QString Path() const { return QString::fromStdString(dir_.Path()); }
    // The program's config folder under this home (AppPaths::ConfigDir()).
    QString ConfigDir() const { return Path() + "/tolvane"; }
    // Makes this home the current one again (after a test switched to another).
    void Activate() const { qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir_.Path())); }

private:
    TempDir dir_;
    bool hadOld_;
    QByteArray old_;
};

}  // namespace tolvane::test
