#pragma once
// Where the program keeps its files.

#include <QString>

namespace tolvane::platform {

class AppPaths {
public:
    // The folder of the running executable.
    static QString ExecutableDir();
    // The executable's full path.
    static QString ExecutablePath();
    // The per-user config folder of the program: $XDG_CONFIG_HOME/tolvane,
    // else ~/.config/tolvane. Created on demand with mode 0700.
    static QString ConfigDir();
    // A file that belongs "beside the executable" (history files, ini files):
    // the executable's folder when it can be written, else the same name in
    // the user's data folder (an installed copy).
    static QString BesideExecutable(const QString& fileName);
};

}  // namespace tolvane::platform
