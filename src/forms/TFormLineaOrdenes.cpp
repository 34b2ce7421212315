/*
 * Shows the text its creator passes in and puts it on the clipboard on request, reading it back
 * from the memo, where alone the class keeps it.
 */
#include "forms/TFormLineaOrdenes.h"

#include "platform/ErrorGuard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextOption>

namespace tolvane::forms {

TFormLineaOrdenes::TFormLineaOrdenes(QWidget* owner, const QString& line) : TForm(owner) {
    setWindowFlag(Qt::Window);
    // Closing deletes the window, so it must be created with new, and a pointer kept to it dangles
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    SetClosesOnEscape(true);
    // Must come before the lookups below, which find by name the components it builds.
    LoadForm();
    LabelExplicacion = Component<QLabel>("LabelExplicacion");
    MemoLinea = Component<QPlainTextEdit>("MemoLinea");
    BotonCopiar = Component<QPushButton>("BotonCopiar");
    BotonCerrar = Component<QPushButton>("BotonCerrar");
    // Wrapped as a terminal wraps it: at a word's hyphen an option such as
    // "--origin-user" would read as two words.
    MemoLinea->setWordWrapMode(QTextOption::WrapAnywhere);
    MemoLinea->setPlainText(line);
    platform::ConnectGuarded(BotonCopiar, &QPushButton::clicked, this, &TFormLineaOrdenes::BotonCopiarClick);
    connect(BotonCerrar, &QPushButton::clicked, this, &QWidget::close);
    FinishCreate();
}

TFormLineaOrdenes::~TFormLineaOrdenes() { FireDestroy(); }

void TFormLineaOrdenes::BotonCopiarClick(QObject*) {
    // Wrapping on screen adds no line breaks to the text: a command shown over three rows is
    // copied as one line.
    QGuiApplication::clipboard()->setText(MemoLinea->toPlainText());
}

}  // namespace tolvane::forms
