#pragma once
// Test windows for the form-state saver: real widgets laid out like the
// program's main window (offscreen), a window that fires its TFormHooks the
// way the window base does, and a fixture with a private registry hive.

#include "settings/FormHooks.h"
#include "settings/IniPropSav.h"

#include "platform/Registry.h"

#include "../platform/TempConfigHome.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHideEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QShowEvent>
#include <QSplitter>
#include <QVBoxLayout>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

[[maybe_unused]] static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
[[maybe_unused]] static void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(", ").toStdString() << ']'; }

namespace tolvane::test {

using settings::TFormHooks;
using settings::TINIPropSav;

// A window that offers its events to its components as the window base does:
// OnCreate once it is built, OnShow/OnHide from its show and hide events,
// OnDestroy first thing in its destructor. What happens is logged.
class TestForm : public QWidget, public TFormHooks {
public:
    explicit TestForm(const QString& name) {
        setObjectName(name);
        OnCreate = [log = log](QObject*) { log->push_back("FormCreate"); };
        OnDestroy = [log = log](QObject*) { log->push_back("FormDestroy"); };
        OnShow = [log = log](QObject*) { log->push_back("FormShow"); };
        OnHide = [log = log](QObject*) { log->push_back("FormHide"); };
    }
    ~TestForm() override {
        try {
            Fire(OnDestroy, this);
        } catch (const std::exception& e) {
            log->push_back(std::string("failed: ") + e.what());
        }
    }
    // The end of building: the saver's Loaded(), then the creation event.
    void Created() { Fire(OnCreate, this); }

    // Outlives the window, so that a test can read what its destruction did.
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();

protected:
    void showEvent(QShowEvent*) override { Fire(OnShow, this); }
    void hideEvent(QHideEvent*) override { Fire(OnHide, this); }
};

// The origin side of the main window with its saver.
struct MainForm {
    TestForm* form;
    TINIPropSav* saver;
    QSplitter* columns;
    QWidget* panelOrigen;
    QSplitter* rows;
    QWidget* panelTablasOrigen;
    QComboBox* path;
    QRadioButton* dialect[3];
    QLineEdit* user;
    QLineEdit* password;
    QCheckBox* clear;
    int dialectClicks[3] = {0, 0, 0};
};

inline const QStringList kMainProperties = {
    "Form+Height",         "Form+Left",           "Form+Top",         "Form+Width",
    "PanelOrigen+Width",   "PanelTablasOrigen+Height",                "HistoryComboBoxOrigen+Text",
    "CheckBoxLimpiar+Checked", "RadioButton1+Checked", "RadioButton2+Checked", "RadioButton3+Checked",
    "EditPassword+Text",   "EditUsername+Text"};

inline QStringList AllOn(const QStringList& properties) {
    QStringList sections;
    for (const QString& p : properties) sections << p + "=.1#1";
    return sections;
}

// Builds the window and its saver as a description would, without firing
// OnCreate yet. The form is owned by the caller.
inline std::unique_ptr<MainForm> BuildMainForm(const QStringList& properties = kMainProperties,
                                               const QStringList& sections = AllOn(kMainProperties)) {
    auto m = std::make_unique<MainForm>();
    m->form = new TestForm("FormMain");
    m->form->resize(632, 452);
    auto* layout = new QVBoxLayout(m->form);
    m->columns = new QSplitter(Qt::Horizontal, m->form);
    layout->addWidget(m->columns);
    m->panelOrigen = new QWidget(m->columns);
    m->panelOrigen->setObjectName("PanelOrigen");
    auto* panel2 = new QWidget(m->columns);
    panel2->setObjectName("Panel2");
    auto* column = new QVBoxLayout(m->panelOrigen);
    auto* group = new QGroupBox("Origen", m->panelOrigen);
    group->setObjectName("GroupBoxOrigen");
    column->addWidget(group);
    m->rows = new QSplitter(Qt::Vertical, m->panelOrigen);
    column->addWidget(m->rows);
    m->panelTablasOrigen = new QWidget(m->rows);
    m->panelTablasOrigen->setObjectName("PanelTablasOrigen");
    (new QWidget(m->rows))->setObjectName("Panel9");

    auto* fields = new QVBoxLayout(group);
    m->path = new QComboBox(group);
    m->path->setObjectName("HistoryComboBoxOrigen");
    m->path->setEditable(true);
    m->path->setEditText("Haga doble click aquí para elegir DB origen");
    fields->addWidget(m->path);
    for (int i = 0; i < 3; ++i) {
        m->dialect[i] = new QRadioButton(QString::number(i + 1), group);
        m->dialect[i]->setObjectName(QString("RadioButton%1").arg(i + 1));
        fields->addWidget(m->dialect[i]);
        MainForm* raw = m.get();
        QObject::connect(m->dialect[i], &QAbstractButton::clicked, [raw, i] { ++raw->dialectClicks[i]; });
    }
    m->dialect[0]->setChecked(true);
    m->user = new QLineEdit("Username", group);
    m->user->setObjectName("EditUsername");
    m->password = new QLineEdit("Password", group);
    m->password->setObjectName("EditPassword");
    m->password->setEchoMode(QLineEdit::Password);
    m->clear = new QCheckBox("Limpiar tabla destino antes de importar", m->form);
    m->clear->setObjectName("CheckBoxLimpiar");
    layout->addWidget(m->clear);
    m->columns->setSizes({266, 366});
    m->rows->setSizes({195, 200});

    m->saver = new TINIPropSav(m->form);
    m->saver->setObjectName("INIPropSav");
    m->saver->setProperty("UseRegistry", true);
    m->saver->setProperty("CompanyName", "Zelkor");
    m->saver->setProperty("ProductName", "Tolvane");
    m->saver->setProperty("Properties", properties);
    m->saver->setProperty("Sections", sections);
    m->saver->Loaded();
    return m;
}

class SaverTest : public ::testing::Test {
protected:
    static inline const QString kKey = "\\Software\\Zelkor\\Tolvane";

    std::optional<platform::RegValue> Stored(const QString& section, const QString& ident) const {
        return platform::Registry().ReadValue(kKey + "\\" + section, ident);
    }
    QString StoredText(const QString& section, const QString& ident) const {
        auto value = Stored(section, ident);
        return value ? value->AsText() : QString("<missing>");
    }
    void Store(const QString& section, const QString& ident, const platform::RegValue& value) {
        platform::Registry().WriteValue(kKey + "\\" + section, ident, value);
    }
    QByteArray HiveBytes() const {
        QFile f(platform::Registry::HiveFile(platform::RegRoot::CurrentUser));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    TempConfigHome home;
};

}  // namespace tolvane::test
