/*
 * Ties the class names that a window description can use to factories that build the matching C++
 * objects. Widgets go through one template and the two components that are plain QObjects through
 * lambdas of their own, all behind a run-once flag.
 */
#include "forms/FormsModule.h"

#include "forms/DBGrid.h"
#include "forms/DataSource.h"
#include "forms/ListView.h"
#include "forms/OpenDialog.h"
#include "forms/Panel.h"
#include "forms/StatusBarExtended.h"
#include "platform/FormBase.h"
#include "settings/HistoryComboBox.h"
#include "settings/IniPropSav.h"

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitBuiltInResources() { Q_INIT_RESOURCE(forms); }

namespace tolvane::forms {

namespace {

// The name is given apart from T because the two can differ: DBGrid is registered as "TDBGrid". T
// must be constructible from a QWidget* parent.
template <typename T>
void RegisterClass(const char* className) {
    platform::ComponentClasses::Register(QString::fromLatin1(className),
                                         [](QWidget* parent) -> QWidget* { return new T(parent); });
}

}  // namespace

void InitFormsModule() {
    // Set before the work starts, so a nested call returns at once.
    static bool done = false;
    if (done) return;
    done = true;
    InitBuiltInResources();
    RegisterClass<TPanel>("TPanel");
    RegisterClass<TStatusBarExtended>("TStatusBarExtended");
    RegisterClass<TProgressBar>("TProgressBar");
    RegisterClass<TOpenDialog>("TOpenDialog");
    RegisterClass<TSaveDialog>("TSaveDialog");
    RegisterClass<TListView>("TListView");
    RegisterClass<settings::THistoryComboBox>("THistoryComboBox");
    RegisterClass<DBGrid>("TDBGrid");
    platform::ComponentClasses::RegisterObject(
        "TINIPropSav", [](QObject* owner) -> QObject* { return new settings::TINIPropSav(owner); });
    platform::ComponentClasses::RegisterObject("TDataSource",
                                               [](QObject* owner) -> QObject* { return new TDataSource(owner); });
}

}  // namespace tolvane::forms
