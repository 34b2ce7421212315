// Dragging a pairing with the mouse, as a user does it, on a real display:
// a drag and drop needs a window system (the offscreen platform ends every
// drag at once). scripts/test.sh starts Xvfb and names it in
// TOLVANE_TEST_XDISPLAY; without it these tests are skipped.
//
// This executable makes its own QApplication on that display (xcb), once,
// before the first test.

#include "../forms/MainWindowFixture.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>

#include <memory>

namespace tolvane::forms {
namespace {

namespace user = test::user;

class DragPairingTest : public test::WindowRun {
protected:
    static void SetUpTestSuite() {
        display_ = qEnvironmentVariable("TOLVANE_TEST_XDISPLAY");
        if (display_.isEmpty() || QApplication::instance()) return;
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("DISPLAY", display_.toLocal8Bit());
        static int argc = 1;
        static char name[] = "test_forms_display";
        static char* argv[] = {name, nullptr};
        application_ = std::make_unique<QApplication>(argc, argv);
    }
    static void TearDownTestSuite() { application_.reset(); }

    void SetUp() override {
        if (display_.isEmpty())
            GTEST_SKIP() << "no X display for drag and drop: TOLVANE_TEST_XDISPLAY is not set (scripts/test.sh starts Xvfb)";
        ASSERT_NE(QApplication::instance(), nullptr) << "no application on display " << display_.toStdString();
        WindowRun::SetUp();
        TOLVANE_MAKE_SAMPLES(samples_);
    }

    // Presses on from, moves to to and releases there, all within window,
    // as window-level mouse events. The first move makes the list view ready
    // to drag, the second starts the drag, whose own loop then takes the
    // moves and the release that timers send while it runs.
    static void DragWithTheMouse(QWidget* window, QPoint from, QPoint to) {
        QWindow* handle = window->windowHandle();
        const QPoint away(QApplication::startDragDistance() * 2, 0);
        QTest::mousePress(handle, Qt::LeftButton, {}, from);
        QTest::mouseMove(handle, from + away / 2);
        QTimer::singleShot(100, [handle, to] { QTest::mouseMove(handle, to - QPoint(0, 3)); });
        QTimer::singleShot(200, [handle, to] { QTest::mouseMove(handle, to); });
        QTimer::singleShot(300, [handle, to] { QTest::mouseRelease(handle, Qt::LeftButton, {}, to); });
        QTest::mouseMove(handle, from + away);  // starts the drag; returns once it is over
        QTest::qWait(400);                      // timers the drag left unfired, if it never started
    }

    static QPoint CenterIn(QWidget* window, forms::TListView* view, QTreeWidgetItem* item) {
        return view->viewport()->mapTo(window, view->visualItemRect(item).center());
    }

    static inline QString display_;
    static inline std::unique_ptr<QApplication> application_;
    test::SampleDatabases samples_;
};

TEST_F(DragPairingTest, DraggingAnOriginFieldOntoADestinationFieldPairsThem) {
    TFormMain& w = user::ShowLarge(MakeWindow());
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    user::OpenDatabases(w, samples_.Origin(), samples_.Destination());
    user::Choose(w.ListBoxTablasOrigen, "CLIENTES");
    user::Choose(w.ListBoxTablasDestino, "CLIENTES2");
    ASSERT_EQ(user::Pairings(w.ListViewCamposDestino),
              QStringList({"COD_CLIENTE", "NOMBRE=NOMBRE", "CIUDAD=CIUDAD", "ALTA=ALTA", "SALDO=SALDO"}));
    QTreeWidgetItem* id = user::Field(w.ListViewCamposOrigen, "ID");
    QTreeWidgetItem* codCliente = user::Field(w.ListViewCamposDestino, "COD_CLIENTE");
    QTreeWidgetItem* ciudad = user::Field(w.ListViewCamposDestino, "CIUDAD");

    DragWithTheMouse(&w, CenterIn(&w, w.ListViewCamposOrigen, id), CenterIn(&w, w.ListViewCamposDestino, codCliente));

    EXPECT_EQ(codCliente->text(1), "ID");
    // A copy, never a move: the origin field stays listed.
    EXPECT_EQ(w.ListViewCamposOrigen->topLevelItemCount(), 5);
    EXPECT_EQ(user::Field(w.ListViewCamposOrigen, "ID"), id);

    // Dropped on a paired field it replaces the pairing; dropped below the
    // fields or back on the origin list, nothing changes.
    DragWithTheMouse(&w, CenterIn(&w, w.ListViewCamposOrigen, id), CenterIn(&w, w.ListViewCamposDestino, ciudad));
    EXPECT_EQ(ciudad->text(1), "ID");
    const QTreeWidgetItem* last = w.ListViewCamposDestino->topLevelItem(4);
    const QPoint belowFields = w.ListViewCamposDestino->viewport()->mapTo(
        &w, QPoint(20, w.ListViewCamposDestino->visualItemRect(last).bottom() + 15));
    ASSERT_TRUE(w.ListViewCamposDestino->viewport()->rect().contains(
        w.ListViewCamposDestino->viewport()->mapFrom(&w, belowFields)));
    QTreeWidgetItem* nombre = user::Field(w.ListViewCamposOrigen, "NOMBRE");
    DragWithTheMouse(&w, CenterIn(&w, w.ListViewCamposOrigen, nombre), belowFields);
    DragWithTheMouse(&w, CenterIn(&w, w.ListViewCamposOrigen, nombre), CenterIn(&w, w.ListViewCamposOrigen, id));
    EXPECT_EQ(user::Pairings(w.ListViewCamposDestino),
              QStringList({"COD_CLIENTE=ID", "NOMBRE=NOMBRE", "CIUDAD=ID", "ALTA=ALTA", "SALDO=SALDO"}));
    EXPECT_EQ(w.ListViewCamposOrigen->topLevelItemCount(), 5);
    EXPECT_TRUE(messages_.All().empty()) << messages_.Texts();
}

}  // namespace
}  // namespace tolvane::forms
