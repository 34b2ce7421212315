// The origin read ahead against real databases: a window holds the same
// blob contents a cursor reads, short blobs taken many rows to a round trip,
// long ones and those the connection's character set can't hold read alone.
#include "ImportRun.h"

#include "data/copy/BlobPrefetch.h"
#include "data/copy/OriginReader.h"

#include <cstring>

using namespace tolvane::data;
using namespace tolvane::test;

namespace {

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : bytes) hex += {digits[c >> 4], digits[c & 15]};
    return hex;
}

// Each blob of each row as `data` reads it: its bytes in hex, "<null>", or
// the failure.
std::vector<std::string> Blobs(DataSet& data) {
    std::vector<std::string> seen;
    for (data.First(); !data.Eof(); data.Next()) {
        const RecordView record = data.CurrentRecord();
        for (int f = 0; f < data.FieldCount(); ++f) {
            if (data.Layout().At(f).type != SlotType::BlobId) continue;
            if (record.IsNull(f)) {
                seen.push_back("<null>");
                continue;
            }
            std::string bytes;
            try {
                data.ReadBlobInto(record.Fixed(f), bytes);
                seen.push_back(Hex(bytes));
            } catch (const DataError& e) {
                seen.push_back(std::string("failed: ") + e.what());
            }
        }
    }
    return seen;
}

class OriginReaderTest : public ImportRunTest {};

INSTANTIATE_TEST_SUITE_P(Engines, OriginReaderTest, ::testing::Values(Engine::Embedded, Engine::Server), EngineName);

TEST_P(OriginReaderTest, WindowsHoldTheBlobsTheCursorReads) {
    const std::string longest = std::to_string(BlobPrefetch::kLongest);
    origin->Execute(
        {"create table B (ID integer not null primary key, W blob sub_type text character set WIN1252, "
         "U blob sub_type text character set UTF8, N blob sub_type text character set NONE, O blob sub_type 0, "
         "S blob sub_type -5)",
         "insert into B values (1, _UTF8 'Año €', _UTF8 'ñandú', x'41F1', x'00FF00', null)",
         "insert into B (ID) values (2)", "insert into B values (3, '', '', '', '', null)",
         "update B set S = O",
         // Just too long to be prefetched, and just short enough.
         "insert into B values (4, lpad('', " + longest + " + 1, _UTF8 'ñ'), lpad('', " + longest +
             ", _UTF8 'ú'), lpad('', " + longest + " + 1, 'x'), lpad('', " + longest + " + 1, 'y'), null)",
         "execute block as declare i integer = 5; begin while (i <= 300) do begin "
         "insert into B (ID, W, O) values (:i, 'fila ' || :i, 'bytes ' || :i); i = i + 1; end end"});
    for (const char* charset : {"UTF8", "WIN1252"}) {
        SCOPED_TRACE(charset);
        Connection connection("IBDatabaseOrigen");
        connection.SetCharacterSet(charset);
        Point(connection, *origin);
        Transaction transaction("IBTransactionOrigen", &connection);
        TableCursor cursor("IBTableOrigen", &connection, &transaction);
        cursor.SetTableName("B");
        cursor.OpenTable();
        cursor.FetchAllRows();
        const std::vector<std::string> expected = Blobs(cursor);
        ASSERT_EQ(expected.size(), 300u * 5);

        // Many rows to a round trip: what is prefetched is what a blob read gives.
        BlobPrefetch prefetch(cursor, "B", connection, transaction, 100);
        ASSERT_TRUE(prefetch.Usable());
        BlobPrefetch::Contents contents;
        prefetch.Read(cursor, 0, cursor.RecordCount(), contents);
        size_t matched = 0;
        for (cursor.First(); !cursor.Eof(); cursor.Next())
            for (int f = 1; f <= 5; ++f) {
                const RecordView record = cursor.CurrentRecord();
                if (record.IsNull(f)) continue;
                uint64_t id;
                std::memcpy(&id, record.Fixed(f), sizeof id);
                const auto held = contents.find(id);
                if (held == contents.end()) continue;
                ++matched;
                std::string bytes;
                cursor.ReadBlobInto(record.Fixed(f), bytes);
                EXPECT_EQ(Hex(held->second), Hex(bytes)) << cursor.GetValue(0).ToText();
            }
        // Rows 1 to 4: 14 blobs, 3 too long; rows 5 to 300: 2 each.
        EXPECT_EQ(matched, 11u + 296 * 2);

        OriginReader reader(cursor, "B");
        reader.Start(50, 2);
        std::vector<std::string> read;
        while (std::unique_ptr<RowWindow> window = reader.Next())
            for (std::string& blob : Blobs(*window)) read.push_back(std::move(blob));
        EXPECT_EQ(read, expected);
        cursor.CloseTable();
    }
}

}  // namespace
