// The CSV reader and writer under CSVData: comma delimiter, standard double-quote
// quoting; the reader skips blank lines and drops the blanks around unquoted fields,
// the writer quotes what the reader would otherwise change.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Vantor::Data {

using CsvRow = std::vector<std::string>;

class CsvReader {
public:
    // The longest record accepted, in bytes.
    static constexpr size_t DefaultBufferSize = 1 << 20;

    // Records end at LF, CR or CR LF; a line that is empty or holds only blanks gives no
    // row. A record longer than bufferSize raises a FormatException, "CSV line #{1}
    // length exceedes buffer size ({0})"; so do an unterminated quoted field and text
    // after a closing quote.
    static std::vector<CsvRow> ReadAll(std::string_view text, size_t bufferSize = DefaultBufferSize);
};

class CsvWriter {
public:
    // The platform's line break.
    static constexpr std::string_view NewLine = "\n";

    // One line per row, cells separated by commas; a cell holding a quote, a comma, a
    // CR or LF, or beginning or ending with a blank, is quoted with its quotes doubled.
    static std::string WriteAll(const std::vector<CsvRow>& rows);
    static void AppendCell(std::string& out, std::string_view cell);
    static bool NeedsQuotes(std::string_view cell) noexcept;
};

}  // namespace Vantor::Data
