// The data-change sync log: a compact binary record of which identified data object was
// created or removed and which property of which object changed to which value.
//
// Records lie back to back, with no header, count or terminator (little-endian):
//   key       text "class.id" (32-bit byte count, then UTF-8)
//   operation byte: 1 Create, 2 Modify, 3 Remove
//   Modify only: property name (text), value tag (byte, DataType 1..7), the value
//     1 byte, 2 int32, 3 int64, 4 float, 5 double, 6 bool (1/0), 7 text
//
// A SyncDataBuilder records changes by putting a SyncDataProxy between a data object and
// the handler it reports to; a SyncDataParser replays a log as calls of its operations.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Vantor::Data {

enum class DataOperationType : int32_t { Unknow = 0, Create = 1, Modify = 2, Remove = 3 };

enum class DataType : int32_t {
    NullType = 0,
    ByteType = 1,
    IntType = 2,
    LongType = 3,
    FloatType = 4,
    DoubleType = 5,
    BoolType = 6,
    StringType = 7,
    ArrayType = 8,
    MapType = 9,
    ObjType = 10,
    MaxValue = 11,
};

// The enumerator's name, or null for a value without one.
const char* DataTypeName(int32_t value) noexcept;

// A class name that may be null: the log writes a null class name as the empty text and
// reads back null for a key without a class part.
using ClassName = std::optional<std::string_view>;

// Receives creations, removals and property changes. A null text value is written as
// the empty text.
class IDataHandler {
public:
    virtual ~IDataHandler() = default;
    virtual void Create(ClassName className, std::string_view id) = 0;
    virtual void Remove(ClassName className, std::string_view id) = 0;
    virtual void Modify(ClassName className, std::string_view id, std::string_view propName, int32_t value) = 0;
    virtual void Modify(ClassName className, std::string_view id, std::string_view propName, int64_t value) = 0;
    virtual void Modify(ClassName className, std::string_view id, std::string_view propName, float value) = 0;
    virtual void Modify(ClassName className, std::string_view id, std::string_view propName, double value) = 0;
    virtual void Modify(ClassName className, std::string_view id, std::string_view propName, std::string_view value) = 0;
    virtual void Modify(ClassName className, std::string_view id, std::string_view propName, bool value) = 0;
    virtual void Modify(ClassName className, std::string_view id, std::string_view propName, uint8_t value) = 0;

    // Texts given as C strings or std::string are text values (not booleans).
    void Modify(ClassName className, std::string_view id, std::string_view propName, const char* value) {
        Modify(className, id, propName, std::string_view(value ? value : ""));
    }
    void Modify(ClassName className, std::string_view id, std::string_view propName, const std::string& value) {
        Modify(className, id, propName, std::string_view(value));
    }
};

// A data object with an id, reporting each change to its handler.
class IDBObj {
public:
    virtual ~IDBObj() = default;
    virtual std::string Id() const = 0;
    virtual void SetId(std::string id) = 0;
    virtual std::shared_ptr<IDataHandler> DataHandler() const = 0;
    virtual void SetDataHandler(std::shared_ptr<IDataHandler> handler) = 0;
};

}  // namespace Vantor::Data

namespace Vantor::Data::Sync {

class SyncDataProxy;

// Records changes into an in-memory log.
class SyncDataBuilder {
public:
    SyncDataBuilder();

    // The log's bytes so far.
    const std::vector<uint8_t>& Buffer() const noexcept;
    int64_t Size() const noexcept;
    // Puts one proxy of this builder in front of the object's first handler that is not a
    // proxy (so proxies never stack and each change is recorded once).
    void AddDataObj(const std::shared_ptr<IDBObj>& obj);
    void AddCreateRecord(ClassName className, std::string_view id);
    void AddRemoveRecord(ClassName className, std::string_view id);
    std::vector<uint8_t> ToBytes() const;
    // Starts a new, empty log; proxies made before write into it too.
    void Clear();

    struct Log;  // the bytes, shared with this builder's proxies

private:
    friend class SyncDataProxy;
    std::shared_ptr<Log> log_;
};

// Writes each call's record to its builder's log, then forwards the call upstream (when set).
class SyncDataProxy final : public IDataHandler {
public:
    SyncDataProxy(const SyncDataBuilder& builder, std::shared_ptr<IDataHandler> upstream);

    const std::shared_ptr<IDataHandler>& Upstream() const noexcept { return upstream_; }

    using IDataHandler::Modify;
    void Create(ClassName className, std::string_view id) override;
    void Remove(ClassName className, std::string_view id) override;
    void Modify(ClassName className, std::string_view id, std::string_view propName, int32_t value) override;
    void Modify(ClassName className, std::string_view id, std::string_view propName, int64_t value) override;
    void Modify(ClassName className, std::string_view id, std::string_view propName, float value) override;
    void Modify(ClassName className, std::string_view id, std::string_view propName, double value) override;
    void Modify(ClassName className, std::string_view id, std::string_view propName, std::string_view value) override;
    void Modify(ClassName className, std::string_view id, std::string_view propName, bool value) override;
    void Modify(ClassName className, std::string_view id, std::string_view propName, uint8_t value) override;

private:
    std::shared_ptr<SyncDataBuilder::Log> log_;
    std::shared_ptr<IDataHandler> upstream_;
};

// Replays a log: StartBatch, one call per record, then EndBatch with the number of records.
// A log cut short, or one with an unknown operation or value tag, stops the replay without
// EndBatch (the records before it have been replayed).
class SyncDataParser : public IDataHandler {
public:
    virtual void StartBatch() = 0;
    virtual void EndBatch(int32_t count) = 0;

    void Parse(std::span<const uint8_t> data);
};

}  // namespace Vantor::Data::Sync
