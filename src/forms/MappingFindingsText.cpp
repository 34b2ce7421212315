#include "forms/MappingFindingsText.h"

#include "platform/ResourceSource.h"

#include <algorithm>

namespace tolvane::forms {
namespace {

constexpr int kQuestionHeading = 65160;
constexpr int kImportAnyway = 65161;
constexpr int kCancelImport = 65162;
// One text per kind of finding, in the order of data::FindingKind, up to
// CannotConvert; the kinds after it have ids after kMoreFindings.
constexpr int kFirstFindingText = 65163;
constexpr int kMoreFindings = 65173;
constexpr int kTriggerAssigns = 65174;
// The findings of a key that can't match existing rows.
constexpr int kNoMatchKey = 65184;
constexpr int kKeyFieldUnpaired = 65185;
constexpr int kTextWithoutCharset = 65186;
// The findings of the types of Firebird 4 and later, and of types that can't
// be read.
constexpr int kZoneMayBeLost = 65210;
constexpr int kSpecialNumbers = 65211;
constexpr int kCannotRead = 65212;

int FindingTextId(data::FindingKind kind) {
    if (kind == data::FindingKind::TextWithoutCharset) return kTextWithoutCharset;
    if (kind == data::FindingKind::ZoneMayBeLost) return kZoneMayBeLost;
    if (kind == data::FindingKind::SpecialNumbers) return kSpecialNumbers;
    return kFirstFindingText + static_cast<int>(kind);
}

QString Text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

QString MappingFindingText(const data::MappingFinding& f) {
    if (f.kind == data::FindingKind::NoMatchKey) return platform::LoadStr(kNoMatchKey);
    if (f.kind == data::FindingKind::KeyFieldUnpaired)
        return platform::FmtLoadStr(kKeyFieldUnpaired, {Text(f.destinationField), Text(f.destinationType)});
    if (f.kind == data::FindingKind::CannotRead) {
        const bool destination = !f.destinationField.empty();
        return platform::FmtLoadStr(kCannotRead, {Text(destination ? f.destinationField : f.originField),
                                                  Text(destination ? f.destinationType : f.originType)});
    }
    const int id = FindingTextId(f.kind);
    if (f.kind == data::FindingKind::TriggerAssigns)
        return platform::FmtLoadStr(kTriggerAssigns, {Text(f.destinationField), Text(f.trigger)});
    if (f.kind == data::FindingKind::UnpairedNotNull)
        return platform::FmtLoadStr(id, {Text(f.destinationField), Text(f.destinationType)});
    return platform::FmtLoadStr(id, {Text(f.destinationField), Text(f.destinationType), Text(f.originField),
                                     Text(f.originType)});
}

QString MappingQuestionText(const std::vector<data::MappingFinding>& findings) {
    QString text = platform::LoadStr(kQuestionHeading);
    const size_t shown = std::min(findings.size(), kMostFindingLines);
    for (size_t i = 0; i < shown; ++i) text += QStringLiteral("\n\u2022 ") + MappingFindingText(findings[i]);
    // With 17 findings, 15 are listed and this line counts 2; with exactly 15 it is left out.
    if (shown < findings.size())
        text += QStringLiteral("\n") + platform::FmtLoadStr(kMoreFindings, {QString::number(findings.size() - shown)});
    return text;
}

QString ImportAnywayText() { return platform::LoadStr(kImportAnyway); }
QString CancelImportText() { return platform::LoadStr(kCancelImport); }

}  // namespace tolvane::forms
