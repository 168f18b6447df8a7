#pragma once

#include <string>
#include <string_view>

#include "store/StoreContext.h"

namespace cm::store {

/// Shipped password of a fresh installation. A setting may replace it.
inline constexpr std::string_view kDefaultPassword = "tavrin";

/// Whether the password file exists and its second line matches the password. Line 2 holds a
/// salted Argon2id hash; a file of the old form (the password itself, scrambled) is compared as
/// it is and, after a match, rewritten with a hash. Throws FileError when the file cannot be read.
bool CheckPassword(const StoreContext& ctx, const std::string& file, std::string_view password);

/// Replaces the password file, whole or not at all: the user name on line 1, a hash of the
/// password on line 2. A password over 255 bytes or an unstorable user name is refused with a
/// message (returns false). Throws FileError when the file cannot be written.
bool WritePasswordFile(const StoreContext& ctx, const std::string& file, std::string_view password,
                       std::string_view userName);

}  // namespace cm::store
