/*
 * Copies one field's value from the current row of one data set to the pending row of another.
 * Plan looks at the two fields once and settles the mode and whether texts change character set;
 * Run then follows that plan for each row without deciding again. A value that the destination
 * can't take goes through RefuseRow, which notes the reason on the pending row and throws. When a
 * whole row is being recorded as it is, values are written straight into the row's slots instead.
 */
#include "data/copy/FieldCopy.h"

#include "data/client/ArraySlice.h"
#include "data/common/Errors.h"
#include "data/common/Messages.h"
#include "data/copy/RowRefusalRules.h"
#include "data/copy/ZonedTimeCast.h"
#include "data/cursors/TableCursor.h"
#include "data/values/Charset.h"
#include "data/values/FieldCodec.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace tolvane::data {
namespace {

bool IsInteger(SlotType t) { return t == SlotType::Int16 || t == SlotType::Int32 || t == SlotType::Int64; }

bool HoldsCharacters(const FieldDef& f) { return f.kind == FieldKind::Text || f.kind == FieldKind::TextBlob; }

// A set without an iconv name can't be converted, so its values are treated as plain bytes.
bool HasCharacters(int charsetId) {
    const CharsetInfo* cs = CharsetById(charsetId);
    return cs && !cs->iconvName.empty();
}

}  // namespace

// An array goes only into an array of equal definition. Any other pair is accepted here, as
// ByValue takes what no closer mode fits; whether a value fits is found out row by row.
bool FieldCopy::Copies(const FieldDef& from, const FieldDef& to) {
    if (from.kind == FieldKind::Array || to.kind == FieldKind::Array)
        return from.kind == to.kind && from.array == to.array;
    return true;
}

FieldCopy FieldCopy::Plan(const DataSet& from, int fromField, const DataSet& to, int toField, bool exact) {
    FieldCopy c;
    c.from_ = fromField;
    c.to_ = toField;
    c.exact_ = exact;
    const Slot& a = from.Layout().At(fromField);
    const Slot& b = to.Layout().At(toField);
    const FieldDef& fa = from.Field(fromField);
    const FieldDef& fb = to.Field(toField);
    const FieldKind ka = fa.kind, kb = fb.kind;
    // The first condition that holds decides, from the way the slots store their values. Bytes go
    // over directly only when both fields are of kind Text or neither is; a mixed pair, like a
    // text into a blob slot, is left to ByValue.
    if (a.type == SlotType::BlobId && b.type == SlotType::BlobId)
        c.mode_ = Mode::BlobToBlob;
    else if (a.type == SlotType::BlobId && b.type == SlotType::Bytes && IsBlob(kb))
        c.mode_ = Mode::BlobToBytes;
    else if (a.type == SlotType::ArrayId && b.type == SlotType::ArrayId)
        c.mode_ = Mode::ArrayToArray;
    else if (a.type == SlotType::ArrayId && b.type == SlotType::Bytes)
        c.mode_ = Mode::ArrayToBytes;
    else if (a.type == SlotType::Bytes && b.type == SlotType::Bytes && (ka == FieldKind::Text) == (kb == FieldKind::Text))
        c.mode_ = Mode::Bytes;
    else if (IsInteger(a.type) && IsInteger(b.type))
        // Scaled integers keep every digit, also those held as Float.
        c.mode_ = a.type == b.type && a.scale == b.scale ? Mode::Raw : Mode::Integer;
    else if (a.type == b.type && a.type != SlotType::Bytes && a.type != SlotType::BlobId && !IsInteger(a.type))
        c.mode_ = Mode::Raw;  // double, date, time, timestamp, boolean
    else
        c.mode_ = Mode::ByValue;
    // Numbers, dates and the like hold no characters, so the rest doesn't concern them.
    if (c.mode_ == Mode::Raw || c.mode_ == Mode::Integer) return c;

    if (ka == FieldKind::Array || kb == FieldKind::Array) {
        // Texts of the elements in different sets, one shape.
        c.transcode_ = c.mode_ == Mode::ArrayToArray && fa.charsetId != fb.charsetId;
        return c;
    }
    // Bytes of no character set stay bytes, unless they go into a field of
    // one: then they are texts of their connection's set.
    if (!HoldsCharacters(fa) || !HoldsCharacters(fb) || !HasCharacters(fb.charsetId)) return c;
    // A text of set NONE carries no set of its own, so it is read as being in its connection's
    // set.
    c.fromNone_ = fa.charsetId == kCharsetNone;
    c.fromCharset_ = c.fromNone_ ? fa.connectionCharsetId : fa.charsetId;
    if (!HasCharacters(c.fromCharset_)) return c;
    c.toCharset_ = fb.charsetId;
    // A NONE text is transcoded even between equal sets, because its bytes have never been
    // checked: from a UTF8 connection into a UTF8 field they stay the same but must prove valid.
    c.transcode_ = c.fromCharset_ != c.toCharset_ || c.fromNone_;
    return c;
}

// Never returns. Callers rely on this and use an optional right after the check that calls it.
void FieldCopy::RefuseRow(DataSet& to, const std::string& message) const {
    to.RefusePendingRow(message);
    throw DataError(message);
}

// Converts by way of UTF-8, in place. The text is replaced only once both steps have succeeded.
// Needs a plan with transcode_ set, which guarantees that fromCharset_ is a known set.
void FieldCopy::Transcode(std::string& text, const DataSet& from, DataSet& to) const {
    std::optional<std::string> utf8 = ToUtf8(text, fromCharset_);
    // Only a NONE text gets this message, which names the origin field; other texts that can't be
    // decoded fall through to the refusal below, which names the destination field.
    if (!utf8 && fromNone_) {
        const CharsetInfo* cs = CharsetById(fromCharset_);
        RefuseRow(to, FormatMessage(msg::NoneTextNotInConnectionSet, {from.Field(from_).name, cs->name}));
    }
    if (fromCharset_ == toCharset_ && utf8) return;  // a NONE text valid in its connection's set
    std::optional<std::string> converted = utf8 ? FromUtf8(*utf8, toCharset_) : std::nullopt;
    if (!converted) RefuseRow(to, FormatMessage(msg::CharacterNotHeld, to.Field(to_).name));
    text = *std::move(converted);
}

// Words the refusal of an array that the server couldn't give. Malformed text in a NONE array is
// reported as such; anything else keeps the server's own message.
std::string FieldCopy::ArrayNotRead(const DataSet& from, const ServerError& error) const {
    const FieldDef& f = from.Field(from_);
    const CharsetInfo* connection = CharsetById(f.connectionCharsetId);
    const auto& codes = error.EngineCodes();
    // The whole list is searched because the code need not be the error's first.
    const bool malformed = std::find(codes.begin(), codes.end(), isc_malformed_string) != codes.end();
    if (f.array.charsetId == kCharsetNone && malformed && connection)
        return FormatMessage(msg::NoneTextNotInConnectionSet, {f.name, connection->name});
    return FormatMessage(msg::FieldNotRead, f.name) + ": " + error.what();
}

// Expects a current row in from and a pending row in to. The buffer is the caller's scratch space
// for blobs and arrays, and its old content is lost.
void FieldCopy::Run(const DataSet& from, DataSet& to, std::string& buffer) const {
    const RecordView source = from.CurrentRecord();
    EditRow& target = to.PendingRow();
    const RecordLayout& layout = to.Layout();
    // Recording a whole row writes every field, computed ones too.
    const bool direct = exact_ && dynamic_cast<const TableCursor*>(&to) == nullptr;
    // Handled before the NULL test below, since a Value carries its own NULL.
    if (mode_ == Mode::ByValue) {
        Value v = from.GetValue(from_);
        if (direct && v.IsNull()) {
            target.SetNull(to_, true);
        } else if (direct) {
            // Recording has no row to refuse, so a value that can't be encoded is thrown as a
            // plain error.
            if (EncodeSlot(layout, to_, v, target, EmptyText::Kept) != ValueFault::None)
                throw DataError(FormatMessage(msg::FieldValueInvalid, to.Field(to_).name));
        } else {
            // Only a non-empty text can be a time with a zone; when Plain gives nothing, the value
            // goes on unchanged.
            if (zones_ && v.GetType() == Value::Type::Text && !v.AsText().empty())
                if (auto plain = zones_->Plain(v.AsText(), to.Field(to_).kind)) v = Value::Text(std::move(*plain));
            if (transcode_ && v.GetType() == Value::Type::Text) {
                std::string text = v.AsText();
                Transcode(text, from, to);
                v = Value::Text(std::move(text));
            }
            // A value the field can't take is never a NULL in its place.
            if (const ValueFault fault = to.TakeValue(to_, v, EmptyText::Kept); fault != ValueFault::None)
                RefuseRow(to, ValueFaultMessage(fault, to.Field(to_).name, layout.At(to_), v));
            return;
        }
        to.MarkModified();
        return;
    }
    if (source.IsNull(from_)) {
        target.SetNull(to_, true);
        to.MarkModified();
        return;
    }
    switch (mode_) {
        case Mode::Raw:
            // Raw is planned only for equal slot types, so the size of one slot is right for both.
            std::memcpy(target.Fixed(layout, to_), source.Fixed(from_), SlotSize(layout.At(to_).type));
            target.SetNull(to_, false);
            break;
        case Mode::Integer: {
            const Slot& a = from.Layout().At(from_);
            const Slot& b = layout.At(to_);
            // Scales are negative counts of decimals, hence the minus signs: 12.34 held as 1234 at
            // scale -2 becomes 123400 at scale -4.
            const int64_t held = LoadInteger(a.type, source.Fixed(from_));
            const auto v = Rescale(held, -a.scale, -b.scale);
            // Fails either when the rescaled number can't be given or when the destination's type
            // is too narrow, as with 40,000 for an Int16, which ends at 32,767.
            if (!v || !StoreInteger(b.type, *v, target.Fixed(layout, to_))) {
                const std::string why = ValueFaultMessage(ValueFault::OutOfRange, to.Field(to_).name, b,
                                                          Value::Fixed(held, -a.scale));
                if (direct) throw DataError(why);
                RefuseRow(to, why);
            }
            target.SetNull(to_, false);
            break;
        }
        case Mode::Bytes: {
            std::string_view bytes = source.Bytes(from_);
            // Declared outside the block below because bytes may point into it until the assign.
            std::string converted;
            if (transcode_) {
                converted.assign(bytes);
                Transcode(converted, from, to);
                bytes = converted;
            }
            // Cut after transcoding, as conversion can change the length in bytes. An exact copy
            // keeps everything.
            if (!exact_) bytes = CutToSlot(layout.At(to_), bytes);
            target.Bytes(to_).assign(bytes);
            target.SetNull(to_, false);
            break;
        }
        case Mode::BlobToBlob:
            from.ReadBlobInto(source.Fixed(from_), buffer);
            if (transcode_) Transcode(buffer, from, to);
            to.SetBlobContent(to_, buffer, EmptyText::Kept);
            break;
        case Mode::BlobToBytes:
            // Read straight into the destination's slot, without the buffer, and transcoded there;
            // the NULL mark is cleared only when both have worked.
            from.ReadBlobInto(source.Fixed(from_), target.Bytes(to_));
            if (transcode_) Transcode(target.Bytes(to_), from, to);
            target.SetNull(to_, false);
            break;
        case Mode::ArrayToArray: {
            // The server takes and gives a whole array apart from its row:
            // one it can't is that row's refusal, never an empty field.
            try {
                from.ReadArrayInto(from_, source.Fixed(from_), buffer);
            } catch (const ServerError& e) {
                // Only errors that concern this row become its refusal. Any other goes on as it
                // came, so that it isn't taken for a fault of the row's data.
                if (!IsRowRefusal(e)) throw;
                RefuseRow(to, ArrayNotRead(from, e));
            }
            if (transcode_) {
                // An array's texts lie inside the slice, so they are converted element by element
                // by the two fields' definitions and not as one string.
                std::optional<std::string> converted = ConvertSlice(from.Field(from_), to.Field(to_), buffer);
                if (!converted) RefuseRow(to, FormatMessage(msg::CharacterNotHeld, to.Field(to_).name));
                buffer = *std::move(converted);
            }
            try {
                // The Text value is just a carrier for the slice's raw bytes.
                to.SetValue(to_, Value::Text(buffer));
            } catch (const ServerError& e) {
                if (!IsRowRefusal(e)) throw;
                RefuseRow(to, e.what());
            }
            break;
        }
        case Mode::ArrayToBytes:
            try {
                // Kept in the origin's own character set: Plan sets transcode_ for arrays only
                // from array to array.
                from.ReadArrayInto(from_, source.Fixed(from_), target.Bytes(to_));
                target.SetNull(to_, false);
            } catch (const ServerError& e) {
                // Recording a row refused for this very array: its reason says why.
                if (!IsRowRefusal(e)) throw;
                target.SetNull(to_, true);
            }
            break;
        case Mode::ByValue: break;
    }
    // Reached only when the value was written or recorded as NULL; a refusal has thrown before
    // this.
    to.MarkModified();
}

}  // namespace tolvane::data
