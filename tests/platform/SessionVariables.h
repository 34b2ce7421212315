#pragma once
// The variables that lead a program to a session bus, kept by a test and put
// back at its end; the test starts without a bus (a SecretServiceSession's
// Enter() then leads to its own).

#include "TestSupport.h"

#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace tolvane::test {

class SessionVariables {
public:
    SessionVariables() {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
        LeaveBus();
    }
    ~SessionVariables() {
        for (size_t i = 0; i < std::size(kNames); ++i)
            if (saved_[i]) setenv(kNames[i], saved_[i]->c_str(), 1);
            else unsetenv(kNames[i]);
    }
    // No session bus from here on, as under cron.
    void LeaveBus() {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        setenv("XDG_RUNTIME_DIR", noBus_.Path().c_str(), 1);
    }

private:
    static constexpr const char* kNames[] = {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "DISPLAY",
                                             "WAYLAND_DISPLAY"};
    std::vector<std::optional<std::string>> saved_;
    TempDir noBus_;
};

}  // namespace tolvane::test
