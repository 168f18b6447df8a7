#include "store/DirList.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace cm::store {

namespace {

// The state words need no copy: locking and unlocking set them on every row they touch.
std::optional<std::string_view> stateWordNamed(std::string_view text)
{
    for (const std::string_view word : {kStateDecrypted, kStateEncrypted, kStateTypeB})
        if (text == word)
            return word;
    return std::nullopt;
}

}  // namespace

DirEntry::DirEntry(std::string_view path, int image, std::initializer_list<std::string_view> subItems)
    : imageIndex(image)
{
    if (subItems.size() >= UINT16_MAX)
        throw std::length_error("a row holds at most 65,534 sub-items");
    std::string_view texts[kTexts] = {path};
    std::size_t i = 0;
    for (const std::string_view item : subItems) {
        if (i < kInline)
            texts[1 + i] = item;
        else
            setSubItem(i, item);
        ++i;
    }
    m_subItemCount = static_cast<std::uint16_t>(subItems.size());
    holdTexts(texts);
}

DirEntry::DirEntry(Borrowed, std::string_view path, int image, std::span<const std::string_view> subItems)
    : imageIndex(image)
{
    setText(0, path);
    for (std::size_t i = 0; i < subItems.size() && i < kInline; ++i)
        setText(1 + i, subItems[i]);
    m_subItemCount = static_cast<std::uint16_t>(std::min(subItems.size(), kInline));
    for (std::size_t i = kInline; i < subItems.size(); ++i)
        setSubItem(i, subItems[i]);
}

DirEntry::DirEntry(const DirEntry& other)
    : m_subItemCount(other.m_subItemCount)
    , m_more(other.m_more ? std::make_unique<std::vector<std::string>>(*other.m_more) : nullptr)
    , imageIndex(other.imageIndex)
{
    holdTexts({other.text(0), other.text(1), other.text(2)});
}

DirEntry& DirEntry::operator=(const DirEntry& other)
{
    if (this != &other)
        *this = DirEntry(other);
    return *this;
}

void DirEntry::holdTexts(const std::string_view (&texts)[kTexts])
{
    std::optional<std::string_view> words[kTexts];
    std::size_t size = 0;
    for (std::size_t t = 0; t < kTexts; ++t) {
        words[t] = stateWordNamed(texts[t]);
        size += words[t] ? 0 : texts[t].size();
    }
    // Filled before the old block goes: a text may lie in it.
    auto own = size > 0 ? std::make_unique_for_overwrite<char[]>(size) : nullptr;
    char* at = own.get();
    for (std::size_t t = 0; t < kTexts; ++t) {
        if (words[t]) {
            setText(t, *words[t]);
            continue;
        }
        if (!texts[t].empty())
            std::memcpy(at, texts[t].data(), texts[t].size());
        setText(t, {at, texts[t].size()});
        at += texts[t].size();
    }
    m_own = std::move(own);
}

void DirEntry::setSubItem(std::size_t i, std::string_view text)
{
    if (i >= UINT16_MAX - 1)
        throw std::length_error("a row holds at most 65,534 sub-items");
    if (i >= m_subItemCount) {
        if (i >= kInline) {
            if (!m_more)
                m_more = std::make_unique<std::vector<std::string>>();
            m_more->resize(i + 1 - kInline);
        }
        m_subItemCount = static_cast<std::uint16_t>(i + 1);
    }
    if (i >= kInline) {
        (*m_more)[i - kInline] = text;
    } else if (const auto word = stateWordNamed(text)) {
        setText(1 + i, *word);
    } else {
        std::string_view texts[kTexts] = {this->text(0), this->text(1), this->text(2)};
        texts[1 + i] = text;
        holdTexts(texts);
    }
}

DirList::DirList(const DirList& other)
    : m_rows(other.m_rows)
    , m_slots(other.m_slots)
    , m_indexed(other.m_indexed)
    , m_indexStale(other.m_indexStale)
    , m_loadFailure(other.m_loadFailure)
{
}

DirList& DirList::operator=(const DirList& other)
{
    if (this != &other)
        *this = DirList(other);
    return *this;
}

std::uint64_t DirList::pathHash(std::string_view path) noexcept
{
    // Sixteen bytes a step in two independent lanes: a load hashes every path once, and one
    // lane would wait on each multiply in turn.
    constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
    const char* data = path.data();
    const std::size_t size = path.size();
    std::uint64_t a = 0x243F6A8885A308D3ull ^ size;
    std::uint64_t b = 0x13198A2E03707344ull;
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        std::uint64_t w0, w1;
        std::memcpy(&w0, data + i, 8);
        std::memcpy(&w1, data + i + 8, 8);
        a = (a ^ w0) * kMul;
        b = (b ^ w1) * kMul;
        a ^= a >> 32;
        b ^= b >> 29;
    }
    if (i + 8 <= size) {
        std::uint64_t w;
        std::memcpy(&w, data + i, 8);
        a = (a ^ w) * kMul;
        a ^= a >> 32;
        i += 8;
    }
    if (const std::size_t rest = size - i; rest > 0) {
        // The last bytes as one word: a copy of a variable length would be a call, and a word
        // read back from bytes just stored stalls.
        std::uint64_t w = 0;
        if (size >= 8) {
            std::memcpy(&w, data + size - 8, 8);
            w >>= 8 * (8 - rest);
        } else {
            for (std::size_t k = 0; k < rest; ++k)
                w |= std::uint64_t{static_cast<std::uint8_t>(data[i + k])} << (8 * k);
        }
        b = (b ^ w) * kMul;
    }
    std::uint64_t h = a ^ (b * 0xBF58476D1CE4E5B9ull);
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
    const std::string_view path = m_rows[row].path();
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
    m_texts.clear();
    m_slots.clear();
    m_indexed = 0;
    m_indexStale = false;
    m_loadFailure.reset();
}

DirList::Loader::Loader(DirList& list, std::string bytes)
    : m_list(list)
{
    list.clear();
    auto& block = list.m_texts.emplace_back(std::make_unique<std::string>(std::move(bytes)));
    m_text = *block;
}

void DirList::Loader::add(std::string_view path, int image, std::span<const std::string_view> subItems)
{
    DirList& list = m_list;
    const std::size_t row = list.m_rows.size();
    if ((row + 1) * 2 > list.m_slots.size()) {
        // More rows than expected: grow the table and index everything so far.
        list.m_rows.emplace_back(DirEntry::Borrowed{}, path, image, subItems);
        list.rebuildIndexWithSlots(std::bit_ceil((row + 1) * 4));
        m_placed = row + 1;
        return;
    }
    if (row - m_placed == kAhead) {
        list.placeRow(m_placed, m_hashes[m_placed % kAhead]);
        ++m_placed;
    }
    const std::uint64_t hash = pathHash(path);
    list.m_rows.emplace_back(DirEntry::Borrowed{}, path, image, subItems);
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

Rows Rows::at(const DirList& list, std::span<const std::size_t> rows)
{
    std::vector<Ref> refs;
    refs.reserve(rows.size());
    for (const std::size_t row : rows)
        if (row < list.size())
            refs.push_back({row, std::string(list[row].path())});
    return of(std::move(refs));
}

Rows Rows::named(const std::vector<std::string>& paths)
{
    std::vector<Ref> refs;
    refs.reserve(paths.size());
    for (const std::string& path : paths)
        refs.push_back({SIZE_MAX, path});
    return of(std::move(refs));
}

std::vector<std::size_t> Rows::resolve(const DirList& list) const
{
    std::vector<std::size_t> rows;
    if (m_all) {
        rows.resize(list.size());
        for (std::size_t row = 0; row < rows.size(); ++row)
            rows[row] = row;
        return rows;
    }
    rows.reserve(m_refs.size());
    for (const Ref& ref : m_refs) {
        if (ref.row < list.size() && list[ref.row].path() == ref.path)
            rows.push_back(ref.row);
        else if (const auto found = list.findPath(ref.path))
            rows.push_back(*found);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

}  // namespace cm::store
