/*
 * Converts between a job's map lines and the full mapping of a run, in both directions.
 * BuildMapping starts from the pairs found by name and lets the map lines override them;
 * MapsForMapping keeps just the pairs that differ from those. Both rely on PairedByName for the
 * starting point, so a change to that rule changes what saved map lines mean.
 */
#include "jobs/JobPairing.h"

#include "data/copy/MappingCheck.h"
#include "data/values/NameFolding.h"
#include "jobs/Job.h"

namespace tolvane::jobs {
namespace {

// The first match wins. The pointer leads into the caller's vector, which BuildMapping needs to
// work out an index.
const data::FieldDef* FindByName(const std::vector<data::FieldDef>& fields, const std::string& name) {
    for (const data::FieldDef& f : fields)
        if (data::SameName(f.name, name)) return &f;
    return nullptr;
}

// The origin field a destination field pairs with by its name alone.
std::string PairedByName(const std::vector<data::FieldDef>& originFields, const data::FieldDef& destination) {
    const data::FieldDef* same = FindByName(originFields, destination.name);
    return same ? same->name : std::string();
}

}  // namespace

std::vector<std::string> BuildMapping(const std::vector<data::FieldDef>& originFields,
                                      const std::vector<data::FieldDef>& destinationFields,
                                      const std::vector<std::pair<std::string, std::string>>& maps) {
    std::vector<std::string> paired(destinationFields.size());
    for (size_t i = 0; i < destinationFields.size(); ++i) paired[i] = PairedByName(originFields, destinationFields[i]);
    // Lines apply in order, so a later one for the same field wins.
    for (const auto& [dest, orig] : maps) {
        const data::FieldDef* d = FindByName(destinationFields, dest);
        if (!d) throw JobError("--map " + dest + "=" + orig + ": the destination table has no field " + dest);
        // d points into destinationFields, so the subtraction gives its index: the third field
        // gives 2.
        std::string& pairing = paired[static_cast<size_t>(d - destinationFields.data())];
        // Has to come before the origin lookup, which would refuse an empty name.
        if (orig.empty()) {
            pairing.clear();
            continue;
        }
        const data::FieldDef* o = FindByName(originFields, orig);
        if (!o) throw JobError("--map " + dest + "=" + orig + ": the origin table has no field " + orig);
        // Keeps the origin table's own spelling, not the one in the map line.
        pairing = o->name;
    }
    std::vector<std::string> lines;
    for (size_t i = 0; i < destinationFields.size(); ++i)
        if (!paired[i].empty()) lines.push_back(destinationFields[i].name + "=" + paired[i]);
    return lines;
}

std::vector<std::pair<std::string, std::string>> MapsForMapping(const std::vector<data::FieldDef>& originFields,
                                                                const std::vector<data::FieldDef>& destinationFields,
                                                                const std::vector<std::string>& mapping) {
    std::vector<std::pair<std::string, std::string>> maps;
    for (const data::FieldDef& destination : destinationFields) {
        const std::optional<std::string> named = data::MappedOriginField(mapping, destination.name);
        const data::FieldDef* origin = named ? FindByName(originFields, *named) : nullptr;
        const std::string wanted = origin ? origin->name : std::string();
        // Both sides are names taken from originFields, or empty, so a plain comparison is enough.
        // If NAME exists in both tables but the mapping leaves it out, wanted is empty and the
        // line (NAME, "") is added.
        if (wanted != PairedByName(originFields, destination)) maps.emplace_back(destination.name, wanted);
    }
    return maps;
}

}  // namespace tolvane::jobs
