/*
 * Holds the user-visible texts as compile-time constants, with the helpers that complete them.
 * Texts containing "%s" go through FormatMessage, which fills placeholders strictly by position,
 * so a changed pattern must keep the order its callers pass. Texts without placeholders are used
 * directly, copied into a std::string where an exception is built from them.
 */
#pragma once
// The data layer's own messages, exactly as users read them.

#include <initializer_list>
#include <string>
#include <string_view>

namespace tolvane::data::msg {

// Takes one argument, the library's name.
inline constexpr std::string_view ClientLibraryMissing =
    "InterBase library %s not found in the path. Please install InterBase to use this functionality";
inline constexpr std::string_view DatabaseOpen = "Cannot perform operation -- DB is currently open";
// Starting a transaction without a connected database throws this text.
inline constexpr std::string_view DatabaseNotOpen = "Cannot perform operation -- DB is not open";
inline constexpr std::string_view DialectInvalid = "SQL Dialect Invalid";
inline constexpr std::string_view DatabaseNameMissing = "Database name is missing";
// Thrown when a transaction is started twice, and when its connection is changed while it runs.
inline constexpr std::string_view TransactionActive = "Transaction is active";
inline constexpr std::string_view TransactionNotActive = "Transaction is not active";
inline constexpr std::string_view DataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr std::string_view DataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr std::string_view DataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr std::string_view DataSetEmpty = "Cannot perform this operation on an empty dataset";
// With the argument ID this reads: Field 'ID' cannot be modified.
inline constexpr std::string_view FieldReadOnly = "Field '%s' cannot be modified";
inline constexpr std::string_view FieldRequired = "Field '%s' must have a value";
inline constexpr std::string_view FieldNotFound = "Field '%s' not found";
inline constexpr std::string_view FieldValueInvalid = "Invalid value for field '%s'";
inline constexpr std::string_view CharacterNotHeld = "Field '%s' can't hold a character of this text";
// A value the destination field can't take refuses its row: what is wrong with it.
inline constexpr std::string_view ValueTextNotRead = "Field '%s' can't hold the value: the text doesn't read as %s";
// Needs three arguments in this order: field, lowest value, highest value. With QTY, -32768 and
// 32767 it ends in "out of its range, -32768 to 32767".
inline constexpr std::string_view ValueOutOfRange =
    "Field '%s' can't hold the value: the number is out of its range, %s to %s";
// The second argument describes the value being refused, not the field.
inline constexpr std::string_view ValueOfOtherKind = "Field '%s' can't hold the value: %s can't be converted to it";
inline constexpr std::string_view FieldNotRead = "Field '%s' of the origin can't be read";
// The first argument is the field, the second the connection's character set; adjacent literals
// join into one text, so each piece keeps its own trailing space.
inline constexpr std::string_view NoneTextNotInConnectionSet =
    "Field '%s' has no character set (NONE) and its text is not valid %s, the character set of its connection: "
    "connect the origin in the character set its texts are written in (for a legacy database often WIN1252 "
    "or ISO8859_1)";
inline constexpr std::string_view NoTableName = "No Table Name assigned";
inline constexpr std::string_view NotEditing = "Dataset not in edit or insert mode";
inline constexpr std::string_view RowNotFound = "Record not found or changed by another user";
// Only the name is filled in; the '$' and '_' further on are ordinary characters.
inline constexpr std::string_view NameNotAllowedInDialect1 =
    "Name '%s' can't be written in SQL dialect 1: only letters, digits, '_' and '$', beginning with a letter";
inline constexpr std::string_view NameEmpty = "Empty name";
// The ImportCancelled exception carries this text.
inline constexpr std::string_view ImportCancelled = "Import cancelled";
inline constexpr std::string_view NothingToCopy =
    "nothing can be copied: no table of the origin has a table of the same name in the destination (views and "
    "system tables take no part)";
inline constexpr std::string_view NoTableChosen = "no table is chosen: nothing was copied";

}  // namespace tolvane::data::msg

namespace tolvane::data {

// Replaces each "%s" or "%d" of pattern, in order, by the next argument, its
// control characters escaped (the arguments are names).
std::string FormatMessage(std::string_view pattern, std::initializer_list<std::string_view> args);
// Spares callers the braces when a pattern has one placeholder. The inner braces select the list
// overload, so this does not call itself.
inline std::string FormatMessage(std::string_view pattern, std::string_view arg) {
    return FormatMessage(pattern, {arg});
}

// "Name: message", the form of messages that concern a whole object.
inline std::string Prefixed(std::string_view objectName, std::string_view message) {
    std::string text;
    // An empty name drops the colon too: "ORDERS" with "Empty name" gives "ORDERS: Empty name",
    // while "" gives just "Empty name". Neither part is escaped here.
    if (!objectName.empty()) {
        text.append(objectName);
        text.append(": ");
    }
    text.append(message);
    return text;
}

}  // namespace tolvane::data
