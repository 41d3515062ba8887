// The simulator's end of the serial line: the master side of a pseudo-terminal (the tool opens
// the slave side like any serial device) or a real serial device.
#pragma once

#include <memory>
#include <string>

#include "simulator.h"

namespace solvanti::sim {

class LinePort {
  public:
    // A new pseudo-terminal, master in raw mode, non-blocking. Nothing on failure (`error` says
    // why).
    static std::unique_ptr<LinePort> OpenPty(std::string& error);
    // An existing serial device at 9600 baud 8N1, raw, non-blocking.
    static std::unique_ptr<LinePort> OpenDevice(const std::string& path, std::string& error);

    ~LinePort();
    LinePort(const LinePort&) = delete;
    LinePort& operator=(const LinePort&) = delete;

    int fd() const { return fd_; }
    bool is_pty() const { return is_pty_; }
    // The path the tool opens: the pty's slave, or the device itself.
    const std::string& path() const { return path_; }

    // Whether the tool's side of a pty is set up so that a sensor would understand it: 9600 baud
    // and no echo (an echoing port would bounce every reply back as a request). Parity and data
    // bits cannot be seen: the kernel's pty always reports 8 data bits without parity. Always
    // true for a device.
    bool LineSettingsMatch() const;
    // Whether the tool's side can be there: false on a pty whose slave was opened and has been
    // closed again by everyone (the master then reports a hang-up). Before the first open the
    // kernel tells nothing, so this is true.
    bool PeerPresent() const;
    // A real device changes to 8N1 (framed) or 8E1 (Modbus); a pty has nothing to change.
    void ApplyMode(Mode mode);

  private:
    LinePort(int fd, bool is_pty, std::string path)
        : fd_(fd), is_pty_(is_pty), path_(std::move(path)) {}
    int fd_;
    bool is_pty_;
    std::string path_;
};

// Makes `link` a symbolic link to `target`, replacing an older symbolic link there in one step
// (a reader never finds the name missing). Refuses to replace anything that is not a symbolic
// link. Returns false with `error` set on failure.
bool PointLink(const std::string& link, const std::string& target, std::string& error);
// Removes `link` if it is still a symbolic link to `target` (someone may have re-pointed it).
void RemoveLinkIfOurs(const std::string& link, const std::string& target);

}  // namespace solvanti::sim
