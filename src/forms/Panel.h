#pragma once
// TPanel: a panel that holds other controls, with the place and size
// properties that the form-state saver remembers (Left, Top, Width, Height).
//
// Inside a splitter, the panel's Width (in a horizontal splitter) or Height
// (in a vertical one) is where the splitter stands: setting it moves the
// splitter, taking the room from the next panel, as dragging would. Set
// before the window is first shown, it waits until the splitter has its real
// size and is applied then.

#include <QFrame>

namespace tolvane::forms {

class TPanel : public QFrame {
    Q_OBJECT
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Top READ Top WRITE SetTop)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)

public:
    explicit TPanel(QWidget* parent = nullptr);

    int Left() const { return x(); }
    int Top() const { return y(); }
    int Width() const;
    int Height() const;
    void SetLeft(int left) { move(left, y()); }
    void SetTop(int top) { move(x(), top); }
    void SetWidth(int width);
    void SetHeight(int height);
};

}  // namespace tolvane::forms
