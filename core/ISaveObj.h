// A save record's own text form; scripts implement it too (through its adaptor).
#pragma once

#include <optional>
#include <string>

namespace Vantor::Kandu::Persist {

class ISaveObj {
public:
    virtual ~ISaveObj() = default;
    // The stored text of the record, or none when nothing is stored.
    virtual void FromSaveData(const std::optional<std::string>& str) = 0;
    // The record's text; none is kept as none.
    virtual std::optional<std::string> ToSaveData() = 0;
};

}  // namespace Vantor::Kandu::Persist
