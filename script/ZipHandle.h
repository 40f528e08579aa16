// The archive that a script's zip callback gets: the open archive while the callback
// runs, nothing after it (the entry operations then do nothing, as on a null archive).
#pragma once

#include "lite/ZipUtils.h"

namespace Vantor::Kandu::IL {

struct ZipHandle {
    Vantor::Utils::ZipArchive* zip = nullptr;
};

}  // namespace Vantor::Kandu::IL
