#pragma once
// Compiled into the two start-up subjects (the real program and the minimal window), benchmark
// builds only. When the application object is made, it installs an event filter; at the first
// paint of a top-level window it lets that paint finish, prints "painted <monotonic seconds>",
// waits kIdle_s with the program idle, prints "rss <MiB>" and ends the event loop.
// Both subjects share it, so whatever it costs, it costs both the same.

namespace bench {
constexpr double kIdle_s = 2.0;
}  // namespace bench
