#pragma once
// TFormMain: the program's main window. Its two connection panels (database
// path, dialect, user name and password of each side), "Abrir Bases" and
// "Cerrar Bases", the language selector, the table lists and field list views
// of both sides, the import commands and the status bar with the import's
// progress bar.
//
// The window works on the one data module (data::DataModuleMain), which must
// exist before the window is created and outlive it. Every event handler runs
// through the error guard: a failure shows its message and the window stays
// usable.

#include "data/copy/ExistingRows.h"
#include "forms/Form.h"
#include "jobs/Job.h"

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QSplitter;
class QToolButton;
class QTreeWidgetItem;

namespace tolvane::data {
class Connection;
class TableCursor;
class TDataModuleMain;
}  // namespace tolvane::data

namespace tolvane::settings {
class TINIPropSav;
}

namespace tolvane::forms {

class TListView;
class TOpenDialog;
class TPanel;
class TSaveDialog;
class TFormImportarBase;
class TProgressBar;
class TStatusBarExtended;

class TFormMain : public TForm {
    Q_OBJECT

public:
    // Builds the window from its description, binds its events and runs its
    // creation handler. Throws ResourceError when the description can't be
    // read or lacks a component of the window.
    explicit TFormMain(QWidget* parent = nullptr);
    // Runs the destruction handler first, while every component exists.
    ~TFormMain() override;

    // The components, owned by the window, named as in its description. The
    // names that don't say what they are:
    //   Panel3, Panel4             the panels around the origin and destination
    //                              connection boxes; their resizing widens the
    //                              path box (Panel3Resize, Panel4Resize)
    //   RadioButton1-3, 4-6        SQL dialect 1, 2, 3 of the origin, of the
    //                              destination (the dialect is the button's Tag)
    //   ToolbarButton971, 972      "Ver Datos": the viewer of the origin table,
    //                              of the destination table
    TPanel* Panel14;
    QLabel* Label3;
    QRadioButton* RadioButtonEnglish;
    QRadioButton* RadioButtonEspanol;
    TStatusBarExtended* StatusBar;
    TProgressBar* ProgressBar;
    // What an import does with origin rows whose key the destination holds.
    TPanel* PanelExistentes;
    QGroupBox* GroupBoxExistentes;
    QRadioButton* RadioButtonRechazar;
    QRadioButton* RadioButtonActualizar;
    QRadioButton* RadioButtonDejar;
    // Saved jobs: "Abrir trabajo...", "Guardar trabajo...", "Línea de órdenes...".
    QPushButton* BitBtnAbrirTrabajo;
    QPushButton* BitBtnGuardarTrabajo;
    QPushButton* BitBtnLineaOrdenes;
    TPanel* Panel1;
    QCheckBox* CheckBoxLimpiar;
    TPanel* Panel5;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QPushButton* BitBtnImportarBase;
    QPushButton* BitBtn3;
    QPushButton* BitBtn4;
    QPushButton* BitBtnCancelar;  // in the status bar while a table import runs
    QLabel* LabelFilasPorSegundo;
    QSplitter* Splitter1;
    // Origin column
    TPanel* PanelOrigen;
    TPanel* Panel3;
    QGroupBox* GroupBoxOrigen;
    QComboBox* HistoryComboBoxOrigen;  // a THistoryComboBox
    QLabel* Label1;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QRadioButton* RadioButton3;
    QComboBox* ComboBoxCharsetOrigen;  // the connection's character set
    QLineEdit* EditUsername;
    QLineEdit* EditPassword;
    QSplitter* Splitter2;
    TPanel* PanelTablasOrigen;
    QGroupBox* GroupBox1;
    QToolButton* ToolbarButton971;
    QListWidget* ListBoxTablasOrigen;
    TPanel* Panel9;
    QGroupBox* GroupBox3;
    TListView* ListViewCamposOrigen;
    // Destination column
    TPanel* Panel2;
    TPanel* Panel4;
    QGroupBox* GroupBoxDestino;
    QComboBox* HistoryComboBoxDestino;  // a THistoryComboBox
    QLabel* Label2;
    QRadioButton* RadioButton4;
    QRadioButton* RadioButton5;
    QRadioButton* RadioButton6;
    QComboBox* ComboBoxCharsetDestino;  // the connection's character set
    QLineEdit* EditUserDestino;
    QLineEdit* EditPasswordDestino;
    QSplitter* Splitter3;
    TPanel* PanelTablasDestino;
    QGroupBox* GroupBox2;
    QToolButton* ToolbarButton972;
    QListWidget* ListBoxTablasDestino;
    TPanel* Panel10;
    QGroupBox* GroupBox4;
    TListView* ListViewCamposDestino;
    // Without a place on screen
    settings::TINIPropSav* INIPropSav;
    TOpenDialog* OpenDialogGDB;
    TOpenDialog* OpenDialogTrabajo;
    TSaveDialog* SaveDialogTrabajo;
    QMenu* PopupMenuCamposDestino;
    QAction* Limpiarmapeo1;
    QAction* Campoclave1;  // marks or unmarks the selected destination field as a key field
    QMenu* PopupMenuTablaDestino;
    QAction* LimpiarTabla1;

    // Event handlers, bound in BindEvents; sender is the control.
    void FormCreate(QObject* sender);
    void FormDestroy(QObject* sender);
    void Panel3Resize(QObject* sender);
    void Panel4Resize(QObject* sender);
    void StatusBarResize(QObject* sender);
    void HistoryComboBoxOrigenDblClick(QObject* sender);
    void HistoryComboBoxDestinoDblClick(QObject* sender);
    void RadioButtonOrigenClick(QObject* sender);
    void RadioButtonDestinoClick(QObject* sender);
    void BitBtn3Click(QObject* sender);  // "Abrir Bases"
    void BitBtn4Click(QObject* sender);  // "Cerrar Bases"
    void RadioButtonEnglishClick(QObject* sender);
    void RadioButtonEspanolClick(QObject* sender);

    // Table lists, field list views and field mapping.
    void ListBoxTablasOrigenClick(QObject* sender);
    void ListBoxTablasDestinoClick(QObject* sender);
    void ListViewCamposDestinoDragOver(QObject* sender, QObject* source, int x, int y, bool& accept);
    void ListViewCamposDestinoDragDrop(QObject* sender, QObject* source, int x, int y);
    void Limpiarmapeo1Click(QObject* sender);
    // Marks the selected destination field as a key field, or unmarks it.
    void Campoclave1Click(QObject* sender);
    // The destination fields marked as key fields, in list order.
    std::vector<std::string> KeyFields() const;
    // The existing-rows choice of the window: the checked mode, the marked key fields.
    data::ExistingRowsChoice ChosenExistingRows() const;
    // Rewrites FMapping from the destination field list view.
    void BuildMapping();
    // FMapping as the last BuildMapping left it.
    const std::vector<std::string>& Mapping() const { return *FMapping; }

    // Import and clear-table commands, data viewers.
    void BitBtn2Click(QObject* sender);  // "Importar Tabla"
    // "Importar Base": the database copy window over the two open databases.
    void BitBtnImportarBaseClick(QObject* sender);
    void LimpiarTabla1Click(QObject* sender);
    void ToolbarButton971Click(QObject* sender);
    void ToolbarButton972Click(QObject* sender);

    // Saved jobs (TFormMainJobs.cpp). The buttons run the file dialogs and
    // then the functions below them.
    void BitBtnGuardarTrabajoClick(QObject* sender);
    void BitBtnAbrirTrabajoClick(QObject* sender);
    void BitBtnLineaOrdenesClick(QObject* sender);
    // The table import of the chosen pair as a job: the two open databases,
    // the tables, the pairing as the fewest map lines, the existing-rows
    // choice with its key fields, the emptying. Throws std::out_of_range, as
    // the import does, when a table is not chosen.
    jobs::Job ChosenJob();
    // Writes ChosenJob to path, then offers to keep the passwords typed in
    // the keyring. Throws JobError when it can't be written.
    void SaveJobFile(const QString& path);
    // Reads the job at path and opens it (OpenJob). Throws JobError, naming
    // the file and line, for a file that is not a job.
    void OpenJobFile(const QString& path);
    // Fills the window as the user would for job: the connection boxes, the
    // databases opened, the tables chosen, the pairing, the key fields and
    // the options. A database copy job opens the database copy window,
    // filled with it.
    void OpenJob(const jobs::Job& job);
    // The connection boxes as job says (the passwords from the keyring or
    // the job's password file when they have one, else as typed), then
    // "Abrir Bases".
    void OpenJobDatabases(const jobs::Job& job);

    // Stores newLanguage as the language of the next start and asks for a
    // restart; does nothing while the creation handler sets the selector.
    // Throws RegistryError when the setting can't be written.
    void ChangeLanguage(std::int32_t newLanguage);

private:
    // The column of a destination field item that names its paired origin field.
    static constexpr int kSubItemColumn = 1;

    void FindComponents();
    void BindEvents();
    // Grows the window to show some rows in both field lists.
    void FitFieldListsOnFirstStart();
    // Connects the checking of button (not its unchecking) to handler.
    void OnChecked(QRadioButton* button, void (TFormMain::*handler)(QObject*));
    void OnKeyboardChoice(QListWidget* list, void (TFormMain::*handler)(QObject*));
    static bool LoadBrowseTable(data::TableCursor& table, const std::string& chosen, const std::string& listed);

    // The text of the selected item of list; throws std::out_of_range "List
    // index out of bounds (-1)" when none is selected.
    static std::string SelectedItemText(const QListWidget* list);
    // Whether a destination field item is paired with an origin field.
    static bool HasSubItem(const QTreeWidgetItem* item);
    // Whether a destination field item is marked as a key field.
    static bool IsKeyItem(const QTreeWidgetItem* item);
    // Marks a destination field item as a key field (shown in bold), or unmarks it.
    static void SetKeyItem(QTreeWidgetItem* item, bool key);
    // Selects the item of list named table and runs its click handler.
    // Throws when the list has none.
    void ChooseTable(QListWidget* list, const std::string& table, void (TFormMain::*click)(QObject*));
    // Checks the pairing of the chosen tables before an import; when the check
    // finds rows that would be refused or data that may be lost, asks whether
    // to import anyway. True when the import may go on.
    bool MappingCheckAllowsImport(const std::string& origin, const std::string& destination);
    // ImportTable into ProgressBar and the rows per second beside it, with
    // the window taking no input while it runs but for "Cancelar" and Escape,
    // which stop it. Throws what ImportTable throws (ImportCancelled then).
    int ImportWithoutInput(const std::string& origin, const std::string& destination, bool clearFirst);
    static void ShowViewer(QWidget* viewer);
    // The database copy window over the two open databases, shown modal.
    TFormImportarBase* ShowDatabaseCopyWindow();
    // Switches back on the triggers a database copy that died left off, on a
    // thread of its own (each database given a few seconds to answer), and
    // says so once it is done, without holding the window up; the passwords
    // of the boxes, as they are now, go to their own database.
    void RestoreTriggersLeftOff();
    // Fills list with the user tables of connection, holding its repainting.
    static void ListUserTablesInto(data::Connection& connection, QListWidget* list);

    // The field mapping list: "DEST=ORIG" lines. Made by the creation
    // handler, freed by the destruction handler.
    std::unique_ptr<std::vector<std::string>> FMapping;
    // True while the creation handler sets the language selector.
    bool FLoading = false;
    // The table whose fields each field list view shows; empty when none.
    std::string listedOrigen_;
    std::string listedDestino_;
    // The restore of triggers left off, while it runs; joined when the window goes.
    std::thread restoring_;
};

}  // namespace tolvane::forms
