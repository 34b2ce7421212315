#pragma once
// TFormLineaOrdenes: the command line of tolvane-import that runs the job a
// window would save, to be copied into a script or a scheduler's table.
// Read-only; "Copiar" puts it on the clipboard. Modal to the window that
// shows it, which owns it; it frees itself when closed. Escape closes it.

#include "forms/Form.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tolvane::forms {

class TFormLineaOrdenes : public TForm {
    Q_OBJECT

public:
    // Builds the window from its description, owned by owner, showing line.
    // Throws ResourceError for a description that lacks a component.
    TFormLineaOrdenes(QWidget* owner, const QString& line);
    ~TFormLineaOrdenes() override;

    QLabel* LabelExplicacion;
    QPlainTextEdit* MemoLinea;
    QPushButton* BotonCopiar;
    QPushButton* BotonCerrar;

    void BotonCopiarClick(QObject* sender);
};

}  // namespace tolvane::forms
