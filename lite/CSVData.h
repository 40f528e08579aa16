// A table of string rows read from or written to CSV text. Rows before StartLine are
// header rows; data rows are addressed from 0, cells by index or by column name, and
// the typed getters give 0 or null for anything missing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lite/CsvText.h"

namespace Vantor::Data {

// A row of a CSVData, or none: compares with nullptr, and -> reaches the row's cells.
class CsvRowRef {
public:
    CsvRowRef() = default;
    CsvRowRef(std::nullptr_t) {}
    explicit CsvRowRef(CsvRowView row) : row_(row) {}
    explicit operator bool() const noexcept { return row_.has_value(); }
    const CsvRowView* operator->() const noexcept { return &*row_; }
    const CsvRowView& operator*() const noexcept { return *row_; }
    friend bool operator==(const CsvRowRef& a, std::nullptr_t) noexcept { return !a.row_; }

private:
    std::optional<CsvRowView> row_;
};

class CSVData {
public:
    using Row = CsvRow;

    CSVData() = default;
    // Parses the text or bytes; then reads the column names from row columnNameLine when
    // it is >= 0, and sets StartLine when startLine is >= 0. Errors of the CSV reader
    // pass to the caller.
    explicit CSVData(std::string_view str, int32_t startLine = -1, int32_t columnNameLine = -1);
    explicit CSVData(std::span<const uint8_t> data, int32_t startLine = -1, int32_t columnNameLine = -1);

    // Bytes are decoded as UTF-8 unless a byte-order mark selects UTF-8, UTF-16 or UTF-32.
    static std::vector<Row> ParseCSV(std::string_view str);
    static std::vector<Row> ParseCSV(std::span<const uint8_t> data);
    // The same, held compactly (what a CSVData keeps).
    static CsvTable ParseTable(std::string_view str);
    static CsvTable ParseTable(std::span<const uint8_t> data);
    static std::string BuildCSV(const std::vector<Row>& data) { return CsvWriter::WriteAll(data); }

    void ParseColumnName(int32_t n);
    const std::vector<std::string>& ColumnsName() const noexcept { return columnOrder; }
    const std::unordered_map<std::string, int32_t>& Columns() const noexcept { return columns; }
    // -1 for an empty name (silently) or a name not in the table (logged).
    int32_t ColumnNo(std::string_view name) const;

    // Every row, header rows included, as strings (a copy: the table holds its cells compactly).
    std::vector<Row> Data() const { return data.ToRows(); }
    const CsvTable& Table() const noexcept { return data; }
    int32_t StartLine = 0;
    int32_t Length() const noexcept { return static_cast<int32_t>(data.RowCount()) - StartLine; }

    int32_t AddLine(const Row& values);
    CsvRowRef GetLine(int32_t n) const noexcept { return GetDataLine(static_cast<int64_t>(n) + StartLine); }
    CsvRowRef GetDataLine(int64_t n) const noexcept;
    void ClearLines();

    std::optional<std::string> GetValue(int32_t x, int32_t y) const;
    std::optional<std::string> GetValue(int32_t x, std::string_view name) const { return GetValue(x, ColumnNo(name)); }
    std::optional<std::string> GetString(int32_t x, int32_t y) const { return GetValue(x, y); }
    std::optional<std::string> GetString(int32_t x, std::string_view name) const { return GetValue(x, name); }
    int32_t GetInt(int32_t x, int32_t y) const;
    int32_t GetInt(int32_t x, std::string_view name) const { return GetInt(x, ColumnNo(name)); }
    float GetFloat(int32_t x, int32_t y) const;
    float GetFloat(int32_t x, std::string_view name) const { return GetFloat(x, ColumnNo(name)); }
    double GetDouble(int32_t x, int32_t y) const;
    double GetDouble(int32_t x, std::string_view name) const { return GetDouble(x, ColumnNo(name)); }

    std::string ToCSVData() const { return CsvWriter::WriteAll(data); }

private:
    std::optional<std::string_view> Cell(int32_t x, int32_t y) const noexcept;

    std::unordered_map<std::string, int32_t> columns;
    std::vector<std::string> columnOrder;
    CsvTable data;
};

}  // namespace Vantor::Data
