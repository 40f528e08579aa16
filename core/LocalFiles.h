// Where local files live and how they are addressed: the persistent data folder, the
// read-only packaged folder, and the addresses the web request facility takes for
// them. ClientUtils and StreamingUtils build on these; so does the cached download.
// Reading and writing the files is lite/FileIO's.
#pragma once

#include <string>
#include <string_view>

namespace Vantor::Kandu::Net::LocalFiles {

// The platform's path join: a rooted name stands alone, else one "/" between.
std::string JoinPath(std::string_view base, std::string_view name);

// A name relative to the persistent data folder, and its "file://" address (a path
// that already begins with "file:" is its own address).
std::string DataPath(std::string_view name);
std::string DataURL(std::string_view name);

// A name relative to the packaged folder, and its address: "jar:file://" in front on
// Android unless the path begins with "jar:", "file://" elsewhere unless it begins
// with "file://".
std::string StreamingPath(std::string_view name);
std::string StreamingURL(std::string_view name);

}  // namespace Vantor::Kandu::Net::LocalFiles
