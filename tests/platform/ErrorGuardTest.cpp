// Messages shown to the user: a name they echo can't bring control
// characters into the box; the message's own line breaks stay.
#include "platform/ErrorGuard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace tolvane::platform {
namespace {

TEST(ErrorGuardMessages, ControlCharactersAreShownEscapedLineBreaksStay) {
    std::vector<QString> seen;
    const MessageHook previous =
        SetMessageHook([&](MessageKind, const QString& text) { seen.push_back(text); });
    ShowErrorMessage(QString::fromUtf8("Table unknown\nCLI\x1b]0;x\x07"));
    ShowInformation(QString::fromUtf8("Tabla A\rB. 3 registros"));
    Guard([] { throw std::runtime_error("Field 'N\x1b[2J' not found"); });
    SetMessageHook(previous);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], "Table unknown\nCLI\\x1b]0;x\\x07");
    EXPECT_EQ(seen[1], "Tabla A\\x0dB. 3 registros");
    EXPECT_EQ(seen[2], "Field 'N\\x1b[2J' not found");
}

}  // namespace
}  // namespace tolvane::platform
