/*
 * Turns an entry text into its five parts and back. Parsing looks up the four separators once over
 * the whole text and then cuts the parts between those positions; a position of -1 means the
 * separator is absent and picks that part's fallback.
 */
#include "settings/IniPropSavEntry.h"

#include "settings/ExtIniFile.h"

namespace tolvane::settings {

namespace {

// The text from begin up to end (exclusive); empty when end comes first.
QString Between(const QString& s, qsizetype begin, qsizetype end) {
    return end > begin ? s.mid(begin, end - begin) : QString();
}

int Switch(const QString& text) {
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    // Empty text fails here too, so a "." or "#" with nothing after it throws; only an absent
    // separator leaves its switch at 0.
    if (!ok) throw ConvertError(QString("'%1' is not a valid integer value").arg(text).toStdString());
    return n;
}

}  // namespace

TSectionEntry ParseSectionEntry(const QString& entry) {
    const qsizetype plus = entry.indexOf(u'+');
    const qsizetype equals = entry.indexOf(u'=');
    // The last "." counts because a value may hold dots: "Form+Pic=a.bmp.1#0" gives the value
    // "a.bmp" and Save 1.
    const qsizetype dot = entry.lastIndexOf(u'.');
    const qsizetype hash = entry.indexOf(u'#');

    TSectionEntry e;
    if (plus < 0) {
        e.Section = entry;
        e.Ident = entry;
    } else {
        e.Section = entry.left(plus);
        if (equals >= 0)
            e.Ident = Between(entry, plus + 1, equals);
        else if (dot >= 0)
            e.Ident = Between(entry, plus + 1, dot);
        else
            e.Ident = entry.mid(plus + 1);
    }
    if (equals >= 0) e.Value = dot >= 0 ? Between(entry, equals + 1, dot) : entry.mid(equals + 1);
    if (dot >= 0) e.Save = Switch(hash >= 0 ? Between(entry, dot + 1, hash) : entry.mid(dot + 1));
    if (hash >= 0) e.Load = Switch(entry.mid(hash + 1));
    return e;
}

QString FormatSectionEntry(const TSectionEntry& e) {
    return e.Section + u'+' + e.Ident + u'=' + e.Value + u'.' + QString::number(e.Save) + u'#' +
           QString::number(e.Load);
}

}  // namespace tolvane::settings
