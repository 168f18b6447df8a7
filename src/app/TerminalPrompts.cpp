#include "app/TerminalPrompts.h"

#include <termios.h>
#include <unistd.h>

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
