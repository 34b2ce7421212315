// The origin read ahead against real databases: a window holds the same
// blob contents a cursor reads, short blobs taken many rows to a round trip,
// long ones and those the connection's character set can't hold read alone.
#include "ImportRun.h"

#include "data/copy/BlobPrefetch.h"
#include "data/copy/OriginReader.h"
#include "data/client/FbClient.h"
#include "data/client/StatusVector.h"

#include <cstring>
#include <functional>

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

namespace {

// Each row of `data` as text: its values, then its blobs' bytes.
std::vector<std::string> Rows(DataSet& data) {
    std::vector<std::string> rows;
    for (data.First(); !data.Eof(); data.Next()) {
        std::string row;
        for (int f = 0; f < data.FieldCount(); ++f) {
            const RecordView record = data.CurrentRecord();
            if (data.Layout().At(f).type == SlotType::BlobId && !record.IsNull(f)) {
                std::string bytes;
                data.ReadBlobInto(record.Fixed(f), bytes);
                row += Hex(bytes) + "|";
            } else {
                row += data.GetValue(f).ToText() + "|";
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// A table keyed by an integer, read from a Firebird 4 server with its client
// in slices of the key through several attachments that share the reader's
// snapshot: the same rows with their blobs, in the key's order, as one
// cursor reads, and none that another attachment commits meanwhile.
class SlicedOriginReaderTest : public ImportRunTest {
protected:
    void SetUp() override {
        TOLVANE_REQUIRE_BATCH_ROUTE(fb4);
        server = fb4;
        origin = std::make_unique<TestDatabase>(dir, "origen.fdb", 3, "UTF8");
    }

    // The rows the reader of `table` hands out, slicing as told; `meanwhile`
    // runs between the reader's start of its transaction and its reading.
    std::vector<std::string> Read(const std::string& table, OriginReader::Slicing slicing, int& slices,
                                  const std::function<void()>& meanwhile = {}) {
        Connection connection("IBDatabaseOrigen");
        Point(connection, *origin);
        Transaction transaction("IBTransactionOrigen", &connection);
        TableCursor cursor("IBTableOrigen", &connection, &transaction);
        cursor.SetTableName(table);
        cursor.OpenTable();
        OriginReader reader(cursor, table);
        if (meanwhile) meanwhile();
        reader.SetSlicing(slicing);
        reader.Start(2000, 2);
        std::vector<std::string> rows;
        while (std::unique_ptr<RowWindow> window = reader.Next())
            for (std::string& row : Rows(*window)) rows.push_back(std::move(row));
        slices = reader.Slices();
        cursor.CloseTable();
        return rows;
    }
};

TEST_F(SlicedOriginReaderTest, SlicesReadWhatOneCursorReadsInTheKeysOrder) {
    origin->Execute({"create table T (ID integer not null primary key, NOMBRE varchar(30), NOTA blob sub_type text)",
                     // Keys with gaps and below zero, stored out of their order.
                     "execute block as declare i integer = 45000; begin while (i >= 1) do begin "
                     "insert into T values (:i * 3 - 60000 + mod(:i, 2), 'fila ' || :i, "
                     "iif(mod(:i, 50) = 0, _UTF8 'nota ñ ' || :i, null)); i = i - 1; end end",
                     "create table E (ID bigint not null primary key, NOMBRE varchar(30))",
                     "insert into E values (-9223372036854775808, 'menor')",
                     "insert into E values (9223372036854775807, 'mayor')",
                     "insert into E values (0, 'cero')", "insert into E values (-1, 'menos uno')"});
    for (const char* table : {"T", "E"}) {
        SCOPED_TRACE(table);
        int alone = -1, sliced = -1;
        const std::vector<std::string> expected = Read(table, OriginReader::Slicing::Never, alone);
        const std::vector<std::string> got = Read(table, OriginReader::Slicing::WhereItCan, sliced);
        EXPECT_EQ(alone, 0);
        EXPECT_GT(sliced, 1);
        EXPECT_EQ(got, expected);
    }
    int sliced = 0;
    EXPECT_EQ(Read("T", OriginReader::Slicing::WhereItCan, sliced).size(), 45000u);

    // Rows another attachment commits after the reader's snapshot, in every slice.
    int before = 0;
    const std::vector<std::string> expected = Read("T", OriginReader::Slicing::Never, before);
    const std::vector<std::string> got = Read("T", OriginReader::Slicing::WhereItCan, sliced, [&] {
        Connection other("IBDatabaseDestino");
        Point(other, *origin);
        Transaction transaction("IBTransactionDestino", &other);
        transaction.BeginTransaction();
        for (const char* sql : {"insert into T (ID, NOMBRE) values (-70000, 'nueva')",
                                "insert into T (ID, NOMBRE) values (1000001, 'nueva')",
                                "update T set NOMBRE = 'cambiada' where ID between 10000 and 10010",
                                "delete from T where ID between 20000 and 20100"}) {
            ISC_STATUS_ARRAY status;
            FbClient::Api().isc_dsql_execute_immediate(status, other.Handle(), transaction.Handle(), 0, sql, 3,
                                                       nullptr);
            CheckStatus(status);
        }
        transaction.CommitTransaction();
    });
    EXPECT_GT(sliced, 1);
    EXPECT_EQ(got, expected);
}

}  // namespace
