#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/DirList.h"
#include "store/StoreContext.h"

namespace cm::store {

/// Every caller reads and writes two sub-items per row: the state word and the disguise name.
inline constexpr int kSubItemCount = 2;

/// A list file larger than this is not a list this tool wrote (100,000 rows take ~10 MB).
inline constexpr std::uint64_t kMaxListFileBytes = 256ull * 1024 * 1024;

/// The list file is damaged at a line: the load stopped there.
class ListLoadError : public StoreError {
public:
    ListLoadError(std::string file, std::size_t line);
    const std::string& file() const noexcept { return m_file; }
    std::size_t line() const noexcept { return m_line; }

private:
    std::string m_file;
    std::size_t m_line;
};

/// Appends a row for an existing folder whose path is longer than 3 bytes. A path that cannot
/// be stored unchanged (over 255 bytes, or a byte that would break its line), or whose name
/// ends in two dots as a locked folder's does, is refused with a message. Returns whether a row
/// was added; no duplicate check (the list's add looks first).
bool AddDir(const StoreContext& ctx, DirList& list, std::string_view path, std::string_view stateWord,
            std::string_view disguiseName);

/// Replaces the list by the file's rows; a missing file gives an empty list. A record whose
/// first line is not a number stops the load with ListLoadError, keeping the rows read before
/// it and marking the list so that SaveDirList will not write it over the damaged file.
void LoadDirList(const StoreContext& ctx, DirList& list, const std::string& file, int subItemCount);

/// Writes the list to the file, whole or not at all. Refuses (StoreError) a list whose load
/// from this file failed, and a row that could not be read back unchanged.
void SaveDirList(const StoreContext& ctx, const DirList& list, const std::string& file);

}  // namespace cm::store
