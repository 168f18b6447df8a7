#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <cstdint>
#include <vector>

#include "store/SubItems.h"

namespace cm::store {

// State words of a row, compared exactly.
inline constexpr std::string_view kStateDecrypted = "Decrypted";
inline constexpr std::string_view kStateEncrypted = "Encrypted";
inline constexpr std::string_view kStateTypeB = "\xC0\xE0\xD0\xCD\x42";  // "类型B" in GBK

// Image indexes of a row.
inline constexpr int kImageOpen = 0;
inline constexpr int kImageTypeA = 1;
inline constexpr int kImageTypeB = 2;

/// One protected folder. Its path is fixed once the row exists (the list's index relies on
/// that); everything else may change.
class DirEntry {
public:
    DirEntry(std::string path, int image, SubItems items)
        : imageIndex(image)
        , subItems(std::move(items))
        , m_path(std::move(path))
    {
    }

    /// The folder in its open form, whatever its state.
    const std::string& path() const noexcept { return m_path; }

    /// First sub-item: "Decrypted", "Encrypted" or "类型B".
    std::string_view stateWord() const noexcept { return subItem(0); }
    /// Second sub-item: empty for a lock by renaming, else the disguise name.
    std::string_view disguiseName() const noexcept { return subItem(1); }

    void setState(int image, std::string_view state)
    {
        imageIndex = image;
        if (subItems.empty())
            subItems.emplace_back();
        subItems[0] = state;
    }

    int imageIndex = kImageOpen;
    bool selected = false;  // beside imageIndex: a list keeps 100,000 rows and more
    SubItems subItems;

private:
    std::string_view subItem(std::size_t i) const noexcept
    {
        return i < subItems.size() ? std::string_view(subItems[i]) : std::string_view();
    }

    std::string m_path;
};

/// Where a list was last loaded from when that load failed: saving such a list over its file
/// would replace the damaged file's remaining rows with the few read before the damage.
struct ListLoadFailure {
    std::string file;
    std::size_t line = 0;
};

/// The ordered protected-folder list with its selection. Look-ups by path go through a hash
/// index over the paths, so adding many folders stays linear. Two paths name the same folder
/// only when their bytes are equal: on Linux `Docs` and `docs` are two folders.
class DirList final {
public:
    std::size_t size() const noexcept { return m_rows.size(); }
    bool empty() const noexcept { return m_rows.empty(); }
    const DirEntry& operator[](std::size_t row) const { return m_rows[row]; }
    DirEntry& operator[](std::size_t row) { return m_rows[row]; }
    auto begin() const noexcept { return m_rows.begin(); }
    auto end() const noexcept { return m_rows.end(); }

    void append(DirEntry entry);
    /// Replaces all rows at once, building the index in one pass.
    void assign(std::vector<DirEntry> rows);

    /// Fills a list in one pass (a load): each row is indexed as it arrives.
    class Loader;
    void erase(std::size_t row);
    void clear();
    /// Makes room for this many rows, index included.
    void reserve(std::size_t rows);

    /// The first row, in list order, whose path has exactly these bytes.
    std::optional<std::size_t> findPath(std::string_view path) const;
    /// The first selected row, in list order.
    std::optional<std::size_t> currentRow() const;
    void selectAll();

    const std::optional<ListLoadFailure>& loadFailure() const noexcept { return m_loadFailure; }
    void setLoadFailure(ListLoadFailure failure) { m_loadFailure = std::move(failure); }

    /// The index's hash of a path's bytes.
    static std::uint64_t pathHash(std::string_view path) noexcept;

private:
    // Open addressing, linear probing; one slot per distinct path, naming its first row.
    struct Slot {
        std::uint32_t row = kNoRow;
        std::uint32_t tag = 0;  // high half of the hash, to skip most path comparisons
    };
    static constexpr std::uint32_t kNoRow = UINT32_MAX;

    void indexRow(std::size_t row) const;
    void placeRow(std::size_t row, std::uint64_t hash) const;
    void rebuildIndex() const;
    void rebuildIndexWithSlots(std::size_t slots) const;

    std::vector<DirEntry> m_rows;
    mutable std::vector<Slot> m_slots;
    mutable std::size_t m_indexed = 0;  // distinct paths in the index
    mutable bool m_indexStale = false;  // rows were erased: positions moved, rebuild on next look-up
    std::optional<ListLoadFailure> m_loadFailure;
};

class DirList::Loader final {
public:
    /// Clears the list and makes room for about this many rows.
    Loader(DirList& list, std::size_t expectedRows);
    Loader(const Loader&) = delete;
    Loader& operator=(const Loader&) = delete;
    /// Indexes the rows still waiting.
    ~Loader() { flush(); }

    void add(DirEntry entry);
    void flush();

private:
    // A row's slot is fetched when it arrives and filled this many rows later: the table is
    // larger than the cache, and waiting for one slot at a time costs most of a load.
    static constexpr std::size_t kAhead = 16;

    DirList& m_list;
    std::uint64_t m_hashes[kAhead] = {};
    std::size_t m_placed = 0;  // rows before this one are in the index
};

/// Whether a row has exactly this path (letter case counts); the first such row becomes
/// selected, the other rows keep their selection.
bool FindDir(DirList& list, std::string_view path);

/// Unselects every row.
void ClearDirSelection(DirList& list);

}  // namespace cm::store
