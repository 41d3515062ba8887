/*
 * Keeps a queue of messages in memory and mirrors it in a text file. open() has to succeed first,
 * because it takes the lock and sets the path that the rest works on. From then on push() appends
 * one line per message, while rewrite() replaces the whole file whenever lines have to disappear
 * from it. bytes_ counts the lines held in memory and file_bytes_ those in the file; the gap
 * between them tells pop_acked() when a rewrite pays.
 */
#include "broker/spool.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace solvanti::broker {

namespace {

FILE* as_file(void* f) {
    return static_cast<FILE*>(f);
}

}  // namespace

Spool::~Spool() {
    close();
}

bool Spool::open(const std::string& path, std::size_t max_bytes, std::string& why) {
    max_bytes_ = max_bytes;
    std::error_code ec;
    // The error code is not looked at: if the directory is missing, opening the lock file below
    // fails and gives the reason.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    for (int n = 1; n <= 9 && lock_fd_ < 0; ++n) {
        const std::string candidate = n == 1 ? path : path + "-" + std::to_string(n);
        const int fd = ::open((candidate + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            why = "the broker spool " + candidate + " cannot be created";
            return false;
        }
        // LOCK_NB makes a held lock fail at once instead of waiting, so with PATH in use the next
        // round tries PATH-2.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        lock_fd_ = fd;
        path_ = candidate;
    }
    if (lock_fd_ < 0) {
        why = "every broker spool beside " + path + " is in use by another program";
        return false;
    }
    std::ifstream in(path_, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t tab = line.find('\t');
        // A line cut short by a crash has no payload worth sending.
        if (tab == std::string::npos || tab + 1 >= line.size()) continue;
        SpoolMessage m{line.substr(0, tab), line.substr(tab + 1)};
        bytes_ += line_bytes(m);
        messages_.push_back(std::move(m));
    }
    in.close();
    // The limit may be lower than in the run that wrote the file, so the oldest messages go here
    // too and count as dropped.
    while (bytes_ > max_bytes_ && !messages_.empty()) {
        bytes_ -= line_bytes(messages_.front());
        messages_.pop_front();
        ++dropped_;
    }
    rewrite();
    if (file_ == nullptr) {
        why = "the broker spool " + path_ + " cannot be written";
        ::close(lock_fd_);
        lock_fd_ = -1;
        return false;
    }
    return true;
}

void Spool::rewrite() {
    if (file_ != nullptr) std::fclose(as_file(file_));
    file_ = nullptr;
    const std::string temporary = path_ + ".new";
    FILE* out = std::fopen(temporary.c_str(), "wb");
    bool ok = out != nullptr;
    for (const SpoolMessage& m : messages_) {
        if (!ok) break;
        ok = std::fprintf(out, "%s\t%s\n", m.topic.c_str(), m.payload.c_str()) > 0;
    }
    // The data reaches the disk before the rename, so the final name stands for either the old
    // file or a complete new one.
    if (out != nullptr) ok = std::fflush(out) == 0 && fsync(fileno(out)) == 0 && ok;
    if (out != nullptr) std::fclose(out);
    if (ok) ok = std::rename(temporary.c_str(), path_.c_str()) == 0;
    write_failed_ = !ok;
    file_bytes_ = bytes_;
    // The append handle must be opened after the rename; one opened earlier would still write to
    // the replaced file.
    file_ = std::fopen(path_.c_str(), "ab");
}

void Spool::push(std::string topic, std::string payload) {
    SpoolMessage m{std::move(topic), std::move(payload)};
    const std::size_t size = line_bytes(m);
    bool dropped_any = false;
    // With a limit of 100, 90 bytes held and 30 coming, the oldest go until at most 70 are left.
    while (!messages_.empty() && bytes_ + size > max_bytes_) {
        bytes_ -= line_bytes(messages_.front());
        messages_.pop_front();
        ++dropped_;
        dropped_any = true;
    }
    bytes_ += size;
    messages_.push_back(std::move(m));
    // The dropped lines are still in the file, so it is written anew; that already includes the
    // new message, and appending it as well would double it.
    if (dropped_any) {
        rewrite();
        return;
    }
    if (file_ == nullptr) {
        write_failed_ = true;
        return;
    }
    FILE* f = as_file(file_);
    const SpoolMessage& back = messages_.back();
    const bool ok = std::fprintf(f, "%s\t%s\n", back.topic.c_str(), back.payload.c_str()) > 0 &&
                    std::fflush(f) == 0;
    write_failed_ = !ok;
    file_bytes_ += size;
}

// Stops at the first unconfirmed message, so one confirmed out of turn stays until those before it
// are gone. A file of 70 KiB with 30 KiB still held is rewritten, one with 40 KiB held is not.
void Spool::pop_acked() {
    while (!messages_.empty() && messages_.front().acked) {
        bytes_ -= line_bytes(messages_.front());
        messages_.pop_front();
    }
    // The file keeps confirmed lines until it is worth rewriting: twice what is still held.
    if (file_bytes_ > 64 * 1024 && file_bytes_ > 2 * bytes_) rewrite();
}

std::size_t Spool::take_dropped() {
    const std::size_t n = dropped_;
    dropped_ = 0;
    return n;
}

// The lock marks an open spool, so a second call, such as the destructor's after an explicit
// close, does nothing. It is released last, when the file is already rewritten or removed.
void Spool::close() {
    if (lock_fd_ < 0) return;
    rewrite();
    if (file_ != nullptr) std::fclose(as_file(file_));
    file_ = nullptr;
    if (messages_.empty()) {
        std::remove(path_.c_str());
    }
    ::close(lock_fd_);
    lock_fd_ = -1;
}

}  // namespace solvanti::broker
