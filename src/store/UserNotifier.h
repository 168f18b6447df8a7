#pragma once

#include <string>

namespace cm::store {

/// Where the store's routines send what the user must be told (a refused lock, a text that
/// cannot be stored). The windows show it in a modal box; tests record it.
class UserNotifier {
public:
    virtual ~UserNotifier() = default;
    virtual void showMessage(const std::string& text) = 0;
};

/// Passes messages on and keeps the last: what a routine told names why it refused.
class LastMessage final : public UserNotifier {
public:
    explicit LastMessage(UserNotifier& next)
        : m_next(next)
    {
    }
    void showMessage(const std::string& text) override
    {
        m_last = text;
        m_next.showMessage(text);
    }
    const std::string& text() const noexcept { return m_last; }
    /// The message on one line, without its leading blanks: its heading, then what it names.
    std::string line() const
    {
        const std::size_t start = m_last.find_first_not_of(' ');
        std::string line = start == std::string::npos ? std::string() : m_last.substr(start);
        for (char& c : line)
            if (c == '\r')
                c = ' ';
        return line;
    }

private:
    UserNotifier& m_next;
    std::string m_last;
};

}  // namespace cm::store
