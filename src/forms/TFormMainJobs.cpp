// The main window's saved jobs: the table import of the chosen pair saved
// as a job, a job opened as the user would set it up, its command line.

#include "forms/TFormMain.h"

#include "data/DataModule.h"
#include "data/values/NameFolding.h"
#include "forms/JobWindows.h"
#include "forms/ListView.h"
#include "forms/OpenDialog.h"
#include "forms/TFormImportarBase.h"
#include "jobs/JobFile.h"
#include "jobs/JobPairing.h"
#include "platform/ResourceSource.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTreeWidgetItem>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace tolvane::forms {
namespace {

constexpr int kTableNotListed = 65204;  // %s table, %s database

// The buttons carry their dialect in the dynamic property Tag, so they are matched by number, not
// by position. Checking one relies on the buttons excluding each other; a dialect that no button
// carries leaves the selection as it was.
void ChooseDialect(const std::array<QRadioButton*, 3>& buttons, int dialect) {
    for (QRadioButton* button : buttons)
        if (button->property("Tag").toInt() == dialect) button->setChecked(true);
}

void ChooseCharset(QComboBox* box, const std::string& name) {
    const QString text = QString::fromStdString(name);
    // MatchFixedString ignores letter case unless told otherwise, so a job that says utf8 selects
    // an entry UTF8 instead of adding a second one.
    int index = box->findText(text, Qt::MatchFixedString);
    // A set outside the common ones is offered as well.
    if (index < 0) {
        box->addItem(text);
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

}  // namespace

jobs::Job TFormMain::ChosenJob() {
    // Must stay ahead of MapsForMapping, which reads *FMapping further down.
    BuildMapping();
    jobs::Job job;
    data::TDataModuleMain& dm = DataModule();
    SetJobDatabases(job, dm);
    job.originTable = SelectedItemText(ListBoxTablasOrigen);
    job.destinationTable = SelectedItemText(ListBoxTablasDestino);
    job.maps = jobs::MapsForMapping(dm.IBTableOrigen.Fields(), dm.IBTableDestino.Fields(), *FMapping);
    job.clear = CheckBoxLimpiar->isChecked();
    job.existing = ChosenExistingRows();
    return job;
}

// The password offer comes after the save: when SaveJob throws, nobody is asked about passwords
// for a job that was not kept.
void TFormMain::SaveJobFile(const QString& path) {
    jobs::SaveJob(ChosenJob(), path.toStdString());
    OfferToKeepPasswords(DatabaseLogins(DataModule()));
}

// LoadJob reads and checks the whole file before OpenJob touches a control, so a file it refuses
// leaves the window as it was.
void TFormMain::OpenJobFile(const QString& path) { OpenJob(jobs::LoadJob(path.toStdString())); }

void TFormMain::BitBtnGuardarTrabajoClick(QObject*) {
    // The job is made first: a window without a chosen pair says so before
    // any dialog.
    jobs::CheckJob(ChosenJob());
    // An empty path ends the save with nothing written. Otherwise SaveJobFile builds the job again
    // from the window; the one checked above is thrown away.
    const QString path = ChooseJobToSave(*SaveDialogTrabajo, *OpenDialogTrabajo);
    if (!path.isEmpty()) SaveJobFile(path);
}

void TFormMain::BitBtnAbrirTrabajoClick(QObject*) {
    const QString path = ChooseJobToOpen(*OpenDialogTrabajo, *SaveDialogTrabajo);
    if (!path.isEmpty()) OpenJobFile(path);
}

void TFormMain::BitBtnLineaOrdenesClick(QObject*) { ShowJobCommandLine(this, ChosenJob()); }

// Both sides go through the same steps, and the button's handler runs once, after the loop, so
// that it finds origin and destination filled in. The table lists are searched only after this
// returns.
void TFormMain::OpenJobDatabases(const jobs::Job& job) {
    struct Side {
        QComboBox* path;
        std::array<QRadioButton*, 3> dialects;
        QComboBox* charset;
        QLineEdit* user;
        QLineEdit* password;
        // The reference members point into `job`, which outlives the loop; the braced list of
        // sides lives until the loop ends.
        const std::string& database;
        const std::optional<std::string>& jobUser;
        int dialect;
        const std::string& charsetName;
        const std::optional<std::string>& passwordFile;
    };
    for (const Side& side :
         {Side{HistoryComboBoxOrigen, {RadioButton1, RadioButton2, RadioButton3}, ComboBoxCharsetOrigen, EditUsername,
               EditPassword, job.origin, job.originUser, job.originDialect, job.originCharset,
               job.originPasswordFile},
          Side{HistoryComboBoxDestino, {RadioButton4, RadioButton5, RadioButton6}, ComboBoxCharsetDestino,
               EditUserDestino, EditPasswordDestino, job.destination, job.destinationUser, job.destinationDialect,
               job.destinationCharset, job.destinationPasswordFile}}) {
        side.path->setEditText(QString::fromStdString(side.database));
        ChooseDialect(side.dialects, side.dialect);
        ChooseCharset(side.charset, side.charsetName);
        // A job without a user empties the box, so a name typed earlier is not taken for the
        // job's.
        side.user->setText(QString::fromStdString(side.jobUser.value_or(std::string())));
        // With no password found, the box keeps what it held.
        if (const auto password = JobPassword(side.database, side.jobUser, side.passwordFile))
            side.password->setText(QString::fromStdString(*password));
    }
    BitBtn3Click(BitBtn3);
}

// Selects the table and then runs the list's click handler by hand, since setting the current item
// from code sends no click. Throws when the list lacks the table, naming the database on that
// list's side.
void TFormMain::ChooseTable(QListWidget* list, const std::string& table, void (TFormMain::*click)(QObject*)) {
    const QString name = QString::fromStdString(table);
    QList<QListWidgetItem*> found = list->findItems(name, Qt::MatchExactly);
    // The exact search goes first because a database can hold both Clientes and CLIENTES. Only
    // when it finds nothing does clientes match CLIENTES, and of several such matches the first in
    // the list is taken.
    if (found.isEmpty()) found = list->findItems(name, Qt::MatchFixedString);  // letter case aside
    if (found.isEmpty()) {
        const data::Connection& db =
            list == ListBoxTablasOrigen ? DataModule().IBDatabaseOrigen : DataModule().IBDatabaseDestino;
        throw std::runtime_error(
            platform::FmtLoadStr(kTableNotListed, {name, QString::fromStdString(db.DatabaseName())}).toStdString());
    }
    list->setCurrentItem(found.first(), QItemSelectionModel::ClearAndSelect);
    (this->*click)(list);
}

// The steps depend on each other: the databases fill the lists, the lists give the tables, the
// tables give the fields to pair. A table that is not listed throws midway, with the databases and
// options already set.
void TFormMain::OpenJob(const jobs::Job& job) {
    OpenJobDatabases(job);
    // A database copy's options are the copy window's; this window's stay.
    if (job.CopiesDatabase()) {
        ShowDatabaseCopyWindow()->ApplyJob(job);
        return;
    }
    CheckBoxLimpiar->setChecked(job.clear);
    switch (job.existing.mode) {
        case data::ExistingRows::Refuse: RadioButtonRechazar->setChecked(true); break;
        case data::ExistingRows::Update: RadioButtonActualizar->setChecked(true); break;
        case data::ExistingRows::Skip: RadioButtonDejar->setChecked(true); break;
    }
    // Both tables are chosen before the pairing, which needs the fields of both.
    ChooseTable(ListBoxTablasOrigen, job.originTable, &TFormMain::ListBoxTablasOrigenClick);
    ChooseTable(ListBoxTablasDestino, job.destinationTable, &TFormMain::ListBoxTablasDestinoClick);

    // The pairing the job gives, over whatever the lists paired by name.
    data::TDataModuleMain& dm = DataModule();
    // Each entry is a line DEST=ORIG, taken apart below.
    const std::vector<std::string> mapping =
        jobs::BuildMapping(dm.IBTableOrigen.Fields(), dm.IBTableDestino.Fields(), job.maps);
    for (int row = 0; row < ListViewCamposDestino->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = ListViewCamposDestino->topLevelItem(row);
        const std::string field = item->text(0).toStdString();
        QString origin;
        // The '=' must follow the field's name directly, so the field NOM does not take the line
        // NOMBRE=RAZON_SOCIAL. For NOMBRE, six characters long, the origin starts at position 7:
        // RAZON_SOCIAL. A field without a line keeps `origin` empty, which clears a pairing made
        // by name.
        for (const std::string& line : mapping)
            if (line.size() > field.size() && line.compare(0, field.size(), field) == 0 && line[field.size()] == '=')
                origin = QString::fromStdString(line.substr(field.size() + 1));
        item->setText(kSubItemColumn, origin);
        const auto& key = job.existing.key;
        // Set on every row, true or false, so key marks left from before go away.
        SetKeyItem(item, std::any_of(key.begin(), key.end(),
                                     [&](const std::string& k) { return data::SameName(k, field); }));
    }
    ListViewCamposDestino->viewport()->update();
    // The rows were changed directly, so the mapping is built again once they all hold the job's
    // pairing.
    BuildMapping();
}

}  // namespace tolvane::forms
