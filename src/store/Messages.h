#pragma once

#include <string_view>

namespace cm::store::messages {

// Texts the user sees; leading blanks are part of them.
inline constexpr std::string_view kLockFailed = "   the folder has been opened or not exist.";
inline constexpr std::string_view kPathTooLong =
    "   the folder path is longer than 255 bytes and cannot be kept in the list.";
inline constexpr std::string_view kPathUnstorable =
    "   the folder path holds a character that cannot be kept in the list.";
inline constexpr std::string_view kDisguiseUnstorable =
    "   the disguise name is longer than 255 bytes or holds a character that cannot be stored.";
inline constexpr std::string_view kRemoveKeptLocked =
    "   some folders could not be unlocked, so they stay in the list.";
inline constexpr std::string_view kPasswordTooLong =
    "   the password is longer than 255 bytes.";
inline constexpr std::string_view kUserNameUnstorable =
    "   the user name is longer than 255 bytes or holds a character that cannot be stored.";

}  // namespace cm::store::messages
