#pragma once
// What a command on several ports came to, port by port: one line on standard error at the
// end of the run ("19 of 20 ports ok; failed: COM13 no reply"), and with --json one last
// object on standard output, so that a batch over twenty sensors says which ones need a look
// without digging through every record.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_result.h"

class RunSummary {
  public:
    // `noun`: what the line counts, "ports", or "sensors" when a port has several (a bus).
    RunSummary(std::string command, std::size_t ports, std::string noun = "ports")
        : command_(std::move(command)), noun_(std::move(noun)), ports_(ports) {}

    // A record of port `index` (measure and log give one per round): the port's first failure
    // is the one it is summed up by.
    void add(std::size_t index, const CliRecord& record);

    // "19 of 20 ports ok; failed: COM13 no reply, COM14 port busy"; "2 of 2 ports ok".
    std::string line() const;
    // {"summary":{"command":"settings","ports":20,"ok":19,"failed":[{"port":"COM13",
    // "device":"/dev/ttyUSB12","code":"no_reply","message":"no reply from ..."}]}}
    std::string json() const;

  private:
    struct Port {
        std::string label;
        std::string device;
        bool seen = false;
        bool failed = false;
        std::string code;
        std::string message;
    };
    std::string command_;
    std::string noun_;
    std::vector<Port> ports_;
};
