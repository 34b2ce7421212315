#include "forms/MappingFindingsText.h"

#include "platform/ResourceSource.h"

namespace tolvane::forms {
namespace {

constexpr int kQuestionHeading = 65160;
constexpr int kImportAnyway = 65161;
constexpr int kCancelImport = 65162;
// One text per kind of finding, in the order of data::FindingKind.
constexpr int kFirstFindingText = 65163;

QString Text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

QString MappingFindingText(const data::MappingFinding& f) {
    const int id = kFirstFindingText + static_cast<int>(f.kind);
    if (f.kind == data::FindingKind::UnpairedNotNull)
        return platform::FmtLoadStr(id, {Text(f.destinationField), Text(f.destinationType)});
    return platform::FmtLoadStr(id, {Text(f.destinationField), Text(f.destinationType), Text(f.originField),
                                     Text(f.originType)});
}

QString MappingQuestionText(const std::vector<data::MappingFinding>& findings) {
    QString text = platform::LoadStr(kQuestionHeading);
    for (const data::MappingFinding& f : findings) text += QStringLiteral("\n\u2022 ") + MappingFindingText(f);
    return text;
}

QString ImportAnywayText() { return platform::LoadStr(kImportAnyway); }
QString CancelImportText() { return platform::LoadStr(kCancelImport); }

}  // namespace tolvane::forms
