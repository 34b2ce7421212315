#pragma once
// Copies a field's value from the current row of one data set into the
// pending row of another, between their row buffers: same forms by a plain
// copy, integers rescaled, blobs and array slices through a reused buffer;
// only values of different kinds go through Value.

#include "data/cursors/DataSet.h"

#include <string>

namespace tolvane::data {

class ServerError;
class TableCursor;
class ZonedTimeCast;

class FieldCopy {
public:
    // Whether a value of field `from` can be given to field `to` at all: an
    // array only to an array of the same shape (ArrayShape), nothing else to
    // an array. Other kinds are converted, or fail value by value in Run.
    static bool Copies(const FieldDef& from, const FieldDef& to);

    // How field `fromField` of `from` goes into field `toField` of `to`, two
    // fields that Copies. Values arrive as they are, an empty text or blob
    // as an empty one. With `exact` the whole row is being recorded (the
    // target is a memory table with the same fields): texts are not cut, and
    // computed fields are written too; otherwise a text longer than the
    // target takes is cut to it.
    static FieldCopy Plan(const DataSet& from, int fromField, const DataSet& to, int toField, bool exact);

    // Throws DataError (or ServerError for blobs and arrays) when the value
    // can't be taken; the target field then keeps what it had. A value the
    // target can't take (a text that doesn't read as a number or a date, a
    // number out of its range), a text the target's character set can't
    // hold, or a NONE text not valid in the character set of its connection
    // also marks the target row refused (RefusePendingRow), with a reason
    // that names the field and says what is wrong with the value.
    void Run(const DataSet& from, DataSet& to, std::string& buffer) const;

    // A zoned time or timestamp going into a field without a zone takes the
    // origin server's CAST of it (ZonedTimeCast::Needed).
    void CastZonesThrough(ZonedTimeCast* zones) { zones_ = zones; }

private:
    enum class Mode { Raw, Bytes, Integer, BlobToBlob, BlobToBytes, ArrayToArray, ArrayToBytes, ByValue };
    // Texts come in the character set of their field (see FieldDef), and a
    // NONE text in its connection's. Texts of two different sets are
    // converted; a NONE text going into a field of a character set is checked
    // to be a text of its connection's set. Either failure refuses the target
    // row rather than change a character.
    void Transcode(std::string& text, const DataSet& from, DataSet& to) const;
    void RefuseRow(DataSet& to, const std::string& message) const;
    // Why an array of the origin could not be read: for the texts of a NONE
    // column not valid in their connection's set, as for NONE texts.
    std::string ArrayNotRead(const DataSet& from, const ServerError& error) const;
    Mode mode_ = Mode::ByValue;
    int fromCharset_ = 0, toCharset_ = 0;
    bool transcode_ = false;
    bool fromNone_ = false;  // the origin's texts are NONE, taken in its connection's set
    int from_ = 0;
    int to_ = 0;
    bool exact_ = false;
    ZonedTimeCast* zones_ = nullptr;
};

}  // namespace tolvane::data
