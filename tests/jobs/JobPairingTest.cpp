// A table import's pairing: the job's map lines over pairing by name, and
// the fewest map lines that keep a pairing the window made.
#include "jobs/Job.h"
#include "jobs/JobPairing.h"

#include <gtest/gtest.h>

using namespace tolvane::jobs;
using tolvane::data::FieldDef;
using tolvane::data::FieldKind;
using Lines = std::vector<std::string>;
using Maps = std::vector<std::pair<std::string, std::string>>;

TEST(JobPairingTest, PairsByNameThenByMaps) {
    const std::vector<FieldDef> origin = {{"ID", FieldKind::Integer}, {"Nombre", FieldKind::Text}, {"CIUDAD", FieldKind::Text}};
    const std::vector<FieldDef> destination = {{"ID", FieldKind::Integer}, {"NOMBRE", FieldKind::Text}, {"LUGAR", FieldKind::Text}};
    EXPECT_EQ(BuildMapping(origin, destination, {}), (Lines{"ID=ID", "NOMBRE=Nombre"}));
    EXPECT_EQ(BuildMapping(origin, destination, {{"lugar", "ciudad"}, {"ID", ""}}), (Lines{"NOMBRE=Nombre", "LUGAR=CIUDAD"}));
    EXPECT_THROW(BuildMapping(origin, destination, {{"NADA", "ID"}}), JobError);
    EXPECT_THROW(BuildMapping(origin, destination, {{"LUGAR", "NADA"}}), JobError);

    // Letter case is ignored beyond ASCII too, as in the main window: AÑO pairs with año.
    const std::vector<FieldDef> accentedOrigin = {{"a\xC3\xB1o", FieldKind::Integer}, {"ANO", FieldKind::Integer}};
    const std::vector<FieldDef> accentedDestination = {{"A\xC3\x91O", FieldKind::Integer}};
    const Lines paired = {"A\xC3\x91O=a\xC3\xB1o"};
    EXPECT_EQ(BuildMapping(accentedOrigin, accentedDestination, {}), paired);
    EXPECT_EQ(BuildMapping(accentedOrigin, accentedDestination, {{"a\xC3\xB1o", "A\xC3\x91O"}}), paired);
}

// Whatever pairing the window holds, its map lines give it back, and name
// only the fields that don't pair by name.
TEST(JobPairingTest, TheFewestMapLinesGiveTheWindowsPairingBack) {
    const std::vector<FieldDef> origin = {{"ID", FieldKind::Integer}, {"NOMBRE", FieldKind::Text},
                                          {"CIUDAD", FieldKind::Text}, {"FOTO", FieldKind::BinaryBlob}};
    const std::vector<FieldDef> destination = {{"ID", FieldKind::Integer}, {"nombre", FieldKind::Text},
                                               {"LUGAR", FieldKind::Text}, {"FOTO", FieldKind::BinaryBlob}};
    struct Case {
        const char* name;
        Lines mapping;  // as the window holds it
        Maps maps;      // the job's lines
        Lines paired;   // what the run pairs, in destination order
    } cases[] = {
        {"all by name", {"ID=ID", "nombre=NOMBRE", "FOTO=FOTO"}, {}, {"ID=ID", "nombre=NOMBRE", "FOTO=FOTO"}},
        {"one dragged", {"ID=ID", "nombre=NOMBRE", "LUGAR=CIUDAD", "FOTO=FOTO"}, {{"LUGAR", "CIUDAD"}},
         {"ID=ID", "nombre=NOMBRE", "LUGAR=CIUDAD", "FOTO=FOTO"}},
        {"one left out", {"ID=ID", "nombre=NOMBRE"}, {{"FOTO", ""}}, {"ID=ID", "nombre=NOMBRE"}},
        {"crossed", {"ID=ID", "nombre=CIUDAD", "LUGAR=NOMBRE", "FOTO="},
         {{"nombre", "CIUDAD"}, {"LUGAR", "NOMBRE"}, {"FOTO", ""}}, {"ID=ID", "nombre=CIUDAD", "LUGAR=NOMBRE"}},
        {"in another order and case, one to a missing field", {"FOTO=foto", "ID=ID", "nombre=NOMBRE", "LUGAR=NADA"},
         {}, {"ID=ID", "nombre=NOMBRE", "FOTO=FOTO"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Maps maps = MapsForMapping(origin, destination, c.mapping);
        EXPECT_EQ(maps, c.maps);
        EXPECT_EQ(BuildMapping(origin, destination, maps), c.paired);
    }
}
