#pragma once
// The mapping check's findings as the main window asks about them, in the
// language of the resource source.

#include "data/copy/MappingCheck.h"

#include <QString>

#include <vector>

namespace tolvane::forms {

// Findings listed one by one in the question; more are counted in one line,
// so that the box stays within the screen.
inline constexpr size_t kMostFindingLines = 15;

// The question before an import: a heading line, then one line per finding
// (at most kMostFindingLines, then "... y N más").
QString MappingQuestionText(const std::vector<data::MappingFinding>& findings);
// One finding as a line of that question.
QString MappingFindingText(const data::MappingFinding& finding);
// The question's buttons: "Importar igualmente" and "Cancelar".
QString ImportAnywayText();
QString CancelImportText();

}  // namespace tolvane::forms
