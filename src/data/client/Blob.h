#pragma once
// One RAII owner of a blob handle, move-only like the statement's. A blob
// still open when its owner goes away is ended quietly: a created one is
// cancelled (its contents never reach the database), an opened one closed.

#include <ibase.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane::data {

// The largest segment the client library moves in one call (its length is
// 16 bits). Over a server each segment written waits for its answer: a blob
// of 2 MB took 95 ms through 1 ms each way in segments of this size, 181 ms
// in segments of 32 kB.
inline constexpr size_t kBlobSegmentBytes = 65535;

class Blob {
public:
    Blob() = default;
    ~Blob();
    Blob(Blob&& other) noexcept;
    Blob& operator=(Blob&& other) noexcept;
    Blob(const Blob&) = delete;
    Blob& operator=(const Blob&) = delete;

    // Opens the blob of the given 8-byte id for reading. Throws ServerError.
    static Blob Open(isc_db_handle* db, isc_tr_handle* tr, const uint8_t* blobId);
    // Creates a new blob; its id is known once created. Throws ServerError.
    static Blob Create(isc_db_handle* db, isc_tr_handle* tr);

    // Every remaining byte of an opened blob, replacing out's contents.
    void ReadAll(std::string& out);
    // Appends to a created blob, in segments.
    void Write(std::string_view content);
    // Ends the blob; a created one then belongs to the transaction. Throws ServerError.
    void Close();

    bool IsOpen() const { return handle_ != 0; }
    const ISC_QUAD& Id() const { return id_; }

private:
    void EndQuietly() noexcept;

    isc_blob_handle handle_ = 0;
    ISC_QUAD id_{};
    bool created_ = false;
};

}  // namespace tolvane::data
