#pragma once
// The four replaceable event handlers that a window offers to the components
// on it. A component that takes over an event (the form-state saver takes the
// creation, show, hide or destruction event) keeps the handler that was
// there and calls it itself.
//
// A window implements it by deriving from TFormHooks beside its QWidget base
// and firing the handlers:
// - OnCreate once, after the window has been built from its description and
//   its components' Loaded() has run;
// - OnShow from its showEvent, OnHide from its hideEvent;
// - OnDestroy at the start of its destructor, before any child goes.
// Each handler gets the window as sender. The window sets its own handlers
// (FormCreate, FormDestroy, ...) before its components' Loaded() runs, so
// that the components find them and keep them.
//
// Handlers may throw; the window runs them through its error guard, so that
// a failure reaches the user and the window goes on being created, shown,
// hidden or destroyed (a destructor must never let one escape).

#include <QObject>

#include <functional>

namespace tolvane::settings {

class TFormHooks {
public:
    using THandler = std::function<void(QObject* sender)>;

    THandler OnCreate;
    THandler OnShow;
    THandler OnHide;
    THandler OnDestroy;

    // Calls handler with sender when one is set.
    static void Fire(const THandler& handler, QObject* sender) {
        if (handler) handler(sender);
    }

protected:
    TFormHooks() = default;
    ~TFormHooks() = default;
    TFormHooks(const TFormHooks&) = default;
    TFormHooks& operator=(const TFormHooks&) = default;
};

}  // namespace tolvane::settings
