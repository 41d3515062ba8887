// The simulated sensor as a whole: the two protocol receivers, the mode it is in, the active
// fault and the schedule of bytes it sends. Pure: bytes and the current time go in, the bytes
// due by then come out. Times are seconds on any monotonic clock the caller chooses, so tests
// drive it with made-up times and the front end with the real clock.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "faults.h"
#include "framed_protocol.h"
#include "modbus_protocol.h"
#include "sensor_model.h"

namespace solvanti::sim {

enum class Mode { kZeta, kModbus };

struct SimConfig {
    bool pace = false;  // send at the 9600-baud byte rate, after a 5 ms turnaround
    Fault fault = Fault::kNone;
    std::uint32_t seed = 1;  // noise of the readings
    bool steady = false;     // readings exactly at their nominal values
};

// Bytes due for the line, and whether the device must now drop off the line (after writing
// them): the disconnect_mid_frame fault.
struct Emission {
    std::vector<std::uint8_t> bytes;
    bool disconnect = false;
};

class Simulator {
  public:
    static constexpr double kBaud = 9600.0;
    static constexpr double kTurnaround_s = 0.005;    // with pacing
    static constexpr double kLateReplyDelay_s = 2.5;  // late_reply
    // Framed mode: a partial request older than this is dropped. (Modbus telegrams are framed
    // by the 1.5- and 3.5-character silences of the serial-line rules instead.)
    static constexpr double kInterByteTimeout_s = 0.1;
    static constexpr double kDisconnectAfterHalf_s = 0.05;  // lets the tool read the half reply
    static constexpr std::size_t kMaxQueuedBytes = 16384;

    explicit Simulator(SimConfig config = {});

    // Bytes from the tool, arriving at `now_s`. judge_silence false: the bytes were already
    // waiting when the caller looked, so the gap since the last bytes says nothing about the
    // line (the caller was not running), and a partial request is continued, not dropped.
    void Receive(std::span<const std::uint8_t> bytes, double now_s, bool judge_silence = true);
    // Bytes arrived that the sensor's receiver could not make sense of (the line settings did
    // not match): any partial request is lost.
    void ReceiveGarbled(double now_s);

    // Everything due at or before `now_s`, oldest first. `peer_present`: someone holds the port
    // open (endless_noise sends only then).
    Emission Poll(double now_s, bool peer_present = true);
    // When Poll next has something to do; +infinity when nothing is pending.
    double NextDue_s() const;

    // Setting a fault re-arms the one-shot faults (first_try_unanswered,
    // first_two_unanswered, disconnect_mid_frame).
    void SetFault(Fault fault);
    Fault fault() const { return fault_; }
    Mode mode() const { return mode_; }
    void SetMode(Mode mode);
    // The device came back after a disconnect: nothing of before is pending.
    void Reconnected();

    // Bytes are still scheduled for the line.
    bool HasPendingOutput() const { return !out_.empty(); }

    SensorModel& sensor() { return model_; }
    const SensorModel& sensor() const { return model_; }
    // Seconds per byte on the line in the current mode: 10 bits (8N1) or 11 bits (8E1).
    double ByteTime_s() const;

  private:
    struct Timed {
        double due_s;
        std::uint8_t byte;
    };
    void Process(std::span<const std::uint8_t> bytes, double now_s);
    void CheckSilence(double now_s);
    void HandleFrame(const ZetaFrame& frame, double now_s);
    void HandleTelegram(const std::vector<std::uint8_t>& telegram, double now_s);
    // Consumes a one-shot fault or an ignoring fault; true when the request is to be dropped.
    bool DropRequest();
    void Send(std::vector<std::uint8_t> reply, double now_s);

    SimConfig config_;
    SensorModel model_;
    Mode mode_ = Mode::kZeta;
    Fault fault_ = Fault::kNone;
    bool one_shot_armed_ = false;
    int requests_lost_ = 0;  // of first_two_unanswered, since the fault was set
    ZetaReceiver zeta_rx_;
    ModbusReceiver modbus_rx_;
    double last_rx_s_ = -std::numeric_limits<double>::infinity();
    std::deque<Timed> out_;
    std::optional<double> disconnect_at_s_;
    std::optional<double> noise_clock_s_;
    std::uint32_t noise_state_ = 0x2545F491;
};

}  // namespace solvanti::sim
