#include "app/TerminalPrompts.h"

#ifdef _WIN32
#include <windows.h>
#include <io.h>

#include <cstdio>

#include "platform/FileError.h"
#include "platform/windows/WinText.h"
#else
#include <termios.h>
#include <unistd.h>
#endif

#include <iostream>
#include <string>

namespace cm::app {

namespace {

// The tool's texts separate their lines with a lone CR, which a terminal would overprint.
std::string forTerminal(std::string text)
{
    for (char& c : text)
        if (c == '\r')
            c = '\n';
    return text;
}

#ifdef _WIN32
// A console hands typed text over in its own code page; read as UTF-16, the answer is UTF-8 like
// every other string of the tool. Ctrl+Z at the start of the line is the end of input.
std::string readConsoleLine(HANDLE input)
{
    std::wstring line;
    wchar_t chunk[256];
    DWORD count = 0;
    while ((line.empty() || line.back() != L'\n') && ReadConsoleW(input, chunk, 256, &count, nullptr) && count > 0)
        line.append(chunk, count);
    while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r'))
        line.pop_back();
    std::string answer;
    if (!line.empty() && line.front() != L'\x1a') {
        try {
            answer = platform::win::narrow(line, "typed text");
        } catch (const platform::FileError&) {
            // half a character pair: nothing usable was typed
        }
    }
    SecureZeroMemory(chunk, sizeof chunk);
    SecureZeroMemory(line.data(), line.size() * sizeof(wchar_t));
    return answer;
}

std::string readAnswer(const std::string& caption, const std::string& prompt, bool echo)
{
    std::cout << caption << "\n" << prompt << " " << std::flush;
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD saved = 0;
    // _isatty holds for NUL as well; only a console has a mode.
    const bool console = _isatty(_fileno(stdin)) && GetConsoleMode(input, &saved);
    const bool quiet = console && !echo && SetConsoleMode(input, saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    std::string line;
    if (console)
        line = readConsoleLine(input);
    else if (!std::getline(std::cin, line))
        line.clear();  // end of input counts as cancelling the box
    if (quiet)
        SetConsoleMode(input, saved);
    // The Enter that ended the line was not echoed (or came from a pipe): what follows starts
    // on a line of its own.
    if (quiet || !console)
        std::cout << "\n";
    return line;
}
#else
std::string readAnswer(const std::string& caption, const std::string& prompt, bool echo)
{
    std::cout << caption << "\n" << prompt << " " << std::flush;
    termios saved{};
    const bool terminal = !echo && ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    if (!std::getline(std::cin, line))
        line.clear();  // end of input counts as cancelling the box
    if (terminal)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // The Enter that ended the line was not echoed (or came from a pipe): what follows starts
    // on a line of its own.
    if (terminal || !::isatty(STDIN_FILENO))
        std::cout << "\n";
    return line;
}
#endif

}  // namespace

std::string TerminalPrompts::askText(const std::string& caption, const std::string& prompt)
{
    return readAnswer(caption, prompt, true);
}

std::string TerminalPrompts::askPassword(const std::string& caption, const std::string& prompt)
{
    return readAnswer(caption, prompt, false);
}

void TerminalPrompts::showMessage(const std::string& text)
{
    std::cout << forTerminal(text) << std::endl;
}

void TerminalPrompts::showError(const std::string& text)
{
    std::cerr << "cindermoor: " << forTerminal(text) << std::endl;
}

}  // namespace cm::app
