#include "forms/TFormMain.h"

#include "data/DataModule.h"
#include "data/values/Charset.h"
#include "forms/ImportGate.h"
#include "forms/ListRowsRoom.h"
#include "forms/ListView.h"
#include "forms/MappingFindingsText.h"
#include "forms/OpenDialog.h"
#include "forms/Panel.h"
#include "forms/StatusBarExtended.h"
#include "forms/TFormDatos.h"
#include "forms/TFormDatosDestino.h"
#include "forms/TFormErrores.h"
#include "forms/TFormImportarBase.h"
#include "data/database/TriggerSwitch.h"
#include "platform/ErrorGuard.h"
#include "platform/Finally.h"
#include "platform/ResourceSource.h"
#include "settings/IniPropSav.h"
#include "settings/LanguageSetting.h"

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QElapsedTimer>
#include <QLocale>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidgetItem>

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <tuple>

namespace tolvane::forms {

using platform::Finally;

namespace {

// The rows each field list shows at least when the window first opens.
constexpr int kFieldRowsAtFirstStart = 8;

// Message ids: the restart request, the errors window's caption and the
// count of an import without refused rows.
constexpr int kRestartMessage = 65148;
constexpr int kRowsStoredCaption = 65146;
constexpr int kImportDoneMessage = 65147;
constexpr int kRowsPerSecond = 65195;           // %s filas/s
constexpr int kImportCancelledMessage = 65196;
constexpr int kTriggersRestored = 65181;
// How long the restore of triggers left off waits for a server's answer.
constexpr int kRestoreAnswerSeconds = 5;

// The role that marks a destination field item as a key field.
constexpr int kKeyRole = Qt::UserRole + 1;

// Message ids: the end of an import that updates or leaves existing rows.
constexpr int kImportDoneCountsMessage = 65183;

// A path box fills its group box but for the group box's margins: 10 on the
// left, where the box starts, and 8 on the right.
constexpr int kPathBoxMargins = 18;
// The progress bar fills the status bar but for the status text before it
// (the bar starts at 110) and 20 left free at the right end.
constexpr int kStatusBarBesideProgress = 130;
// While an import runs the rows per second and "Cancelar" follow the bar.
constexpr int kRateWidth = 95, kCancelWidth = 70, kRunningGap = 5;

std::vector<std::string> LoginParams(const QLineEdit* user, const QLineEdit* password) {
    return {"USER_NAME=" + user->text().toStdString(), "PASSWORD=" + password->text().toStdString()};
}

}  // namespace

TFormMain::TFormMain(QWidget* parent) : TForm(parent) {
    LoadForm();
    FindComponents();
    BindEvents();
    FitFieldListsOnFirstStart();
    FinishCreate();
}

TFormMain::~TFormMain() {
    if (restoring_.joinable()) restoring_.join();
    FireDestroy();
}

void TFormMain::FindComponents() {
    Panel14 = Component<TPanel>("Panel14");
    Label3 = Component<QLabel>("Label3");
    RadioButtonEnglish = Component<QRadioButton>("RadioButtonEnglish");
    RadioButtonEspanol = Component<QRadioButton>("RadioButtonEspanol");
    StatusBar = Component<TStatusBarExtended>("StatusBar");
    ProgressBar = Component<TProgressBar>("ProgressBar");
    PanelExistentes = Component<TPanel>("PanelExistentes");
    GroupBoxExistentes = Component<QGroupBox>("GroupBoxExistentes");
    RadioButtonRechazar = Component<QRadioButton>("RadioButtonRechazar");
    RadioButtonActualizar = Component<QRadioButton>("RadioButtonActualizar");
    RadioButtonDejar = Component<QRadioButton>("RadioButtonDejar");
    BitBtnAbrirTrabajo = Component<QPushButton>("BitBtnAbrirTrabajo");
    BitBtnGuardarTrabajo = Component<QPushButton>("BitBtnGuardarTrabajo");
    BitBtnLineaOrdenes = Component<QPushButton>("BitBtnLineaOrdenes");
    Panel1 = Component<TPanel>("Panel1");
    CheckBoxLimpiar = Component<QCheckBox>("CheckBoxLimpiar");
    Panel5 = Component<TPanel>("Panel5");
    BitBtn1 = Component<QPushButton>("BitBtn1");
    BitBtn2 = Component<QPushButton>("BitBtn2");
    BitBtnImportarBase = Component<QPushButton>("BitBtnImportarBase");
    BitBtn3 = Component<QPushButton>("BitBtn3");
    BitBtn4 = Component<QPushButton>("BitBtn4");
    BitBtnCancelar = Component<QPushButton>("BitBtnCancelar");
    LabelFilasPorSegundo = Component<QLabel>("LabelFilasPorSegundo");
    Splitter1 = Component<QSplitter>("Splitter1");

    PanelOrigen = Component<TPanel>("PanelOrigen");
    Panel3 = Component<TPanel>("Panel3");
    GroupBoxOrigen = Component<QGroupBox>("GroupBoxOrigen");
    HistoryComboBoxOrigen = Component<QComboBox>("HistoryComboBoxOrigen");
    Label1 = Component<QLabel>("Label1");
    RadioButton1 = Component<QRadioButton>("RadioButton1");
    RadioButton2 = Component<QRadioButton>("RadioButton2");
    RadioButton3 = Component<QRadioButton>("RadioButton3");
    ComboBoxCharsetOrigen = Component<QComboBox>("ComboBoxCharsetOrigen");
    EditUsername = Component<QLineEdit>("EditUsername");
    EditPassword = Component<QLineEdit>("EditPassword");
    Splitter2 = Component<QSplitter>("Splitter2");
    PanelTablasOrigen = Component<TPanel>("PanelTablasOrigen");
    GroupBox1 = Component<QGroupBox>("GroupBox1");
    ToolbarButton971 = Component<QToolButton>("ToolbarButton971");
    ListBoxTablasOrigen = Component<QListWidget>("ListBoxTablasOrigen");
    Panel9 = Component<TPanel>("Panel9");
    GroupBox3 = Component<QGroupBox>("GroupBox3");
    ListViewCamposOrigen = Component<TListView>("ListViewCamposOrigen");

    Panel2 = Component<TPanel>("Panel2");
    Panel4 = Component<TPanel>("Panel4");
    GroupBoxDestino = Component<QGroupBox>("GroupBoxDestino");
    HistoryComboBoxDestino = Component<QComboBox>("HistoryComboBoxDestino");
    Label2 = Component<QLabel>("Label2");
    RadioButton4 = Component<QRadioButton>("RadioButton4");
    RadioButton5 = Component<QRadioButton>("RadioButton5");
    RadioButton6 = Component<QRadioButton>("RadioButton6");
    ComboBoxCharsetDestino = Component<QComboBox>("ComboBoxCharsetDestino");
    // Filled before the saver restores the remembered choice.
    for (QComboBox* box : {ComboBoxCharsetOrigen, ComboBoxCharsetDestino})
        for (const std::string& name : data::CommonCharsetNames()) box->addItem(QString::fromStdString(name));
    EditUserDestino = Component<QLineEdit>("EditUserDestino");
    EditPasswordDestino = Component<QLineEdit>("EditPasswordDestino");
    Splitter3 = Component<QSplitter>("Splitter3");
    PanelTablasDestino = Component<TPanel>("PanelTablasDestino");
    GroupBox2 = Component<QGroupBox>("GroupBox2");
    ToolbarButton972 = Component<QToolButton>("ToolbarButton972");
    ListBoxTablasDestino = Component<QListWidget>("ListBoxTablasDestino");
    Panel10 = Component<TPanel>("Panel10");
    GroupBox4 = Component<QGroupBox>("GroupBox4");
    ListViewCamposDestino = Component<TListView>("ListViewCamposDestino");

    INIPropSav = Component<settings::TINIPropSav>("INIPropSav");
    OpenDialogGDB = Component<TOpenDialog>("OpenDialogGDB");
    OpenDialogTrabajo = Component<TOpenDialog>("OpenDialogTrabajo");
    SaveDialogTrabajo = Component<TSaveDialog>("SaveDialogTrabajo");
    PopupMenuCamposDestino = Component<QMenu>("PopupMenuCamposDestino");
    Limpiarmapeo1 = Component<QAction>("Limpiarmapeo1");
    Campoclave1 = Component<QAction>("Campoclave1");
    PopupMenuTablaDestino = Component<QMenu>("PopupMenuTablaDestino");
    LimpiarTabla1 = Component<QAction>("LimpiarTabla1");
}

void TFormMain::OnChecked(QRadioButton* button, void (TFormMain::*handler)(QObject*)) {
    // A radio button's click comes when it becomes checked, by the user or
    // by code; never when it is unchecked or clicked while checked.
    connect(button, &QRadioButton::toggled, this, [this, button, handler](bool checked) {
        if (checked) platform::Guard([&] { (this->*handler)(button); });
    });
}

void TFormMain::OnKeyboardChoice(QListWidget* list, void (TFormMain::*handler)(QObject*)) {
    // A list box's click also comes when the user moves its selection with
    // the keyboard; not when code fills it or selects in it, nor a second
    // time for a mouse click, which itemClicked reports.
    connect(list, &QListWidget::currentRowChanged, this, [this, list, handler](int row) {
        if (row >= 0 && list->hasFocus() && QApplication::mouseButtons() == Qt::NoButton)
            platform::Guard([&] { (this->*handler)(list); });
    });
}

// One line per row of the window's table of event bindings.
void TFormMain::BindEvents() {
    using platform::ConnectGuarded;
    using platform::TEventRelay;

    OnCreate = [this](QObject* sender) { FormCreate(sender); };
    OnDestroy = [this](QObject* sender) { FormDestroy(sender); };
    ConnectGuarded(Panel3, TEventRelay::On(Panel3, QEvent::Resize), &TEventRelay::Fired, this, &TFormMain::Panel3Resize);
    ConnectGuarded(Panel4, TEventRelay::On(Panel4, QEvent::Resize), &TEventRelay::Fired, this, &TFormMain::Panel4Resize);
    ConnectGuarded(StatusBar, TEventRelay::On(StatusBar, QEvent::Resize), &TEventRelay::Fired, this,
                   &TFormMain::StatusBarResize);
    // The edit field of a path box gets the mouse.
    ConnectGuarded(HistoryComboBoxOrigen, TEventRelay::On(HistoryComboBoxOrigen->lineEdit(), QEvent::MouseButtonDblClick),
                   &TEventRelay::Fired, this, &TFormMain::HistoryComboBoxOrigenDblClick);
    ConnectGuarded(HistoryComboBoxDestino, TEventRelay::On(HistoryComboBoxDestino->lineEdit(), QEvent::MouseButtonDblClick),
                   &TEventRelay::Fired, this, &TFormMain::HistoryComboBoxDestinoDblClick);
    for (QRadioButton* button : {RadioButton1, RadioButton2, RadioButton3}) OnChecked(button, &TFormMain::RadioButtonOrigenClick);
    for (QRadioButton* button : {RadioButton4, RadioButton5, RadioButton6}) OnChecked(button, &TFormMain::RadioButtonDestinoClick);
    ConnectGuarded(BitBtn3, &QPushButton::clicked, this, &TFormMain::BitBtn3Click);
    ConnectGuarded(BitBtn4, &QPushButton::clicked, this, &TFormMain::BitBtn4Click);
    ConnectGuarded(BitBtn2, &QPushButton::clicked, this, &TFormMain::BitBtn2Click);
    ConnectGuarded(BitBtnImportarBase, &QPushButton::clicked, this, &TFormMain::BitBtnImportarBaseClick);
    ConnectGuarded(BitBtnAbrirTrabajo, &QPushButton::clicked, this, &TFormMain::BitBtnAbrirTrabajoClick);
    ConnectGuarded(BitBtnGuardarTrabajo, &QPushButton::clicked, this, &TFormMain::BitBtnGuardarTrabajoClick);
    ConnectGuarded(BitBtnLineaOrdenes, &QPushButton::clicked, this, &TFormMain::BitBtnLineaOrdenesClick);
    ConnectGuarded(ListBoxTablasOrigen, &QListWidget::itemClicked, this, &TFormMain::ListBoxTablasOrigenClick);
    ConnectGuarded(ListBoxTablasDestino, &QListWidget::itemClicked, this, &TFormMain::ListBoxTablasDestinoClick);
    OnKeyboardChoice(ListBoxTablasOrigen, &TFormMain::ListBoxTablasOrigenClick);
    OnKeyboardChoice(ListBoxTablasDestino, &TFormMain::ListBoxTablasDestinoClick);
    connect(ListViewCamposDestino, &TListView::DragOver, this, [this](QObject* source, int x, int y, bool& accept) {
        platform::Guard([&] { ListViewCamposDestinoDragOver(ListViewCamposDestino, source, x, y, accept); });
    });
    connect(ListViewCamposDestino, &TListView::DragDrop, this, [this](QObject* source, int x, int y) {
        platform::Guard([&] { ListViewCamposDestinoDragDrop(ListViewCamposDestino, source, x, y); });
    });
    ConnectGuarded(Limpiarmapeo1, &QAction::triggered, this, &TFormMain::Limpiarmapeo1Click);
    ConnectGuarded(Campoclave1, &QAction::triggered, this, &TFormMain::Campoclave1Click);
    // The key mark of the field the menu is for.
    connect(PopupMenuCamposDestino, &QMenu::aboutToShow, this, [this] {
        const QList<QTreeWidgetItem*> selected = ListViewCamposDestino->selectedItems();
        Campoclave1->setEnabled(!selected.isEmpty());
        Campoclave1->setChecked(!selected.isEmpty() && IsKeyItem(selected.first()));
    });
    ConnectGuarded(LimpiarTabla1, &QAction::triggered, this, &TFormMain::LimpiarTabla1Click);
    ConnectGuarded(ToolbarButton971, &QToolButton::clicked, this, &TFormMain::ToolbarButton971Click);
    ConnectGuarded(ToolbarButton972, &QToolButton::clicked, this, &TFormMain::ToolbarButton972Click);
    OnChecked(RadioButtonEnglish, &TFormMain::RadioButtonEnglishClick);
    OnChecked(RadioButtonEspanol, &TFormMain::RadioButtonEspanolClick);
    // The close button.
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);
}

// At its designed height the field lists have room for their titles alone.
// The window grows taller (not wider) for them to show a useful number of
// fields; the panels keep their designed heights. This runs before the
// form-state saver restores the window, so a remembered size replaces it.
void TFormMain::FitFieldListsOnFirstStart() {
    const int height = std::max(
        {this->height(),
         WindowHeightForRows(this, ListViewCamposOrigen, PanelTablasOrigen, kFieldRowsAtFirstStart),
         WindowHeightForRows(this, ListViewCamposDestino, PanelTablasDestino, kFieldRowsAtFirstStart)});
    resize(width(), height);
}

// ---------------------------------------------------------------------------
// Creation and destruction

void TFormMain::FormCreate(QObject*) {
    FMapping = std::make_unique<std::vector<std::string>>();
    // Checking a button runs its click handler; ChangeLanguage ignores it.
    FLoading = true;
    Finally loaded([this] { FLoading = false; });
    RestoreTriggersLeftOff();
    if (settings::CurrentLanguage == settings::LanguageEnglish)
        RadioButtonEnglish->setChecked(true);
    else if (settings::CurrentLanguage == settings::LanguageSpanish)
        RadioButtonEspanol->setChecked(true);
}

void TFormMain::FormDestroy(QObject*) { FMapping.reset(); }

void TFormMain::RestoreTriggersLeftOff() {
    if (restoring_.joinable()) restoring_.join();
    // A record names its database by where it is.
    std::vector<std::tuple<std::string, std::string, std::string>> typed;  // database, user, password
    for (auto [path, name, password] : {std::tuple{HistoryComboBoxOrigen, EditUsername, EditPassword},
                                        std::tuple{HistoryComboBoxDestino, EditUserDestino, EditPasswordDestino}})
        typed.emplace_back(data::DatabaseLocation(path->currentText().toStdString()), name->text().toStdString(),
                           password->text().toStdString());
    const std::string folder = TFormImportarBase::TriggerRecordFolder().toStdString();
    const QString heading = platform::LoadStr(kTriggersRestored);
    restoring_ = std::thread([this, typed, folder, heading] {
        const auto restores = data::RestoreSwitchedOffTriggers(
            folder,
            [&typed](const std::string& database, const std::string& user) -> std::optional<std::string> {
                for (const auto& [path, name, password] : typed)
                    if (path == database && name == user) return password;
                return std::nullopt;
            },
            kRestoreAnswerSeconds);
        if (restores.empty()) return;
        QString text = heading;
        for (const data::TriggerRestore& r : restores) text += "\n" + QString::fromStdString(data::DescribeRestore(r));
        QMetaObject::invokeMethod(
            this, [text] { platform::ShowInformationWithoutWaiting(text); }, Qt::QueuedConnection);
    });
}

// ---------------------------------------------------------------------------
// Resize rules: the path boxes and the progress bar as wide as their room.

void TFormMain::Panel3Resize(QObject*) {
    HistoryComboBoxOrigen->resize(GroupBoxOrigen->width() - kPathBoxMargins, HistoryComboBoxOrigen->height());
}

void TFormMain::Panel4Resize(QObject*) {
    HistoryComboBoxDestino->resize(GroupBoxDestino->width() - kPathBoxMargins, HistoryComboBoxDestino->height());
}

void TFormMain::StatusBarResize(QObject*) {
    const bool running = BitBtnCancelar->isVisible();
    const int beside = running ? kRateWidth + kCancelWidth + 2 * kRunningGap : 0;
    ProgressBar->resize(StatusBar->width() - kStatusBarBesideProgress - beside, ProgressBar->height());
    const int rateAt = ProgressBar->x() + ProgressBar->width() + kRunningGap;
    LabelFilasPorSegundo->setGeometry(rateAt, 1, kRateWidth, StatusBar->height() - 2);
    BitBtnCancelar->setGeometry(rateAt + kRateWidth + kRunningGap, 1, kCancelWidth, StatusBar->height() - 2);
}

// ---------------------------------------------------------------------------
// Connection panels

void TFormMain::HistoryComboBoxOrigenDblClick(QObject*) {
    OpenDialogGDB->SetFileName(HistoryComboBoxOrigen->currentText());
    if (OpenDialogGDB->Execute()) HistoryComboBoxOrigen->setEditText(OpenDialogGDB->FileName());
}

void TFormMain::HistoryComboBoxDestinoDblClick(QObject*) {
    OpenDialogGDB->SetFileName(HistoryComboBoxDestino->currentText());
    if (OpenDialogGDB->Execute()) HistoryComboBoxDestino->setEditText(OpenDialogGDB->FileName());
}

void TFormMain::RadioButtonOrigenClick(QObject* sender) {
    DataModule().IBDatabaseOrigen.SetSQLDialect(sender->property("Tag").toInt());
}

void TFormMain::RadioButtonDestinoClick(QObject* sender) {
    DataModule().IBDatabaseDestino.SetSQLDialect(sender->property("Tag").toInt());
}

void TFormMain::ListUserTablesInto(data::Connection& connection, QListWidget* list) {
    list->setUpdatesEnabled(false);
    Finally repaint([list] { list->setUpdatesEnabled(true); });
    const std::vector<std::string> tables = connection.ListUserTables();
    list->clear();
    for (const std::string& table : tables) list->addItem(QString::fromStdString(table));
}

void TFormMain::BitBtn3Click(QObject*) {
    data::TDataModuleMain& dm = DataModule();
    dm.IBDatabaseOrigen.DisconnectDatabase();
    dm.IBDatabaseDestino.DisconnectDatabase();
    // The paths as they stand: no trimming, no check.
    dm.IBDatabaseOrigen.SetDatabaseName(HistoryComboBoxOrigen->currentText().toStdString());
    dm.IBDatabaseDestino.SetDatabaseName(HistoryComboBoxDestino->currentText().toStdString());
    dm.IBDatabaseOrigen.SetParams(LoginParams(EditUsername, EditPassword));
    dm.IBDatabaseDestino.SetParams(LoginParams(EditUserDestino, EditPasswordDestino));
    dm.IBDatabaseOrigen.SetCharacterSet(ComboBoxCharsetOrigen->currentText().toStdString());
    dm.IBDatabaseDestino.SetCharacterSet(ComboBoxCharsetDestino->currentText().toStdString());
    try {
        dm.IBDatabaseOrigen.ConnectDatabase();
        dm.IBDatabaseDestino.ConnectDatabase();
        ListUserTablesInto(dm.IBDatabaseOrigen, ListBoxTablasOrigen);
        ListUserTablesInto(dm.IBDatabaseDestino, ListBoxTablasDestino);
    } catch (...) {
        dm.IBDatabaseOrigen.DisconnectDatabase();
        dm.IBDatabaseDestino.DisconnectDatabase();
        throw;
    }
}

void TFormMain::BitBtn4Click(QObject*) {
    data::TDataModuleMain& dm = DataModule();
    dm.IBDatabaseOrigen.DisconnectDatabase();
    dm.IBDatabaseDestino.DisconnectDatabase();
    ListBoxTablasOrigen->clear();
    ListBoxTablasDestino->clear();
    ListViewCamposOrigen->clear();
    ListViewCamposDestino->clear();
    listedOrigen_.clear();
    listedDestino_.clear();
}

// ---------------------------------------------------------------------------
// Language selector

void TFormMain::RadioButtonEnglishClick(QObject*) { ChangeLanguage(settings::LanguageEnglish); }

void TFormMain::RadioButtonEspanolClick(QObject*) { ChangeLanguage(settings::LanguageSpanish); }

void TFormMain::ChangeLanguage(std::int32_t newLanguage) {
    if (FLoading) return;
    settings::WriteLanguageSetting(newLanguage);
    platform::ShowInformation(platform::LoadStr(kRestartMessage));
}

// ---------------------------------------------------------------------------
// Table lists, field list views and field mapping

std::string TFormMain::SelectedItemText(const QListWidget* list) {
    const QList<QListWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty())
        throw std::out_of_range(platform::FmtLoadStr(platform::res::SListIndexError, {QStringLiteral("-1")}).toStdString());
    return selected.first()->text().toStdString();
}

bool TFormMain::HasSubItem(const QTreeWidgetItem* item) { return !item->text(kSubItemColumn).isEmpty(); }

// Reopens a browse table on the chosen table. False, doing nothing, while
// the table of that name (exactly, with letter case) is open and its fields
// are the ones listed: a name alone is not enough, as the browse table keeps
// it through a failed opening and through closing the databases, when the
// field list shows another table or nothing at all.
bool TFormMain::LoadBrowseTable(data::TableCursor& table, const std::string& chosen, const std::string& listed) {
    if (chosen == table.TableName() && table.Active() && chosen == listed) return false;
    table.CloseTable();
    table.SetTableName(chosen);
    table.OpenTable();
    return true;
}

void TFormMain::ListBoxTablasOrigenClick(QObject*) {
    data::TableCursor& table = DataModule().IBTableOrigen;
    const std::string chosen = SelectedItemText(ListBoxTablasOrigen);
    if (!LoadBrowseTable(table, chosen, listedOrigen_)) return;

    ListViewCamposOrigen->clear();
    listedOrigen_.clear();
    {
        ListViewCamposOrigen->setUpdatesEnabled(false);
        Finally repaint([this] { ListViewCamposOrigen->setUpdatesEnabled(true); });
        for (const data::FieldDef& field : table.Fields())
            new QTreeWidgetItem(ListViewCamposOrigen, QStringList{QString::fromStdString(field.name)});
    }
    listedOrigen_ = chosen;

    // The same-named destination table is chosen with it.
    for (int row = 0; row < ListBoxTablasDestino->count(); ++row) {
        if (!data::SameName(ListBoxTablasDestino->item(row)->text().toStdString(), chosen)) continue;
        ListBoxTablasDestino->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
        ListBoxTablasDestinoClick(nullptr);
        break;
    }
}

void TFormMain::ListBoxTablasDestinoClick(QObject*) {
    data::TableCursor& table = DataModule().IBTableDestino;
    const std::string chosen = SelectedItemText(ListBoxTablasDestino);
    if (!LoadBrowseTable(table, chosen, listedDestino_)) return;

    ListViewCamposDestino->clear();
    listedDestino_.clear();
    ListViewCamposDestino->setUpdatesEnabled(false);
    Finally repaint([this] { ListViewCamposDestino->setUpdatesEnabled(true); });
    for (const data::FieldDef& field : table.Fields()) {
        const QString name = QString::fromStdString(field.name);
        auto* item = new QTreeWidgetItem(ListViewCamposDestino, QStringList{name});
        // Fields of the same whole name pair up by themselves, letter case
        // ignored (the data layer's one rule); the first origin field that
        // matches wins.
        for (int row = 0; row < ListViewCamposOrigen->topLevelItemCount(); ++row) {
            const QString origin = ListViewCamposOrigen->topLevelItem(row)->text(0);
            if (!data::SameName(origin.toStdString(), field.name)) continue;
            item->setText(kSubItemColumn, origin);
            break;
        }
    }
    listedDestino_ = chosen;
}

void TFormMain::ListViewCamposDestinoDragOver(QObject*, QObject* source, int x, int y, bool& accept) {
    accept = source == ListViewCamposOrigen && ListViewCamposDestino->itemAt(x, y) != nullptr;
}

void TFormMain::ListViewCamposDestinoDragDrop(QObject*, QObject*, int x, int y) {
    QTreeWidgetItem* destination = ListViewCamposDestino->itemAt(x, y);
    if (!destination) return;
    // Pressing on an item to drag it selects it: the dragged item is the
    // selected one.
    const QList<QTreeWidgetItem*> selected = ListViewCamposOrigen->selectedItems();
    if (selected.isEmpty()) return;
    destination->setText(kSubItemColumn, selected.first()->text(0));
}

void TFormMain::Limpiarmapeo1Click(QObject*) {
    const QList<QTreeWidgetItem*> selected = ListViewCamposDestino->selectedItems();
    if (selected.isEmpty()) return;
    selected.first()->setText(kSubItemColumn, QString());
    ListViewCamposDestino->viewport()->update();
}

bool TFormMain::IsKeyItem(const QTreeWidgetItem* item) { return item->data(0, kKeyRole).toBool(); }

void TFormMain::Campoclave1Click(QObject*) {
    const QList<QTreeWidgetItem*> selected = ListViewCamposDestino->selectedItems();
    if (selected.isEmpty()) return;
    SetKeyItem(selected.first(), !IsKeyItem(selected.first()));
}

void TFormMain::SetKeyItem(QTreeWidgetItem* item, bool key) {
    item->setData(0, kKeyRole, key);
    // Shown in bold: the list has no room for a column of its own.
    QFont font = item->font(0);
    font.setBold(key);
    item->setFont(0, font);
}

std::vector<std::string> TFormMain::KeyFields() const {
    std::vector<std::string> key;
    for (int row = 0; row < ListViewCamposDestino->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = ListViewCamposDestino->topLevelItem(row);
        if (IsKeyItem(item)) key.push_back(item->text(0).toStdString());
    }
    return key;
}

data::ExistingRowsChoice TFormMain::ChosenExistingRows() const {
    data::ExistingRowsChoice choice;
    if (RadioButtonActualizar->isChecked()) choice.mode = data::ExistingRows::Update;
    else if (RadioButtonDejar->isChecked()) choice.mode = data::ExistingRows::Skip;
    if (choice.mode != data::ExistingRows::Refuse) choice.key = KeyFields();
    return choice;
}

void TFormMain::BuildMapping() {
    FMapping->clear();
    for (int row = 0; row < ListViewCamposDestino->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = ListViewCamposDestino->topLevelItem(row);
        if (!HasSubItem(item)) continue;
        FMapping->push_back(item->text(0).toStdString() + "=" + item->text(kSubItemColumn).toStdString());
    }
}

// ---------------------------------------------------------------------------
// Import and clear-table commands, data viewers

void TFormMain::BitBtn2Click(QObject*) {
    BuildMapping();
    const bool clearFirst = CheckBoxLimpiar->isChecked();
    const std::string destination = SelectedItemText(ListBoxTablasDestino);
    const std::string origin = SelectedItemText(ListBoxTablasOrigen);
    data::TDataModuleMain& dm = DataModule();
    dm.ImportExistingRows = ChosenExistingRows();
    if (!MappingCheckAllowsImport(origin, destination)) return;
    int stored = 0;
    try {
        stored = ImportWithoutInput(origin, destination, clearFirst);
    } catch (const data::ImportCancelled&) {
        // Rolled back, as after any failure.
        platform::ShowInformation(platform::LoadStr(kImportCancelledMessage));
        return;
    }

    if (dm.ResultadoTable.Active()) {
        std::unique_ptr<TFormErrores> errors(new TFormErrores(this));
        FormErrores = errors.get();
        Finally released([] { FormErrores = nullptr; });
        const QString table = QString::fromStdString(SelectedItemText(ListBoxTablasOrigen));
        errors->setWindowTitle(platform::FmtLoadStr(kRowsStoredCaption, {table, QString::number(stored)}));
        errors->ShowModal();
    } else if (dm.ImportExistingRows.mode == data::ExistingRows::Refuse) {
        platform::ShowInformation(platform::FmtLoadStr(kImportDoneMessage, {QString::number(stored)}));
    } else {
        const data::ImportTally& t = dm.LastImport;
        platform::ShowInformation(platform::FmtLoadStr(
            kImportDoneCountsMessage, {QString::number(stored), QString::number(t.inserted),
                                       QString::number(t.updated), QString::number(t.skipped)}));
    }
    dm.IBTableDestino.RereadTable();
}

void TFormMain::BitBtnImportarBaseClick(QObject*) { ShowDatabaseCopyWindow(); }

TFormImportarBase* TFormMain::ShowDatabaseCopyWindow() {
    // Modal: while it is open the databases stay as they are.
    auto* window = new TFormImportarBase(this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

bool TFormMain::MappingCheckAllowsImport(const std::string& origin, const std::string& destination) {
    data::TDataModuleMain& dm = DataModule();
    // Without both connections the import fails with its own message, as it
    // always has; there is nothing to ask about.
    if (!dm.IBDatabaseOrigen.Connected() || !dm.IBDatabaseDestino.Connected()) return true;
    const std::vector<data::MappingFinding> findings =
        dm.CheckImportMapping(origin, destination, *FMapping, dm.ImportExistingRows);
    if (findings.empty()) return true;
    return platform::AskChoice(MappingQuestionText(findings), ImportAnywayText(), CancelImportText());
}

namespace {

// The import's steps into the bar, the rows per second beside it, and the
// events let through as it goes.
class ImportProgress : public data::ProgressSink {
public:
    ImportProgress(data::ProgressSink& bar, QLabel& rate, ImportGate& gate) : bar_(bar), rate_(rate), gate_(gate) {
        started_.start();
    }
    void SetMaximum(int maximum) override { bar_.SetMaximum(maximum); }
    void SetPosition(int position) override { bar_.SetPosition(position); }
    void StepIt() override {
        bar_.StepIt();
        ++rows_;
        if (!gate_.Pump()) return;
        const double seconds = static_cast<double>(started_.elapsed()) / 1000.0;
        if (seconds > 0)
            rate_.setText(platform::FmtLoadStr(
                kRowsPerSecond, {QLocale().toString(static_cast<qlonglong>(static_cast<double>(rows_) / seconds))}));
    }

private:
    data::ProgressSink& bar_;
    QLabel& rate_;
    ImportGate& gate_;
    QElapsedTimer started_;
    long long rows_ = 0;
};

}  // namespace

int TFormMain::ImportWithoutInput(const std::string& origin, const std::string& destination, bool clearFirst) {
    // The import holds the user-interface thread for the whole run; events
    // are handed out as it goes, through the gate: every click and key is
    // dropped, instead of acting during the run or once it is over, but for
    // "Cancelar" in the status bar and Escape. The window's parts but the
    // status bar show as disabled meanwhile.
    data::TDataModuleMain& dm = DataModule();
    const QPointer<QWidget> focused = QApplication::focusWidget();
    std::vector<QPointer<QWidget>> disabled;
    for (QWidget* part : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (part != StatusBar && part->isEnabled()) {
            part->setEnabled(false);
            disabled.emplace_back(part);
        }
    LabelFilasPorSegundo->clear();
    LabelFilasPorSegundo->show();
    BitBtnCancelar->show();
    StatusBarResize(StatusBar);
    ImportGate gate(this, BitBtnCancelar, [&dm] { dm.RequestImportCancel(); });
    const QMetaObject::Connection cancelClicked =
        connect(BitBtnCancelar, &QPushButton::clicked, this, [&dm] { dm.RequestImportCancel(); });
    repaint();
    Finally enabled([&] {
        disconnect(cancelClicked);
        // What came after the last look is handed out too, through the gate.
        gate.RunEnded();
        QApplication::processEvents();
        BitBtnCancelar->hide();
        LabelFilasPorSegundo->hide();
        StatusBarResize(StatusBar);
        for (const QPointer<QWidget>& part : disabled)
            if (part) part->setEnabled(true);
        if (focused) focused->setFocus();
    });
    ImportProgress progress(*ProgressBar, *LabelFilasPorSegundo, gate);
    return dm.ImportTable(origin, destination, clearFirst, *FMapping, progress);
}

void TFormMain::LimpiarTabla1Click(QObject*) {
    data::TDataModuleMain& dm = DataModule();
    std::exception_ptr failure;
    try {
        dm.IBTableDestino.CloseTable();
        dm.IBTransactionDestino.DeactivateTransaction();
        dm.IBTransactionDestino.BeginTransaction();
        try {
            dm.IBTableDestino.DeleteAllRows();
            dm.IBTransactionDestino.CommitTransaction();
        } catch (...) {
            dm.IBTransactionDestino.RollbackTransaction();
            throw;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Reopened whatever happened; a failure here is the one reported.
    dm.IBTableDestino.OpenTable();
    if (failure) std::rethrow_exception(failure);
}

void TFormMain::ShowViewer(QWidget* viewer) {
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
}

void TFormMain::ToolbarButton971Click(QObject*) {
    if (!FormDatos) FormDatos = new TFormDatos(this);
    ShowViewer(FormDatos);
}

void TFormMain::ToolbarButton972Click(QObject*) {
    if (!FormDatosDestino) FormDatosDestino = new TFormDatosDestino(this);
    ShowViewer(FormDatosDestino);
}

}  // namespace tolvane::forms
