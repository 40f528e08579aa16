// A data-change sync log of any bytes, replayed: no crash, and the records before a
// bad one are replayed.
#include <cstddef>
#include <cstdint>
#include <span>

#include "lite/Log.h"
#include "lite/SyncData.h"

namespace {
// Feeds each input to the sync log parser through a handler that does nothing. Replay derives from
// the parser and overrides its callbacks with empty bodies, so Parse does its decoding while the
// changes it reports are dropped. A new Replay is made for each input, so no parser object is
// carried from one run to the next.
class Replay final : public Vantor::Data::Sync::SyncDataParser {
public:
    using IDataHandler::Modify;
    void StartBatch() override {}
    void EndBatch(int32_t) override {}
    void Create(Vantor::Data::ClassName, std::string_view) override {}
    void Remove(Vantor::Data::ClassName, std::string_view) override {}
    // The value's type picks the overload, so an int32_t and a uint8_t arrive at different ones.
    void Modify(Vantor::Data::ClassName, std::string_view, std::string_view, int32_t) override {}
    void Modify(Vantor::Data::ClassName, std::string_view, std::string_view, int64_t) override {}
    void Modify(Vantor::Data::ClassName, std::string_view, std::string_view, float) override {}
    void Modify(Vantor::Data::ClassName, std::string_view, std::string_view, double) override {}
    void Modify(Vantor::Data::ClassName, std::string_view, std::string_view, std::string_view) override {}
    void Modify(Vantor::Data::ClassName, std::string_view, std::string_view, bool) override {}
    void Modify(Vantor::Data::ClassName, std::string_view, std::string_view, uint8_t) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A static initializer runs once, on the first call, so the appender is set before any Parse.
    static bool quiet = [] {
        Vantor::Sys::Log::SetAppender(std::make_shared<Vantor::Sys::EmptyLogger>());
        return true;
    }();
    (void)quiet;
    Replay r;
    r.Parse(std::span<const uint8_t>(data, size));
    return 0;
}
