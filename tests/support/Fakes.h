#pragma once

#include <deque>
#include <string>
#include <vector>

#include "app/Prompts.h"
#include "platform/Clock.h"
#include "platform/DocumentOpener.h"

namespace cm::test {

class FakeClock final : public platform::Clock {
public:
    platform::LocalTime localNow() const override { return now; }
    platform::LocalTime now{10, 15, 30, 250};
};

/// Answers input boxes from one queue (an empty queue cancels) and records every box shown;
/// password boxes apart from text boxes.
class ScriptedPrompts final : public app::Prompts {
public:
    std::string askText(const std::string& caption, const std::string& prompt) override
    {
        asked.push_back(caption + "|" + prompt);
        return nextAnswer();
    }
    std::string askPassword(const std::string& caption, const std::string& prompt) override
    {
        askedPasswords.push_back(caption + "|" + prompt);
        return nextAnswer();
    }
    void showMessage(const std::string& text) override { messages.push_back(text); }
    void showError(const std::string& text) override { errors.push_back(text); }

    std::deque<std::string> answers;
    std::vector<std::string> asked;
    std::vector<std::string> askedPasswords;
    std::vector<std::string> messages;
    std::vector<std::string> errors;

private:
    std::string nextAnswer()
    {
        if (answers.empty())
            return {};
        std::string answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

class RecordingOpener final : public platform::DocumentOpener {
public:
    void openDocument(const std::string& target) override { opened.push_back(target); }
    std::vector<std::string> opened;
};

}  // namespace cm::test
