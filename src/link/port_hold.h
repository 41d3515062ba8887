#pragma once
// The window's hold on its port (HoldComPort, platform/serial.h): from the first exchange on a
// port until the window turns to another port or quits, no other program - another window,
// solvanti-cli, a terminal program that keeps the lock convention - can open it.
//
// Why that span and not one exchange or one operation: the framed exchange opens and closes
// the port every time, an operation that asks a question lets go of the link between its
// parts, and the logger's ticks fall between operations. A program let in at any of those
// moments would read the window's replies or hand it its own. Held while the window works on
// the port, the line is the window's at every moment it could use it; choosing another port
// (or quitting) lets it go, and a second program is told at once who has it.
//
// Only the window holds this way; solvanti-cli holds each of its ports for its run.

#include <string>

// Makes `port` the link's current port (current_com_port, link_state.h) and moves the window's
// hold to it from the port held before. Call with the link lock held.
void use_com_port(int port);

// Lets go of the held port (at quit). Call with the link lock held.
void release_com_port();

// "COM 1 is in use by solvanti-cli (pid 1234)" when the last open of COM `port` was refused
// because another program has its device; "" otherwise.
std::string port_in_use_text(int port);
