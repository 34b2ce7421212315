// Names in messages: any control character they hold is shown escaped, so a
// name can't drive the terminal or the message box that shows it.
#include "data/common/Messages.h"
#include "data/common/ShownText.h"

#include <gtest/gtest.h>

namespace tolvane::data {
namespace {

struct EscapeCase {
    const char* name;
    std::string text;
    bool keepLineBreaks;
    std::string shown;
};

TEST(ShownText, ControlCharactersAreEscapedAndEverythingElseStays) {
    const EscapeCase cases[] = {
        {"plain", "CLIENTES", false, "CLIENTES"},
        {"letters beyond ASCII", "A\xc3\xb1o \xe2\x82\xac", false, "A\xc3\xb1o \xe2\x82\xac"},
        {"a terminal title sequence", "T\x1b]0;x\x07", false, "T\\x1b]0;x\\x07"},
        {"carriage return and tab", "a\rb\tc", false, "a\\x0db\\x09c"},
        {"line feed in a name", "a\nb", false, "a\\x0ab"},
        {"line feed in a message", "a\nb\r", true, "a\nb\\x0d"},
        {"delete and NUL", std::string("a\x7f" "b\0c", 5), false, "a\\x7fb\\x00c"},
        {"a C1 control", "a\xc2\x9b" "2J", false, "a\\x9b2J"},
        {"a character next to the C1 range", "\xc2\xa0", false, "\xc2\xa0"},
        {"a lone lead byte at the end", "a\xc2", false, "a\xc2"},
    };
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EscapeControls(c.text, c.keepLineBreaks), c.shown);
    }
}

TEST(ShownText, MessagesShowTheirNamesEscaped) {
    EXPECT_EQ(FormatMessage(msg::FieldNotFound, "NOM\x1b[2JBRE"), "Field 'NOM\\x1b[2JBRE' not found");
}

}  // namespace
}  // namespace tolvane::data
