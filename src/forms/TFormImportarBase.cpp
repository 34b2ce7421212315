#include "forms/TFormImportarBase.h"

#include "data/DataModule.h"
#include "data/common/Errors.h"
#include "data/cursors/MemoryTable.h"
#include "forms/DBGrid.h"
#include "forms/JobWindows.h"
#include "forms/TFormMain.h"
#include "data/values/NameFolding.h"
#include "jobs/JobFile.h"
#include "forms/DataGridModel.h"
#include "forms/OpenDialog.h"
#include "forms/MappingFindingsText.h"
#include "platform/AppPaths.h"
#include "platform/ErrorGuard.h"
#include "platform/Finally.h"
#include "platform/ResourceSource.h"
#include "settings/IniPropSav.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTreeWidget>

#include <algorithm>
#include <climits>
#include <thread>

namespace tolvane::forms {
namespace {

// Message ids.
constexpr int kDatabasesLine = 65175;   // Origen: %s  ->  Destino: %s
constexpr int kProgressLine = 65176;    // %s: %d filas/s, quedan %s
constexpr int kCancelledLine = 65177;   // cancelled, nothing stored
constexpr int kDoneLine = 65178;        // %d filas importadas, %d rechazadas
constexpr int kNoFindings = 65179;      // the check column of a table without findings
constexpr int kFindingsCount = 65180;   // %d avisos
constexpr int kReasonTitle = 65171;
constexpr int kOneFinding = 65187;
constexpr int kOriginOnly = 65188;      // %s: solo en la base de origen; no se copia
constexpr int kDestinationOnly = 65189;
constexpr int kCycleBroken = 65190;     // fields, key, referenced table
constexpr int kCycleUnbroken = 65191;   // the cycle
constexpr int kGeneratorMoved = 65192;  // generator, from, to, why
constexpr int kOriginsValue = 65193;
constexpr int kHighestOf = 65194;       // the identity column
constexpr int kDoneCountsLine = 65182;  // Leídos %d registros: %d insertados, %d actualizados, %d dejados, %d rechazados.
constexpr int kTriggersStillOff = 65197;  // the heading of the triggers a run could not switch back on
constexpr int kNothingToCopy = 65198;     // no table pair at all
constexpr int kTableJobMessage = 65202;   // a table import job opens in the main window
constexpr int kJobTablesMissing = 65203;  // %s: the job's tables not listed

// Positions of the list's columns, used as plain ints in the tree's calls, so their order must
// match the columns in the window's description. The kTable column also carries the check box.
enum Column { kTable, kCheck, kRead, kStored, kRefused, kInserted, kUpdated, kSkipped };

QString Text(const std::string& s) { return QString::fromStdString(s); }

// Rounds to whole seconds, then writes h:mm:ss from one hour up and m:ss below it: 3725.4 gives
// 1:02:05, and 59.6 rounds to 60 and gives 1:00. A negative value means the time isn't known and
// gives a question mark.
QString Duration(double seconds) {
    if (seconds < 0) return QStringLiteral("?");
    const long long s = static_cast<long long>(seconds + 0.5);
    return s >= 3600 ? QStringLiteral("%1:%2:%3").arg(s / 3600).arg(s / 60 % 60, 2, 10, QChar('0')).arg(s % 60, 2, 10, QChar('0'))
                     : QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar('0'));
}

// The whole run's lines, in the window's language: tables left out, cycles
// and how each is broken.
QStringList RunLines(const data::CopyCheck& check) {
    QStringList lines;
    if (check.pairs.empty()) lines << platform::LoadStr(kNothingToCopy);
    for (const std::string& t : check.originOnly) lines << platform::FmtLoadStr(kOriginOnly, {Text(t)});
    for (const std::string& t : check.destinationOnly) lines << platform::FmtLoadStr(kDestinationOnly, {Text(t)});
    for (const data::ForeignKey& k : check.breaks) {
        QStringList fields;
        for (const std::string& f : k.nullableFields) fields << Text(k.table + "." + f);
        lines << platform::FmtLoadStr(kCycleBroken, {fields.join(", "), Text(k.name), Text(k.referencedTable)});
    }
    for (const auto& cycle : check.unbroken)
        lines << platform::FmtLoadStr(kCycleUnbroken, {Text(data::DescribeCycle(cycle))});
    return lines;
}

// The reason is either the word "origin", which has a message of its own, or a name that is put
// into the kHighestOf message.
QString MoveText(const data::GeneratorMove& m) {
    const QString why = m.reason == "origin" ? platform::LoadStr(kOriginsValue)
                                             : platform::FmtLoadStr(kHighestOf, {Text(m.reason)});
    return platform::FmtLoadStr(kGeneratorMoved,
                                {Text(m.generator), QString::number(m.from), QString::number(m.to), why});
}

}  // namespace

// Hands the copy's reports, made on its own thread, to the window's thread.
class TFormImportarBase::Progress : public data::CopyProgress {
public:
    explicit Progress(TFormImportarBase& form) : form_(form) {}
    void TableBegins(const std::string& table, int, int) override {
        table_ = Text(table);
        Post(done_, total_, rate_, left_);
    }
    void Rows(long long done, long long total, double rate, double left) override {
        done_ = done;
        total_ = total;
        rate_ = rate;
        left_ = left;
        Post(done, total, rate, left);
    }
    void Note(const std::string& line) override {
        TFormImportarBase* form = &form_;
        const QString text = Text(line);
        QMetaObject::invokeMethod(
            form, [form, text] { form->AddNote(text); }, Qt::QueuedConnection);
    }

private:
    // Called on the copy's thread, so it touches no widget. The values are captured by copy
    // because the copy goes on changing the members before the window's thread gets to run the
    // call.
    void Post(long long done, long long total, double rate, double left) {
        TFormImportarBase* form = &form_;
        const QString table = table_;
        QMetaObject::invokeMethod(
            form, [form, table, done, total, rate, left] { form->ShowProgress(table, done, total, rate, left); },
            Qt::QueuedConnection);
    }
    TFormImportarBase& form_;
    QString table_;
    long long done_ = 0, total_ = 0;
    // Until Rows first reports, the time left is -1, which Duration shows as a question mark.
    double rate_ = 0, left_ = -1;
};

TFormImportarBase::TFormImportarBase(QWidget* owner) : TForm(owner) {
    setWindowFlag(Qt::Window);
    SetClosesOnEscape(true);
    LoadForm();
    LabelBases = Component<QLabel>("LabelBases");
    SplitterTablas = Component<QSplitter>("SplitterTablas");
    ListaTablas = Component<QTreeWidget>("ListaTablas");
    MemoRevision = Component<QPlainTextEdit>("MemoRevision");
    DBGridRechazadas = Component<forms::DBGrid>("DBGridRechazadas");
    CheckBoxLimpiar = Component<QCheckBox>("CheckBoxLimpiar");
    CheckBoxDisparadores = Component<QCheckBox>("CheckBoxDisparadores");
    RadioButtonRechazar = Component<QRadioButton>("RadioButtonRechazar");
    RadioButtonActualizar = Component<QRadioButton>("RadioButtonActualizar");
    RadioButtonDejar = Component<QRadioButton>("RadioButtonDejar");
    ProgressBar = Component<QProgressBar>("ProgressBar");
    BotonComenzar = Component<QPushButton>("BotonComenzar");
    BotonCancelar = Component<QPushButton>("BotonCancelar");
    LabelProgreso = Component<QLabel>("LabelProgreso");
    BotonAbrirTrabajo = Component<QPushButton>("BotonAbrirTrabajo");
    BotonGuardarTrabajo = Component<QPushButton>("BotonGuardarTrabajo");
    BotonLineaOrdenes = Component<QPushButton>("BotonLineaOrdenes");
    INIPropSav = Component<settings::TINIPropSav>("INIPropSav");
    platform::ConnectGuarded(BotonComenzar, &QPushButton::clicked, this, &TFormImportarBase::BotonComenzarClick);
    platform::ConnectGuarded(BotonCancelar, &QPushButton::clicked, this, &TFormImportarBase::BotonCancelarClick);
    platform::ConnectGuarded(BotonAbrirTrabajo, &QPushButton::clicked, this, &TFormImportarBase::BotonAbrirTrabajoClick);
    platform::ConnectGuarded(BotonGuardarTrabajo, &QPushButton::clicked, this,
                             &TFormImportarBase::BotonGuardarTrabajoClick);
    platform::ConnectGuarded(BotonLineaOrdenes, &QPushButton::clicked, this, &TFormImportarBase::BotonLineaOrdenesClick);
    // The table list takes most of the room; the findings the least.
    SplitterTablas->setStretchFactor(0, 3);
    SplitterTablas->setStretchFactor(1, 1);
    SplitterTablas->setStretchFactor(2, 2);
    connect(ListaTablas, &QTreeWidget::currentItemChanged, this,
            [this] { platform::Guard([this] { ShowChosenTable(); }); });

    CheckDatabases();
    FillTables();
    FinishCreate();
    // The choices as remembered, then as the user changes them.
    if (ChosenExistingRows() != data::ExistingRows::Refuse || ChosenTriggers() != data::CopyTriggers::Fire) Recheck();
    for (QRadioButton* button : {RadioButtonRechazar, RadioButtonActualizar, RadioButtonDejar})
        connect(button, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked) platform::Guard([this] { Recheck(); });
        });
    connect(CheckBoxDisparadores, &QCheckBox::toggled, this, [this] { platform::Guard([this] { Recheck(); }); });
}

data::CopyTriggers TFormImportarBase::ChosenTriggers() const {
    return CheckBoxDisparadores->isChecked() ? data::CopyTriggers::SwitchedOff : data::CopyTriggers::Fire;
}

void TFormImportarBase::AddNote(const QString& line) {
    afterRun_ << line;
    MemoRevision->appendPlainText(line);
}

void TFormImportarBase::CheckDatabases() {
    data::TDataModuleMain& dm = DataModule();
    LabelBases->setText(platform::FmtLoadStr(
        kDatabasesLine, {Text(dm.IBDatabaseOrigen.DatabaseName()), Text(dm.IBDatabaseDestino.DatabaseName())}));
    copy_.reset();
    copy_ = std::make_unique<data::DatabaseCopy>(dm.IBDatabaseOrigen, dm.IBDatabaseDestino);
    check_ = copy_->Check();
    results_.clear();
    afterRun_.clear();
}

data::ExistingRows TFormImportarBase::ChosenExistingRows() const {
    if (RadioButtonActualizar->isChecked()) return data::ExistingRows::Update;
    if (RadioButtonDejar->isChecked()) return data::ExistingRows::Skip;
    return data::ExistingRows::Refuse;
}

void TFormImportarBase::Recheck() {
    std::vector<std::string> unchecked;
    for (int i = 0; i < static_cast<int>(check_.pairs.size()); ++i)
        if (ListaTablas->topLevelItem(i)->checkState(kTable) != Qt::Checked)
            unchecked.push_back(check_.pairs[static_cast<size_t>(i)].destination);
    check_ = copy_->Check({}, ChosenExistingRows(), ChosenTriggers());
    for (data::TablePair& pair : check_.pairs)
        pair.chosen = std::find(unchecked.begin(), unchecked.end(), pair.destination) == unchecked.end();
    results_.clear();
    FillTables();
}

// The refused-rows table shown in the grid belongs to results_. Members are destroyed before the
// base class deletes the child widgets, so the grid has to let go of the table first.
TFormImportarBase::~TFormImportarBase() {
    DBGridRechazadas->SetDataSet(nullptr);
    FireDestroy();
}

// Static, so that the main window can look in the same folder when it starts and restore triggers
// that a run left switched off.
QString TFormImportarBase::TriggerRecordFolder() {
    return platform::AppPaths::ConfigDir() + QStringLiteral("/switched-off-triggers");
}

// The pairs go in first and in check_ order, which lets the rest of the class use a list row as an
// index into check_.pairs.
void TFormImportarBase::FillTables() {
    ListaTablas->clear();
    for (const data::TablePair& pair : check_.pairs) {
        auto* item = new QTreeWidgetItem(ListaTablas);
        item->setText(kTable, Text(pair.destination));
        item->setCheckState(kTable, pair.chosen ? Qt::Checked : Qt::Unchecked);
        const size_t findings = pair.findings.size();
        item->setText(kCheck, findings == 0   ? platform::LoadStr(kNoFindings)
                              : findings == 1 ? platform::LoadStr(kOneFinding)
                                              : platform::FmtLoadStr(kFindingsCount, {QString::number(findings)}));
    }
    // Tables found on one side only come after the pairs, so their rows lie beyond check_.pairs
    // and never count as chosen. They are disabled, so the user can't tick them.
    for (const auto* names : {&check_.originOnly, &check_.destinationOnly})
        for (const std::string& name : *names) {
            auto* item = new QTreeWidgetItem(ListaTablas);
            item->setText(kTable, Text(name));
            item->setCheckState(kTable, Qt::Unchecked);
            item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
        }
    // Outcomes beyond stored and refused come only with an existing-rows choice.
    for (Column c : {kInserted, kUpdated, kSkipped})
        ListaTablas->setColumnHidden(c, ChosenExistingRows() == data::ExistingRows::Refuse);
    for (int c = 0; c < ListaTablas->columnCount(); ++c) ListaTablas->resizeColumnToContents(c);
    if (ListaTablas->topLevelItemCount() > 0) ListaTablas->setCurrentItem(ListaTablas->topLevelItem(0));
    // Called directly as well as through the selection signal, so that the findings and the grid
    // are also refreshed when the list is empty.
    ShowChosenTable();
}

// A row within the pairs adds its findings above the lines of the whole run; a one-sided table, or
// no current row, shows those lines alone. The grid is filled only when the row has a result with
// an open table of refused rows.
void TFormImportarBase::ShowChosenTable() {
    const int row = ListaTablas->currentItem() ? ListaTablas->indexOfTopLevelItem(ListaTablas->currentItem()) : -1;
    QStringList lines;
    if (row >= 0 && row < static_cast<int>(check_.pairs.size()))
        for (const data::MappingFinding& f : check_.pairs[static_cast<size_t>(row)].findings)
            lines << MappingFindingText(f);
    // The whole run's lines: tables left out, cycles; after a run, what
    // followed the commit.
    lines << RunLines(check_) << afterRun_;
    MemoRevision->setPlainText(lines.join('\n'));

    DBGridRechazadas->SetDataSet(nullptr);
    if (row < 0 || row >= static_cast<int>(results_.size())) return;
    const data::TableResult& result = results_[static_cast<size_t>(row)];
    if (!result.refusedRows || !result.refusedRows->Active()) return;
    DBGridRechazadas->SetDataSet(result.refusedRows.get());
    // The note function keeps this pointer into results_, so it is good only as long as that
    // vector is neither cleared nor replaced.
    const std::vector<data::RowRefusal>* refusals = &result.refusals;
    DBGridRechazadas->GridModel()->SetRowNoteColumn(platform::LoadStr(kReasonTitle), [refusals](int r) {
        if (r < 0 || r >= static_cast<int>(refusals->size())) return QString();
        return QString::fromStdString((*refusals)[static_cast<size_t>(r)].message);
    });
}

// Runs on the window's thread, from the calls that Progress queues. With a total of zero the bar
// is left alone, which also avoids the division.
void TFormImportarBase::ShowProgress(const QString& table, long long done, long long total, double rate,
                                     double secondsLeft) {
    if (total > 0) {
        // The bar counts in thousandths, whatever the run's size.
        ProgressBar->setMaximum(1000);
        // 2500 rows of 8000 give 312 thousandths. The cap holds the bar at its end if more rows
        // arrive than the total foresaw.
        ProgressBar->setValue(static_cast<int>(std::min<long long>(1000, done * 1000 / total)));
    }
    currentTable_ = table;
    LabelProgreso->setText(platform::FmtLoadStr(
        kProgressLine, {table, QString::number(static_cast<long long>(rate + 0.5)), Duration(secondsLeft)}));
}

void TFormImportarBase::BotonComenzarClick(QObject*) {
    if (running_) return;
    for (int i = 0; i < static_cast<int>(check_.pairs.size()); ++i)
        check_.pairs[static_cast<size_t>(i)].chosen = ListaTablas->topLevelItem(i)->checkState(kTable) == Qt::Checked;
    data::DatabaseCopyOptions options;
    options.clearFirst = CheckBoxLimpiar->isChecked();
    options.switchOffTriggers = CheckBoxDisparadores->isChecked();
    options.triggerRecordFolder = TriggerRecordFolder().toStdString();
    options.existing = ChosenExistingRows();

    DBGridRechazadas->SetDataSet(nullptr);
    results_.clear();
    afterRun_.clear();
    running_ = true;
    const std::vector<QWidget*> locked = {ListaTablas,      CheckBoxLimpiar, CheckBoxDisparadores,
                                          RadioButtonRechazar, RadioButtonActualizar, RadioButtonDejar,
                                          BotonComenzar,    DBGridRechazadas, MemoRevision};
    for (QWidget* w : locked) w->setEnabled(false);
    BotonCancelar->setEnabled(true);
    BotonCancelar->setFocus();
    ProgressBar->setValue(0);
    platform::Finally unlocked([&] {
        running_ = false;
        for (QWidget* w : locked) w->setEnabled(true);
        BotonCancelar->setEnabled(false);
        ProgressBar->setValue(0);
    });

    // The copy runs on a thread of its own, so that the window repaints and
    // its cancel button and Escape work; nothing else here touches the
    // connections meanwhile.
    Progress progress(*this);
    std::exception_ptr failure;
    QEventLoop loop;
    std::thread worker([&] {
        try {
            copy_->Run(check_, options, progress);
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    QCoreApplication::sendPostedEvents(this);

    results_ = copy_->Results();
    for (int i = 0, r = 0; i < static_cast<int>(check_.pairs.size()); ++i) {
        QTreeWidgetItem* item = ListaTablas->topLevelItem(i);
        for (Column c : {kRead, kStored, kRefused, kInserted, kUpdated, kSkipped}) item->setText(c, QString());
        if (!check_.pairs[static_cast<size_t>(i)].chosen || r >= static_cast<int>(results_.size())) continue;
        const data::ImportTally& t = results_[static_cast<size_t>(r++)].tally;
        const std::pair<Column, long long> counts[] = {{kRead, t.read},         {kStored, t.stored},
                                                       {kRefused, t.refused},   {kInserted, t.inserted},
                                                       {kUpdated, t.updated},   {kSkipped, t.skipped}};
        for (const auto& [column, count] : counts) item->setText(column, QString::number(count));
    }
    // Results follow the chosen tables; the list holds every pair: line them up.
    std::vector<data::TableResult> byRow(check_.pairs.size());
    for (size_t i = 0, r = 0; i < check_.pairs.size(); ++i)
        if (check_.pairs[i].chosen && r < results_.size()) byRow[i] = results_[r++];
    results_ = std::move(byRow);
    // Triggers the run could not switch back on, whatever ended it, are
    // named where the user looks.
    const QString leftOff = copy_->TriggersLeftOff().empty()
                                ? QString()
                                : platform::LoadStr(kTriggersStillOff) + "\n" + Text(copy_->TriggersLeftOff());
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const data::ImportCancelled&) {
            LabelProgreso->setText(platform::LoadStr(kCancelledLine));
            ShowChosenTable();
            if (!leftOff.isEmpty()) platform::ShowErrorMessage(leftOff);
            return;
        } catch (const std::exception& e) {
            ShowChosenTable();
            if (leftOff.isEmpty()) throw;
            throw data::DataError(std::string(e.what()) + "\n\n" + leftOff.toStdString());
        }
    }
    for (const data::GeneratorMove& m : copy_->GeneratorMoves()) afterRun_ << MoveText(m);
    for (const data::TableResult& r : results_)
        for (const std::string& failure : r.brokenKeyFailures) afterRun_ << Text(failure);
    if (!copy_->AfterCommitFailure().empty()) afterRun_ << Text(copy_->AfterCommitFailure());
    if (!leftOff.isEmpty()) platform::ShowErrorMessage(leftOff);
    if (options.existing == data::ExistingRows::Refuse) {
        LabelProgreso->setText(platform::FmtLoadStr(
            kDoneLine, {QString::number(copy_->StoredRows()), QString::number(copy_->RefusedRows())}));
    } else {
        data::ImportTally total;
        for (const data::TableResult& r : results_) total.Add(r.tally);
        LabelProgreso->setText(platform::FmtLoadStr(
            kDoneCountsLine, {QString::number(total.read), QString::number(total.inserted),
                              QString::number(total.updated), QString::number(total.skipped),
                              QString::number(total.refused)}));
    }
    ShowChosenTable();
}

// Only a request: the click arrives inside the run's own event loop, and BotonComenzarClick
// finishes once the worker has stopped.
void TFormImportarBase::BotonCancelarClick(QObject*) {
    if (running_) copy_->Cancel();
}

// During a run Escape must not reach TForm, which would take it as a request to close the window.
void TFormImportarBase::keyPressEvent(QKeyEvent* event) {
    if (running_ && event->key() == Qt::Key_Escape) {
        copy_->Cancel();
        event->accept();
        return;
    }
    TForm::keyPressEvent(event);
}

// BotonComenzarClick is still on the stack during a run, and the main window opens this one with
// delete-on-close, so closing now would destroy the form beneath it. The refused close isn't
// repeated afterwards; the user closes the window again.
void TFormImportarBase::closeEvent(QCloseEvent* event) {
    // The run ends first, rolled back; the window stays until it has.
    if (running_) {
        copy_->Cancel();
        event->ignore();
        return;
    }
    TForm::closeEvent(event);
}

// ---------------------------------------------------------------------------
// Saved jobs

TFormMain& TFormImportarBase::Main() const {
    auto* main = qobject_cast<TFormMain*>(parentWidget());
    if (!main) throw std::logic_error("The database copy window has no main window");
    return *main;
}

jobs::Job TFormImportarBase::ChosenJob() const {
    jobs::Job job;
    SetJobDatabases(job, DataModule());
    std::vector<std::string> checked;
    for (int i = 0; i < static_cast<int>(check_.pairs.size()); ++i)
        if (ListaTablas->topLevelItem(i)->checkState(kTable) == Qt::Checked)
            checked.push_back(check_.pairs[static_cast<size_t>(i)].destination);
    // Every pair checked is every table: a table added to both databases
    // later is copied too.
    if (checked.size() == check_.pairs.size()) job.allTables = true;
    else job.tables = checked;
    job.clear = CheckBoxLimpiar->isChecked();
    job.noTriggers = CheckBoxDisparadores->isChecked();
    job.existing.mode = ChosenExistingRows();
    return job;
}

void TFormImportarBase::SaveJobFile(const QString& path) {
    jobs::SaveJob(ChosenJob(), path.toStdString());
    OfferToKeepPasswords(DatabaseLogins(DataModule()));
}

void TFormImportarBase::OpenJobFile(const QString& path) {
    const jobs::Job job = jobs::LoadJob(path.toStdString());
    if (!job.CopiesDatabase()) throw std::runtime_error(platform::LoadStr(kTableJobMessage).toStdString());
    TFormMain& main = Main();
    // The copy lets go of the databases before they are opened again.
    copy_.reset();
    try {
        main.OpenJobDatabases(job);
    } catch (...) {
        // Without both databases the window has nothing to copy.
        close();
        throw;
    }
    CheckDatabases();
    FillTables();
    ApplyJob(job);
}

void TFormImportarBase::ApplyJob(const jobs::Job& job) {
    CheckBoxLimpiar->setChecked(job.clear);
    CheckBoxDisparadores->setChecked(job.noTriggers);
    // Checking another choice checks the tables again, for it.
    switch (job.existing.mode) {
        case data::ExistingRows::Refuse: RadioButtonRechazar->setChecked(true); break;
        case data::ExistingRows::Update: RadioButtonActualizar->setChecked(true); break;
        case data::ExistingRows::Skip: RadioButtonDejar->setChecked(true); break;
    }
    QStringList missing;
    for (const std::string& table : job.tables)
        if (std::none_of(check_.pairs.begin(), check_.pairs.end(),
                         [&](const data::TablePair& pair) { return data::SameName(pair.destination, table); }))
            missing << Text(table);
    for (int i = 0; i < static_cast<int>(check_.pairs.size()); ++i) {
        const std::string& table = check_.pairs[static_cast<size_t>(i)].destination;
        const bool chosen = job.allTables || std::any_of(job.tables.begin(), job.tables.end(), [&](const std::string& t) {
                                return data::SameName(t, table);
                            });
        ListaTablas->topLevelItem(i)->setCheckState(kTable, chosen ? Qt::Checked : Qt::Unchecked);
    }
    if (!missing.isEmpty()) platform::ShowInformation(platform::FmtLoadStr(kJobTablesMissing, {missing.join(", ")}));
}

void TFormImportarBase::BotonGuardarTrabajoClick(QObject*) {
    if (running_) return;
    jobs::CheckJob(ChosenJob());
    const QString path = ChooseJobToSave(*Main().SaveDialogTrabajo, *Main().OpenDialogTrabajo);
    if (!path.isEmpty()) SaveJobFile(path);
}

void TFormImportarBase::BotonAbrirTrabajoClick(QObject*) {
    if (running_) return;
    const QString path = ChooseJobToOpen(*Main().OpenDialogTrabajo, *Main().SaveDialogTrabajo);
    if (!path.isEmpty()) OpenJobFile(path);
}

void TFormImportarBase::BotonLineaOrdenesClick(QObject*) { ShowJobCommandLine(this, ChosenJob()); }

}  // namespace tolvane::forms
