// A map file's text (a file anyone may edit) read into the exporter's tables and written
// as CSV text. No crash, no undefined conversion, no unbounded nesting.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/Debug.h"
#include "lite/Log.h"
#include "tools/mapeditor/CreateCSV.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        Vantor::Sys::Log::SetAppender(std::make_shared<Vantor::Sys::EmptyLogger>());
        Engine::Debug::SetHandler([](Engine::LogSeverity, std::string_view) {});
        return true;
    }();
    (void)quiet;
    auto tables = CreateCSV::ReadMap(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!tables) return 0;
    auto scene = CreateCSV::SceneTable();
    scene.AddLine(CreateCSV::SceneRow(1, tables->header));
    (void)scene.ToCSVData();
    if (tables->map) (void)tables->map->ToCSVData();
    if (tables->pictures) (void)tables->pictures->ToCSVData();
    return 0;
}
