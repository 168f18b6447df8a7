// Times a program from exec to its first visible window of a given title, on the X display, by
// following the server's events instead of polling with a tool per try (an xdotool search takes
// about 9 ms here, as long as a fifth of what is measured, and competes for the same cores).
// Then, once the window has been up for a moment, reads the program's peak and steady memory and
// ends it. Prints "milliseconds peak_kB steady_kB", the time to a tenth of a millisecond.
//   first_window_timer TITLE PROGRAM [ARGUMENTS...]

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

namespace {

template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply> ReplyPtr<Reply> own(Reply* reply)
{
    return ReplyPtr<Reply>(reply, &std::free);
}

class Display {
public:
    Display()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            throw std::runtime_error("cannot connect to the X display");
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_netWmName = atom("_NET_WM_NAME");
        m_utf8 = atom("UTF8_STRING");
        // New top-level windows, and where the window manager moves them.
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
    }
    ~Display() { xcb_disconnect(m_connection); }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    int fd() const { return xcb_get_file_descriptor(m_connection); }

    // Whether a window with this title is viewable (it and all that hold it mapped). Only the
    // windows of that title are asked about: one round trip a check, not one per window.
    bool shows(const std::string& title)
    {
        for (const Followed& followed : m_followed) {
            if (followed.title != title)
                continue;
            const auto attributes = own(xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, followed.window), nullptr));
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                return true;
        }
        return false;
    }

    // Takes in the events that have arrived; false when the connection broke.
    bool drain()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            const auto type = event->response_type & 0x7F;
            if (type == XCB_CREATE_NOTIFY) {
                follow(reinterpret_cast<xcb_create_notify_event_t*>(event)->window);
            } else if (type == XCB_PROPERTY_NOTIFY) {
                const auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event);
                if (change->atom == m_netWmName || change->atom == XCB_ATOM_WM_NAME)
                    for (Followed& followed : m_followed)
                        if (followed.window == change->window)
                            followed.title = titleOf(followed.window);
            }
            std::free(event);
        }
        xcb_flush(m_connection);
        return !xcb_connection_has_error(m_connection);
    }

private:
    xcb_atom_t atom(const char* name)
    {
        const auto reply = own(xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr));
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    // A new window: its title now, and changes of it from now on.
    void follow(xcb_window_t window)
    {
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &mask);
        m_followed.push_back({window, titleOf(window)});
    }

    std::string titleOf(xcb_window_t window)
    {
        const std::pair<xcb_atom_t, xcb_atom_t> names[] = {{m_netWmName, m_utf8}, {XCB_ATOM_WM_NAME, XCB_ATOM_STRING}};
        for (const auto& [property, type] : names) {
            const auto reply = own(xcb_get_property_reply(
                m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, 256), nullptr));
            if (reply && reply->value_len > 0)
                return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                   static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
        }
        return {};
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    xcb_atom_t m_netWmName = XCB_ATOM_NONE;
    xcb_atom_t m_utf8 = XCB_ATOM_NONE;
    struct Followed {
        xcb_window_t window;
        std::string title;
    };
    std::vector<Followed> m_followed;
};

long statusField(pid_t pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TITLE PROGRAM [ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    const std::string title = argv[1];
    try {
        Display display;
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = fork();
        if (child == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            execv(argv[2], argv + 2);
            _exit(127);
        }
        // Woken by each event (a map, a new title); a short timeout too, for a window that was
        // mapped before it was followed, or whose frame maps after it.
        for (;;) {
            if (!display.drain())
                throw std::runtime_error("the X connection broke");
            if (display.shows(title))
                break;
            if (waitpid(child, nullptr, WNOHANG) == child)
                throw std::runtime_error("the program ended before its window showed");
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(display.fd(), &readable);
            timeval wait{0, 1000};
            select(display.fd() + 1, &readable, nullptr, nullptr, &wait);
        }
        const auto shown = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // settled: what it keeps once up
        const long peak = statusField(child, "VmHWM");
        const long steady = statusField(child, "VmRSS");
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        std::printf("%.1f %ld %ld\n", std::chrono::duration<double, std::milli>(shown - start).count(), peak, steady);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "first_window_timer: %s\n", error.what());
        return 1;
    }
}
