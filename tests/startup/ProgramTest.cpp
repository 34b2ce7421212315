// The program's run from the data module to the end of the message loop.

#include "../forms/MainWindowFixture.h"

#include "platform/FormBase.h"
#include "startup/Program.h"

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QRadioButton>
#include <QTimer>

namespace tolvane::startup {
namespace {

class ProgramTest : public test::WindowRun {};

TEST_F(ProgramTest, RunsTheMainWindowUntilItIsClosedThenEndsInOrder) {
    settings::CurrentLanguage = settings::LanguageSpanish;
    bool sawWindow = false;
    bool spanishChecked = false;
    bool dataModuleExisted = false;
    QTimer::singleShot(0, [&] {
        const auto forms = platform::TFormBase::Forms();
        if (forms.size() != 1) return;
        auto* window = qobject_cast<forms::TFormMain*>(forms.first());
        sawWindow = window && window->isVisible();
        spanishChecked = window && window->RadioButtonEspanol->isChecked();
        dataModuleExisted = data::DataModuleMain != nullptr;
        if (window) window->close();
    });

    EXPECT_EQ(RunApplication(), 0);

    EXPECT_TRUE(sawWindow);
    EXPECT_TRUE(spanishChecked);
    EXPECT_TRUE(dataModuleExisted);
    EXPECT_TRUE(platform::TFormBase::Forms().isEmpty());
    EXPECT_EQ(data::DataModuleMain, nullptr);
    EXPECT_TRUE(messages_.All().empty());
    // The path boxes' lists were written at the end.
    EXPECT_TRUE(QFile::exists(QString::fromStdString(historyDir_.File("DBOrigen.txt"))));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(historyDir_.File("DBDestino.txt"))));
}

// The icon is drawn at the sizes a desktop asks for, and the desktop entry
// names it.
TEST(ProgramIcon, IsDrawnAtEverySizeAndNamedByTheDesktopEntry) {
    if (!QImageReader::supportedImageFormats().contains("svg"))
        GTEST_SKIP() << "Qt can't read SVG here (Debian package libqt6svg6)";
    const QIcon icon = ProgramIcon();
    ASSERT_FALSE(icon.isNull());
    for (int size : {16, 32, 48, 256}) {
        const QImage image = icon.pixmap(size).toImage();
        ASSERT_EQ(image.size(), QSize(size, size));
        // Something is drawn, and not everywhere: the corners stay clear.
        int drawn = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) drawn += qAlpha(image.pixel(x, y)) > 0;
        EXPECT_GT(drawn, size * size / 4) << size;
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << size;
    }
    QFile entry(QString::fromStdString(test::SourceDir()) + "/src/startup/tolvane.desktop");
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().split('\n').contains("Icon=tolvane"));
}

}  // namespace
}  // namespace tolvane::startup
