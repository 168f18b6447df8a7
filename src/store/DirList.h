#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cm::store {

// State words of a row, compared exactly.
inline constexpr std::string_view kStateDecrypted = "Decrypted";
inline constexpr std::string_view kStateEncrypted = "Encrypted";
inline constexpr std::string_view kStateTypeB = "\xC0\xE0\xD0\xCD\x42";  // "类型B" in GBK

// Image indexes of a row.
inline constexpr int kImageOpen = 0;
inline constexpr int kImageTypeA = 1;
inline constexpr int kImageTypeB = 2;

/// One protected folder: its path, its image and the texts after the path (sub-items: the state
/// word, the disguise name, and any further ones a file holds).
///
/// A row read from a file refers to texts its list holds, so that a load makes no allocation per
/// row: such a row stays valid only inside its list. A copy holds copies of its texts and stands
/// alone. The path is fixed once the row exists (the list's index relies on that).
class DirEntry {
    struct Borrowed {};

public:
    DirEntry(std::string_view path, int image, std::initializer_list<std::string_view> subItems = {});
    /// A row whose texts lie in its list's storage (only a list makes one).
    DirEntry(Borrowed, std::string_view path, int image, std::span<const std::string_view> subItems);
    DirEntry(const DirEntry& other);
    DirEntry& operator=(const DirEntry& other);
    DirEntry(DirEntry&&) noexcept = default;
    DirEntry& operator=(DirEntry&&) noexcept = default;
    ~DirEntry() = default;

    /// The folder in its open form, whatever its state.
    std::string_view path() const noexcept { return text(0); }

    std::size_t subItemCount() const noexcept { return m_subItemCount; }
    /// The i-th sub-item; empty past the last.
    std::string_view subItem(std::size_t i) const noexcept
    {
        if (i >= m_subItemCount)
            return {};
        return i < kInline ? text(1 + i) : std::string_view((*m_more)[i - kInline]);
    }
    /// Replaces the i-th sub-item, adding empty ones before it where the row has fewer.
    void setSubItem(std::size_t i, std::string_view text);

    /// First sub-item: "Decrypted", "Encrypted" or "类型B".
    std::string_view stateWord() const noexcept { return subItem(0); }
    /// Second sub-item: empty for a lock by renaming, else the disguise name.
    std::string_view disguiseName() const noexcept { return subItem(1); }

    void setState(int image, std::string_view state)
    {
        imageIndex = image;
        setSubItem(0, state);
    }

private:
    friend class DirList;
    static constexpr std::size_t kInline = 2;  // sub-items kept beside the path
    static constexpr std::size_t kTexts = 1 + kInline;

    std::string_view text(std::size_t t) const noexcept { return {m_text[t], m_size[t]}; }
    void setText(std::size_t t, std::string_view text) noexcept
    {
        m_text[t] = text.data();
        m_size[t] = static_cast<std::uint32_t>(text.size());
    }
    /// Copies these texts (the path, then the first sub-items) into one block of the row's own.
    void holdTexts(const std::string_view (&texts)[kTexts]);

    // The path and the first sub-items, as pointer and size: a list keeps 100,000 rows and more.
    const char* m_text[kTexts] = {};
    std::uint32_t m_size[kTexts] = {};
    std::uint16_t m_subItemCount = 0;
    std::unique_ptr<char[]> m_own;  // texts the row holds itself, one after another
    std::unique_ptr<std::vector<std::string>> m_more;  // sub-items past the second

public:
    int imageIndex = kImageOpen;
};

/// Where a list was last loaded from when that load failed: saving such a list over its file
/// would replace the damaged file's remaining rows with the few read before the damage.
struct ListLoadFailure {
    std::string file;
    std::size_t line = 0;
};

/// The ordered protected-folder list. Look-ups by path go through a hash
/// index over the paths, so adding many folders stays linear. Two paths name the same folder
/// only when their bytes are equal: on Linux `Docs` and `docs` are two folders.
class DirList final {
public:
    DirList() = default;
    /// The copy's rows hold copies of their texts.
    DirList(const DirList& other);
    DirList& operator=(const DirList& other);
    DirList(DirList&&) noexcept = default;
    DirList& operator=(DirList&&) noexcept = default;
    ~DirList() = default;

    std::size_t size() const noexcept { return m_rows.size(); }
    bool empty() const noexcept { return m_rows.empty(); }
    const DirEntry& operator[](std::size_t row) const { return m_rows[row]; }
    DirEntry& operator[](std::size_t row) { return m_rows[row]; }
    auto begin() const noexcept { return m_rows.begin(); }
    auto end() const noexcept { return m_rows.end(); }

    void append(DirEntry entry);

    /// Fills a list in one pass (a load): each row is indexed as it arrives.
    class Loader;
    void erase(std::size_t row);
    void clear();
    /// Makes room for this many rows, index included.
    void reserve(std::size_t rows);

    /// The first row, in list order, whose path has exactly these bytes.
    std::optional<std::size_t> findPath(std::string_view path) const;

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
    // Decoded files whose texts loaded rows refer to; each stays until the list is cleared. A
    // pointer each, so that a block never moves.
    std::vector<std::unique_ptr<std::string>> m_texts;
    mutable std::vector<Slot> m_slots;
    mutable std::size_t m_indexed = 0;  // distinct paths in the index
    mutable bool m_indexStale = false;  // rows were erased: positions moved, rebuild on next look-up
    std::optional<ListLoadFailure> m_loadFailure;
};

class DirList::Loader final {
public:
    /// Clears the list and keeps these bytes, which the rows to come refer to.
    Loader(DirList& list, std::string bytes);
    Loader(const Loader&) = delete;
    Loader& operator=(const Loader&) = delete;
    /// Indexes the rows still waiting.
    ~Loader() { flush(); }

    /// The kept bytes, to be decoded in place.
    std::span<char> text() noexcept { return m_text; }
    /// Makes room for about this many rows.
    void reserve(std::size_t rows) { m_list.reserve(rows); }
    /// Adds a row whose texts lie in text() or have static storage.
    void add(std::string_view path, int image, std::span<const std::string_view> subItems);
    void flush();

private:
    // A row's slot is fetched when it arrives and filled this many rows later: the table is
    // larger than the cache, and waiting for one slot at a time costs most of a load.
    static constexpr std::size_t kAhead = 16;

    DirList& m_list;
    std::span<char> m_text;
    std::uint64_t m_hashes[kAhead] = {};
    std::size_t m_placed = 0;  // rows before this one are in the index
};

/// The rows a command acts on: every row, or the rows a user chose, each named by its position
/// and its path. A choice made before another process's save still names the same folders: a row
/// found at its position with its path is taken, else the first row with that path.
class Rows {
public:
    struct Ref {
        std::size_t row;
        std::string path;
    };

    static Rows all() { return Rows(true, {}); }
    static Rows of(std::vector<Ref> refs) { return Rows(false, std::move(refs)); }
    /// The first row of each of these paths.
    static Rows named(const std::vector<std::string>& paths);
    /// These rows of this list, as they are now.
    static Rows at(const DirList& list, std::span<const std::size_t> rows);

    bool isAll() const noexcept { return m_all; }
    /// The rows of the list these name, ascending, each once; rows no longer listed are left out.
    std::vector<std::size_t> resolve(const DirList& list) const;

private:
    Rows(bool all, std::vector<Ref> refs)
        : m_all(all)
        , m_refs(std::move(refs))
    {
    }

    bool m_all;
    std::vector<Ref> m_refs;
};

}  // namespace cm::store
