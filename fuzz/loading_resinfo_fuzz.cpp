// Version records and record lists as a server may send them, and the names they carry:
// no crash, every failure an error of its own kind.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lite/Exception.h"
#include "lite/Log.h"
#include "loading/ResInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        Vantor::Sys::Log::SetAppender(std::make_shared<Vantor::Sys::EmptyLogger>());
        return true;
    }();
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (auto rec = Vantor::Kandu::Res::ResInfo::Parse(text)) {
        (void)Vantor::Kandu::Res::ResInfo::IsSafeName(rec->name);
        rec->text.reset();
        (void)rec->ToString();
    }
    try {
        Vantor::Kandu::Res::ResInfoList list(text);
        for (const auto& name : list.GetNameList()) (void)Vantor::Kandu::Res::ResInfo::IsSafeName(name);
        list.text.reset();
        (void)list.ToString();
    } catch (const Vantor::Sys::FormatException&) {
    }
    (void)Vantor::Kandu::Res::ResInfo::IsSafeName(text);
    return 0;
}
