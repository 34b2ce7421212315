/*
 * Moves one field from a data set's current row into another's pending row, in two steps. Plan
 * looks only at field definitions and slot layouts, and settles a mode and, where needed, a pair
 * of character sets. Run applies that choice to whatever row is current, so one plan serves many
 * rows as long as both layouts stay as they were. Values of matching form skip Value altogether;
 * ByValue is the fallback.
 */
#include "data/FieldCopy.h"

#include "data/Charset.h"
#include "data/Errors.h"
#include "data/FieldCodec.h"
#include "data/Messages.h"
#include "data/TableCursor.h"

#include <cstring>
#include <optional>

namespace tolvane::data {
namespace {

bool IsInteger(SlotType t) { return t == SlotType::Int16 || t == SlotType::Int32 || t == SlotType::Int64; }

}  // namespace

FieldCopy FieldCopy::Plan(const DataSet& from, int fromField, const DataSet& to, int toField, bool exact) {
    FieldCopy c;
    c.from_ = fromField;
    c.to_ = toField;
    c.exact_ = exact;
    const Slot& a = from.Layout().At(fromField);
    const Slot& b = to.Layout().At(toField);
    const FieldKind ka = from.Field(fromField).kind, kb = to.Field(toField).kind;
    // The first match wins. Two Bytes slots are copied directly only when both fields are Text or
    // neither is. Integers go Raw only with equal type and scale: Int16 into Int32 takes Integer
    // even at the same scale, because the slots differ.
    if (a.type == SlotType::BlobId && b.type == SlotType::BlobId)
        c.mode_ = Mode::BlobToBlob;
    else if (a.type == SlotType::BlobId && b.type == SlotType::Bytes && IsBlob(kb))
        c.mode_ = Mode::BlobToBytes;
    else if (a.type == SlotType::Bytes && b.type == SlotType::Bytes && (ka == FieldKind::Text) == (kb == FieldKind::Text))
        c.mode_ = Mode::Bytes;
    else if (IsInteger(a.type) && IsInteger(b.type) && ka != FieldKind::Float && kb != FieldKind::Float)
        c.mode_ = a.type == b.type && a.scale == b.scale ? Mode::Raw : Mode::Integer;
    else if (a.type == b.type && a.type != SlotType::Bytes && a.type != SlotType::BlobId && !IsInteger(a.type))
        c.mode_ = Mode::Raw;  // double, date, time, timestamp
    else
        c.mode_ = Mode::ByValue;
    const FieldDef& fa = from.Field(fromField);
    const FieldDef& fb = to.Field(toField);
    // Only text fields whose character set is known and has an iconv name can be converted; others
    // keep their bytes.
    auto characters = [](const FieldDef& f) {
        const CharsetInfo* cs = CharsetById(f.charsetId);
        return (f.kind == FieldKind::Text || f.kind == FieldKind::TextBlob) && cs && !cs->iconvName.empty();
    };
    if (characters(fa) && characters(fb) && fa.charsetId != fb.charsetId &&
        c.mode_ != Mode::Raw && c.mode_ != Mode::Integer) {
        c.transcode_ = true;
        c.fromCharset_ = fa.charsetId;
        c.toCharset_ = fb.charsetId;
    }
    return c;
}

// Converts by way of UTF-8 and replaces the text only once both steps succeed. On failure the row
// is marked refused before the throw.
void FieldCopy::Transcode(std::string& text, DataSet& to) const {
    std::optional<std::string> utf8 = ToUtf8(text, fromCharset_);
    std::optional<std::string> converted = utf8 ? FromUtf8(*utf8, toCharset_) : std::nullopt;
    if (!converted) {
        const std::string message = FormatMessage(msg::CharacterNotHeld, to.Field(to_).name);
        to.RefusePendingRow(message);
        throw DataError(message);
    }
    text = *std::move(converted);
}

void FieldCopy::Run(const DataSet& from, DataSet& to, std::string& blobBuffer) const {
    const RecordView source = from.CurrentRecord();
    EditRow& target = to.PendingRow();
    const RecordLayout& layout = to.Layout();
    if (mode_ == Mode::ByValue) {
        Value v = from.GetValue(from_);
        if (transcode_ && v.GetType() == Value::Type::Text) {
            std::string text = v.AsText();
            Transcode(text, to);
            v = Value::Text(std::move(text));
        }
        // An exact copy encodes straight into the slot, unless the value is null or the target is
        // a TableCursor; those go through SetValue.
        if (exact_ && !v.IsNull() && dynamic_cast<const TableCursor*>(&to) == nullptr) {
            // Copying rows in whole: any field, computed ones too.
            if (!EncodeSlot(layout, to_, v, target))
                throw DataError(FormatMessage(msg::FieldValueInvalid, to.Field(to_).name));
            to.MarkModified();
        } else {
            to.SetValue(to_, v);
        }
        return;
    }
    if (source.IsNull(from_)) {
        target.SetNull(to_, true);
        to.MarkModified();
        return;
    }
    switch (mode_) {
        case Mode::Raw:
            // Raw is planned only for equal slot types, so the target's size fits the source too.
            std::memcpy(target.Fixed(layout, to_), source.Fixed(from_), SlotSize(layout.At(to_).type));
            target.SetNull(to_, false);
            break;
        case Mode::Integer: {
            const Slot& a = from.Layout().At(from_);
            const Slot& b = layout.At(to_);
            const auto v = Rescale(LoadInteger(a.type, source.Fixed(from_)), -a.scale, -b.scale);
            // Fails when the value can't be rescaled or doesn't fit the target's integer type.
            if (!v || !StoreInteger(b.type, *v, target.Fixed(layout, to_)))
                throw DataError(FormatMessage(msg::FieldValueInvalid, to.Field(to_).name));
            target.SetNull(to_, false);
            break;
        }
        case Mode::Bytes: {
            std::string_view bytes = source.Bytes(from_);
            // Declared outside the branch because bytes may view it until the assign below.
            std::string converted;
            if (transcode_) {
                converted.assign(bytes);
                Transcode(converted, to);
                bytes = converted;
            }
            // Runs after conversion, so the cut applies to the text in the target's character set.
            // An empty text becomes null here, while an exact copy keeps it empty and not null.
            if (!exact_) {
                if (bytes.empty()) {
                    target.SetNull(to_, true);
                    break;
                }
                bytes = CutToSlot(layout.At(to_), bytes);
            }
            target.Bytes(to_).assign(bytes);
            target.SetNull(to_, false);
            break;
        }
        case Mode::BlobToBlob:
            from.ReadBlobInto(source.Fixed(from_), blobBuffer);
            if (transcode_) Transcode(blobBuffer, to);
            to.SetBlobContent(to_, blobBuffer);
            break;
        case Mode::BlobToBytes:
            // The target holds the blob's content in its own row, so it is read there directly
            // without blobBuffer.
            from.ReadBlobInto(source.Fixed(from_), target.Bytes(to_));
            if (transcode_) Transcode(target.Bytes(to_), to);
            target.SetNull(to_, false);
            break;
        case Mode::ByValue: break;
    }
    // The direct buffer writes above bypass SetValue, so the row is marked as changed here.
    to.MarkModified();
}

}  // namespace tolvane::data
