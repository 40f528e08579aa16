// The inputs of the drop-table bench's last play; the bench's script reads them.
#pragma once

#include <cstdint>
#include <string>

namespace Tarvo::Tools::DropTable {

struct DropGameDate {
    static inline int32_t level = 0;
    static inline std::string NPC;
    static inline std::string Castle;
};

}  // namespace Tarvo::Tools::DropTable
