#pragma once

#include <array>
#include <string_view>

namespace cm::store {

/// A special folder that a locked folder can pose as.
struct DisguiseType {
    char letter;
    std::string_view name;  ///< in the tool's 8-bit code page (GBK) for the Chinese names
    std::string_view classId;  ///< written after "CLSID=" in desktop.ini
};

/// The twelve disguises, lettered A to L.
const std::array<DisguiseType, 12>& DisguiseTable();

/// The class identifier of a disguise name (exact, case-sensitive match); empty when the name
/// is not in the table.
std::string_view ClassIdForDisguise(std::string_view name);

}  // namespace cm::store
