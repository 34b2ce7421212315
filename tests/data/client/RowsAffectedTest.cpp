// Reading the server's count of changed rows from its reply, with every
// length checked against the end of the reply.
#include "data/client/Statement.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tolvane::data;

namespace {

using Reply = std::vector<unsigned char>;

// A count item: item, length 4, the value least significant byte first.
void AddCount(Reply& r, unsigned char item, unsigned value) {
    r.insert(r.end(), {item, 4, 0, static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                       static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)});
}

// A records clause holding the given counts, closed as the server closes it.
Reply RecordsClause(unsigned selected, unsigned inserted, unsigned updated, unsigned deleted) {
    Reply counts;
    AddCount(counts, isc_info_req_select_count, selected);
    AddCount(counts, isc_info_req_insert_count, inserted);
    AddCount(counts, isc_info_req_update_count, updated);
    AddCount(counts, isc_info_req_delete_count, deleted);
    counts.push_back(isc_info_end);
    counts.push_back(isc_info_end);  // closes the reply
    const size_t length = counts.size() - 1;
    counts.insert(counts.begin(), {isc_info_sql_records, static_cast<unsigned char>(length),
                                   static_cast<unsigned char>(length >> 8)});
    return counts;
}

Reply Cut(Reply r, size_t size) {
    r.resize(size);
    return r;
}

Reply WithByte(Reply r, size_t at, unsigned char value) {
    r[at] = value;
    return r;
}

}  // namespace

TEST(RowsAffectedTest, ReadsWellFormedRepliesAndRefusesOthers) {
    const Reply full = RecordsClause(7, 1, 2, 300000);
    struct Case {
        const char* what;
        Reply reply;
        long expected;
    } cases[] = {
        {"inserts, updates and deletes count; selects don't", full, 300003},
        {"nothing changed", RecordsClause(5, 0, 0, 0), 0},
        {"an empty clause", {isc_info_sql_records, 0, 0, isc_info_end}, 0},
        {"the reply a buffer of zeros leaves: no clause", Reply(16, 0), -1},
        {"another item first", WithByte(full, 0, isc_info_truncated), -1},
        {"empty reply", {}, -1},
        {"only the item", {isc_info_sql_records}, -1},
        {"cut inside the clause length", Cut(full, 2), -1},
        {"clause longer than the reply", Cut(full, 20), -1},
        {"cut after a count's item", Cut(WithByte(full, 1, 8), 11), -1},
        {"a count longer than its clause", WithByte(full, 4, 200), -1},
        {"a count cut by the clause's end", WithByte(full, 1, 6), -1},
        {"a clause without its end mark ends at its length", {isc_info_sql_records, 7, 0, isc_info_req_delete_count, 4, 0, 5, 0, 0, 0}, 5},
        {"a clause length past the reply", WithByte(full, 2, 0xFF), -1},
    };
    for (const Case& c : cases) {
        // Each reply lives in a buffer of exactly its size, so a read past
        // its end is a read past the allocation.
        EXPECT_EQ(CountRowsAffected(c.reply.data(), c.reply.size()), c.expected) << c.what;
    }
}
