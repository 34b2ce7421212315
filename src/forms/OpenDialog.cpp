#include "forms/OpenDialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace tolvane::forms {

TOpenDialog::TOpenDialog(QWidget* parent) : TNonVisualComponent(parent) {}

QStringList TOpenDialog::QtNameFilters(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    // Takes two parts at a time: a last part without a partner is dropped, and an empty filter,
    // which splits into one part, gives no entries.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
        }
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(u' '));
    }
    return filters;
}

bool TOpenDialog::Execute() { return Run(false); }

bool TOpenDialog::Run(bool save) {
    QFileDialog dialog(window(), title_);
    // Qt's own dialog on every desktop, so it behaves the same everywhere.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The descriptions already name their patterns.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(!save && options_.testFlag(ofFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setSizeGripEnabled(options_.testFlag(ofEnableSizing));
    dialog.setDefaultSuffix(defaultExt_);
    dialog.setNameFilters(QtNameFilters(filter_));
    const QFileInfo start(fileName_);
    if (start.isAbsolute() && start.dir().exists()) dialog.setDirectory(start.dir());
    dialog.selectFile(start.fileName());
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return false;
    fileName_ = QFileInfo(chosen.first()).absoluteFilePath();
    return true;
}

TSaveDialog::TSaveDialog(QWidget* parent) : TOpenDialog(parent) {}

bool TSaveDialog::Execute() { return Run(true); }

}  // namespace tolvane::forms
