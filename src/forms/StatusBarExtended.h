#pragma once
// The main window's status bar and the import's progress bar on it.

#include "data/copy/ProgressSink.h"

#include <QProgressBar>
#include <QStatusBar>

namespace tolvane::forms {

// A status bar that other controls sit on at fixed places (the progress bar)
// and that shows one panel text at its left.
class TStatusBarExtended : public QStatusBar {
    Q_OBJECT
    Q_PROPERTY(QString PanelText READ PanelText WRITE SetPanelText)

public:
    explicit TStatusBarExtended(QWidget* parent = nullptr);

    QString PanelText() const { return panelText_; }
    void SetPanelText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString panelText_;
};

// The progress bar that an import drives. Its position may advance a million
// times in a run that holds the GUI thread: it repaints at once (the event
// loop is not running) but only when the change shows, that is when the bar
// grows by a pixel or reaches an end.
class TProgressBar : public QProgressBar, public data::ProgressSink {
    Q_OBJECT
    Q_PROPERTY(int Step READ Step WRITE SetStep)
    Q_PROPERTY(int Position READ Position WRITE SetPosition)

public:
    explicit TProgressBar(QWidget* parent = nullptr);

    int Step() const { return step_; }
    void SetStep(int step) { step_ = step; }
    // The position the import has reached; the bar shows it to the pixel.
    int Position() const { return position_; }

    // ProgressSink. Positions are kept within minimum..maximum.
    void SetMaximum(int maximum) override;
    void StepIt() override;
    void SetPosition(int position) override;

private:
    bool ChangeShows(int position) const;

    int position_ = 0;
    int step_ = 1;
};

}  // namespace tolvane::forms
