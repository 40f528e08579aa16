// A ready-made save record: a JSON object with typed getters and setters. A setter that
// changes a value queues the record's update on its source, so any number of changes in
// a frame are written once at the end of it. Stored as the compact JSON text.
//
// Arrays are stored as JSON arrays; the older form, one string of the elements joined by
// ",", is still read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/ISaveObj.h"
#include "persist/IDataSource.h"

namespace Vantor::Kandu::Persist {

class JsonSaveDataSet;

class JsonSaveData : public ISaveObj, public std::enable_shared_from_this<JsonSaveData> {
public:
    using Json = nlohmann::ordered_json;

    // A record without source: empty and unsaved.
    JsonSaveData() = default;
    // Reads the stored text through the source's Get(name, record).
    static std::shared_ptr<JsonSaveData> New(std::shared_ptr<IDataSource> source, std::string name);
    // Starts from the given text.
    static std::shared_ptr<JsonSaveData> New(std::shared_ptr<IDataSource> source, std::string name,
                                             const std::optional<std::string>& text);

    const std::string& Name() const noexcept { return name_; }
    // True while the record has no stored text.
    bool Unsaved() const noexcept { return unsaved_; }
    // The source it belongs to (a set that is gone: the set's own source).
    std::shared_ptr<IDataSource> Source() const;
    const Json& json() const noexcept { return json_; }

    // Queues the record's creation ("Source is empty" without a source).
    void Create();
    // Queues its deletion ("Source is empty" without a source).
    void Delete();
    // Queues its update (nothing without a source).
    void Update();

    bool Has(std::string_view key) const;
    // None when missing (or JSON null); a non-string value as its JSON text.
    std::optional<std::string> GetString(std::string_view key) const;
    int32_t GetInt(std::string_view key) const;
    double GetDouble(std::string_view key) const;
    float GetFloat(std::string_view key) const;
    bool GetBool(std::string_view key) const;
    // None when missing; an empty array for an empty text.
    std::optional<std::vector<int32_t>> GetIntArray(std::string_view key) const;
    std::optional<std::vector<float>> GetFloatArray(std::string_view key) const;
    std::optional<std::vector<double>> GetDoubleArray(std::string_view key) const;
    std::optional<std::vector<std::string>> GetStringArray(std::string_view key) const;

    // Each setter changes the value and queues an update only when the getter gives
    // something else.
    void SetString(std::string_view key, const std::optional<std::string>& value);
    void SetInt(std::string_view key, int32_t value);
    void SetDouble(std::string_view key, double value);
    void SetFloat(std::string_view key, float value);
    void SetBool(std::string_view key, bool value);
    // A none array sets the value to JSON null.
    void SetIntArray(std::string_view key, const std::optional<std::vector<int32_t>>& value);
    void SetFloatArray(std::string_view key, const std::optional<std::vector<float>>& value);
    void SetDoubleArray(std::string_view key, const std::optional<std::vector<double>>& value);
    void SetStringArray(std::string_view key, const std::optional<std::vector<std::string>>& value);

    // None or empty text: an empty, unsaved record. Text that is no JSON object is
    // logged and read as an empty record.
    void FromSaveData(const std::optional<std::string>& str) override;
    std::optional<std::string> ToSaveData() override;

    std::string ToString() const { return "JsonSaveData(" + name_ + ")"; }

private:
    friend class JsonSaveDataSet;
    template <class T>
    std::optional<std::vector<T>> GetArray(std::string_view key) const;
    void SetValue(std::string_view key, Json value);

    // A set holds its records, so they point back to it weakly, and hold the set's own
    // source to save through when the set is gone.
    std::shared_ptr<IDataSource> source_;
    std::weak_ptr<IDataSource> weakSource_;
    bool inSet_ = false;
    Json json_ = Json::object();
    std::string name_;
    bool unsaved_ = true;
};

}  // namespace Vantor::Kandu::Persist
