#pragma once
// Compact storage of rows in memory.
//
// A record is one row packed into a byte block:
//   [u32 total size][null bitmap][fixed slots][row id (8 bytes, optional)][variable data]
// Fixed slots hold numbers, dates, booleans, blob and array ids in the
// server's binary forms; a variable slot (text, blob contents, an array's
// slice) holds {u32 offset, u32 length} of its bytes in the variable part. Records are written once and never grow: an
// edited row is packed anew.

#include "data/values/FieldDef.h"
#include "data/values/Value.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::data {

enum class SlotType : uint8_t { Int16, Int32, Int64, Double, Date, Time, Timestamp, BlobId, Bytes, Boolean, ArrayId };

struct Slot {
    SlotType type = SlotType::Bytes;
    int8_t scale = 0;       // integer slots: value = stored * 10^scale
    uint32_t offset = 0;    // within the record
    uint32_t maxLength = 0; // Bytes slots of text fields: the field's size (0: unbounded)
    uint16_t maxChars = 0;  // text fields: the declared length in characters (0: unbounded)
    uint8_t charsetId = 0;  // text fields: the character set of the bytes
};

// The bytes of `text` that a text slot keeps: at most its declared characters
// and its size, never half a character.
std::string_view CutToSlot(const Slot& slot, std::string_view text);

size_t SlotSize(SlotType t);

class RecordLayout {
public:
    RecordLayout() = default;
    RecordLayout(std::vector<Slot> slots, bool withRowId);

    int Count() const { return static_cast<int>(slots_.size()); }
    const Slot& At(int i) const { return slots_[static_cast<size_t>(i)]; }
    size_t FixedSize() const { return fixedSize_; }
    bool HasRowId() const { return withRowId_; }
    uint32_t RowIdOffset() const { return rowIdOffset_; }
    uint32_t NullOffset() const { return 4; }

private:
    std::vector<Slot> slots_;
    bool withRowId_ = false;
    uint32_t rowIdOffset_ = 0;
    size_t fixedSize_ = 4;
};

// Read access to one packed record.
class RecordView {
public:
    RecordView(const RecordLayout& layout, const uint8_t* data) : layout_(&layout), data_(data) {}
    bool IsNull(int i) const {
        return (data_[layout_->NullOffset() + static_cast<size_t>(i) / 8] >> (i % 8)) & 1;
    }
    const uint8_t* Fixed(int i) const { return data_ + layout_->At(i).offset; }
    std::string_view Bytes(int i) const {
        uint32_t off, len;
        std::memcpy(&off, Fixed(i), 4);
        std::memcpy(&len, Fixed(i) + 4, 4);
        return {reinterpret_cast<const char*>(data_) + off, len};
    }
    const uint8_t* RowId() const { return data_ + layout_->RowIdOffset(); }
    const uint8_t* Data() const { return data_; }
    uint32_t Size() const {
        uint32_t s;
        std::memcpy(&s, data_, 4);
        return s;
    }

private:
    const RecordLayout* layout_;
    const uint8_t* data_;
};

// One row being written: the fixed part as in a record, variable values kept
// in strings whose capacity is reused from row to row.
class EditRow {
public:
    void Reset(const RecordLayout& layout);  // every field NULL, row id zero
    void Load(const RecordLayout& layout, RecordView record);

    bool IsNull(int i) const { return (fixed_[4 + static_cast<size_t>(i) / 8] >> (i % 8)) & 1; }
    void SetNull(int i, bool null) {
        uint8_t& b = fixed_[4 + static_cast<size_t>(i) / 8];
        b = static_cast<uint8_t>(null ? (b | (1u << (i % 8))) : (b & ~(1u << (i % 8))));
    }
    uint8_t* Fixed(const RecordLayout& layout, int i) { return fixed_.data() + layout.At(i).offset; }
    const uint8_t* Fixed(const RecordLayout& layout, int i) const { return fixed_.data() + layout.At(i).offset; }
    std::string& Bytes(int i) { return bytes_[static_cast<size_t>(i)]; }
    const std::string& Bytes(int i) const { return bytes_[static_cast<size_t>(i)]; }
    uint8_t* RowId(const RecordLayout& layout) { return fixed_.data() + layout.RowIdOffset(); }

    size_t PackedSize(const RecordLayout& layout) const;
    void PackInto(const RecordLayout& layout, uint8_t* out) const;

private:
    std::vector<uint8_t> fixed_;
    std::vector<std::string> bytes_;  // one per field; used by Bytes slots only
};

// Rows per block of the row cache, and per read when a data set reads on to
// its end, unless a cursor's BufferChunks says otherwise.
inline constexpr int kRowsPerBlock = 1000;

// The rows of a data set, in order. Records live in blocks that are
// allocated for `chunkRows` rows at a time.
class RowStore {
public:
    explicit RowStore(int chunkRows = kRowsPerBlock) : chunkRows_(chunkRows) {}
    void SetChunkRows(int rows) { chunkRows_ = rows > 0 ? rows : 1; }

    int Count() const { return static_cast<int>(rows_.size()); }
    const uint8_t* At(int row) const { return rows_[static_cast<size_t>(row)]; }

    // Room for a record of `size` bytes; the caller fills it at once.
    uint8_t* Allocate(size_t size, size_t typicalSize);
    void Append(uint8_t* record) { rows_.push_back(record); }
    void InsertAt(int row, uint8_t* record) { rows_.insert(rows_.begin() + row, record); }
    void Replace(int row, uint8_t* record) { rows_[static_cast<size_t>(row)] = record; }
    void Remove(int row) { rows_.erase(rows_.begin() + row); }
    void Clear();

private:
    int chunkRows_;
    std::vector<uint8_t*> rows_;
    std::vector<std::unique_ptr<uint8_t[]>> blocks_;
    uint8_t* free_ = nullptr;
    size_t freeBytes_ = 0;
};

}  // namespace tolvane::data
