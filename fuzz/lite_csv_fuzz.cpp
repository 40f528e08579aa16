// The CSV reader over arbitrary bytes; whatever it reads, the writer's text reads back
// to the same cells (rows of one empty cell excepted: they are written as blank lines).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "lite/CSVData.h"
#include "lite/CsvText.h"
#include "lite/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Vantor::Data;
    try {
        (void)CsvReader::ReadAll(std::string_view(reinterpret_cast<const char*>(data), size), 64);
    } catch (const Vantor::Sys::Exception&) {
    }
    std::vector<CsvRow> rows;
    try {
        rows = CSVData::ParseCSV(std::span<const uint8_t>(data, size));
    } catch (const Vantor::Sys::Exception&) {
        return 0;
    }
    std::vector<CsvRow> kept;
    for (auto& r : rows)
        if (!(r.empty() || (r.size() == 1 && r[0].empty()))) kept.push_back(r);
    if (CSVData::ParseCSV(CSVData::BuildCSV(rows)) != kept) __builtin_trap();
    CSVData table(std::span<const uint8_t>(data, size), 3, 0);
    (void)table.GetInt(0, 0);
    (void)table.GetDouble(1, 2);
    (void)table.ColumnsName();
    return 0;
}
