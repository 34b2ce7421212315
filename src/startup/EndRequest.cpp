#include "startup/EndRequest.h"

#include "data/DataModule.h"
#include "data/common/ShutdownSignals.h"
#include "platform/ErrorGuard.h"

#include <QApplication>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>

#include <signal.h>

#include <atomic>
#include <mutex>

namespace tolvane::startup {
namespace {

struct Target {
    std::mutex mutex;
    data::TDataModuleMain* dataModule = nullptr;
    bool applicationExists = false;
    bool applicationRunning = false;
    std::atomic<int> signal{0};
};

Target& State() {
    static Target target;
    return target;
}

bool ImportRunning() {
    Target& target = State();
    const std::lock_guard<std::mutex> hold(target.mutex);
    return target.dataModule && target.dataModule->ImportRunning();
}

// On the application's thread, as a close request from the desktop would:
// every window is asked to close, then the loop ends even if one stays. An
// import holding the thread hands out events as it goes: the closing waits
// until it has returned, cancelled.
void QueueClosing() {
    QMetaObject::invokeMethod(
        qApp,
        [] {
            if (ImportRunning()) {
                QTimer::singleShot(20, qApp, [] { QueueClosing(); });
                return;
            }
            QApplication::closeAllWindows();
            QApplication::quit();
        },
        Qt::QueuedConnection);
}

// On the application's thread: the box a step of the start waits on closes,
// as its close button would close it.
void QueueBoxClosing() {
    QMetaObject::invokeMethod(
        qApp,
        [] {
            if (QWidget* box = QApplication::activeModalWidget()) box->close();
        },
        Qt::QueuedConnection);
}

void OnSignal(int number) {
    platform::SetEndingOnRequest();
    Target& target = State();
    int none = 0;
    target.signal.compare_exchange_strong(none, number);
    const std::lock_guard<std::mutex> hold(target.mutex);
    if (target.dataModule && target.dataModule->ImportRunning()) target.dataModule->RequestImportCancel();
    if (target.applicationRunning) QueueClosing();
    else if (target.applicationExists) QueueBoxClosing();
}

}  // namespace

void EndRequest::Install() { data::ShutdownSignals::Install({SIGINT, SIGTERM, SIGHUP}, OnSignal); }

void EndRequest::SetDataModule(data::TDataModuleMain* dataModule) {
    Target& target = State();
    const std::lock_guard<std::mutex> hold(target.mutex);
    target.dataModule = dataModule;
}

void EndRequest::SetApplicationExists(bool exists) {
    Target& target = State();
    const std::lock_guard<std::mutex> hold(target.mutex);
    target.applicationExists = exists;
    if (exists && target.signal.load()) QueueBoxClosing();
}

void EndRequest::SetApplicationRunning(bool running) {
    Target& target = State();
    const std::lock_guard<std::mutex> hold(target.mutex);
    target.applicationRunning = running;
    if (running && target.signal.load()) QueueClosing();
}

int EndRequest::Signal() { return State().signal.load(); }

}  // namespace tolvane::startup
