#include "lite/CsvText.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <fmt/format.h>

#include "lite/Exception.h"

namespace Vantor::Data {

namespace {

// Bytes that end an unquoted field.
constexpr std::array<bool, 256> MakeStops() {
    std::array<bool, 256> t{};
    t[static_cast<unsigned char>(',')] = true;
    t[static_cast<unsigned char>('\r')] = true;
    t[static_cast<unsigned char>('\n')] = true;
    return t;
}
constexpr std::array<bool, 256> kStops = MakeStops();

}  // namespace

std::vector<CsvRow> CsvReader::ReadAll(std::string_view text, size_t bufferSize) {
    const char* p = text.data();
    const size_t n = text.size();
    std::vector<CsvRow> rows;
    size_t i = 0;
    size_t line = 1;  // physical line, for messages
    size_t width = 0;  // fields of the previous record, to size the next one

    // Consumes the line break at i (CR, LF or CR LF).
    auto lineBreak = [&] {
        if (p[i] == '\r' && i + 1 < n && p[i + 1] == '\n') ++i;
        ++i;
        ++line;
    };

    while (i < n) {
        size_t j = i;
        while (j < n && p[j] == ' ') ++j;
        if (j == n) break;
        if (p[j] == '\n' || p[j] == '\r') {
            i = j;
            lineBreak();
            continue;
        }
        const size_t recordStart = i;
        const size_t recordLine = line;
        CsvRow row;
        row.reserve(width);
        for (;;) {
            while (i < n && p[i] == ' ') ++i;
            if (i < n && p[i] == '"') {
                ++i;
                std::string field;
                for (;;) {
                    const void* q = std::memchr(p + i, '"', n - i);
                    if (!q)
                        throw Sys::FormatException(
                            fmt::format("CSV line #{} has a quoted field without its closing quote", recordLine));
                    const size_t e = static_cast<size_t>(static_cast<const char*>(q) - p);
                    field.append(p + i, e - i);
                    line += static_cast<size_t>(std::count(p + i, p + e, '\n'));
                    i = e + 1;
                    if (i < n && p[i] == '"') {
                        field.push_back('"');
                        ++i;
                        continue;
                    }
                    break;
                }
                while (i < n && p[i] == ' ') ++i;
                row.push_back(std::move(field));
                if (i >= n) break;
                if (p[i] == ',') { ++i; continue; }
                if (p[i] == '\r' || p[i] == '\n') { lineBreak(); break; }
                throw Sys::FormatException(
                    fmt::format("CSV line #{} has text after the closing quote of a field", recordLine));
            }
            const size_t s = i;
            while (i < n && !kStops[static_cast<unsigned char>(p[i])]) ++i;
            size_t e = i;
            while (e > s && p[e - 1] == ' ') --e;
            row.emplace_back(p + s, e - s);
            if (i >= n) break;
            if (p[i] == ',') { ++i; continue; }
            lineBreak();
            break;
        }
        if (i - recordStart > bufferSize)
            throw Sys::FormatException(
                fmt::format("CSV line #{1} length exceedes buffer size ({0})", bufferSize, recordLine));
        width = row.size();
        rows.push_back(std::move(row));
    }
    return rows;
}

bool CsvWriter::NeedsQuotes(std::string_view cell) noexcept {
    if (cell.empty()) return false;
    if (cell.front() == ' ' || cell.back() == ' ') return true;
    for (char c : cell)
        if (c == '"' || c == ',' || c == '\r' || c == '\n') return true;
    return false;
}

void CsvWriter::AppendCell(std::string& out, std::string_view cell) {
    if (!NeedsQuotes(cell)) {
        out.append(cell);
        return;
    }
    out.push_back('"');
    for (char c : cell) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

std::string CsvWriter::WriteAll(const std::vector<CsvRow>& rows) {
    size_t estimate = 0;
    for (const auto& row : rows) {
        estimate += row.size() + NewLine.size();
        for (const auto& cell : row) estimate += cell.size();
    }
    std::string out;
    out.reserve(estimate + estimate / 16);
    for (const auto& row : rows) {
        for (size_t k = 0; k < row.size(); ++k) {
            if (k) out.push_back(',');
            AppendCell(out, row[k]);
        }
        out.append(NewLine);
    }
    return out;
}

}  // namespace Vantor::Data
