#include "platform/TextLines.h"

#include <cstring>

namespace cm::platform {

namespace {
constexpr char kEndOfFile = 26;
}

TextLineReader::TextLineReader(std::string_view bytes)
    : m_bytes(bytes)
{
    const void* eof = std::memchr(bytes.data(), kEndOfFile, bytes.size());
    m_end = eof ? static_cast<std::size_t>(static_cast<const char*>(eof) - bytes.data()) : bytes.size();
}

std::string TextLineReader::readLine()
{
    std::string line;
    readLine(line);
    return line;
}

void TextLineReader::readLine(std::string& line)
{
    line.clear();
    if (atEnd())
        return;
    ++m_lineNumber;
    const char* data = m_bytes.data();
    const void* lf = std::memchr(data + m_pos, '\n', m_end - m_pos);
    const std::size_t stop = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) : m_end;
    const std::string_view raw(data + m_pos, stop - m_pos);
    m_pos = lf ? stop + 1 : m_end;

    // Fast path: no CR at all, or only the one of a CR LF ending.
    const std::size_t cr = raw.find('\r');
    if (cr == std::string_view::npos) {
        line.assign(raw);
    } else if (cr + 1 == raw.size() && lf) {
        line.assign(raw.substr(0, cr));
    } else {
        line.reserve(raw.size());
        for (char c : raw)
            if (c != '\r')
                line.push_back(c);
    }
}

void TextLineReader::skipLine()
{
    if (atEnd())
        return;
    ++m_lineNumber;
    const void* lf = std::memchr(m_bytes.data() + m_pos, '\n', m_end - m_pos);
    m_pos = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - m_bytes.data()) + 1 : m_end;
}

}  // namespace cm::platform
