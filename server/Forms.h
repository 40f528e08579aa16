// What the reference server reads from a request body: form fields and client error
// reports. Everything here comes from outside: bounded in count, size and depth.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Vantor::Server {

using Fields = std::vector<std::pair<std::string, std::string>>;

// The largest request body the server reads: a client error report with its log and
// stack texts fits many times over.
inline constexpr size_t MaxBodyBytes = 1 << 20;
// Fields past this many in one form are dropped.
inline constexpr size_t MaxFormFields = 256;

// Ordered fields of "k=v&k=v", decoded ('+' is a blank, %XX a byte).
Fields ParseFields(std::string_view text);
const std::string* FieldOf(const Fields& f, std::string_view name);

// One line of the report file for a report's "data" field: the JSON as sent (members in
// their order), compacted, when it is JSON within the nesting limit; else the text as a
// JSON string. Ends with "\n".
std::string ReportLine(std::string_view data);

}  // namespace Vantor::Server
