#pragma once
// The readings that the broker has not yet confirmed, in order, in memory and in a file, so
// that an outage of the broker or a quit of the tool loses none: the next run that publishes
// to the same broker takes them up and sends them first.
//
// File: one message per line, its topic, a tab, its payload (one line of JSON). Appended as
// messages come, rewritten without the confirmed ones now and then and at close (written to a
// temporary file, then renamed over it), so a crash loses at most what a rewrite had not yet
// dropped: those messages are sent again, and their id tells the consumer so.
//
// Bounded: when a message would take the file beyond max_bytes, the oldest messages are dropped
// until it fits, and dropped() counts them.
//
// Not thread-safe: the publisher's thread owns it.

#include <cstddef>
#include <deque>
#include <string>

namespace solvanti::broker {

struct SpoolMessage {
    std::string topic;
    std::string payload;
    int mid = 0;         // the client's id of the publish in flight; 0 while not sent
    bool acked = false;  // the broker confirmed it
};

class Spool {
  public:
    Spool() = default;
    ~Spool();
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;

    // Takes the first of PATH, PATH-2 .. PATH-9 that no other program holds (a lock file beside
    // it), loads what an earlier run left there and opens it to append. False with `why`.
    bool open(const std::string& path, std::size_t max_bytes, std::string& why);
    // The file in use ("" before open).
    const std::string& path() const { return path_; }

    // Appends a message at the end (in memory and on disk), dropping the oldest when full.
    void push(std::string topic, std::string payload);
    // Removes the confirmed messages at the front.
    void pop_acked();
    // Writes the file anew with what is left, and closes it.
    void close();

    std::deque<SpoolMessage>& messages() { return messages_; }
    std::size_t size() const { return messages_.size(); }
    // Messages dropped because the spool was full, since open (or the last take_dropped).
    std::size_t take_dropped();
    // True when something could not be written to the file (the messages are still held).
    bool write_failed() const { return write_failed_; }

  private:
    static std::size_t line_bytes(const SpoolMessage& m) {
        return m.topic.size() + m.payload.size() + 2;
    }
    void rewrite();

    std::string path_;
    int lock_fd_ = -1;
    void* file_ = nullptr;  // FILE*
    std::size_t max_bytes_ = 0;
    std::size_t bytes_ = 0;       // of the messages held
    std::size_t file_bytes_ = 0;  // of the file, with confirmed messages not yet dropped
    std::size_t dropped_ = 0;
    bool write_failed_ = false;
    std::deque<SpoolMessage> messages_;
};

}  // namespace solvanti::broker
