#pragma once
// What a command on several ports came to, port by port: one line on standard error at the
// end of the run ("19 of 20 ports ok; failed: COM13 no reply"), and with --json one last
// object on standard output, so that a batch over twenty sensors says which ones need a look
// without digging through every record.

#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_result.h"

class RunSummary {
  public:
    // `noun`: what the line counts, "ports", or "sensors" when a port has several (a bus).
    RunSummary(std::string command, std::size_t ports, std::string noun = "ports")
        : command_(std::move(command)), noun_(std::move(noun)), ports_(ports) {}

    // A record of port `index` (measure and log give one per row): the port's first failure
    // is the one it is summed up by. From any thread.
    void add(std::size_t index, const CliRecord& record);
    // Port `index` was run `retries` times more after failing (--retry); its last record is
    // the one added. From any thread.
    void retried(std::size_t index, int retries);
    // "ports" or "sensors".
    const std::string& noun() const { return noun_; }
    // Whether the run was given --retry: the summary then tells the retries.
    void count_retries() { tell_retries_ = true; }

    // "19 of 20 ports ok; failed: COM13 no reply, COM14 port busy"; "2 of 2 ports ok".
    // With --retry: "20 of 20 ports ok; retried: COM13 (ok after 1 retry)", "19 of 20 ports
    // ok; failed: COM13 no reply (after 2 retries)".
    std::string line() const;
    // {"summary":{"command":"settings","ports":20,"ok":19,"failed":[{"port":"COM13",
    // "device":"/dev/ttyUSB12","code":"no_reply","message":"no reply from ..."}]}}
    // With --retry every failed port has "retries" too, and "retried" lists the ports that
    // a retry brought through: [{"port","device","retries"}].
    std::string json() const;

  private:
    struct Port {
        std::string label;
        std::string device;
        bool seen = false;
        bool failed = false;
        std::string code;
        std::string message;
        int retries = 0;
    };
    mutable std::mutex mutex_;
    std::string command_;
    std::string noun_;
    std::vector<Port> ports_;
    bool tell_retries_ = false;
};
