// A save-data source: create, update and delete requests for named objects, and reads of
// the stored texts into objects.
#pragma once

#include <string_view>

#include "core/ISaveObj.h"
#include "persist/SaveValue.h"

namespace Vantor::Kandu::Persist {

class IDataSource {
public:
    virtual ~IDataSource() = default;
    virtual void Delete(std::string_view name) = 0;
    virtual void Update(std::string_view name, SaveValue value) = 0;
    virtual void Create(std::string_view name, SaveValue value) = 0;
    // Hands the stored text of the name (none when there is none) to obj's FromSaveData.
    virtual void Get(std::string_view name, ISaveObj* obj) = 0;
    // A new object of the type built from the stored text; none for a null type or no text.
    virtual SaveValue Get(std::string_view name, const SaveType& type) = 0;
};

}  // namespace Vantor::Kandu::Persist
