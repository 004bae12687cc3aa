#pragma once
// A statement's input and output messages: the buffers the engine reads
// parameter values from and writes rows into, with their layouts.
// Parameters are laid out after the values given (text, integer, double,
// date, null), so the engine coerces them to the column types; rows come back
// in a few plain forms and are turned into QVariants.

#include <QVariant>

#include <string>
#include <vector>

namespace Firebird {
class IMessageMetadata;
class IStatement;
} // namespace Firebird

namespace talvera::db {

class Database;

// Column description of an open result.
struct Column {
    QString name;
    unsigned type = 0;
    int subType = 0;
    int scale = 0;
    unsigned length = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

class InputMessage {
public:
    InputMessage() = default;
    ~InputMessage();
    InputMessage(const InputMessage&) = delete;
    InputMessage& operator=(const InputMessage&) = delete;

    // Lays the values out for a statement whose parameters have these types
    // (`described` is the statement's own description, kept for nulls) and
    // writes them. The layout is rebuilt only when the kinds or text sizes
    // of the values change; a text is encoded again only when it changed.
    void fill(Firebird::IMessageMetadata* described, const std::vector<unsigned>& targetTypes,
              const std::vector<QVariant>& values, const Database& db);
    Firebird::IMessageMetadata* metadata() const { return metadata_; }
    void* buffer() { return buffer_.empty() ? nullptr : buffer_.data(); }
    // Forgets layout and encoded texts: the statement or the connection's
    // character set may have changed.
    void reset();

private:
    Firebird::IMessageMetadata* metadata_ = nullptr;
    std::vector<unsigned> shape_;       // kinds and text sizes the layout was built for
    std::vector<unsigned> shapeScratch_;
    std::vector<char> kinds_;
    std::vector<QByteArray> texts_;     // the encoded text parameters
    std::vector<QString> textSources_;  // the texts they were encoded from
    std::vector<unsigned char> buffer_;
    std::vector<std::pair<unsigned, unsigned>> offsets_; // value and null offsets
};

class OutputMessage {
public:
    OutputMessage() = default;
    ~OutputMessage();
    OutputMessage(const OutputMessage&) = delete;
    OutputMessage& operator=(const OutputMessage&) = delete;

    // Describes the statement's result: integers and texts as they are,
    // scaled numbers and floats as doubles, text blobs as long texts.
    void describe(Firebird::IStatement* statement, const Database& db);
    Firebird::IMessageMetadata* metadata() const { return metadata_; }
    unsigned char* buffer() { return buffer_.data(); }
    const std::vector<Column>& columns() const { return columns_; }
    // Turns the buffer's row into values.
    void decode(const Database& db);
    const std::vector<QVariant>& row() const { return row_; }
    void reset();

private:
    Firebird::IMessageMetadata* metadata_ = nullptr;
    std::vector<unsigned char> buffer_;
    std::vector<Column> columns_;
    std::vector<QVariant> row_;
    std::vector<std::string> lastText_; // raw text of the previous row, per column
};

// The type without its nullable bit.
inline unsigned baseType(unsigned type) { return type & ~1u; }

} // namespace talvera::db
