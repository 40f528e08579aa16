/*
 * Records object changes as back-to-back binary records and replays such bytes as calls. A
 * SyncDataProxy installed as an object's handler appends each call to the log it shares with its
 * SyncDataBuilder, then passes the call to the handler it displaced. SyncDataParser walks the
 * bytes with one moving offset and calls its own Create, Remove and Modify. Records carry no
 * overall length, so writer and reader must agree on field order, tags and value widths. The log
 * has no lock, so use from several threads needs outside ordering.
 */
#include "lite/SyncData.h"

#include <climits>
#include <optional>

#include "lite/DataUtils.h"
#include "lite/Log.h"

namespace Vantor::Data {

// A name's position is its enumerator's value, so the table must follow the enum's order and the
// bound of 12 its size. Parse passes raw tag bytes here, hence the range test.
const char* DataTypeName(int32_t value) noexcept {
    static const char* const names[] = {"NullType",   "ByteType", "IntType",    "LongType",
                                        "FloatType",  "DoubleType", "BoolType", "StringType",
                                        "ArrayType",  "MapType",  "ObjType",    "MaxValue"};
    return value >= 0 && value < 12 ? names[value] : nullptr;
}

}  // namespace Vantor::Data

namespace Vantor::Data::Sync {

// Held by shared pointer, so a proxy can go on writing after its builder is destroyed.
struct SyncDataBuilder::Log {
    std::vector<uint8_t> bytes;
};

namespace {

using Vantor::Utils::DataUtils;

// The record's key and operation: "class.id" as a text, then the operation byte.
void PutHead(std::vector<uint8_t>& b, ClassName className, std::string_view id, DataOperationType op) {
    // A null class name writes the same key as an empty one. The reader splits at the first dot,
    // so a class name must not hold one: class "a.b" with id "7" would come back as class "a", id
    // "b.7".
    std::string_view c = className.value_or(std::string_view());
    const size_t length = c.size() + 1 + id.size();
    // Checked before the first write, so a refused key leaves no partial record in the log.
    if (length > static_cast<size_t>(INT32_MAX))
        throw Vantor::Sys::ArgumentOutOfRangeException("Sync record key too long : " + std::to_string(length));
    // The length covers all three pieces, so the reader sees one ordinary text: "Item" and "7"
    // give 6, then "Item.7".
    DataUtils::Write(b, static_cast<int32_t>(length));
    b.insert(b.end(), c.begin(), c.end());
    b.push_back('.');
    b.insert(b.end(), id.begin(), id.end());
    // The cast selects a one-byte write; the enum itself is 32 bits wide, and Parse reads one
    // byte.
    DataUtils::Write(b, static_cast<uint8_t>(op));
}

// Writes everything but the value. The caller must append it at once, or the next record would be
// read as the value.
void PutModify(std::vector<uint8_t>& b, ClassName className, std::string_view id, std::string_view prop, DataType tag) {
    PutHead(b, className, id, DataOperationType::Modify);
    DataUtils::Write(b, prop);
    DataUtils::Write(b, static_cast<uint8_t>(tag));
}

// Reads one value of the record encoding at `pos`: the bytes used, or -1 when it does
// not fit. Offsets are taken from a view that starts there, so logs of any length read.
template <class T>
int64_t ReadAt(std::span<const uint8_t> d, int64_t pos, T& v) {
    // Tested first because a subspan starting past the end is undefined. A position equal to the
    // size is allowed and gives an empty view.
    if (pos < 0 || pos > static_cast<int64_t>(d.size())) return -1;
    return DataUtils::Read(d.subspan(static_cast<size_t>(pos)), 0, v);
}

int64_t ReadText(std::span<const uint8_t> d, int64_t pos, std::string& v) {
    std::optional<std::string> t;
    const int64_t n = ReadAt(d, pos, t);
    if (n < 0) return -1;
    v = std::move(*t);
    return n;
}

// Writes one Modify record with its value, then hands the call on upstream (when set).
template <class T>
void RecordModify(std::vector<uint8_t>& bytes, IDataHandler* upstream, DataType tag, ClassName className,
                  std::string_view id, std::string_view propName, T value) {
    // The tag must match T: the log does not store the value's width, so the parser relies on the
    // tag to know what to read.
    PutModify(bytes, className, id, propName, tag);
    DataUtils::Write(bytes, value);
    // T also selects the upstream overload, so the next handler gets the value in its original
    // type. If it throws, the record is already in the log.
    if (upstream) upstream->Modify(className, id, propName, value);
}

}  // namespace

// ---- SyncDataBuilder

SyncDataBuilder::SyncDataBuilder() : log_(std::make_shared<Log>()) {}

// Refers to the live log: later records appear in it and may move its storage, so do not keep
// pointers into it. ToBytes gives an independent copy.
const std::vector<uint8_t>& SyncDataBuilder::Buffer() const noexcept { return log_->bytes; }

int64_t SyncDataBuilder::Size() const noexcept { return static_cast<int64_t>(log_->bytes.size()); }

void SyncDataBuilder::AddDataObj(const std::shared_ptr<IDBObj>& obj) {
    if (!obj) return;
    // Strips proxies of any builder, not just this one. Adding an object to a second builder
    // therefore ends its recording in the first.
    std::shared_ptr<IDataHandler> handler = obj->DataHandler();
    while (auto proxy = std::dynamic_pointer_cast<SyncDataProxy>(handler)) handler = proxy->Upstream();
    // When no handler was there, the proxy has a null upstream and just records.
    obj->SetDataHandler(std::make_shared<SyncDataProxy>(*this, std::move(handler)));
}

// Goes to the log alone; unlike SyncDataProxy::Create, it informs no other handler.
void SyncDataBuilder::AddCreateRecord(ClassName className, std::string_view id) {
    PutHead(log_->bytes, className, id, DataOperationType::Create);
}

void SyncDataBuilder::AddRemoveRecord(ClassName className, std::string_view id) {
    PutHead(log_->bytes, className, id, DataOperationType::Remove);
}

std::vector<uint8_t> SyncDataBuilder::ToBytes() const { return log_->bytes; }

// Swapping with a temporary releases the memory, which clear() would keep. The Log object itself
// must stay, as the proxies point to it.
void SyncDataBuilder::Clear() { std::vector<uint8_t>().swap(log_->bytes); }

// ---- SyncDataProxy

SyncDataProxy::SyncDataProxy(const SyncDataBuilder& builder, std::shared_ptr<IDataHandler> upstream)
    : log_(builder.log_), upstream_(std::move(upstream)) {}

// Logging before forwarding keeps this record ahead of any that the upstream handler's own changes
// add to the same log.
void SyncDataProxy::Create(ClassName className, std::string_view id) {
    PutHead(log_->bytes, className, id, DataOperationType::Create);
    if (upstream_) upstream_->Create(className, id);
}

void SyncDataProxy::Remove(ClassName className, std::string_view id) {
    PutHead(log_->bytes, className, id, DataOperationType::Remove);
    if (upstream_) upstream_->Remove(className, id);
}

// The seven Modify overrides differ only in tag and value type. Another value type needs an
// override, a tag and a case in Parse.
void SyncDataProxy::Modify(ClassName className, std::string_view id, std::string_view propName, int32_t value) {
    RecordModify(log_->bytes, upstream_.get(), DataType::IntType, className, id, propName, value);
}

void SyncDataProxy::Modify(ClassName className, std::string_view id, std::string_view propName, int64_t value) {
    RecordModify(log_->bytes, upstream_.get(), DataType::LongType, className, id, propName, value);
}

void SyncDataProxy::Modify(ClassName className, std::string_view id, std::string_view propName, float value) {
    RecordModify(log_->bytes, upstream_.get(), DataType::FloatType, className, id, propName, value);
}

void SyncDataProxy::Modify(ClassName className, std::string_view id, std::string_view propName, double value) {
    RecordModify(log_->bytes, upstream_.get(), DataType::DoubleType, className, id, propName, value);
}

// The text is copied into the log, so the view need only last for the call.
void SyncDataProxy::Modify(ClassName className, std::string_view id, std::string_view propName,
                           std::string_view value) {
    RecordModify(log_->bytes, upstream_.get(), DataType::StringType, className, id, propName, value);
}

// A separate tag from ByteType, so replay reaches the bool overload and not the uint8_t one.
void SyncDataProxy::Modify(ClassName className, std::string_view id, std::string_view propName, bool value) {
    RecordModify(log_->bytes, upstream_.get(), DataType::BoolType, className, id, propName, value);
}

void SyncDataProxy::Modify(ClassName className, std::string_view id, std::string_view propName, uint8_t value) {
    RecordModify(log_->bytes, upstream_.get(), DataType::ByteType, className, id, propName, value);
}

// ---- SyncDataParser

void SyncDataParser::Parse(std::span<const uint8_t> data) {
    // An empty log makes no calls at all, not even StartBatch.
    if (data.empty()) return;
    StartBatch();
    const auto size = static_cast<int64_t>(data.size());
    int64_t pos = 0;
    int32_t count = 0;
    // Reused for each record. The views handed to the callbacks point into these strings, so a
    // handler must copy what it wants to keep.
    std::string key, prop, text;
    while (pos < size) {
        int64_t n = ReadText(data, pos, key);
        if (n < 0) return;
        uint8_t op = 0;
        if (ReadAt(data, pos + n, op) < 0) return;
        // n counts the length prefix as well: for "Item.7" it is 4 + 6 = 10, the operation byte is
        // at pos + 10, and pos moves on by 11.
        pos += n + 1;
        // "class.id"; the id is everything after the first '.' (it may hold dots itself).
        ClassName className;
        std::string_view id = key;
        const size_t dot = key.find('.');
        if (dot != std::string::npos && dot > 0) {
            // "Item.a.b" gives class "Item" and id "a.b".
            className = std::string_view(key).substr(0, dot);
            id = std::string_view(key).substr(dot + 1);
        }
        switch (static_cast<DataOperationType>(op)) {
            case DataOperationType::Remove: Remove(className, id); break;
            case DataOperationType::Create: Create(className, id); break;
            case DataOperationType::Modify: {
                int64_t m = ReadText(data, pos, prop);
                if (m < 0) return;
                uint8_t tag = 0;
                if (ReadAt(data, pos + m, tag) < 0) return;
                pos += m + 1;
                // The value of the tag's kind, replayed; -1 when it does not fit.
                auto replay = [&]<class T>(T v) -> int64_t {
                    const int64_t got = ReadAt(data, pos, v);
                    // Called only once the whole value has been read, so a value cut short is not
                    // passed on. The type of v picks the overload.
                    if (got >= 0) Modify(className, id, prop, v);
                    return got;
                };
                int64_t used = -1;
                switch (static_cast<DataType>(tag)) {
                    // The argument's value is unused; its type tells replay what to read.
                    case DataType::ByteType: used = replay(uint8_t{0}); break;
                    case DataType::IntType: used = replay(int32_t{0}); break;
                    case DataType::LongType: used = replay(int64_t{0}); break;
                    case DataType::FloatType: used = replay(0.0f); break;
                    case DataType::DoubleType: used = replay(0.0); break;
                    case DataType::BoolType: used = replay(false); break;
                    case DataType::StringType:
                        // Text needs storage behind its view, so it is read into `text` and
                        // bypasses replay.
                        if ((used = ReadText(data, pos, text)) >= 0) Modify(className, id, prop, std::string_view(text));
                        break;
                    // The length of an unknown value is unknown too, so the next record cannot be
                    // found and replay must stop. Tag 9 is logged as "MapType", tag 200 as its
                    // number.
                    default: {
                        const char* name = DataTypeName(tag);
                        Vantor::Sys::Log::Error(std::string("Unknow type : ") + (name ? name : std::to_string(tag)));
                        return;
                    }
                }
                if (used < 0) return;
                pos += used;
                break;
            }
            default:
                Vantor::Sys::Log::Error("Unknow operation type : " + std::to_string(op));
                return;
        }
        // Reached after a record has been replayed in full, so the count leaves out one that
        // stopped the loop.
        ++count;
    }
    // The early returns skip this, so a subclass that opens something in StartBatch must cope with
    // no EndBatch. When it is called, count is at least 1.
    EndBatch(count);
}

}  // namespace Vantor::Data::Sync
