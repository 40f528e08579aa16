/*
 * Loads CSV text or bytes into a compact table and answers cell lookups by row and column. Parsing
 * comes first, since column names are read from a row of the parsed table. Row numbers given to
 * the getters count from StartLine, and each getter goes through Cell, which turns a missing row
 * or column into an empty result.
 */
#include "lite/CSVData.h"

#include "lite/Log.h"
#include "lite/StringUtils.h"
#include "lite/TextDecoding.h"

namespace Vantor::Data {

CSVData::CSVData(std::string_view str, int32_t startLine, int32_t columnNameLine) : data(ParseTable(str)) {
    if (columnNameLine >= 0) ParseColumnName(columnNameLine);
    if (startLine >= 0) StartLine = startLine;
}

CSVData::CSVData(std::span<const uint8_t> bytes, int32_t startLine, int32_t columnNameLine) : data(ParseTable(bytes)) {
    if (columnNameLine >= 0) ParseColumnName(columnNameLine);
    if (startLine >= 0) StartLine = startLine;
}

std::vector<CSVData::Row> CSVData::ParseCSV(std::string_view str) { return ParseTable(str).ToRows(); }

std::vector<CSVData::Row> CSVData::ParseCSV(std::span<const uint8_t> bytes) { return ParseTable(bytes).ToRows(); }

CsvTable CSVData::ParseTable(std::string_view str) { return CsvReader::ReadTable(str); }

CsvTable CSVData::ParseTable(std::span<const uint8_t> bytes) {
    // A first byte of EF, FE, FF or 00 may begin a byte-order mark (UTF-32 big-endian starts with
    // 00), so such input takes the decoding path, as does text that is not valid UTF-8.
    std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Plain UTF-8 without a mark is parsed in place.
    if (!(bytes.size() >= 2 && (bytes[0] == 0xEF || bytes[0] == 0xFE || bytes[0] == 0xFF || bytes[0] == 0x00)) &&
        Text::IsValidUtf8(raw))
        return CsvReader::ReadTable(raw);
    return CsvReader::ReadTable(Text::DecodeText(bytes));
}

void CSVData::ParseColumnName(int32_t n) {
    if (n < 0 || static_cast<size_t>(n) >= data.RowCount()) return;
    const CsvRowView row = data.Row(static_cast<size_t>(n));
    for (size_t i = 0; i < row.size(); ++i) {
        std::string_view name = Text::Trim(row[i]);
        if (name.empty()) continue;
        // For a repeated name the later column wins while the order keeps its first place:
        // "id,name,id" maps id to 2 and lists id, name. Names from an earlier call stay.
        auto [it, added] = columns.insert_or_assign(std::string(name), static_cast<int32_t>(i));
        if (added) columnOrder.push_back(it->first);
    }
}

// The name is matched as given, although stored names are trimmed. The -1 can go straight to the
// getters, since Cell rejects a negative column.
int32_t CSVData::ColumnNo(std::string_view name) const {
    if (name.empty()) return -1;
    auto it = columns.find(std::string(name));
    if (it != columns.end()) return it->second;
    Sys::Log::Error("Cannot find CVS column : " + std::string(name));
    return -1;
}

int32_t CSVData::AddLine(const Row& values) {
    data.AddRow(values);
    // The index GetLine takes: with StartLine 1 and 3 rows, the new row makes 4 and the result is
    // 2.
    return static_cast<int32_t>(data.RowCount()) - 1 - StartLine;
}

// GetLine adds StartLine in 64 bits, so a huge index fails the range test instead of wrapping. A
// line of -1 reaches the last header row when StartLine is above 0.
CsvRowRef CSVData::GetDataLine(int64_t n) const noexcept {
    if (n < 0 || static_cast<uint64_t>(n) >= data.RowCount()) return nullptr;
    return CsvRowRef(data.Row(static_cast<size_t>(n)));
}

void CSVData::ClearLines() {
    const size_t keep = StartLine > 0 ? static_cast<size_t>(StartLine) : 0;
    data.Resize(keep);  // fewer rows are padded with empty ones
}

std::optional<std::string_view> CSVData::Cell(int32_t x, int32_t y) const noexcept {
    CsvRowRef row = GetLine(x);
    if (!row || y < 0 || static_cast<size_t>(y) >= row->size()) return std::nullopt;
    return (*row)[static_cast<size_t>(y)];
}

std::optional<std::string> CSVData::GetValue(int32_t x, int32_t y) const {
    if (auto c = Cell(x, y)) return std::string(*c);
    return std::nullopt;
}

int32_t CSVData::GetInt(int32_t x, int32_t y) const {
    auto c = Cell(x, y);
    return c ? Utils::StringUtils::ToInt(*c, 0) : 0;
}

float CSVData::GetFloat(int32_t x, int32_t y) const {
    auto c = Cell(x, y);
    return c ? Utils::StringUtils::ToFloat(*c, 0.0f) : 0.0f;
}

double CSVData::GetDouble(int32_t x, int32_t y) const {
    auto c = Cell(x, y);
    return c ? Utils::StringUtils::ToFloat(*c, 0.0) : 0.0;
}

}  // namespace Vantor::Data
