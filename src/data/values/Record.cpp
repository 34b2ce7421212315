/*
 * Lays out packed records and moves rows between that form and an editable one. A RecordLayout
 * fixes each slot's offset. An EditRow is sized by Reset or Load, changed in place, measured by
 * PackedSize and written out by PackInto. RowStore hands out the memory for packed rows and keeps
 * it until Clear. The same layout has to be used from start to end, since the bytes carry no
 * description of their slots.
 */
#include "data/values/Record.h"

#include "data/values/Charset.h"

#include <algorithm>

namespace tolvane::data {

std::string_view CutToSlot(const Slot& slot, std::string_view text) {
    if (!slot.maxLength && !slot.maxChars) return text;
    // No more bytes than characters allowed: nothing to count.
    if ((!slot.maxChars || text.size() <= slot.maxChars) && (!slot.maxLength || text.size() <= slot.maxLength))
        return text;
    return text.substr(0, WholeCharacterPrefix(text, slot.charsetId, slot.maxChars, slot.maxLength));
}

size_t SlotSize(SlotType t) {
    switch (t) {
        case SlotType::Boolean: return 1;
        case SlotType::Int16: return 2;
        case SlotType::Int32: return 4;
        case SlotType::Date: return 4;
        case SlotType::Time: return 4;
        case SlotType::Int64:
        case SlotType::Double:
        case SlotType::Timestamp:
        case SlotType::BlobId:
        case SlotType::ArrayId:
        case SlotType::Bytes: return 8;
    }
    return 8;
}

RecordLayout::RecordLayout(std::vector<Slot> slots, bool withRowId)
    : slots_(std::move(slots)), withRowId_(withRowId) {
    // The null bitmap takes one bit per field, rounded up to whole bytes: 9 fields need 2 bytes,
    // so the first slot starts at 6. Slots follow without padding and may be unaligned, hence the
    // memcpy access.
    uint32_t offset = 4 + static_cast<uint32_t>((slots_.size() + 7) / 8);
    for (Slot& s : slots_) {
        s.offset = offset;
        offset += static_cast<uint32_t>(SlotSize(s.type));
    }
    rowIdOffset_ = offset;
    if (withRowId_) offset += 8;
    fixedSize_ = offset;
}

void EditRow::Reset(const RecordLayout& layout) {
    fixed_.assign(layout.FixedSize(), 0);
    // A set bit means NULL; the spare bits of the last bitmap byte are set too.
    std::fill(fixed_.begin() + 4, fixed_.begin() + 4 + (layout.Count() + 7) / 8, 0xFF);
    bytes_.resize(static_cast<size_t>(layout.Count()));
    // Clearing keeps each string's capacity for the next row.
    for (auto& b : bytes_) b.clear();
}

void EditRow::Load(const RecordLayout& layout, RecordView record) {
    fixed_.assign(record.Data(), record.Data() + layout.FixedSize());
    bytes_.resize(static_cast<size_t>(layout.Count()));
    for (int i = 0; i < layout.Count(); ++i) {
        if (layout.At(i).type == SlotType::Bytes && !record.IsNull(i))
            bytes_[static_cast<size_t>(i)].assign(record.Bytes(i));
        else
            bytes_[static_cast<size_t>(i)].clear();
    }
}

size_t EditRow::PackedSize(const RecordLayout& layout) const {
    size_t size = layout.FixedSize();
    // The bytes of a NULL field are left out here and in PackInto alike; the two must agree, or
    // the record would overrun its room.
    for (int i = 0; i < layout.Count(); ++i)
        if (layout.At(i).type == SlotType::Bytes && !IsNull(i)) size += bytes_[static_cast<size_t>(i)].size();
    return size;
}

// Needs PackedSize bytes at out. The copied fixed part may hold an old total and old offsets, so
// every Bytes slot and the total are written anew. With a fixed size of 19 and one text "abc", the
// slot gets offset 19 and length 3, and the total becomes 22.
void EditRow::PackInto(const RecordLayout& layout, uint8_t* out) const {
    std::memcpy(out, fixed_.data(), layout.FixedSize());
    uint32_t total = static_cast<uint32_t>(layout.FixedSize());
    for (int i = 0; i < layout.Count(); ++i) {
        if (layout.At(i).type != SlotType::Bytes) continue;
        uint32_t len = 0;
        if (!IsNull(i)) {
            const std::string& b = bytes_[static_cast<size_t>(i)];
            len = static_cast<uint32_t>(b.size());
            std::memcpy(out + total, b.data(), len);
        }
        uint8_t* slot = out + layout.At(i).offset;
        std::memcpy(slot, &total, 4);
        std::memcpy(slot + 4, &len, 4);
        total += len;
    }
    std::memcpy(out, &total, 4);
}

uint8_t* RowStore::Allocate(size_t size, size_t typicalSize) {
    if (size > freeBytes_) {
        // What is left of the current block is given up. A record larger than a normal block gets
        // a block of its own size.
        const size_t blockSize = std::max(size, typicalSize * static_cast<size_t>(chunkRows_));
        blocks_.emplace_back(new uint8_t[blockSize]);
        free_ = blocks_.back().get();
        freeBytes_ = blockSize;
    }
    uint8_t* p = free_;
    free_ += size;
    freeBytes_ -= size;
    return p;
}

void RowStore::Clear() {
    rows_.clear();
    rows_.shrink_to_fit();
    blocks_.clear();
    free_ = nullptr;
    // With no bytes free, the next Allocate starts a new block instead of using released memory.
    freeBytes_ = 0;
}

}  // namespace tolvane::data
