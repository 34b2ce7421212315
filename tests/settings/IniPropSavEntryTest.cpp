// Parsing and formatting the saver's Sections entries.
#include "settings/IniPropSavEntry.h"

#include "settings/ExtIniFile.h"

#include <gtest/gtest.h>

#include <ostream>

using tolvane::settings::ConvertError;
using tolvane::settings::FormatSectionEntry;
using tolvane::settings::ParseSectionEntry;
using tolvane::settings::TSectionEntry;

namespace {

// PrintTo makes a failed case show its entry text, where GoogleTest would otherwise print the raw
// bytes of the struct.
struct EntryCase {
    const char* entry;
    TSectionEntry expected;
    friend void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.entry; }
};

class SectionEntryParseTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(SectionEntryParseTest, SplitsIntoItsFiveParts) {
    const TSectionEntry e = ParseSectionEntry(GetParam().entry);
    const TSectionEntry& x = GetParam().expected;
    EXPECT_EQ(e.Section.toStdString(), x.Section.toStdString());
    EXPECT_EQ(e.Ident.toStdString(), x.Ident.toStdString());
    EXPECT_EQ(e.Value.toStdString(), x.Value.toStdString());
    EXPECT_EQ(e.Save, x.Save);
    EXPECT_EQ(e.Load, x.Load);
}

// In "S+I=a+b=c.d.0#1" the first "+" ends the section, the first "=" ends the ident and the last
// "." ends the value, which leaves "a+b=c.d". Of the rest, the number before "#" is Save and the
// one after it is Load. A switch that is left out counts as 0, and a text without "+" serves as
// both section and ident.
INSTANTIATE_TEST_SUITE_P(
    Entries, SectionEntryParseTest,
    ::testing::Values(
        EntryCase{"Form+Height=.1#1", {"Form", "Height", "", 1, 1}},
        EntryCase{"FormDatos+Left=.1#1", {"FormDatos", "Left", "", 1, 1}},
        EntryCase{"Form+Height=.0#1", {"Form", "Height", "", 0, 1}},     // loaded, never saved
        EntryCase{"Form+Height=.1#0", {"Form", "Height", "", 1, 0}},     // saved, never loaded
        EntryCase{"X+Y=.1", {"X", "Y", "", 1, 0}},                       // no "#": never loaded
        EntryCase{"Lista+Items=lista.txt.1#1", {"Lista", "Items", "lista.txt", 1, 1}},
        EntryCase{"S+I=a+b=c.d.0#1", {"S", "I", "a+b=c.d", 0, 1}},      // a value may hold + = .
        EntryCase{"S+I.1#1", {"S", "I", "", 1, 1}},                      // no "=": ident up to the last "."
        EntryCase{"S+I", {"S", "I", "", 0, 0}},
        EntryCase{"Solo", {"Solo", "Solo", "", 0, 0}},
        EntryCase{"+=.1#1", {"", "", "", 1, 1}},
        EntryCase{"S+I=v", {"S", "I", "v", 0, 0}}));

TEST(SectionEntryTest, ASwitchThatIsNotAnIntegerFails) {
    // An empty switch fails as well: ".#1" has a "." with no number after it, while an entry
    // without any "." is accepted with Save 0.
    for (const char* entry : {"Form+Height=.x#1", "Form+Height=.1#yes", "Form+Height=.#1", "S+I=a#1.2"}) {
        try {
            ParseSectionEntry(entry);
            // Reached only when parsing did not throw. It records the failure and lets the loop go
            // on to the other entries.
            ADD_FAILURE() << entry;
        } catch (const ConvertError& e) {
            EXPECT_NE(std::string(e.what()).find("is not a valid integer value"), std::string::npos) << entry;
        }
    }
}

TEST(SectionEntryTest, FormattingReadsBackTheSame) {
    const TSectionEntry e{"Lista", "Items", "datos/lista.txt", 1, 0};
    EXPECT_EQ(FormatSectionEntry(e).toStdString(), "Lista+Items=datos/lista.txt.1#0");
    EXPECT_EQ(ParseSectionEntry(FormatSectionEntry(e)), e);
    // The value looks like QString::arg markers. Filling a pattern by chained arg calls would
    // replace them with the parts that follow, so they must come out unchanged.
    const TSectionEntry percent{"S", "I", "%1 %2", 1, 1};
    EXPECT_EQ(FormatSectionEntry(percent).toStdString(), "S+I=%1 %2.1#1");
}

}  // namespace
