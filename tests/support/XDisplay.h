// An X server of a test's own (Xvfb, which draws with Mesa as a desktop
// does) and a client of it that finds, looks at and closes windows as a
// user or a window manager would.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

// An X server of the caller's own, on the first free display, with a screen
// of the size given ("1280x1024").
class XServer {
public:
    explicit XServer(const char* screen = "1280x1024") {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        const std::string size = std::string(screen) + "x24";
        // -noreset: the server would start over each time its last client
        // goes, and take no new one meanwhile.
        const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", size.c_str(), "-nolisten", "tcp", "-noreset",
                              nullptr};
        const int result =
            posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (result != 0) {
            pid_ = -1;
            close(fds[0]);
            return;
        }
        // Xvfb writes the number of the display it took once it is ready.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (poll(&p, 1, 60000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~XServer() { Stop(SIGTERM); }
    // Ends the server with signal and waits until it has gone.
    void Stop(int signal) {
        if (pid_ > 0) {
            kill(pid_, signal);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    // The display name, empty when the server did not start.
    const std::string& Display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// A window manager on a display, for as long as the object lives: one that
// draws a frame with a title bar around each window (openbox), as a
// desktop does.
class WindowManager {
public:
    explicit WindowManager(const std::string& display, const std::string& home) {
        const std::string displayVariable = "DISPLAY=" + display;
        const std::string homeVariable = "HOME=" + home;
        char* env[] = {const_cast<char*>(displayVariable.c_str()), const_cast<char*>(homeVariable.c_str()),
                       const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const char* argv[] = {"openbox", nullptr};
        if (posix_spawnp(&pid_, "openbox", &actions, nullptr, const_cast<char**>(argv), env) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~WindowManager() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    bool Started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

// A client connection to an X server, to find, look at and close
// the program's window as a user (or a window manager) would.
class XClient {
public:
    explicit XClient(const std::string& display) {
        connection_ = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(connection_)) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~XClient() { xcb_disconnect(connection_); }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;
    bool Connected() const { return root_ != 0; }

    // A top-level window on the screen whose title is title: a child of the
    // root, or under a window manager a child of its frame.
    std::optional<xcb_window_t> FindShown(const std::string& title) {
        const std::vector<xcb_window_t> found = Shown(title);
        if (found.empty()) return std::nullopt;
        return found.front();
    }

    // How many top-level windows on the screen have that title.
    int CountShown(const std::string& title) { return static_cast<int>(Shown(title).size()); }

    // The window's title, as a window manager shows it.
    std::string Title(xcb_window_t window) {
        for (const xcb_atom_t property : {Atom("_NET_WM_NAME"), xcb_atom_t{XCB_ATOM_WM_NAME}}) {
            xcb_get_property_reply_t* reply = xcb_get_property_reply(
                connection_, xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                nullptr);
            if (!reply) continue;
            std::string title(static_cast<const char*>(xcb_get_property_value(reply)),
                              static_cast<std::size_t>(xcb_get_property_value_length(reply)));
            const bool set = reply->type != XCB_ATOM_NONE;
            free(reply);
            if (set) return title;
        }
        return {};
    }

    // Whether a window manager manages the screen.
    bool WindowManagerRuns() { return !Values32(root_, "_NET_SUPPORTING_WM_CHECK", 1).empty(); }
    // The screen's size.
    std::pair<int, int> ScreenSize() {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        return {screen->width_in_pixels, screen->height_in_pixels};
    }

    // The window's frame, as a window manager draws it around the window
    // (the window itself where none does): its place and size on the screen.
    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
    };
    std::optional<Rect> Frame(xcb_window_t window) {
        xcb_window_t top = window;
        for (int depth = 0; depth < 8; ++depth) {
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, top), nullptr);
            if (!tree) return std::nullopt;
            const xcb_window_t parent = tree->parent;
            free(tree);
            if (parent == root_ || parent == 0) break;
            top = parent;
        }
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, top), nullptr);
        if (!geometry) return std::nullopt;
        const Rect frame{geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                         geometry->height + 2 * geometry->border_width};
        free(geometry);
        return frame;
    }

    // How many colours the window shows: one or two before it is painted,
    // many once its controls and their text are drawn.
    std::size_t Colours(xcb_window_t window) {
        const std::optional<std::pair<int, int>> size = Size(window);
        if (!size) return 0;
        const std::vector<uint32_t> pixels = Pixels(window, 0, 0, size->first, size->second);
        return std::set<uint32_t>(pixels.begin(), pixels.end()).size();
    }

    // The colours (0xRRGGBB) of a rectangle of the window, row by row; empty
    // when it cannot be read.
    std::vector<uint32_t> Pixels(xcb_window_t window, int x, int y, int width, int height) {
        std::vector<uint32_t> pixels;
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            connection_,
            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<int16_t>(x),
                          static_cast<int16_t>(y), static_cast<uint16_t>(width), static_cast<uint16_t>(height), ~0u),
            nullptr);
        if (!image) return pixels;
        const uint8_t* data = xcb_get_image_data(image);
        const int length = xcb_get_image_data_length(image);
        for (int i = 0; i + 3 < length; i += 4) {
            uint32_t pixel;
            std::memcpy(&pixel, data + i, 4);
            pixels.push_back(pixel & 0xFFFFFF);
        }
        free(image);
        return pixels;
    }
    // The colour at one point of the window, or none.
    std::optional<uint32_t> Pixel(xcb_window_t window, int x, int y) {
        const std::vector<uint32_t> one = Pixels(window, x, y, 1, 1);
        if (one.empty()) return std::nullopt;
        return one.front();
    }

    // The window's size.
    std::optional<std::pair<int, int>> Size(xcb_window_t window) {
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        if (!geometry) return std::nullopt;
        const std::pair<int, int> size(geometry->width, geometry->height);
        free(geometry);
        return size;
    }
    // Resizes the window, as a window manager does when the user drags its
    // frame.
    void Resize(xcb_window_t window, int width, int height) {
        const uint32_t values[] = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
        xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        xcb_flush(connection_);
    }

    // A plain window of the client's own, shown at the place given: a
    // stand-in for another program's window (an editor).
    xcb_window_t MakeWindow(int x, int y, int width, int height, const std::string& title) {
        const xcb_window_t window = xcb_generate_id(connection_);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_FOCUS_CHANGE};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, static_cast<int16_t>(x),
                          static_cast<int16_t>(y), static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                          values);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(title.size()), title.data());
        xcb_map_window(connection_, window);
        xcb_flush(connection_);
        return window;
    }
    // The window that has the keyboard's focus, and giving it to one.
    xcb_window_t Focus() {
        xcb_get_input_focus_reply_t* reply =
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
        const xcb_window_t focus = reply ? reply->focus : xcb_window_t{XCB_NONE};
        free(reply);
        return focus;
    }
    void SetFocus(xcb_window_t window) {
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        xcb_flush(connection_);
        Focus();  // a round trip: the server has done it
    }

    // Input as a user gives it, through the server's test extension: the
    // pointer moved to a point of the screen, a button clicked there (4 and
    // 5 turn the wheel down and up, 6 and 7 left and right), a key pressed.
    void MovePointer(int x, int y) {
        xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, static_cast<int16_t>(x),
                            static_cast<int16_t>(y), 0);
        Sync();
    }
    void ClickButton(uint8_t button) {
        xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        Sync();
    }
    // keysym: as X names keys (0xFFC2 is F5); false when no key has it.
    bool PressKey(uint32_t keysym) { return PressKeys({keysym}); }
    // Presses the keys in order and lets them go the other way round, as a
    // chord: {Control_L, plus} is Ctrl++.
    bool PressKeys(const std::vector<uint32_t>& keysyms) {
        std::vector<uint8_t> codes;
        for (const uint32_t keysym : keysyms) {
            const uint8_t code = KeyCode(keysym);
            if (!code) return false;
            codes.push_back(code);
        }
        for (const uint8_t code : codes)
            xcb_test_fake_input(connection_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        for (auto code = codes.rbegin(); code != codes.rend(); ++code)
            xcb_test_fake_input(connection_, XCB_KEY_RELEASE, *code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        Sync();
        return true;
    }
    // The key that gives keysym, 0 for none.
    uint8_t KeyCode(uint32_t keysym) {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        const uint8_t first = setup->min_keycode;
        const uint8_t count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
        xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, first, count), nullptr);
        if (!map) return 0;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
        const int per = map->keysyms_per_keycode;
        uint8_t code = 0;
        for (int k = 0; k < count && !code; ++k)
            for (int i = 0; i < per; ++i)
                if (syms[k * per + i] == keysym) code = static_cast<uint8_t>(first + k);
        free(map);
        return code;
    }

    // A property of the window made of 32-bit values (as _MOTIF_WM_HINTS or
    // WM_NORMAL_HINTS), its first count at most; empty when the window has
    // none.
    std::vector<uint32_t> Values32(xcb_window_t window, const char* property, uint32_t count = 64) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, Atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, count),
            nullptr);
        std::vector<uint32_t> values;
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        free(reply);
        return values;
    }

    // Where the window's top left corner is on the screen.
    std::optional<std::pair<int, int>> Place(xcb_window_t window) {
        xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr);
        if (!reply) return std::nullopt;
        const std::pair<int, int> place(reply->dst_x, reply->dst_y);
        free(reply);
        return place;
    }

    // Asks the window to close, as a window manager's close button does.
    void Close(xcb_window_t window) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = Atom("WM_PROTOCOLS");
        event.data.data32[0] = Atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(connection_);
    }

private:
    void Sync() { Focus(); }
    xcb_atom_t Atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        free(reply);
        return atom;
    }
    // The window's title: _NET_WM_NAME in UTF-8, as the toolkit sets it
    // beside WM_NAME, which holds a title outside Latin-1 as compound text.
    // The viewable windows titled title among the root's children and, one
    // level down, their children (a window manager's frames hold the
    // windows).
    std::vector<xcb_window_t> Shown(const std::string& title) {
        std::vector<xcb_window_t> found;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
        if (!tree) return found;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            if (!Viewable(children[i])) continue;
            if (Title(children[i]) == title) {
                found.push_back(children[i]);
                continue;
            }
            xcb_query_tree_reply_t* inner =
                xcb_query_tree_reply(connection_, xcb_query_tree(connection_, children[i]), nullptr);
            if (!inner) continue;
            const xcb_window_t* grandchildren = xcb_query_tree_children(inner);
            for (int j = 0; j < xcb_query_tree_children_length(inner); ++j)
                if (Viewable(grandchildren[j]) && Title(grandchildren[j]) == title) found.push_back(grandchildren[j]);
            free(inner);
        }
        free(tree);
        return found;
    }
    bool Viewable(xcb_window_t window) {
        xcb_get_window_attributes_reply_t* reply =
            xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr);
        const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        free(reply);
        return viewable;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
};
