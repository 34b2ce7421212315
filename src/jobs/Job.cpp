/*
 * Decides whether a job's settings make one run, and words the refusal for whoever gave them.
 * CheckJob changes nothing and throws at the first rule broken. Its messages pass through
 * JobNaming, so one rule reads "--origin-table is required" or "nightly.job: the line
 * 'origin-table ...' is missing". AddMap keeps a list of maps at one entry a destination field, as
 * long as every line is added through it.
 */
#include "jobs/Job.h"

#include "data/values/NameFolding.h"
#include "jobs/JobKeys.h"

namespace tolvane::jobs {

std::string JobNaming::Name(std::string_view key) const {
    if (!asOptions) return std::string(key);
    // An option is not always its key with dashes in front: the key table goes with --tables. Only
    // a key the table lacks gets plain dashes.
    const keys::Key* k = keys::ByName(key);
    return k ? std::string(k->option) : "--" + std::string(key);
}

void CheckJob(const Job& job, const JobNaming& naming) {
    const auto fail = [&](const std::string& message) { throw JobError(naming.where + message); };
    const auto name = [&](std::string_view key) { return naming.Name(key); };
    const auto require = [&](const std::string& value, std::string_view key) {
        if (!value.empty()) return;
        fail(naming.asOptions ? name(key) + " is required" : "the line '" + name(key) + " ...' is missing");
    };
    if (job.allTables && !job.tables.empty()) fail("give " + name("all-tables") + " or " + name("table") + ", not both");
    if (job.CopiesDatabase()) {
        if (!job.originTable.empty() || !job.destinationTable.empty())
            fail(name(job.allTables ? "all-tables" : "table") + " copies whole tables: leave out " + name("origin-table") +
                 " and " + name("destination-table"));
        if (!job.maps.empty())
            fail(name("map") + " pairs the fields of one table: it can't go with a database copy");
        if (!job.existing.key.empty())
            fail(name("key") + " names fields of one table: the database copy matches each table's rows by its "
                               "primary key");
        require(job.origin, "origin");
        require(job.destination, "destination");
        return;
    }
    // Only a table import gets this far, the database copy having returned above.
    if (job.noTriggers) fail(name("no-triggers") + " goes with " + name("all-tables") + " or " + name("table"));
    require(job.origin, "origin");
    require(job.originTable, "origin-table");
    require(job.destination, "destination");
    require(job.destinationTable, "destination-table");
    if (!job.existing.key.empty() && job.existing.mode == data::ExistingRows::Refuse)
        fail(name("key") + " matches existing rows for " + name("existing") +
             " update or skip; without them rows are not matched");
}

void AddMap(std::vector<std::pair<std::string, std::string>>& maps, const std::string& dest, const std::string& orig,
            const std::string& mapName) {
    for (const auto& [otherDest, otherOrig] : maps) {
        if (!data::SameName(otherDest, dest)) continue;
        // An empty origin means unpaired, so two empty ones agree and an empty one against a name
        // is a conflict. After NOMBRE=RAZON_SOCIAL, the line nombre=razon_social is dropped and
        // NOMBRE= is refused.
        const bool same = otherOrig.empty() ? orig.empty() : !orig.empty() && data::SameName(otherOrig, orig);
        if (same) return;
        throw JobError(mapName + " pairs the destination field " + otherDest + " twice, with '" + otherOrig +
                       "' and with '" + orig + "': give one " + mapName + " for it");
    }
    maps.emplace_back(dest, orig);
}

}  // namespace tolvane::jobs
