// A versioned record of the binary encoding that writes and reads itself.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Vantor::Data {

class IDataObj {
public:
    virtual ~IDataObj() = default;
    // The record's type name, used in messages.
    virtual std::string GetTypeName() const = 0;
    // The record's layout version; never 0, which stands for a null record.
    virtual int32_t GetVersion() const = 0;
    // Appends the body only (the writer has already written the version); gives its byte count.
    virtual int32_t WriteToBytes(std::vector<uint8_t>& stream) const = 0;
    // Reads a whole record starting AT its version field; gives the bytes used, version
    // included, or a negative number on failure.
    virtual int32_t ReadFromBytes(std::span<const uint8_t> data, int32_t pos) = 0;
};

}  // namespace Vantor::Data
