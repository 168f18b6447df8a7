#include "store/DirList.h"

#include <bit>
#include <cstring>

namespace cm::store {

std::uint64_t DirList::pathHash(std::string_view path) noexcept
{
    // Eight bytes a step: a load hashes every path once.
    std::uint64_t h = 0x243F6A8885A308D3ull ^ path.size();
    std::size_t i = 0;
    for (; i + 8 <= path.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, path.data() + i, 8);
        h = (h ^ word) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 32;
    }
    if (i < path.size()) {
        std::uint64_t word = 0;
        std::memcpy(&word, path.data() + i, path.size() - i);
        h = (h ^ word) * 0x9E3779B97F4A7C15ull;
    }
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 32);
}

void DirList::indexRow(std::size_t row) const
{
    if ((m_indexed + 1) * 2 > m_slots.size()) {
        // Grow and re-insert every row; the first row of each path keeps its slot.
        m_slots.assign(std::bit_ceil(std::max<std::size_t>(16, (m_indexed + 1) * 4)), Slot{});
        m_indexed = 0;
        for (std::size_t r = 0; r < row; ++r)
            indexRow(r);
    }
    placeRow(row, pathHash(m_rows[row].path()));
}

void DirList::placeRow(std::size_t row, std::uint64_t hash) const
{
    const std::string& path = m_rows[row].path();
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = m_slots[i];
        if (slot.row == kNoRow) {
            slot = {static_cast<std::uint32_t>(row), tag};
            ++m_indexed;
            return;
        }
        if (slot.tag == tag && m_rows[slot.row].path() == path)
            return;
    }
}

void DirList::rebuildIndex() const
{
    rebuildIndexWithSlots(std::bit_ceil(std::max<std::size_t>(16, m_rows.size() * 2 + 2)));
}

void DirList::rebuildIndexWithSlots(std::size_t slots) const
{
    m_slots.assign(slots, Slot{});
    m_indexed = 0;
    m_indexStale = false;
    // Hash everything first, then fetch each slot a few rows ahead: the table is larger than the
    // cache, and waiting for one slot at a time costs most of a load.
    std::vector<std::uint64_t> hashes(m_rows.size());
    for (std::size_t row = 0; row < m_rows.size(); ++row)
        hashes[row] = pathHash(m_rows[row].path());
    constexpr std::size_t kAhead = 16;
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        if (row + kAhead < m_rows.size())
            __builtin_prefetch(&m_slots[hashes[row + kAhead] & mask]);
        placeRow(row, hashes[row]);
    }
}

void DirList::reserve(std::size_t rows)
{
    m_rows.reserve(rows);
    const std::size_t slots = std::bit_ceil(std::max<std::size_t>(16, rows * 2 + 2));
    if (!m_indexStale && slots > m_slots.size())
        rebuildIndexWithSlots(slots);
}

void DirList::assign(std::vector<DirEntry> rows)
{
    m_rows = std::move(rows);
    m_loadFailure.reset();
    rebuildIndex();
}

void DirList::append(DirEntry entry)
{
    m_rows.push_back(std::move(entry));
    if (!m_indexStale)
        indexRow(m_rows.size() - 1);
}

void DirList::erase(std::size_t row)
{
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(row));
    // Every later row moved; rebuild on the next look-up rather than on every erase of a batch.
    m_indexStale = true;
}

void DirList::clear()
{
    m_rows.clear();
    m_slots.clear();
    m_indexed = 0;
    m_indexStale = false;
    m_loadFailure.reset();
}

DirList::Loader::Loader(DirList& list, std::size_t expectedRows)
    : m_list(list)
{
    list.clear();
    list.reserve(expectedRows);
}

void DirList::Loader::add(DirEntry entry)
{
    DirList& list = m_list;
    const std::size_t row = list.m_rows.size();
    if ((row + 1) * 2 > list.m_slots.size()) {
        // More rows than expected: grow the table and index everything so far.
        list.m_rows.push_back(std::move(entry));
        list.rebuildIndexWithSlots(std::bit_ceil((row + 1) * 4));
        m_placed = row + 1;
        return;
    }
    if (row - m_placed == kAhead) {
        list.placeRow(m_placed, m_hashes[m_placed % kAhead]);
        ++m_placed;
    }
    const std::uint64_t hash = pathHash(entry.path());
    list.m_rows.push_back(std::move(entry));
    m_hashes[row % kAhead] = hash;
    __builtin_prefetch(&list.m_slots[hash & (list.m_slots.size() - 1)]);
}

void DirList::Loader::flush()
{
    for (; m_placed < m_list.m_rows.size(); ++m_placed)
        m_list.placeRow(m_placed, m_hashes[m_placed % kAhead]);
}

std::optional<std::size_t> DirList::findPath(std::string_view path) const
{
    if (m_indexStale)
        rebuildIndex();
    if (m_slots.empty())
        return std::nullopt;
    const std::uint64_t hash = pathHash(path);
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        if (slot.row == kNoRow)
            return std::nullopt;
        if (slot.tag == tag && m_rows[slot.row].path() == path)
            return slot.row;
    }
}

std::optional<std::size_t> DirList::currentRow() const
{
    for (std::size_t row = 0; row < m_rows.size(); ++row)
        if (m_rows[row].selected)
            return row;
    return std::nullopt;
}

void DirList::selectAll()
{
    for (auto& row : m_rows)
        row.selected = true;
}

bool FindDir(DirList& list, std::string_view path)
{
    const auto row = list.findPath(path);
    if (!row)
        return false;
    list[*row].selected = true;
    return true;
}

void ClearDirSelection(DirList& list)
{
    for (std::size_t row = 0; row < list.size(); ++row)
        list[row].selected = false;
}

}  // namespace cm::store
