#pragma once
// Copies a field's value from the current row of one data set into the
// pending row of another, between their row buffers: same forms by a plain
// copy, integers rescaled, blobs through a reused buffer; only values of
// different kinds go through Value.

#include "data/DataSet.h"

#include <string>

namespace tolvane::data {

class TableCursor;

class FieldCopy {
public:
    // How field `fromField` of `from` goes into field `toField` of `to`.
    // With `exact`, texts are copied as they are (an empty text stays empty);
    // otherwise a copy follows the rules of a written value (an empty text
    // clears the field, a long one is cut).
    static FieldCopy Plan(const DataSet& from, int fromField, const DataSet& to, int toField, bool exact);

    // Throws DataError (or ServerError for blobs) when the value can't be taken;
    // the target field then keeps what it had. A text the target's character
    // set can't hold also marks the target row refused (RefusePendingRow).
    void Run(const DataSet& from, DataSet& to, std::string& blobBuffer) const;

private:
    enum class Mode { Raw, Bytes, Integer, BlobToBlob, BlobToBytes, ByValue };
    // Texts whose two fields come in different character sets (connections
    // of different sets) are converted; one the target's set can't hold
    // refuses the target row rather than change a character.
    void Transcode(std::string& text, DataSet& to) const;
    Mode mode_ = Mode::ByValue;
    int fromCharset_ = 0, toCharset_ = 0;
    bool transcode_ = false;
    int from_ = 0;
    int to_ = 0;
    bool exact_ = false;
};

}  // namespace tolvane::data
