/*
 * Implements the platform file-system interface over in-memory containers for fuzz runs. File
 * paths are map keys used exactly as given, while every folder path first passes through
 * folderKey, so trailing separators never make two keys for one folder. Withdrawn access and held
 * locks are further sets of folder keys kept beside the folder set. Creation and moves refuse an
 * existing target and, like writes, need the parent folder to exist; moving a folder rewrites
 * every folder, withdrawn mark and file at or below it in one step. Move batches only count their
 * depth.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "platform/PathSeparator.h"

namespace cm::fuzz {

/// A file system held in memory, so that a fuzz run touches no disk and every run starts clean.
/// Files are a map from path to bytes; folders are a set of paths without trailing separators.
/// A file can only be written into an existing folder, as on a real disk.
class MemoryFileSystem final : public platform::FileSystem {
public:
    std::map<std::string, std::string> files;
    std::set<std::string> folders;

    // Trailing separators are trimmed first, so a/b/ and a/b name the same folder.
    bool directoryExists(const std::string& path) const override { return folders.count(folderKey(path)) != 0; }

    bool fileExists(const std::string& path) const override { return files.count(path) != 0; }

    platform::EntryKind entryKind(const std::string& path) const override
    {
        // Files are looked up first; createDirectory and writeFileAtomic refuse a path already
        // taken by the other kind, so one path is not both.
        if (files.count(path) != 0)
            return platform::EntryKind::File;
        return directoryExists(path) ? platform::EntryKind::Directory : platform::EntryKind::None;
    }

    // Fails only for a missing folder; otherwise it marks the folder, and a second call just marks
    // it again.
    platform::WithdrawResult withdrawAccess(const std::string& folder) override
    {
        if (!directoryExists(folder))
            return platform::WithdrawResult::Failed;
        withdrawn.insert(folderKey(folder));
        return platform::WithdrawResult::Withdrawn;
    }

    // No process ever uses a folder here, so nothing is reported in use.
    std::vector<platform::FolderUser> folderUsers(const std::string&) override { return {}; }

    bool restoreAccess(const std::string& folder) override
    {
        // The mark goes even when the folder is gone; the result only says whether the folder
        // exists.
        withdrawn.erase(folderKey(folder));
        return directoryExists(folder);
    }

    platform::FolderAccess folderAccess(const std::string& folder) const override
    {
        // Both fields are set only for a marked folder that still exists.
        const bool taken = withdrawn.count(folderKey(folder)) != 0 && directoryExists(folder);
        return {taken, taken};
    }

    std::set<std::string> withdrawn;

    platform::LockRefusal lockRefusal(const std::string& folder, const std::string&) override
    {
        return directoryExists(folder) ? platform::LockRefusal::None : platform::LockRefusal::NotFound;
    }

    bool createDirectory(const std::string& path) override
    {
        const std::string key = folderKey(path);
        // Fails when a file has that name or the parent is missing; insert's flag makes an
        // existing folder fail too.
        if (files.count(key) != 0 || !parentExists(key))
            return false;
        return folders.insert(key).second;
    }

    platform::MoveResult moveFolder(const std::string& from, const std::string& to) override
    {
        const std::string source = folderKey(from);
        const std::string target = folderKey(to);
        // The checks run in this order, so a missing source wins over a taken target; isBelow
        // stops a folder from moving into itself, such as a to a/b.
        if (folders.count(source) == 0)
            return platform::MoveResult::SourceMissing;
        if (folders.count(target) != 0 || files.count(target) != 0)
            return platform::MoveResult::TargetExists;
        if (!parentExists(target) || isBelow(target, source))
            return platform::MoveResult::Failed;
        // Set keys cannot be edited in place, and a new prefix can change their order, so both
        // sets are rebuilt.
        folders = renamed(folders, source, target);
        withdrawn = renamed(withdrawn, source, target);
        std::map<std::string, std::string> moved;
        // Bytes are moved rather than copied, and the old map is replaced whole.
        for (auto& [path, bytes] : files)
            moved.emplace(rename(path, source, target), std::move(bytes));
        files = std::move(moved);
        return platform::MoveResult::Moved;
    }

    bool moveFile(const std::string& from, const std::string& to) override
    {
        const auto found = files.find(from);
        // Only a file moves; the target must name neither a file nor a folder, and its parent must
        // exist.
        if (found == files.end() || exists(to) || !parentExists(to))
            return false;
        std::string bytes = std::move(found->second);
        files.erase(found);
        files.emplace(to, std::move(bytes));
        return true;
    }

    bool deleteFile(const std::string& path) override { return files.erase(path) != 0; }

    void setHiddenSystem(const std::string&) override {}

    bool removeDirectory(const std::string& path) override
    {
        const std::string key = folderKey(path);
        if (folders.count(key) == 0)
            return false;
        // isBelow also matches the folder itself, hence the extra test; any folder or file below
        // it makes the removal fail.
        for (const auto& folder : folders)
            if (isBelow(folder, key) && folder != key)
                return false;
        for (const auto& file : files)
            if (isBelow(file.first, key))
                return false;
        folders.erase(key);
        return true;
    }

    std::string readFile(const std::string& path, std::uint64_t maxBytes) const override
    {
        const auto found = files.find(path);
        if (found == files.end())
            throw platform::FileError(path, "No such file or directory");
        // A file of exactly maxBytes is still returned; only larger ones throw, as a disk read
        // would.
        if (found->second.size() > maxBytes)
            throw platform::FileError(path, "File too large");
        return found->second;
    }

    void writeFileAtomic(const std::string& path, std::string_view bytes,
                         platform::FileAccess = platform::FileAccess::OwnerOnly) override
    {
        // The access argument is ignored; an existing file is replaced whole, but a folder of that
        // name or a missing parent throws.
        if (!parentExists(path) || folders.count(folderKey(path)) != 0)
            throw platform::FileError(path, "No such file or directory");
        files[path] = std::string(bytes);
    }

    bool writeFileIfAbsent(const std::string& path, std::string_view bytes,
                           platform::FileAccess access = platform::FileAccess::OwnerOnly) override
    {
        // exists covers folders too, so a folder of that name also makes this return false.
        if (exists(path))
            return false;
        writeFileAtomic(path, bytes, access);
        return true;
    }

    std::string fileNameFromAnsi(std::string_view ansiName) const override { return std::string(ansiName); }

    /// Held until it goes. A second lock of the same folder would wait for ever on a disk: here it
    /// throws, so that a fuzz run shows it.
    std::unique_ptr<platform::FolderLock> lockFolder(const std::string& folder) override
    {
        // Adds its key to the locked set when made and takes it out when destroyed; it holds a
        // reference to that set, so it must not outlive this file system.
        class Held final : public platform::FolderLock {
        public:
            Held(std::set<std::string>& held, std::string key)
                : m_held(held)
                , m_key(std::move(key))
            {
                m_held.insert(m_key);
            }
            ~Held() override { m_held.erase(m_key); }

        private:
            std::set<std::string>& m_held;
            std::string m_key;
        };
        const std::string key = folderKey(folder);
        if (!directoryExists(key))
            throw platform::FileError(folder, "No such file or directory");
        if (locked.count(key) != 0)
            throw platform::FileError(folder, "locked twice by one process");
        return std::make_unique<Held>(locked, key);
    }

    std::vector<std::string> listFolder(const std::string& folder) const override
    {
        const std::string key = folderKey(folder);
        std::vector<std::string> names;
        // Lists only direct children: the part before the last separator must equal the folder
        // key, or be the root when that separator comes first. With / as separator, listing /a
        // gives b for /a/b but nothing for /a/b/c. Files are listed before folders.
        const auto add = [&](const std::string& path) {
            const auto cut = path.rfind(kSep);
            if (cut != std::string::npos && path.substr(0, cut == 0 ? 1 : cut) == key && cut + 1 < path.size())
                names.push_back(path.substr(cut + 1));
        };
        for (const auto& [path, bytes] : files)
            add(path);
        for (const std::string& path : folders)
            add(path);
        return names;
    }

    /// Changes with the file's bytes: what a reader needs to know that it must read it again.
    std::string fileStamp(const std::string& path) const override
    {
        const auto found = files.find(path);
        if (found == files.end())
            return {};
        // Size plus a hash of the bytes; a missing file gives an empty stamp.
        return std::to_string(found->second.size()) + ":" + std::to_string(std::hash<std::string>{}(found->second));
    }

    // Only the depth is counted; moves behave the same inside and outside a batch.
    void beginMoveBatch() override { ++batchDepth; }
    void endMoveBatch() override { --batchDepth; }

    int batchDepth = 0;
    std::set<std::string> locked;  ///< folders whose lock is held

private:
    static constexpr char kSep = platform::kPathSeparator;

    // Folders are kept without their trailing separators (the root stays as one separator).
    static std::string folderKey(std::string_view path)
    {
        // With / as separator, a/b// becomes a/b and /// becomes /.
        while (path.size() > 1 && path.back() == kSep)
            path.remove_suffix(1);
        return std::string(path);
    }

    bool parentExists(std::string_view path) const
    {
        const std::string key = folderKey(path);
        const auto cut = key.rfind(kSep);
        if (cut == std::string::npos)
            return true;  // a relative name lies in the current folder
        if (cut == 0)
            return true;  // the root is always there
        return folders.count(key.substr(0, cut)) != 0;
    }

    bool exists(const std::string& path) const { return files.count(path) != 0 || folders.count(folderKey(path)) != 0; }

    // A separator must follow the prefix, so /ab is not below /a.
    static bool isBelow(const std::string& path, const std::string& folder)
    {
        return path == folder
            || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0
                && path[folder.size()] == kSep);
    }

    static std::string rename(const std::string& path, const std::string& from, const std::string& to)
    {
        // Swaps the prefix: moving /a to /z turns /a/b into /z/b and leaves /ab alone.
        return isBelow(path, from) ? to + path.substr(from.size()) : path;
    }

    static std::set<std::string> renamed(const std::set<std::string>& paths, const std::string& from,
                                         const std::string& to)
    {
        std::set<std::string> out;
        for (const auto& path : paths)
            out.insert(rename(path, from, to));
        return out;
    }
};

}  // namespace cm::fuzz
