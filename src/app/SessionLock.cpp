#include "app/SessionLock.h"

#include <algorithm>
#include <exception>
#include <string_view>
#include <utility>

#include "platform/FileSystem.h"
#include "store/DataPaths.h"
#include "store/DirList.h"
#include "store/ListOwner.h"
#include "store/Locker.h"
#include "store/Options.h"

namespace cm::app {

SessionLock::SessionLock(bool enabled, LockAll lockAll, store::UserNotifier& user, SleepDelay& delay)
    : m_enabled(enabled)
    , m_lockAll(std::move(lockAll))
    , m_user(user)
    , m_delay(delay)
{
}

void SessionLock::start()
{
    if (m_enabled)
        m_delay.take();
}

void SessionLock::handle(SessionEvent event)
{
    if (!m_enabled)
        return;
    switch (event) {
    case SessionEvent::ScreenLocked:
        lockEverything();
        logOut();
        break;
    case SessionEvent::Sleeping:
        lockEverything();
        m_delay.release();  // logind waits only as long as the lock-all takes
        logOut();
        break;
    case SessionEvent::ShuttingDown:
        lockEverything();
        m_delay.release();
        break;
    case SessionEvent::Resumed:
        m_delay.take();  // ready for the next sleep
        report();
        break;
    case SessionEvent::ShutdownCancelled:
        m_delay.take();
        report();  // the logout was called off: the user is there
        break;
    case SessionEvent::ScreenUnlocked:
    case SessionEvent::WindowShown:
        report();
        break;
    }
}

void SessionLock::lockEverything()
{
    // Nobody is there to answer a box: whatever the lock-all has to say waits for the user.
    try {
        m_lockAll(m_collector);
    } catch (const std::exception& error) {
        m_collected.emplace_back(error.what());
    }
}

void SessionLock::logOut()
{
    if (!m_logOut)
        return;
    try {
        m_logOut();
    } catch (const std::exception& error) {
        m_collected.emplace_back(error.what());
    }
}

void SessionLock::report()
{
    if (m_collected.empty())
        return;
    const std::string text = MergeReport(m_collected);
    m_collected.clear();  // before the box: its event loop may bring the next event
    m_user.showMessage(text);
}

namespace {

std::vector<std::string_view> linesOf(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (true) {
        const auto cut = text.find('\r');
        lines.push_back(text.substr(0, cut));
        if (cut == std::string_view::npos)
            return lines;
        text.remove_prefix(cut + 1);
    }
}

}  // namespace

std::string MergeReport(const std::vector<std::string>& messages)
{
    // A folder refused at the screen lock is refused again at the sleep that follows: one line.
    std::vector<std::vector<std::string_view>> boxes;
    for (const std::string& message : messages) {
        const std::vector<std::string_view> lines = linesOf(message);
        auto same = std::find_if(boxes.begin(), boxes.end(), [&](const std::vector<std::string_view>& box) {
            return box.front() == lines.front();
        });
        if (same == boxes.end()) {
            boxes.emplace_back(1, lines.front());
            same = boxes.end() - 1;
        }
        for (std::size_t i = 1; i < lines.size(); ++i)
            if (std::find(same->begin() + 1, same->end(), lines[i]) == same->end())
                same->push_back(lines[i]);
    }
    std::string text;
    for (const auto& box : boxes) {
        if (!text.empty())
            text += "\r\r";
        for (std::size_t i = 0; i < box.size(); ++i) {
            if (i > 0)
                text += '\r';
            text += box[i];
        }
    }
    return text;
}

void LockAllListed(store::ListOwner& owner, store::UserNotifier& notifier, const std::string& exeDir)
{
    platform::FileSystem& fs = owner.context().fs;
    if (!fs.fileExists(owner.listFile()))
        return;  // nothing listed, and no data folder made for it
    const store::ListOwner::MessagesTo collected(owner, notifier);
    // Read afresh each time: the options window may have changed it since the last lock.
    store::Options options;
    if (fs.fileExists(store::OptionsFilePath(exeDir)))
        store::LoadOptions({fs, notifier, owner.context().lineKey}, options, store::OptionsFilePath(exeDir));
    owner.lockAll(options.reName);
}

}  // namespace cm::app
