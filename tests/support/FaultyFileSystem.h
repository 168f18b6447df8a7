#pragma once

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/FileError.h"
#include "platform/FileSystem.h"

namespace cm::test {

/// Passes everything to a real file system, but fails on cue: whole-file writes the way a full
/// disk or a lost permission would (the write throws and the old file stays), folder moves as if
/// the folder were in use, and withdrawing access as for a folder of another user.
class FaultyFileSystem final : public platform::FileSystem {
public:
    explicit FaultyFileSystem(platform::FileSystem& real)
        : m_real(real)
    {
    }

    /// The Nth whole-file write from now (1 = the next) fails with this errno.
    void failWrite(int nth, int error = ENOSPC)
    {
        m_writesUntilFailure = nth;
        m_error = error;
    }
    int writes = 0;

    /// Every withdrawAccess from now on ends with this result instead of changing anything.
    void refuseWithdraw(platform::WithdrawResult result) { m_withdrawRefusal = result; }
    /// The Nth folder move from now (1 = the next) fails as if the folder were in use.
    void failMove(int nth) { m_movesUntilFailure = nth; }

    bool directoryExists(const std::string& path) const override { return m_real.directoryExists(path); }
    platform::EntryKind entryKind(const std::string& path) const override { return m_real.entryKind(path); }
    /// Counts, from any thread, the fileExists and writeFileIfAbsent calls on this path that have
    /// answered: a test waits for a poller's rounds instead of sleeping through them.
    void countLooksAt(const std::string& path)
    {
        const std::lock_guard lock(m_looksMutex);
        m_lookedAt = path;
        m_looks = 0;
    }
    int looks() const
    {
        const std::lock_guard lock(m_looksMutex);
        return m_looks;
    }
    /// Waits until the counted path has had this many looks in all; false when the time ran out.
    bool waitForLooks(int count, std::chrono::milliseconds timeout) const
    {
        std::unique_lock lock(m_looksMutex);
        return m_looked.wait_for(lock, timeout, [&] { return m_looks >= count; });
    }

    bool fileExists(const std::string& path) const override
    {
        const bool exists = m_real.fileExists(path);
        looked(path);
        return exists;
    }
    bool createDirectory(const std::string& path) override { return m_real.createDirectory(path); }
    platform::MoveResult moveFolder(const std::string& from, const std::string& to) override
    {
        if (m_movesUntilFailure > 0 && --m_movesUntilFailure == 0)
            return platform::MoveResult::InUse;
        return m_real.moveFolder(from, to);
    }
    platform::WithdrawResult withdrawAccess(const std::string& folder) override
    {
        if (m_withdrawRefusal != platform::WithdrawResult::Withdrawn)
            return m_withdrawRefusal;
        return m_real.withdrawAccess(folder);
    }
    bool restoreAccess(const std::string& folder) override { return m_real.restoreAccess(folder); }
    std::vector<platform::FolderUser> folderUsers(const std::string& folder) override
    {
        return m_real.folderUsers(folder);
    }
    platform::FolderAccess folderAccess(const std::string& folder) const override
    {
        return m_real.folderAccess(folder);
    }
    platform::LockRefusal lockRefusal(const std::string& folder, const std::string& lockedName) override
    {
        return m_real.lockRefusal(folder, lockedName);
    }
    bool moveFile(const std::string& from, const std::string& to) override { return m_real.moveFile(from, to); }
    bool deleteFile(const std::string& path) override { return m_real.deleteFile(path); }
    void setHiddenSystem(const std::string& path) override { m_real.setHiddenSystem(path); }
    bool removeDirectory(const std::string& path) override { return m_real.removeDirectory(path); }
    std::string readFile(const std::string& path, std::uint64_t maxBytes) const override
    {
        return m_real.readFile(path, maxBytes);
    }
    void writeFileAtomic(const std::string& path, std::string_view bytes, platform::FileAccess access) override
    {
        ++writes;
        if (m_writesUntilFailure > 0 && --m_writesUntilFailure == 0)
            throw platform::FileError(path, std::strerror(m_error));
        m_real.writeFileAtomic(path, bytes, access);
    }
    bool writeFileIfAbsent(const std::string& path, std::string_view bytes, platform::FileAccess access) override
    {
        ++writes;
        if (m_writesUntilFailure > 0 && --m_writesUntilFailure == 0)
            throw platform::FileError(path, std::strerror(m_error));
        const bool written = m_real.writeFileIfAbsent(path, bytes, access);
        looked(path);
        return written;
    }
    std::string fileNameFromAnsi(std::string_view name) const override { return m_real.fileNameFromAnsi(name); }
    std::unique_ptr<platform::FolderLock> lockFolder(const std::string& folder) override
    {
        return m_real.lockFolder(folder);
    }
    std::string fileStamp(const std::string& path) const override { return m_real.fileStamp(path); }
    std::vector<std::string> listFolder(const std::string& folder) const override { return m_real.listFolder(folder); }
    void beginMoveBatch() override { m_real.beginMoveBatch(); }
    void endMoveBatch() override { m_real.endMoveBatch(); }

private:
    void looked(const std::string& path) const
    {
        {
            const std::lock_guard lock(m_looksMutex);
            if (path != m_lookedAt)
                return;
            ++m_looks;
        }
        m_looked.notify_all();
    }

    platform::FileSystem& m_real;
    int m_writesUntilFailure = 0;
    int m_movesUntilFailure = 0;
    platform::WithdrawResult m_withdrawRefusal = platform::WithdrawResult::Withdrawn;
    int m_error = ENOSPC;
    mutable std::mutex m_looksMutex;
    mutable std::condition_variable m_looked;
    std::string m_lookedAt;
    mutable int m_looks = 0;
};

}  // namespace cm::test
