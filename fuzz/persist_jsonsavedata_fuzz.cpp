// A save record's stored text, read back through every getter and written again. No
// crash, no undefined conversion.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lite/Log.h"
#include "persist/JsonSaveData.h"

// Builds a save record from the raw bytes, asks it for three fixed keys through getters of every
// listed type, and finally turns it back into save data. Since each key goes through all the
// getters, a value stored as one type is also requested as the others.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Vantor::Kandu::Persist::JsonSaveData;
    static bool quiet = [] {
        Vantor::Sys::Log::SetAppender(std::make_shared<Vantor::Sys::EmptyLogger>());
        return true;
    }();
    (void)quiet;
    // The explicit size keeps zero bytes in the text.
    auto rec = JsonSaveData::New(nullptr, "fuzz", std::string(reinterpret_cast<const char*>(data), size));
    for (const char* key : {"a", "b", "0"}) {
        (void)rec->Has(key);
        (void)rec->GetString(key);
        (void)rec->GetInt(key);
        (void)rec->GetDouble(key);
        (void)rec->GetFloat(key);
        (void)rec->GetBool(key);
        (void)rec->GetIntArray(key);
        (void)rec->GetFloatArray(key);
        (void)rec->GetDoubleArray(key);
        (void)rec->GetStringArray(key);
    }
    (void)rec->ToSaveData();
    return 0;
}
