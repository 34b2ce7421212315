#pragma once
// The few object interfaces of the Firebird 4 client library that the batch
// of messages (MessageBatch) calls, declared here because the headers the
// build has are Firebird 3's, which lack the batch.
//
// Every interface object is a pointer to its table of methods; a table
// begins with a reserved word and the interface's version, then holds its
// methods in the order of the library's interface definition, those of the
// interfaces it derives from first. A method an older library lacks is past
// the end of its table: call it only when Version() says it is there. Only
// the methods called are typed; the others are placeholders that keep the
// order.

#include <ibase.h>

#include <cstdint>

namespace tolvane::data::fbi {

struct Status;
struct Transaction;
struct MessageMetadata;
struct MetadataBuilder;
struct Statement;
struct Batch;
struct BatchCompletionState;

using Unused = void (*)();

// What each object starts with.
struct Object {
    void* reserved;
    const void* table;
    template <typename Table>
    const Table& Methods() const {
        return *static_cast<const Table*>(table);
    }
};

struct VersionedTable {
    void* reserved;
    uintptr_t version;
};

struct ReferenceCountedTable : VersionedTable {
    void (*addRef)(Object* self);
    int (*release)(Object* self);
};

struct DisposableTable : VersionedTable {
    void (*dispose)(Object* self);
};

// Versions: 1 for the base of all, 2 for a reference-counted or disposable
// interface's own methods, 3 for those of the interface itself, and one more
// for each later addition.
inline uintptr_t Version(const Object* object) { return object->Methods<VersionedTable>().version; }

struct StatusTable : DisposableTable {
    void (*init)(Status* self);
    unsigned (*getState)(const Status* self);
    Unused setErrors2, setWarnings2, setErrors, setWarnings;
    const intptr_t* (*getErrors)(const Status* self);
};
struct Status : Object {
    static constexpr unsigned kStateErrors = 0x02;
};

struct MasterTable : VersionedTable {
    Status* (*getStatus)(Object* self);
    Unused getDispatcher, getPluginManager, getTimerControl, getDtc, registerAttachment, registerTransaction;
    MetadataBuilder* (*getMetadataBuilder)(Object* self, Status* status, unsigned fieldCount);
};
struct Master : Object {};

struct TransactionTable : ReferenceCountedTable {};
struct Transaction : Object {};

struct MessageMetadataTable : ReferenceCountedTable {
    Unused getCount, getField, getRelation, getOwner, getAlias, getType, isNullable, getSubType, getLength,
        getScale, getCharSet;
    unsigned (*getOffset)(MessageMetadata* self, Status* status, unsigned index);
    unsigned (*getNullOffset)(MessageMetadata* self, Status* status, unsigned index);
    Unused getBuilder;
    unsigned (*getMessageLength)(MessageMetadata* self, Status* status);
    // Version 4 (Firebird 4) on.
    unsigned (*getAlignment)(MessageMetadata* self, Status* status);
    unsigned (*getAlignedLength)(MessageMetadata* self, Status* status);
};
struct MessageMetadata : Object {};

struct MetadataBuilderTable : ReferenceCountedTable {
    void (*setType)(MetadataBuilder* self, Status* status, unsigned index, unsigned type);
    void (*setSubType)(MetadataBuilder* self, Status* status, unsigned index, int subType);
    void (*setLength)(MetadataBuilder* self, Status* status, unsigned index, unsigned length);
    void (*setCharSet)(MetadataBuilder* self, Status* status, unsigned index, unsigned charSet);
    void (*setScale)(MetadataBuilder* self, Status* status, unsigned index, int scale);
    Unused truncate, moveNameToIndex, remove, addField;
    MessageMetadata* (*getMetadata)(MetadataBuilder* self, Status* status);
};
struct MetadataBuilder : Object {};

struct StatementTable : ReferenceCountedTable {
    Unused getInfo, getType, getPlan, getAffectedRecords, getInputMetadata, getOutputMetadata, execute,
        openCursor, setCursorName, deprecatedFree, getFlags;
    // Version 4 (Firebird 4) on.
    Unused getTimeout, setTimeout;
    Batch* (*createBatch)(Statement* self, Status* status, MessageMetadata* inMetadata, unsigned parLength,
                          const unsigned char* par);
};
struct Statement : Object {
    static constexpr uintptr_t kBatchVersion = 4;
};

struct BatchTable : ReferenceCountedTable {
    void (*add)(Batch* self, Status* status, unsigned count, const void* inBuffer);
    void (*addBlob)(Batch* self, Status* status, unsigned length, const void* inBuffer, ISC_QUAD* blobId,
                    unsigned parLength, const unsigned char* par);
    void (*appendBlobData)(Batch* self, Status* status, unsigned length, const void* inBuffer);
    Unused addBlobStream;
    void (*registerBlob)(Batch* self, Status* status, const ISC_QUAD* existingBlob, ISC_QUAD* blobId);
    BatchCompletionState* (*execute)(Batch* self, Status* status, Transaction* transaction);
    void (*cancel)(Batch* self, Status* status);
    Unused getBlobAlignment, getMetadata, setDefaultBpb;
    void (*deprecatedClose)(Batch* self, Status* status);
    // Version 4 (Firebird 4.0.1) on.
    void (*close)(Batch* self, Status* status);
};
struct Batch : Object {
    static constexpr unsigned char kVersion1 = 1;  // the parameter block's first byte
    static constexpr unsigned char kTagMultiError = 1;
    static constexpr unsigned char kTagBufferBytesSize = 3;
    static constexpr unsigned char kTagBlobPolicy = 4;
    static constexpr unsigned char kTagDetailedErrors = 5;
    static constexpr int kBlobIdEngine = 1;
    static constexpr uintptr_t kCloseVersion = 4;
};

struct BatchCompletionStateTable : DisposableTable {
    unsigned (*getSize)(BatchCompletionState* self, Status* status);
    int (*getState)(BatchCompletionState* self, Status* status, unsigned pos);
    unsigned (*findError)(BatchCompletionState* self, Status* status, unsigned pos);
    void (*getStatus)(BatchCompletionState* self, Status* status, Status* to, unsigned pos);
};
struct BatchCompletionState : Object {
    static constexpr int kExecuteFailed = -1;
    static constexpr unsigned kNoMoreErrors = 0xFFFFFFFF;
};

}  // namespace tolvane::data::fbi
