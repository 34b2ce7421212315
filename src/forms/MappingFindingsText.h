#pragma once
// The mapping check's findings as the main window asks about them, in the
// language of the resource source.

#include "data/MappingCheck.h"

#include <QString>

#include <vector>

namespace tolvane::forms {

// The question before an import: a heading line, then one line per finding.
QString MappingQuestionText(const std::vector<data::MappingFinding>& findings);
// One finding as a line of that question.
QString MappingFindingText(const data::MappingFinding& finding);
// The question's buttons: "Importar igualmente" and "Cancelar".
QString ImportAnywayText();
QString CancelImportText();

}  // namespace tolvane::forms
