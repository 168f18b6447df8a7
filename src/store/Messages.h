/*
 * Holds the fixed texts the store shows the user. Most lock messages end in a colon because
 * Locker's tell appends a carriage return and the folder path, so the path shows on the next line.
 * kLockFailed is sent the same way, followed by the path or by a RefusedFolder line naming the
 * programs that hold the folder. kRemoveKeptLocked and kRemoveNotFound each head a list that
 * RemoveDirs builds, one carriage return before each path, and each is shown at most once per
 * batch.
 */
#pragma once

#include <string_view>

namespace cm::store::messages {

// Texts the user sees; leading blanks are part of them.
inline constexpr std::string_view kLockFailed = "   the folder has been opened or not exist.";
inline constexpr std::string_view kPathTooLong
    = "   the folder path is longer than 255 bytes and cannot be kept in the list.";
inline constexpr std::string_view kPathUnstorable
    = "   the folder path holds a character that cannot be kept in the list.";
inline constexpr std::string_view kDisguiseUnstorable
    = "   the disguise name is longer than 255 bytes or holds a character that cannot be stored.";
// RemoveDirs shows this only when some row came back StillLocked; those rows are not erased from
// the list.
inline constexpr std::string_view kRemoveKeptLocked
    = "   some folders could not be unlocked, so they stay in the list.";
// Shown both when lockRefusal reports OtherOwner before anything changes and when withdrawAccess
// answers NotOwner after the rename or disguise, which LockDir then undoes.
inline constexpr std::string_view kLockNotOwner
    = "   the folder belongs to another user, so nobody could be kept out of it. It was not locked:";
inline constexpr std::string_view kLockReadOnly = "   the folder is on a read-only file system, so it was not locked:";
inline constexpr std::string_view kLockNotPermitted
    = "   the system does not let the folder be changed (it or its parent is immutable or append-only),"
      " so it was not locked:";
inline constexpr std::string_view kLockMountPoint
    = "   a file system is mounted on the folder, and a mount point cannot be renamed, so it was not locked:";
inline constexpr std::string_view kLockParentNotWritable
    = "   the folder's parent folder does not let you rename what is in it, so it was not locked:";
// Paired with LockRefusal::NameTooLong, whose unlock note is empty, so a refused unlock line names
// the folder alone.
inline constexpr std::string_view kLockNameTooLong
    = "   the folder's name with the two dots of a locked folder would be longer than its file system"
      " allows, so it was not locked:";
inline constexpr std::string_view kLockNoAccessRights
    = "   the folder's file system keeps no access rights or no name ending in two dots (FAT, exFAT, NTFS or"
      " a network share), so it cannot be locked there:";
// Shown when moveFolder returns TargetExists: locking "/home/u/docs" needs "/home/u/docs../" to be
// free.
inline constexpr std::string_view kLockNameTaken
    = "   a folder of the locked name (ending in two dots) is there already, so it was not locked:";
inline constexpr std::string_view kLockRenameRefused
    = "   the system refused to rename the folder, so it was not locked:";
// Shown by withdrawOrTell on Failed, and when an already closed folder cannot be opened to write
// its disguise.
inline constexpr std::string_view kLockAccessFailed
    = "   the folder's access rights could not be taken away, so it was not locked:";
// Shown when ClassIdForDisguise finds no class id for the name, before the disk is touched.
inline constexpr std::string_view kDisguiseUnknown
    = "   the disguise name is not one of the twelve disguises, so the folder was not locked:";
inline constexpr std::string_view kRemoveNotFound
    = "   these folders were found neither under their name nor under their locked name, so they"
      " were taken off the list:";
inline constexpr std::string_view kLockedLookingName
    = "   the folder's name ends in two dots, as a locked folder's does, so it cannot be listed:";
inline constexpr std::string_view kUnlockFailed = "   the folder could not be unlocked, so it stays locked:";
inline constexpr std::string_view kUnlockNotFound
    = "   the folder was found neither under its name nor under its locked name, so nothing was unlocked:";
inline constexpr std::string_view kAlreadyListed = "   the folder is exist in the list.";
inline constexpr std::string_view kLockedUnstorable
    = "   These folders cannot be added: their paths are too long or hold a byte the list cannot keep.";
inline constexpr std::string_view kPasswordTooLong = "   the password is longer than 255 bytes.";
inline constexpr std::string_view kDefaultPasswordUnshowable
    = "   the default password set in the settings file ([security] DefaultPassword) is longer than 32"
      " characters, or too wide, for the first-start banner to show it whole. Shorten it, then start again.";
inline constexpr std::string_view kUserNameUnstorable
    = "   the user name is longer than 255 bytes or holds a character that cannot be stored.";

}  // namespace cm::store::messages
