#pragma once
// What a connection and a transaction need of the cursors that use them: they
// close the cursors when they end and tell them when they are gone. The cursors
// live a room above and implement it.

namespace tolvane::data {

class BoundCursor {
public:
    virtual bool Active() const = 0;
    // Closes the cursor before its connection detaches.
    virtual void CloseTable() = 0;
    // Closes the cursor before its transaction ends.
    virtual void ReleaseForEnd() = 0;
    virtual void ForgetDatabase() = 0;
    virtual void ForgetTransaction() = 0;

protected:
    ~BoundCursor() = default;
};

}  // namespace tolvane::data
