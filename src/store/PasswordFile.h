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

/// Whether the password is still the one of a fresh installation, as the first-start banner
/// says. The answer is kept beside the file with a digest of the file's exact bytes, so that an
/// unchanged file needs no new (slow, memory-hungry) hash check; a changed file or another
/// default password is checked afresh. Throws FileError when the file cannot be read.
bool IsDefaultPassword(const StoreContext& ctx, const std::string& file, std::string_view defaultPassword);

/// Where IsDefaultPassword keeps its answer.
std::string DefaultPasswordMemoPath(const std::string& file);

/// Replaces the password file, whole or not at all: the user name on line 1, a hash of the
/// password on line 2. A password over 255 bytes or an unstorable user name is refused with a
/// message (returns false). Throws FileError when the file cannot be written.
bool WritePasswordFile(const StoreContext& ctx, const std::string& file, std::string_view password,
                       std::string_view userName);

}  // namespace cm::store
