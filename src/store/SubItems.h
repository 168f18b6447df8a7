#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace cm::store {

/// The texts of a row after its path: the state word, the disguise name, and any further ones a
/// file holds. The first two live inside the row, so that loading a list makes no array per row.
class SubItems final {
public:
    SubItems() = default;
    SubItems(std::initializer_list<std::string> items)
    {
        for (const std::string& item : items)
            push_back(item);
    }
    SubItems(SubItems&&) noexcept = default;
    SubItems& operator=(SubItems&&) noexcept = default;
    SubItems(const SubItems& other)
        : m_first(other.m_first)
        , m_more(other.m_more ? std::make_unique<std::vector<std::string>>(*other.m_more) : nullptr)
        , m_size(other.m_size)
    {
    }
    SubItems& operator=(const SubItems& other)
    {
        if (this != &other)
            *this = SubItems(other);
        return *this;
    }
    ~SubItems() = default;

    std::size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }

    std::string& operator[](std::size_t i) { return i < kInline ? m_first[i] : (*m_more)[i - kInline]; }
    const std::string& operator[](std::size_t i) const { return i < kInline ? m_first[i] : (*m_more)[i - kInline]; }

    void push_back(std::string item)
    {
        if (m_size < kInline) {
            m_first[m_size] = std::move(item);
        } else {
            if (!m_more)
                m_more = std::make_unique<std::vector<std::string>>();
            m_more->push_back(std::move(item));
        }
        ++m_size;
    }
    void emplace_back() { push_back({}); }

    template <typename Items> class Iterator final {
    public:
        Iterator(Items& items, std::size_t at)
            : m_items(&items)
            , m_at(at)
        {
        }
        auto& operator*() const { return (*m_items)[m_at]; }
        Iterator& operator++()
        {
            ++m_at;
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_at == other.m_at; }

    private:
        Items* m_items;
        std::size_t m_at;
    };
    Iterator<SubItems> begin() { return {*this, 0}; }
    Iterator<SubItems> end() { return {*this, m_size}; }
    Iterator<const SubItems> begin() const { return {*this, 0}; }
    Iterator<const SubItems> end() const { return {*this, m_size}; }

    bool operator==(const SubItems& other) const
    {
        if (m_size != other.m_size)
            return false;
        for (std::size_t i = 0; i < m_size; ++i)
            if ((*this)[i] != other[i])
                return false;
        return true;
    }

private:
    static constexpr std::size_t kInline = 2;
    std::array<std::string, kInline> m_first;
    std::unique_ptr<std::vector<std::string>> m_more;  // rarely there: a pointer keeps every row small
    std::uint32_t m_size = 0;
};

}  // namespace cm::store
