#pragma once
// The real program inside a benchmark process: the real start-up, panel file, callbacks,
// serial layer and clock, offscreen unless QT_QPA_PLATFORM says otherwise, with its panel
// state kept in a temporary folder. A line recorder sees every frame and telegram with the
// moment it was sent or read, so each operation's floor can be worked out from its own bytes.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace bench {

// Sets up the environment (offscreen, temporary config) and runs start_up. The simulator's
// device becomes COM `port`. False when start-up failed.
bool start_app(int& argc, char** argv, int port, const std::string& device_link);
void stop_app();

// Presses a button as the user would (a mouse click on the real widget, after bringing its
// page to the front); the callback runs inside this call. Returns the wall time from the
// release of the button (where the operation starts) to the end of its callback, in seconds.
// at_release, when given, runs just before the release.
double click(int panel, int control, const std::function<void()>& at_release = {});
// Runs the event loop for `seconds`, then paints what is left: a window that has settled, as
// a user's window is between two operations (one ProcessDrawEvents paints what is due, and the
// layouts that paint starts are painted on a later turn).
void settle(double seconds = 0.02);
// When the last click began (monotonic seconds, bench::now_s()).
double last_click_start_s();
std::string control_text(int panel, int control);
std::string status_text();

struct LineEvent {
    double t_s;
    bool sent;    // false: received
    bool framed;  // sent: a framed request (0x81 ...); received: the reply to one
    bool reply;   // received: a reply read by the tool (not bytes discarded in the hunt)
    std::size_t bytes;
    std::string command;  // sent framed: the command text
};

// Records the line while it is installed.
class LineRecorder {
  public:
    LineRecorder();
    ~LineRecorder();
    void clear();
    std::vector<LineEvent> events() const;

  private:
    mutable std::mutex mutex_;
    std::vector<LineEvent> events_;
    bool last_sent_framed_ = true;
};

}  // namespace bench
