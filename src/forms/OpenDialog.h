#pragma once
// TOpenDialog: the settings of a file-open dialog, kept on the window as a
// component without a place on screen, and the dialog run from them.

#include "platform/FormBase.h"

#include <QString>
#include <QStringList>

namespace tolvane::forms {

class TOpenDialog : public platform::TNonVisualComponent {
    Q_OBJECT
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
    // Pairs of a description and its patterns, all joined by "|":
    // "Archivos Interbase (*.gdb)|*.gdb|Todos los Archivos (*.*)|*.*".
    Q_PROPERTY(QString Filter READ Filter WRITE SetFilter)
    Q_PROPERTY(QString DefaultExt READ DefaultExt WRITE SetDefaultExt)
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(TOpenOptions Options READ Options WRITE SetOptions)

public:
    enum TOpenOption {
        ofHideReadOnly = 0x1,   // no read-only check box (Qt's dialog has none)
        ofPathMustExist = 0x2,  // the folder must exist
        ofFileMustExist = 0x4,  // the file must exist
        ofEnableSizing = 0x8,   // the dialog can be resized
    };
    Q_DECLARE_FLAGS(TOpenOptions, TOpenOption)
    Q_FLAG(TOpenOptions)

    explicit TOpenDialog(QWidget* parent = nullptr);

    QString Title() const { return title_; }
    void SetTitle(const QString& title) { title_ = title; }
    QString Filter() const { return filter_; }
    void SetFilter(const QString& filter) { filter_ = filter; }
    QString DefaultExt() const { return defaultExt_; }
    void SetDefaultExt(const QString& ext) { defaultExt_ = ext; }
    QString FileName() const { return fileName_; }
    void SetFileName(const QString& name) { fileName_ = name; }
    TOpenOptions Options() const { return options_; }
    void SetOptions(TOpenOptions options) { options_ = options; }

    // Runs the dialog, modal to the window, starting from FileName (whatever
    // it holds: a missing file just fills the name box). True when the user
    // chose a file; FileName is then its full path. False on cancel, with
    // FileName unchanged.
    bool Execute();

    // Filter in Qt's notation, one entry per description, the patterns
    // after it in parentheses; "*.*", which the descriptions write for every
    // file, becomes "*" (here "*.*" would miss names without a dot).
    static QStringList QtNameFilters(const QString& filter);

protected:
    // The dialog, opening a file or, with save, naming one to write (a
    // file that exists is written over only once the user says so).
    bool Run(bool save);

private:
    QString title_;
    QString filter_;
    QString defaultExt_;
    QString fileName_;
    TOpenOptions options_;
};

// TSaveDialog: the same settings for a file to be written.
class TSaveDialog : public TOpenDialog {
    Q_OBJECT

public:
    explicit TSaveDialog(QWidget* parent = nullptr);

    // As TOpenDialog::Execute, for a file to write: the name may be new,
    // its folder must exist; DefaultExt is added to a name without one.
    bool Execute();
};

}  // namespace tolvane::forms

Q_DECLARE_OPERATORS_FOR_FLAGS(tolvane::forms::TOpenDialog::TOpenOptions)
