#pragma once
// Program-wide state of the sensor link, shared by the operations of the window and the
// logger's tick. Access is serialised by the link lock (taken per exchange); the buffers keep
// the last reply until the next exchange overwrites it.

#include <cstddef>

// The COM port number read from ComPortSelector by the last operation or tick; 0 until then.
// Shutdown closes this port.
inline int current_com_port = 0;

// Payload of the last framed reply, NUL-terminated (at most 999 characters).
constexpr std::size_t kReplyBufferSize = 1000;
inline char reply_buffer[kReplyBufferSize] = {};

// Scratch text of the Modbus operations, the 7-byte response dump and the logger tick.
constexpr std::size_t kTextBufferSize = 100;
// One per thread: the CLI runs one exchange sequence per port, each on a thread of its own, and
// the window's two threads each use theirs under the link lock, so nobody reads a text that
// another thread formatted.
inline thread_local char text_buffer[kTextBufferSize] = {};

// Access to all of the above is serialised by the link lock (link/link_lock.h).
