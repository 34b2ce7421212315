#pragma once
// A Sections entry of the form-state saver: "section+ident=value.save#load",
// where the two switches are decimal integers, non-zero meaning on.
//
// Parsing (positions of the first "+", the first "=", the last "." and the
// first "#"):
//   section  before the first "+"; the whole entry when it has no "+";
//   ident    after the first "+" up to the first "=", or up to the last "."
//            when there is no "=", or to the end when there is neither; the
//            whole entry when it has no "+";
//   value    after the first "=" up to the last ".", or to the end when there
//            is no "."; empty when there is no "=";
//   save     the integer after the last "." up to the first "#" (to the end
//            when there is no "#"); 0 when there is no ".";
//   load     the integer after the first "#"; 0 when there is no "#".
// A part whose end lies before its start is empty. So "Form+Height=.1#1" is
// saved and loaded, ".0#1" only loaded, ".1#0" and ".1" only saved.

#include <QString>

namespace tolvane::settings {

struct TSectionEntry {
    QString Section;
    QString Ident;
    QString Value;
    int Save = 0;
    int Load = 0;

    bool operator==(const TSectionEntry&) const = default;
};

// Throws ConvertError ("'<text>' is not a valid integer value") when a
// switch that is present is not an integer.
TSectionEntry ParseSectionEntry(const QString& entry);

// "%s+%s=%s.%d#%d" of the five parts.
QString FormatSectionEntry(const TSectionEntry& entry);

}  // namespace tolvane::settings
