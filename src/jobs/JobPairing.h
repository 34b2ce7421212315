#pragma once
// A table import's pairing, as a job keeps it and as a run uses it: the
// job's map lines say only where the pairing differs from pairing by name,
// and the run's mapping ("DEST=ORIG" lines, see data::MappedOriginField)
// names the origin field of every paired destination field.

#include "data/values/FieldDef.h"

#include <string>
#include <utility>
#include <vector>

namespace tolvane::jobs {

// The mapping as the main window builds it: destination fields pair with the
// origin field of the same name, by the rule the window uses (data::SameName,
// letter case ignored in every alphabet it folds); each map line (DEST, ORIG)
// then sets the pairing of DEST, an empty ORIG removing it. One "DEST=ORIG"
// line per paired destination field, in destination field order. Throws
// JobError for a name that is in neither table.
std::vector<std::string> BuildMapping(const std::vector<data::FieldDef>& originFields,
                                      const std::vector<data::FieldDef>& destinationFields,
                                      const std::vector<std::pair<std::string, std::string>>& maps);

// The fewest map lines that give `mapping` (the window's "DEST=ORIG" lines)
// through BuildMapping: one for each destination field whose origin field is
// not the one of its name (an empty ORIG for one left unpaired that has
// one), in destination field order. Lines naming no destination field, or an
// origin field the origin lacks, leave that field unpaired.
std::vector<std::pair<std::string, std::string>> MapsForMapping(const std::vector<data::FieldDef>& originFields,
                                                                const std::vector<data::FieldDef>& destinationFields,
                                                                const std::vector<std::string>& mapping);

}  // namespace tolvane::jobs
