#include "store/DirList.h"

namespace cm::store {

std::string DirList::comparisonKey(std::string_view path)
{
    std::string key(path);
    for (char& c : key)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return key;
}

void DirList::append(DirEntry entry)
{
    if (!m_indexStale)
        m_index.try_emplace(comparisonKey(entry.path()), m_rows.size());
    m_rows.push_back(std::move(entry));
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
    m_index.clear();
    m_indexStale = false;
    m_loadFailure.reset();
}

void DirList::rebuildIndex() const
{
    m_index.clear();
    m_index.reserve(m_rows.size());
    for (std::size_t row = 0; row < m_rows.size(); ++row)
        m_index.try_emplace(comparisonKey(m_rows[row].path()), row);
    m_indexStale = false;
}

std::optional<std::size_t> DirList::findPath(std::string_view path) const
{
    if (m_indexStale)
        rebuildIndex();
    const auto it = m_index.find(comparisonKey(path));
    if (it == m_index.end())
        return std::nullopt;
    return it->second;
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
