// Tables of records read from CSV data: the cell types a record field or an id may have,
// and host record types described to the tables by a field registry (a host class with a
// parameterless constructor, its fields by name).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "lite/CSVData.h"

namespace Zelk::Tarvo::Utils {

// How a cell is read: GetInt, GetFloat, GetDouble or GetString; None reads nothing.
enum class DataCell : uint8_t { Int, Float, Double, String, None };

// A record id as read from its cell.
using DataId = std::variant<int32_t, float, double, std::string>;

// The id of a data line read by the id's type; none for None and for an absent string.
std::optional<DataId> ReadDataId(const Vantor::Data::CSVData& csv, int32_t line, int32_t col, DataCell type);
// The id's text as the log shows it (numbers in their shortest invariant form).
std::string DataIdText(const DataId& id);

// A host class as the tables fill it.
class HostRecordType {
public:
    using Factory = std::shared_ptr<void> (*)();
    using Setter = std::function<void(void* record, const Vantor::Data::CSVData& csv, int32_t line, int32_t col)>;
    struct Field {
        std::string Name;
        DataCell Type;
        Setter Set;  // reads the cell by Type into the field; does nothing for None
    };

    // Registers T under the full name its scripts see (a later registration of the name
    // takes its place; the earlier one stays valid for whoever holds it); add its fields
    // with AddField.
    template <class T>
    static HostRecordType& Register(std::string fullName) {
        static_assert(std::is_default_constructible_v<T>);
        return Add(std::move(fullName), typeid(T), [] { return std::static_pointer_cast<void>(std::make_shared<T>()); });
    }
    // The registered type of that full name, or none.
    static const HostRecordType* Find(std::string_view fullName);

    // A public field: int, float, double and string fields are read from their column;
    // a field of another type is found but keeps its default.
    template <class T, class M>
    HostRecordType& AddField(std::string name, M T::*member) {
        fields_.push_back({std::move(name), CellOf<M>(), [member](void* rec, const Vantor::Data::CSVData& csv,
                                                                   int32_t line, int32_t col) {
                               auto& f = static_cast<T*>(rec)->*member;
                               if constexpr (std::is_same_v<M, int32_t>) f = csv.GetInt(line, col);
                               else if constexpr (std::is_same_v<M, float>) f = csv.GetFloat(line, col);
                               else if constexpr (std::is_same_v<M, double>) f = csv.GetDouble(line, col);
                               else if constexpr (std::is_same_v<M, std::string>) f = csv.GetString(line, col).value_or(std::string());
                               else if constexpr (std::is_same_v<M, std::optional<std::string>>) f = csv.GetString(line, col);
                           }});
        return *this;
    }

    const std::string& fullName() const noexcept { return fullName_; }
    const std::type_info& type() const noexcept { return *type_; }
    std::shared_ptr<void> New() const { return make_(); }
    const Field* FindField(std::string_view name) const;
    const std::vector<Field>& fields() const noexcept { return fields_; }

    template <class M>
    static constexpr DataCell CellOf() {
        if constexpr (std::is_same_v<M, int32_t>) return DataCell::Int;
        else if constexpr (std::is_same_v<M, float>) return DataCell::Float;
        else if constexpr (std::is_same_v<M, double>) return DataCell::Double;
        else if constexpr (std::is_same_v<M, std::string> || std::is_same_v<M, std::optional<std::string>>)
            return DataCell::String;
        else return DataCell::None;
    }

    HostRecordType(std::string fullName, const std::type_info& type, Factory make)
        : fullName_(std::move(fullName)), type_(&type), make_(make) {}

private:
    static HostRecordType& Add(std::string fullName, const std::type_info& type, Factory make);
    std::string fullName_;
    const std::type_info* type_;
    Factory make_;
    std::vector<Field> fields_;
};

// Host records by id, in the order their ids first appeared; a repeated id replaces the
// record and keeps its place.
class HostDataTable {
public:
    size_t size() const noexcept { return entries_.size(); }
    const std::vector<std::pair<DataId, std::shared_ptr<void>>>& entries() const noexcept { return entries_; }
    std::shared_ptr<void> Find(const DataId& id) const;
    template <class T>
    std::shared_ptr<T> Get(const DataId& id) const { return std::static_pointer_cast<T>(Find(id)); }
    // True when the id was there already (its record is replaced).
    bool Set(const DataId& id, std::shared_ptr<void> record);

private:
    std::vector<std::pair<DataId, std::shared_ptr<void>>> entries_;
    std::unordered_map<std::string, size_t> index_;
};

// A table of host records from CSV data: each column fills the type's field of its name
// ("Cannot find field ... in ILType : ..." for a column without one), each data line one new
// record, keyed by the cell of column idIndex read by idType (" ID is null at line : " at
// debug level, and the line dropped, without one; "Repeated ... ID : ... at line ..." when
// an id comes again). None, logged, without a type or a table.
std::optional<HostDataTable> MakeHostData(const Vantor::Data::CSVData* csv, const HostRecordType* type,
                                          int32_t idIndex, DataCell idType);

}  // namespace Zelk::Tarvo::Utils
