// Grid map files as they may be dropped in: no crash; a map that parses writes back to
// text that parses to the same cells, and a small one can be searched corner to corner.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lite/Log.h"
#include "map/Grid.h"
#include "map/MapFile.h"

using namespace Vantor::Kandu::Map;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        Vantor::Sys::Log::SetAppender(std::make_shared<Vantor::Sys::EmptyLogger>());
        return true;
    }();
    (void)quiet;
    auto m = MapFile::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!m) return 0;
    auto back = MapFile::Parse(MapFile::Format(*m));
    if (!back || back->cells != m->cells || back->width != m->width || back->height != m->height) std::abort();
    if (int64_t{m->width} * m->height > 4096 || m->width == 0 || m->height == 0) return 0;
    for (int32_t rule : {Grid::TYPE_4_DIR, Grid::TYPE_8_DIR}) {
        auto grid = m->ToGrid(rule);
        AStar a(grid);
        a.setStartNode(0, 0);
        a.setEndNode(m->width - 1, m->height - 1);
        if (a.findPath()) a.floyd();
    }
    return 0;
}
