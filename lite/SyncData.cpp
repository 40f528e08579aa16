#include "lite/SyncData.h"

#include <bit>
#include <cstring>

#include "lite/Log.h"
#include "lite/Utf16.h"

namespace Vantor::Data {

const char* DataTypeName(int32_t value) noexcept {
    static const char* const names[] = {"NullType",   "ByteType", "IntType",    "LongType",
                                        "FloatType",  "DoubleType", "BoolType", "StringType",
                                        "ArrayType",  "MapType",  "ObjType",    "MaxValue"};
    return value >= 0 && value < 12 ? names[value] : nullptr;
}

}  // namespace Vantor::Data

namespace Vantor::Data::Sync {

struct SyncDataBuilder::Log {
    std::vector<uint8_t> bytes;
};

namespace {

// ---- little-endian writers

void PutU32(std::vector<uint8_t>& b, uint32_t v) {
    uint8_t t[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                    static_cast<uint8_t>(v >> 24)};
    b.insert(b.end(), t, t + 4);
}

void PutU64(std::vector<uint8_t>& b, uint64_t v) {
    PutU32(b, static_cast<uint32_t>(v));
    PutU32(b, static_cast<uint32_t>(v >> 32));
}

void PutText(std::vector<uint8_t>& b, std::string_view s) {
    PutU32(b, static_cast<uint32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}

// The record's key and operation: "class.id", then the operation byte.
void PutHead(std::vector<uint8_t>& b, ClassName className, std::string_view id, DataOperationType op) {
    std::string_view c = className.value_or(std::string_view());
    PutU32(b, static_cast<uint32_t>(c.size() + 1 + id.size()));
    b.insert(b.end(), c.begin(), c.end());
    b.push_back('.');
    b.insert(b.end(), id.begin(), id.end());
    b.push_back(static_cast<uint8_t>(op));
}

void PutModify(std::vector<uint8_t>& b, ClassName className, std::string_view id, std::string_view prop, DataType tag) {
    PutHead(b, className, id, DataOperationType::Modify);
    PutText(b, prop);
    b.push_back(static_cast<uint8_t>(tag));
}

// ---- offset readers: bytes used, or -1 when the value does not fit

struct Reader {
    std::span<const uint8_t> d;

    bool Fits(int64_t pos, int64_t n) const { return pos >= 0 && n >= 0 && pos + n <= static_cast<int64_t>(d.size()); }
    uint32_t U32(int64_t pos) const {
        return static_cast<uint32_t>(d[pos]) | static_cast<uint32_t>(d[pos + 1]) << 8 |
               static_cast<uint32_t>(d[pos + 2]) << 16 | static_cast<uint32_t>(d[pos + 3]) << 24;
    }
    int64_t Byte(int64_t pos, uint8_t& v) const {
        if (!Fits(pos, 1)) return -1;
        v = d[pos];
        return 1;
    }
    int64_t Int32(int64_t pos, int32_t& v) const {
        if (!Fits(pos, 4)) return -1;
        v = static_cast<int32_t>(U32(pos));
        return 4;
    }
    int64_t Int64(int64_t pos, int64_t& v) const {
        if (!Fits(pos, 8)) return -1;
        v = static_cast<int64_t>(static_cast<uint64_t>(U32(pos)) | static_cast<uint64_t>(U32(pos + 4)) << 32);
        return 8;
    }
    int64_t Single(int64_t pos, float& v) const {
        if (!Fits(pos, 4)) return -1;
        v = std::bit_cast<float>(U32(pos));
        return 4;
    }
    int64_t Double(int64_t pos, double& v) const {
        int64_t bits = 0;
        if (Int64(pos, bits) < 0) return -1;
        v = std::bit_cast<double>(bits);
        return 8;
    }
    // A count of 0 or less is the empty text.
    int64_t Text(int64_t pos, std::string& v) const {
        int32_t n = 0;
        if (Int32(pos, n) < 0) return -1;
        if (n <= 0) {
            v.clear();
            return 4;
        }
        if (!Fits(pos + 4, n)) return -1;
        v = Vantor::Text::ToValidUtf8(std::string_view(reinterpret_cast<const char*>(d.data() + pos + 4), n));
        return 4 + static_cast<int64_t>(n);
    }
};

}  // namespace

// ---- SyncDataBuilder

SyncDataBuilder::SyncDataBuilder() : log_(std::make_shared<Log>()) {}

const std::vector<uint8_t>& SyncDataBuilder::Buffer() const noexcept { return log_->bytes; }

int64_t SyncDataBuilder::Size() const noexcept { return static_cast<int64_t>(log_->bytes.size()); }

void SyncDataBuilder::AddDataObj(const std::shared_ptr<IDBObj>& obj) {
    if (!obj) return;
    std::shared_ptr<IDataHandler> handler = obj->DataHandler();
    while (auto proxy = std::dynamic_pointer_cast<SyncDataProxy>(handler)) handler = proxy->Upstream();
    obj->SetDataHandler(std::make_shared<SyncDataProxy>(*this, std::move(handler)));
}

void SyncDataBuilder::AddCreateRecord(ClassName className, std::string_view id) {
    PutHead(log_->bytes, className, id, DataOperationType::Create);
}

void SyncDataBuilder::AddRemoveRecord(ClassName className, std::string_view id) {
    PutHead(log_->bytes, className, id, DataOperationType::Remove);
}

std::vector<uint8_t> SyncDataBuilder::ToBytes() const { return log_->bytes; }

void SyncDataBuilder::Clear() { std::vector<uint8_t>().swap(log_->bytes); }

// ---- SyncDataProxy

SyncDataProxy::SyncDataProxy(const SyncDataBuilder& builder, std::shared_ptr<IDataHandler> upstream)
    : log_(builder.log_), upstream_(std::move(upstream)) {}

void SyncDataProxy::Create(ClassName className, std::string_view id) {
    PutHead(log_->bytes, className, id, DataOperationType::Create);
    if (upstream_) upstream_->Create(className, id);
}

void SyncDataProxy::Remove(ClassName className, std::string_view id) {
    PutHead(log_->bytes, className, id, DataOperationType::Remove);
    if (upstream_) upstream_->Remove(className, id);
}

void SyncDataProxy::Modify(ClassName className, std::string_view id, std::string_view propName, int32_t value) {
    PutModify(log_->bytes, className, id, propName, DataType::IntType);
    PutU32(log_->bytes, static_cast<uint32_t>(value));
    if (upstream_) upstream_->Modify(className, id, propName, value);
}

void SyncDataProxy::Modify(ClassName className, std::string_view id, std::string_view propName, int64_t value) {
    PutModify(log_->bytes, className, id, propName, DataType::LongType);
    PutU64(log_->bytes, static_cast<uint64_t>(value));
    if (upstream_) upstream_->Modify(className, id, propName, value);
}

void SyncDataProxy::Modify(ClassName className, std::string_view id, std::string_view propName, float value) {
    PutModify(log_->bytes, className, id, propName, DataType::FloatType);
    PutU32(log_->bytes, std::bit_cast<uint32_t>(value));
    if (upstream_) upstream_->Modify(className, id, propName, value);
}

void SyncDataProxy::Modify(ClassName className, std::string_view id, std::string_view propName, double value) {
    PutModify(log_->bytes, className, id, propName, DataType::DoubleType);
    PutU64(log_->bytes, std::bit_cast<uint64_t>(value));
    if (upstream_) upstream_->Modify(className, id, propName, value);
}

void SyncDataProxy::Modify(ClassName className, std::string_view id, std::string_view propName,
                           std::string_view value) {
    PutModify(log_->bytes, className, id, propName, DataType::StringType);
    PutText(log_->bytes, value);
    if (upstream_) upstream_->Modify(className, id, propName, value);
}

void SyncDataProxy::Modify(ClassName className, std::string_view id, std::string_view propName, bool value) {
    PutModify(log_->bytes, className, id, propName, DataType::BoolType);
    log_->bytes.push_back(value ? 1 : 0);
    if (upstream_) upstream_->Modify(className, id, propName, value);
}

void SyncDataProxy::Modify(ClassName className, std::string_view id, std::string_view propName, uint8_t value) {
    PutModify(log_->bytes, className, id, propName, DataType::ByteType);
    log_->bytes.push_back(value);
    if (upstream_) upstream_->Modify(className, id, propName, value);
}

// ---- SyncDataParser

void SyncDataParser::Parse(std::span<const uint8_t> data) {
    if (data.empty()) return;
    StartBatch();
    const Reader r{data};
    const auto size = static_cast<int64_t>(data.size());
    int64_t pos = 0;
    int32_t count = 0;
    std::string key, prop, text;
    while (pos < size) {
        int64_t n = r.Text(pos, key);
        if (n < 0) return;
        uint8_t op = 0;
        if (r.Byte(pos + n, op) < 0) return;
        pos += n + 1;
        // "class.id"; the id is everything after the first '.' (it may hold dots itself).
        ClassName className;
        std::string_view id = key;
        const size_t dot = key.find('.');
        if (dot != std::string::npos && dot > 0) {
            className = std::string_view(key).substr(0, dot);
            id = std::string_view(key).substr(dot + 1);
        }
        switch (static_cast<DataOperationType>(op)) {
            case DataOperationType::Remove: Remove(className, id); break;
            case DataOperationType::Create: Create(className, id); break;
            case DataOperationType::Modify: {
                int64_t m = r.Text(pos, prop);
                if (m < 0) return;
                uint8_t tag = 0;
                if (r.Byte(pos + m, tag) < 0) return;
                pos += m + 1;
                int64_t used = -1;
                switch (static_cast<DataType>(tag)) {
                    case DataType::ByteType: {
                        uint8_t v = 0;
                        if ((used = r.Byte(pos, v)) < 0) return;
                        Modify(className, id, prop, v);
                        break;
                    }
                    case DataType::IntType: {
                        int32_t v = 0;
                        if ((used = r.Int32(pos, v)) < 0) return;
                        Modify(className, id, prop, v);
                        break;
                    }
                    case DataType::LongType: {
                        int64_t v = 0;
                        if ((used = r.Int64(pos, v)) < 0) return;
                        Modify(className, id, prop, v);
                        break;
                    }
                    case DataType::FloatType: {
                        float v = 0;
                        if ((used = r.Single(pos, v)) < 0) return;
                        Modify(className, id, prop, v);
                        break;
                    }
                    case DataType::DoubleType: {
                        double v = 0;
                        if ((used = r.Double(pos, v)) < 0) return;
                        Modify(className, id, prop, v);
                        break;
                    }
                    case DataType::BoolType: {
                        uint8_t v = 0;
                        if ((used = r.Byte(pos, v)) < 0) return;
                        Modify(className, id, prop, v != 0);
                        break;
                    }
                    case DataType::StringType: {
                        if ((used = r.Text(pos, text)) < 0) return;
                        Modify(className, id, prop, std::string_view(text));
                        break;
                    }
                    default: {
                        const char* name = DataTypeName(tag);
                        Vantor::Sys::Log::Error(std::string("Unknow type : ") + (name ? name : std::to_string(tag)));
                        return;
                    }
                }
                pos += used;
                break;
            }
            default:
                Vantor::Sys::Log::Error("Unknow operation type : " + std::to_string(op));
                return;
        }
        ++count;
    }
    EndBatch(count);
}

}  // namespace Vantor::Data::Sync
