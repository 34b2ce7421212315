/*
 * Judges a field mapping from declared columns alone and returns findings; nothing here reads a
 * row or touches a database. CheckMapping walks the destination columns, resolves each one's
 * origin through MappedOriginField and FindColumn, and hands a pair to CheckPair, which picks the
 * rules by type and leaves number ranges to CheckNumbers. FindingList carries the pair's names and
 * declared types into each finding, so the rules supply just a kind, a severity and a text.
 * CheckMatchKey and CheckTriggers are separate passes over the key and the triggers. The passes
 * share no state, and RefusesEveryRow reduces a list of findings to a yes or no.
 */
#include "data/copy/MappingCheck.h"

#include "data/values/FieldDef.h"

#include <algorithm>

namespace tolvane::data {
namespace {

// The predicates from here to HoldsCharacters overlap: a timestamp answers to both HasDate and
// HasTime, a text blob to both IsBlob and HoldsCharacters. Boolean and Other answer to none of
// them, so CheckPair has to name those two types itself.
bool IsText(DeclaredType t) { return t == DeclaredType::Char || t == DeclaredType::Varchar; }
bool IsExact(DeclaredType t) {
    return t == DeclaredType::SmallInt || t == DeclaredType::Integer || t == DeclaredType::BigInt ||
           t == DeclaredType::Int128;
}
bool IsApproximate(DeclaredType t) { return t == DeclaredType::Float || t == DeclaredType::Double; }
bool IsDecFloat(DeclaredType t) { return t == DeclaredType::DecFloat16 || t == DeclaredType::DecFloat34; }
bool IsNumber(DeclaredType t) { return IsExact(t) || IsApproximate(t) || IsDecFloat(t); }
bool IsZoned(DeclaredType t) { return t == DeclaredType::TimeTz || t == DeclaredType::TimestampTz; }
bool HasDate(DeclaredType t) {
    return t == DeclaredType::Date || t == DeclaredType::Timestamp || t == DeclaredType::TimestampTz;
}
bool HasTime(DeclaredType t) {
    return t == DeclaredType::Time || t == DeclaredType::TimeTz || t == DeclaredType::Timestamp ||
           t == DeclaredType::TimestampTz;
}
bool IsDateOrTime(DeclaredType t) { return HasDate(t) || HasTime(t); }
bool IsBlob(DeclaredType t) { return t == DeclaredType::TextBlob || t == DeclaredType::BinaryBlob; }
bool HoldsCharacters(DeclaredType t) { return IsText(t) || t == DeclaredType::TextBlob; }

// The largest unscaled value of an exact number's storage, and its digits.
// The engine checks values against the storage, not the declared precision.
__int128 StorageMaximum(DeclaredType t) {
    // The default stands for BIGINT. Callers ask for exact types alone, so another type would
    // silently get BIGINT's maximum instead of an error.
    switch (t) {
        case DeclaredType::SmallInt: return 32767;
        case DeclaredType::Integer: return 2147483647;
        // All bits set, shifted right once as an unsigned number, clears the sign bit and leaves
        // 2^127 - 1, a value for which C++ has no literal.
        case DeclaredType::Int128: return static_cast<__int128>(~static_cast<unsigned __int128>(0) >> 1);
        default: return static_cast<__int128>(9223372036854775807LL);
    }
}
// Digits of StorageMaximum's value: 32767 has 5, and 2^127 - 1, about 1.7 * 10^38, has 39. The two
// switches must agree for each type.
int StorageDigits(DeclaredType t) {
    switch (t) {
        case DeclaredType::SmallInt: return 5;
        case DeclaredType::Integer: return 10;
        case DeclaredType::Int128: return 39;
        default: return 19;
    }
}
// Significant decimal digits an approximate or decimal floating number
// always keeps.
int SignificantDigits(DeclaredType t) {
    switch (t) {
        case DeclaredType::Float: return 7;
        case DeclaredType::DecFloat16: return 16;
        case DeclaredType::DecFloat34: return 34;
        default: return 15;
    }
}
// The largest power of ten an approximate or decimal floating number reaches.
int LargestExponent(DeclaredType t) {
    switch (t) {
        case DeclaredType::Float: return 38;
        case DeclaredType::DecFloat16: return 384;
        case DeclaredType::DecFloat34: return 6144;
        default: return 308;
    }
}

// Exact for n up to 38; 10^39 is beyond a signed 128-bit integer and would overflow, which is
// undefined behaviour. Zero or a negative n gives 1.
__int128 Pow10(int n) {
    __int128 p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// The longest text the import writes for a value of this type (numbers with
// a sign and a point, dates as YYYY-MM-DD, times with ten-thousandths);
// nothing for blobs, which have no bound.
std::optional<int> LongestText(const DeclaredColumn& c) {
    switch (c.type) {
        case DeclaredType::Char:
        case DeclaredType::Varchar: return c.characters;
        case DeclaredType::SmallInt:
        case DeclaredType::Integer:
        case DeclaredType::BigInt:
        case DeclaredType::Int128: {
            // A value below one is written with a zero before the point, so there are at least
            // decimals + 1 digits. A SMALLINT with 2 decimals gives max(5, 3) = 5 and the length 1
            // + 5 + 1 = 7, as in -327.67; with 5 decimals it gives 6 and the length 8, as in
            // -0.32767.
            const int digits = std::max(StorageDigits(c.type), c.decimals + 1);
            return 1 + digits + (c.decimals > 0 ? 1 : 0);
        }
        case DeclaredType::Float:
        case DeclaredType::Double: return 22;  // -1.23456789012346e+308
        case DeclaredType::Date: return 10;
        case DeclaredType::Time: return 13;
        // A date of 10 characters, a separator and a time of 13.
        case DeclaredType::Timestamp: return 24;
        case DeclaredType::Boolean: return 5;  // FALSE
        case DeclaredType::DecFloat16: return 23;    // -9.999999999999999E+384
        // Counted as for DECFLOAT(16): sign, one digit, point, 33 digits and E+6144 make 1 + 1 + 1
        // + 33 + 6 = 42.
        case DeclaredType::DecFloat34: return 42;
        case DeclaredType::TimeTz: return 46;        // with the longest region name
        case DeclaredType::TimestampTz: return 58;
        case DeclaredType::TextBlob:
        case DeclaredType::BinaryBlob:
        case DeclaredType::Other: break;
    }
    // CheckPair takes no value as "longer than the destination may hold", so a blob going into a
    // CHAR or VARCHAR is reported whatever the destination's length.
    return std::nullopt;
}

// Builds the findings of one origin and destination pair. It keeps references to both columns and
// to the caller's vector, so it must not outlive them; CheckPair makes one on its stack for each
// pair.
class FindingList {
public:
    FindingList(const DeclaredColumn& origin, const DeclaredColumn& destination, std::vector<MappingFinding>& out)
        : origin_(origin), destination_(destination), out_(out) {}

    void Add(FindingKind kind, FindingSeverity severity, const std::string& what) {
        // The initializers follow the member order of MappingFinding, and its first six strings
        // would swap without a compile error. The message reads like "NAME VARCHAR(40) <- TITLE
        // VARCHAR(100): ...". The trigger member keeps its empty default.
        MappingFinding f{kind,
                         severity,
                         destination_.name,
                         origin_.name,
                         destination_.TypeText(),
                         origin_.TypeText(),
                         destination_.name + " " + destination_.TypeText() + " <- " + origin_.name + " " +
                             origin_.TypeText() + ": " + what};
        out_.push_back(std::move(f));
    }
    // A field left out is left empty, which a NOT NULL field refuses; a
    // value that can't be converted refuses its row, and with a NOT NULL
    // field the rows without one are refused too.
    FindingSeverity LostValue() const {
        // This must stay in step with LeftOutText and UnconvertedText, which put the same notNull
        // test into words; otherwise a finding's severity would contradict its message.
        return destination_.notNull ? FindingSeverity::RefusesEveryRow : FindingSeverity::MayLoseData;
    }
    std::string LeftOutText() const {
        return destination_.notNull ? "every row is refused" : "the field is left empty";
    }
    std::string UnconvertedText() const {
        return destination_.notNull ? "every row is refused" : "a row with a value there is refused";
    }

private:
    const DeclaredColumn& origin_;
    const DeclaredColumn& destination_;
    std::vector<MappingFinding>& out_;
};

// Whether an exact number's largest value, o.max / 10^o.dec, is beyond d's.
bool ExactMayOverflow(const DeclaredColumn& o, const DeclaredColumn& d) {
    // With equal storage the one with more decimals has the smaller range: an INTEGER storage
    // reaches 21474836.47 with 2 decimals but only 214748.3647 with 4.
    if (o.type == d.type) return d.decimals > o.decimals;
    // Cross-multiplying compares the two maxima without dividing, so nothing is rounded. SMALLINT
    // with 0 decimals into INTEGER with 4 gives 327,670,000 against 2,147,483,647 and fits; with 5
    // decimals it gives 3,276,700,000 and may overflow. For 64-bit storage and 18 decimals a
    // product is about 9.2 * 10^36, still within 128 bits.
    if (o.type != DeclaredType::Int128 && d.type != DeclaredType::Int128)
        return StorageMaximum(o.type) * Pow10(d.decimals) > StorageMaximum(d.type) * Pow10(o.decimals);
    // 128 bits can't hold the products: the storages differ by far more than
    // a long double's error.
    const auto largest = [](const DeclaredColumn& c) {
        return static_cast<long double>(StorageMaximum(c.type)) / static_cast<long double>(Pow10(c.decimals));
    };
    return largest(o) > largest(d);
}

// Both types must be numbers, which CheckPair has made sure of. One pair can give several
// findings: a DECFLOAT into an INTEGER reports special numbers, overflow and lost decimals.
void CheckNumbers(const DeclaredColumn& o, const DeclaredColumn& d, FindingList& list) {
    const auto lossy = FindingSeverity::MayLoseData;
    const std::string refused = "a row with such a value is refused";
    if (IsDecFloat(o.type) && !IsDecFloat(d.type))
        list.Add(FindingKind::SpecialNumbers, lossy,
                 "NaN, sNaN, Infinity and -Infinity have no " + d.TypeText() + " value; " + refused);
    if (IsExact(d.type)) {
        // A floating origin declares neither a bound nor a scale that would fit an exact
        // destination, so both findings are given. Between exact types each is worked out on its
        // own.
        bool overflow = !IsExact(o.type);
        bool decimals = !IsExact(o.type);
        if (IsExact(o.type)) {
            overflow = ExactMayOverflow(o, d);
            decimals = o.decimals > d.decimals;
        }
        if (overflow)
            list.Add(FindingKind::NumberMayOverflow, lossy,
                     "numbers may be too large for the destination; " + refused);
        if (decimals)
            list.Add(FindingKind::NumberMayLoseDecimals, lossy,
                     "numbers may lose decimals (rounded to " + std::to_string(d.decimals) + ")");
        return;
    }
    // Into an approximate or a decimal floating number.
    const int kept = SignificantDigits(d.type);
    // The origin counts with its storage's digits, not its declared precision. BIGINT holds 19 and
    // DOUBLE keeps 15, so that pair is reported; INTEGER's 10 pass into DOUBLE but not into FLOAT,
    // which keeps 7.
    const int held = IsExact(o.type) ? StorageDigits(o.type) : SignificantDigits(o.type);
    if (held > kept)
        list.Add(FindingKind::NumberMayLoseDigits, lossy,
                 "numbers may lose digits (about " + std::to_string(kept) + " significant digits are kept)");
    // Exact origins are left out because their largest value, about 1.7 * 10^38, is within even
    // FLOAT's range. DOUBLE into FLOAT compares 308 with 38 and is reported.
    if (!IsExact(o.type) && LargestExponent(o.type) > LargestExponent(d.type))
        list.Add(FindingKind::NumberMayOverflow, lossy,
                 "numbers may be too large for the destination; " + refused);
}

// A NONE text going into a field of a character set is taken as a text of
// the origin connection's set: a row whose text is not one is refused, unless
// every byte is a character of that set.
void CheckNoneText(const DeclaredColumn& o, const DeclaredColumn& d, int connectionCharset, FindingList& list) {
    // The destination must hold characters too: NONE texts going into a number or a binary blob
    // are not decoded as texts for a character set.
    if (!HoldsCharacters(o.type) || !HoldsCharacters(d.type) || o.charsetId != kCharsetNone) return;
    const CharsetInfo* target = CharsetById(d.charsetId);
    // A destination set that is unknown or has no iconvName gives no finding. Neither does a
    // connection set in which every byte is a character, since no text can then be refused as
    // unreadable in it.
    if (!target || target->iconvName.empty() || EveryByteIsACharacter(connectionCharset)) return;
    const CharsetInfo* connection = CharsetById(connectionCharset);
    const std::string how = connection && !connection->iconvName.empty()
                                ? "they are read as texts of " + std::string(connection->name) +
                                      ", the origin connection's character set, and a row whose text is not one is "
                                      "refused"
                                : "the origin connection has none either, so their bytes go as they are and a row "
                                  "the destination can't read is refused";
    list.Add(FindingKind::TextWithoutCharset, FindingSeverity::MayLoseData,
             "the origin's texts have no character set (NONE): " + how +
                 "; connect the origin in the character set they are written in (WIN1252, ISO8859_1, ...)");
}

// The order of the tests matters: each early return settles a group of types, and the later tests
// rely on it. After the text destinations have returned, the destination is a number, a boolean, a
// date or a time.
void CheckPair(const DeclaredColumn& o, const DeclaredColumn& d, int originConnectionCharset,
               std::vector<MappingFinding>& out) {
    FindingList list(o, d, out);
    if (o.IsArray() || d.IsArray()) {
        // Two columns with equal array shapes end the check here, before their element types could
        // be judged as if they were plain values. A plain column against an array fails this
        // comparison and is reported.
        if (o.array == d.array) return;
        list.Add(FindingKind::CannotConvert, list.LostValue(),
                 "an array is copied only into an array of the same element type, dimensions and bounds; " +
                     list.LeftOutText());
        return;
    }
    // This finding does not end the check: a NONE VARCHAR(100) into a UTF8 VARCHAR(40) is reported
    // here and again as a text that may be cut. It must come before the return for blob
    // destinations, or text blobs would miss it.
    CheckNoneText(o, d, originConnectionCharset, list);
    if (o.type == DeclaredType::Other || d.type == DeclaredType::Other || IsBlob(d.type)) return;
    if (IsText(d.type)) {
        // Other origin types are measured by their written length: an INTEGER without decimals
        // takes up to 11 characters, so a VARCHAR(10) is reported and a VARCHAR(11) is not.
        const auto longest = LongestText(o);
        if (!longest || *longest > d.characters)
            list.Add(FindingKind::TextMayBeCut, FindingSeverity::MayLoseData,
                     "texts longer than " + std::to_string(d.characters) + " characters may be cut");
        return;
    }
    const bool textual = IsText(o.type) || o.type == DeclaredType::TextBlob;
    const char* wanted = IsNumber(d.type)                  ? "a number"
                         : d.type == DeclaredType::Boolean ? "TRUE or FALSE"
                                                           : "a date or time";
    // Whether a text converts depends on the text itself, so the declarations allow this one
    // finding and the numeric and date rules below are skipped. A binary blob is not textual and
    // falls through to CannotConvert.
    if (textual) {
        list.Add(FindingKind::TextMayNotConvert, FindingSeverity::MayLoseData,
                 std::string("texts that don't read as ") + wanted + " can't be stored; a row with such a text is "
                 "refused");
        return;
    }
    // A time of day alone goes only into a time.
    const bool dateOrTime = IsDateOrTime(o.type) && IsDateOrTime(d.type) &&
                            (HasDate(d.type) ? HasDate(o.type) : !HasDate(d.type) && HasTime(o.type));
    // Conversion is accepted within a kind only: number to number, boolean to boolean, and dates
    // or times by the rule above. TIMESTAMP into TIME and DATE into TIMESTAMP pass; TIME into
    // TIMESTAMP and DATE into TIME do not.
    const bool convertible = (IsNumber(o.type) && IsNumber(d.type)) || dateOrTime ||
                             (d.type == DeclaredType::Boolean && o.type == DeclaredType::Boolean);
    if (!convertible) {
        list.Add(FindingKind::CannotConvert, list.LostValue(),
                 "a " + o.TypeText() + " value can't be converted to " + d.TypeText() + "; " +
                     list.UnconvertedText());
        return;
    }
    if (IsNumber(d.type)) {
        CheckNumbers(o, d, list);
        return;
    }
    // Only an origin with both parts can lose one here. This and the zone test are independent, so
    // a timestamp with time zone going into a DATE gives both findings.
    if (HasDate(o.type) && HasTime(o.type) && !(HasDate(d.type) && HasTime(d.type)))
        list.Add(FindingKind::PartMayBeLost, FindingSeverity::MayLoseData,
                 d.type == DeclaredType::Date ? "the time of day may be lost" : "the date may be lost");
    if (IsZoned(o.type) && !IsZoned(d.type))
        list.Add(FindingKind::ZoneMayBeLost, FindingSeverity::MayLoseData,
                 "the time zone is lost: a value arrives as the origin server's CAST to " + d.TypeText() +
                     " gives it, in the origin connection's time zone");
}

// A column of a type the program can't read or write is left out of the
// copy: its values are never read, and a destination one is never written.
void CheckUnreadable(const DeclaredColumn& c, bool destination, std::vector<MappingFinding>& out) {
    // A default value counts here, unlike for an unpaired column in CheckMapping: this column is
    // not written at all, so its default can fill it, while an unpaired one is written as NULL.
    const bool refuses = destination && c.notNull && !c.hasDefault;
    std::string message = (destination ? "" : "origin field ") + c.name + " " + c.TypeText() +
                          ": the program can't read or write this type; the field is left out";
    if (refuses) message += " and, being NOT NULL, every row is refused";
    MappingFinding f{FindingKind::CannotRead,
                     refuses ? FindingSeverity::RefusesEveryRow : FindingSeverity::MayLoseData,
                     destination ? c.name : "",
                     destination ? "" : c.name,
                     destination ? c.TypeText() : "",
                     destination ? "" : c.TypeText(),
                     std::move(message)};
    out.push_back(std::move(f));
}

// Returns the first column of that name, or null. The pointer leads into `columns` and is valid as
// long as that vector is unchanged.
const DeclaredColumn* FindColumn(const std::vector<DeclaredColumn>& columns, const std::string& name) {
    for (const DeclaredColumn& c : columns)
        if (SameName(c.name, name)) return &c;
    return nullptr;
}

}  // namespace

std::optional<std::string> MappedOriginField(const std::vector<std::string>& mapping, const std::string& destination) {
    for (const std::string& line : mapping) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        if (!SameName(std::string_view(line).substr(0, eq), destination)) continue;
        // The first line naming the field decides, even when it is empty: with "A=" before "A=B",
        // A stays unmapped. Returning here rather than continuing keeps the later line from taking
        // over.
        if (eq + 1 == line.size()) return std::nullopt;
        // Whatever follows the first "=" is the origin name, further "=" signs included.
        return line.substr(eq + 1);
    }
    return std::nullopt;
}

std::vector<MappingFinding> CheckMapping(const std::vector<DeclaredColumn>& origin,
                                         const std::vector<DeclaredColumn>& destination,
                                         const std::vector<std::string>& mapping, int originConnectionCharset) {
    std::vector<MappingFinding> findings;
    // Without this return an origin with no columns would make each NOT NULL destination field
    // look unpaired. An empty destination needs no return: the loop below then has nothing to
    // visit.
    if (origin.empty()) return findings;
    if (!destination.empty())
        for (const DeclaredColumn& o : origin)
            if (o.Unreadable()) CheckUnreadable(o, false, findings);
    // The origin's unreadable columns, added above in origin order, come before the destination's
    // findings in the result.
    for (const DeclaredColumn& d : destination) {
        if (d.computed) continue;
        if (d.Unreadable()) {
            CheckUnreadable(d, true, findings);
            continue;
        }
        const auto name = MappedOriginField(mapping, d.name);
        const DeclaredColumn* o = name ? FindColumn(origin, *name) : nullptr;
        // An unreadable origin column is treated as absent, since it has already been reported and
        // its values are not read. A NOT NULL destination mapped to it therefore gets the unpaired
        // finding as well.
        if (o && o->Unreadable()) o = nullptr;
        if (o) {
            CheckPair(*o, d, originConnectionCharset, findings);
            continue;
        }
        // An unpaired field that allows NULL gives no finding: it is stored empty, as the mapping
        // says.
        if (!d.notNull) continue;
        // Every column goes into the insert, an unpaired one as NULL, so a
        // default value never applies.
        std::string message = d.name + " " + d.TypeText() + " is NOT NULL and has no origin field";
        if (d.hasDefault) message += "; its default value does not apply";
        message += ": every row is refused";
        findings.push_back({FindingKind::UnpairedNotNull, FindingSeverity::RefusesEveryRow, d.name, "",
                            d.TypeText(), "", std::move(message)});
    }
    return findings;
}

std::optional<MappingFinding> CheckMatchKey(const ExistingRowsChoice& choice,
                                            const std::vector<std::string>& primaryKey,
                                            const std::vector<DeclaredColumn>& origin,
                                            const std::vector<DeclaredColumn>& destination,
                                            const std::vector<std::string>& mapping) {
    if (choice.mode == ExistingRows::Refuse || origin.empty() || destination.empty()) return std::nullopt;
    std::vector<std::string> fields, paired;
    for (const DeclaredColumn& d : destination) {
        if (d.computed) continue;
        fields.push_back(d.name);
        const auto name = MappedOriginField(mapping, d.name);
        // A mapping to a name the origin lacks does not make a field paired, the same rule as in
        // CheckMapping.
        if (name && FindColumn(origin, *name)) paired.push_back(d.name);
    }
    const auto problem = MatchKeyProblem(choice, primaryKey, fields, paired);
    if (!problem) return std::nullopt;
    // Starts as a finding without a key and becomes KeyFieldUnpaired below when a chosen or
    // primary key exists. The message stays MatchKeyProblem's in both cases.
    MappingFinding finding{FindingKind::NoMatchKey, FindingSeverity::RefusesEveryRow, "", "", "", "", *problem};
    if (!choice.key.empty() || !primaryKey.empty()) {
        // The first key field that can't be used.
        finding.kind = FindingKind::KeyFieldUnpaired;
        // A chosen key takes the place of the primary key, which is used only when none is chosen.
        // With the key ID, REGION and only ID paired, the loop passes ID and names REGION.
        for (const std::string& name : choice.key.empty() ? primaryKey : choice.key) {
            const DeclaredColumn* d = FindColumn(destination, name);
            if (d && !d->computed && std::any_of(paired.begin(), paired.end(),
                                                 [&](const std::string& p) { return SameName(p, name); }))
                continue;
            // A key name that is no destination column is reported as the key spells it, with the
            // type left empty; otherwise the column's own spelling is used.
            finding.destinationField = d ? d->name : name;
            if (d) finding.destinationType = d->TypeText();
            break;
        }
    }
    return finding;
}

std::vector<MappingFinding> CheckTriggers(const std::vector<TableTrigger>& triggers, const std::string& table) {
    std::vector<MappingFinding> findings;
    for (const TableTrigger& t : triggers) {
        // Table names are compared exactly here, letter case included, unlike field names, which
        // go through SameName.
        if (t.table != table || !t.active || !t.beforeInsert) continue;
        // A field assigned by two triggers gives two findings, told apart by the trigger's name.
        // The mapping is not consulted, so the origin field and both types stay empty.
        for (const std::string& field : t.assigns)
            findings.push_back({FindingKind::TriggerAssigns, FindingSeverity::MayLoseData, field, "", "", "",
                                field + " is assigned by the trigger " + t.name +
                                    " before each insert: the stored value may not be the origin's",
                                t.name});
    }
    return findings;
}

// One finding of that severity is enough, and an empty list gives false.
bool RefusesEveryRow(const std::vector<MappingFinding>& findings) {
    return std::any_of(findings.begin(), findings.end(),
                       [](const MappingFinding& f) { return f.severity == FindingSeverity::RefusesEveryRow; });
}

}  // namespace tolvane::data
