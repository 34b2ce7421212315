#pragma once
// TFormImportarBase: the copy of a whole database between the two open
// databases. Lists the table pairs in copy order, each with a check box
// (checked when both sides have the table), its check findings and, after a
// run, its counts (read, stored, refused, and with an existing-rows choice
// inserted, updated, skipped); the chosen table's findings and
// refused rows with their reasons below. Runs the copy (data::DatabaseCopy)
// on a thread of its own while the window shows one progress bar for the
// whole run, the current table, rows per second and the time left; "Cancelar"
// and Escape roll everything back. Remembers its place and choices.

#include "forms/Form.h"

#include "data/database/DatabaseCopy.h"
#include "jobs/Job.h"

#include <QString>
#include <QStringList>

#include <memory>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTreeWidget;

namespace tolvane::settings {
class TINIPropSav;
}

namespace tolvane::forms {

class DBGrid;
class TFormMain;

class TFormImportarBase : public TForm {
    Q_OBJECT

public:
    // Builds the window from its description, owned by owner, and checks the
    // two open databases (both must be connected). Throws what the check
    // throws, and ResourceError for a description that lacks a component.
    explicit TFormImportarBase(QWidget* owner);
    ~TFormImportarBase() override;

    QLabel* LabelBases;
    QSplitter* SplitterTablas;
    QTreeWidget* ListaTablas;
    QPlainTextEdit* MemoRevision;
    forms::DBGrid* DBGridRechazadas;
    QCheckBox* CheckBoxLimpiar;
    QCheckBox* CheckBoxDisparadores;
    QRadioButton* RadioButtonRechazar;
    QRadioButton* RadioButtonActualizar;
    QRadioButton* RadioButtonDejar;
    QProgressBar* ProgressBar;
    QPushButton* BotonComenzar;
    QPushButton* BotonCancelar;
    QLabel* LabelProgreso;
    // Saved jobs: "Abrir trabajo...", "Guardar trabajo...", "Línea de órdenes...".
    QPushButton* BotonAbrirTrabajo;
    QPushButton* BotonGuardarTrabajo;
    QPushButton* BotonLineaOrdenes;
    settings::TINIPropSav* INIPropSav;

    // "Comenzar": runs the copy of the checked tables; returns when it is
    // over. A failure is thrown once the run is rolled back.
    void BotonComenzarClick(QObject* sender);
    // "Cancelar" (and Escape while running): asks the run to stop.
    void BotonCancelarClick(QObject* sender);
    bool Running() const { return running_; }
    // What the run does with rows whose key a destination table holds.
    data::ExistingRows ChosenExistingRows() const;
    // Whether the destination's triggers fire during the run.
    data::CopyTriggers ChosenTriggers() const;

    // Saved jobs. The buttons run the main window's job file dialogs (one
    // last job file for the program), then the functions below.
    void BotonGuardarTrabajoClick(QObject* sender);
    void BotonAbrirTrabajoClick(QObject* sender);
    void BotonLineaOrdenesClick(QObject* sender);
    // The copy as set up, as a job: the two open databases, every table when
    // every pair is checked, else the checked ones, and the options.
    jobs::Job ChosenJob() const;
    // Writes ChosenJob to path, then offers to keep the passwords in the
    // keyring. Throws JobError when it can't be written.
    void SaveJobFile(const QString& path);
    // Reads the job at path. A database copy job opens its databases
    // (through the main window that owns this one) and fills the window
    // (ApplyJob); a table import job is refused, saying where it opens.
    // Throws JobError, naming the file and line, for a file that is not a job.
    void OpenJobFile(const QString& path);
    // The tables and options of a database copy job, set as the user would;
    // the job's tables that are not a listed pair are said.
    void ApplyJob(const jobs::Job& job);

    // Where the record of triggers switched off for a run goes.
    static QString TriggerRecordFolder();

    // The last run's results (empty before one).
    const std::vector<data::TableResult>& Results() const { return results_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    class Progress;
    void FillTables();
    // The main window, which owns this one. Throws std::logic_error without one.
    TFormMain& Main() const;
    // The copy of the open databases and its check, afresh.
    void CheckDatabases();
    // The check again, for the existing-rows and triggers choices made; the
    // tables keep their check boxes.
    void Recheck();
    void ShowChosenTable();
    void ShowProgress(const QString& table, long long done, long long total, double rate, double secondsLeft);
    // A note of the run (CopyProgress::Note), kept with what followed it.
    void AddNote(const QString& line);

    std::unique_ptr<data::DatabaseCopy> copy_;
    data::CopyCheck check_;
    std::vector<data::TableResult> results_;
    QStringList afterRun_;  // generators moved, keys left unset
    QString currentTable_;
    bool running_ = false;
};

}  // namespace tolvane::forms
