/*
 * Turns received bytes into a timed queue of reply bytes. Receive feeds the receiver of the
 * current mode: Zeta frames are handled as they complete, while Modbus telegrams come out of
 * CheckSilence once the line has been quiet. Both handlers ask the sensor model for an answer,
 * apply the active fault and pass the reply to Send, which gives each byte a due time. Poll
 * releases what is due, and NextDue_s tells the caller when to poll again, which Modbus needs
 * because a pause completes its telegrams.
 */
#include "simulator.h"

#include <algorithm>
#include <cmath>

namespace solvanti::sim {
namespace {

constexpr std::uint8_t kNoisePrefix[] = {0x00, 0x55, 0x80, 0xFF, 0x7E};
constexpr std::uint16_t kOversizedZetaLength = 1200;
constexpr std::size_t kOversizedModbusExtra = 250;
constexpr std::size_t kMaxNoisePerPoll = 256;

// A sensor whose memory keeps something else than it confirmed: the last point's water content
// is stored 1.0 higher.
void StoreOtherCurve(SensorModel& model) {
    if (model.curve.empty()) return;
    model.curve.back().water_centi += 100;
}

}  // namespace

Simulator::Simulator(SimConfig config)
    : config_(config), model_(config.seed), fault_(config.fault), one_shot_armed_(true) {
    model_.steady = config.steady;
}

// At 9600 baud this is 10 / 9600 = 1.04 ms in Zeta mode and 11 / 9600 = 1.15 ms in Modbus mode.
double Simulator::ByteTime_s() const {
    return (mode_ == Mode::kModbus ? 11.0 : 10.0) / kBaud;
}

// Bytes already queued and a disconnect already scheduled stay in force; only the fault's own
// counters and the noise clock start afresh.
void Simulator::SetFault(Fault fault) {
    fault_ = fault;
    one_shot_armed_ = true;
    requests_lost_ = 0;
    noise_clock_s_.reset();
}

void Simulator::SetMode(Mode mode) {
    mode_ = mode;
    zeta_rx_.Reset();
    modbus_rx_.Reset();
}

// Mode, fault and sensor memory survive. A spent one-shot fault stays spent, so the device does
// not drop off again until SetFault arms it.
void Simulator::Reconnected() {
    out_.clear();
    disconnect_at_s_.reset();
    zeta_rx_.Reset();
    modbus_rx_.Reset();
}

void Simulator::CheckSilence(double now_s) {
    if (mode_ == Mode::kZeta) {
        // Same expression as in NextDue_s, so a caller woken at that deadline gets past it.
        if (now_s >= last_rx_s_ + kInterByteTimeout_s) zeta_rx_.Reset();
        return;
    }
    if (!modbus_rx_.HasPartialTelegram()) return;
    // A local list, because a handled telegram may switch the mode, and SetMode resets the
    // receiver while the loop still runs.
    std::vector<std::vector<std::uint8_t>> telegrams;
    modbus_rx_.NoteSilence(now_s, last_rx_s_, ModbusCharTimesAt(kBaud), telegrams);
    for (const auto& t : telegrams) HandleTelegram(t, now_s);
}

void Simulator::Receive(std::span<const std::uint8_t> bytes, double now_s, bool judge_silence) {
    // Must come before last_rx_s_ is overwritten, since the gap is measured from the previous
    // bytes.
    if (judge_silence) CheckSilence(now_s);
    last_rx_s_ = now_s;
    // One byte at a time: a mode switch takes effect for the very next byte.
    for (std::uint8_t b : bytes) Process(std::span(&b, 1), now_s);
}

void Simulator::ReceiveGarbled(double now_s) {
    last_rx_s_ = now_s;
    zeta_rx_.Reset();
    modbus_rx_.Reset();
}

void Simulator::Process(std::span<const std::uint8_t> bytes, double now_s) {
    if (mode_ == Mode::kZeta) {
        std::vector<ZetaFrame> frames;
        zeta_rx_.Feed(bytes, frames);
        for (const ZetaFrame& f : frames) HandleFrame(f, now_s);
    } else {
        modbus_rx_.Feed(bytes);
    }
}

// Called before the model sees the request, so a dropped command changes nothing in the sensor's
// memory.
bool Simulator::DropRequest() {
    if (fault_ == Fault::kSilent || fault_ == Fault::kEndlessNoise) return true;
    if (fault_ == Fault::kFirstTryUnanswered && one_shot_armed_) {
        one_shot_armed_ = false;
        return true;
    }
    if (fault_ == Fault::kFirstTwoUnanswered && requests_lost_ < 2) {
        ++requests_lost_;
        return true;
    }
    return false;
}

void Simulator::HandleFrame(const ZetaFrame& frame, double now_s) {
    if (DropRequest()) return;
    const bool refused = fault_ == Fault::kRefusesCurve && frame.payload.rfind("SetCPs!", 0) == 0;
    const ZetaAnswer answer =
        refused ? ZetaAnswer{std::string("ERROR")} : HandleZetaCommand(frame.payload, model_);
    // Applies only when the reply echoes the curve after the 7 characters of "SetCPs!", that is,
    // when the sensor confirmed it. The reply is already made, so it still shows the curve as
    // sent.
    if (fault_ == Fault::kStoresOtherCurve && frame.payload.rfind("SetCPs!", 0) == 0 &&
        answer.reply && *answer.reply == frame.payload.substr(7)) {
        StoreOtherCurve(model_);
    }
    // Comes before the early return, so a command without a reply can still change the mode.
    if (answer.switch_to_modbus) SetMode(Mode::kModbus);
    if (!answer.reply) return;
    std::optional<std::uint16_t> length;
    std::string payload = *answer.reply;
    if (fault_ == Fault::kOversizedLength) {
        length = kOversizedZetaLength;
        // Pads the payload to match the length passed on: a 5-character reply gets 1195 '#'
        // characters.
        payload.resize(std::max<std::size_t>(payload.size(), kOversizedZetaLength), '#');
    }
    Send(BuildZetaFrame(static_cast<std::uint8_t>(model_.family), model_.zeta_address & 0xFFFFFF,
                        payload, length),
         now_s);
}

void Simulator::HandleTelegram(const std::vector<std::uint8_t>& telegram, double now_s) {
    // Checked before DropRequest, so telegrams for other devices on the bus do not use up a
    // one-shot fault.
    if (!AddressedToSensor(telegram, model_)) return;
    if (DropRequest()) return;
    ModbusAnswer answer;
    if (fault_ == Fault::kExceptionResponse) {
        // An exception reply is the function code with its top bit set, so 3 becomes 0x83,
        // followed by the exception code. The model is not asked, so the request has no effect.
        answer.body = {telegram[0], static_cast<std::uint8_t>(telegram[1] | 0x80), 4};
    } else {
        answer = HandleModbusTelegram(telegram, model_);
    }
    std::vector<std::uint8_t> body = std::move(answer.body);
    // Never an answer to a broadcast, whatever the fault.
    if (telegram[0] == kModbusBroadcastAddress) body.clear();
    if (body.empty()) {
        if (answer.switch_to_zeta) SetMode(Mode::kZeta);
        return;
    }
    // 255 goes to 1 because adding one would wrap to 0, the broadcast address.
    if (fault_ == Fault::kWrongSlave)
        body[0] = body[0] == 255 ? 1 : static_cast<std::uint8_t>(body[0] + 1);
    if (fault_ == Fault::kOversizedLength) {
        // A one-register read reply has 5 bytes: address, function, byte count and 2 data bytes.
        // Its count becomes 250 and the body grows by 248 to 253, so count and data agree. Other
        // replies simply gain 250 zero bytes.
        if (body.size() == 5 && body[1] == 3) body[2] = kOversizedModbusExtra;
        body.resize(body.size() + (body[1] == 3 && body.size() == 5 ? kOversizedModbusExtra - 2
                                                                    : kOversizedModbusExtra),
                    0);
    }
    // Appended after the faults above, so their altered replies still carry a matching CRC.
    AppendModbusCrc(body);
    Send(std::move(body), now_s);
    // The echo leaves at the old settings; the front end changes the line once it has drained.
    if (answer.switch_to_zeta) SetMode(Mode::kZeta);
}

void Simulator::Send(std::vector<std::uint8_t> reply, double now_s) {
    if (reply.size() >= 2) {
        const std::size_t n = reply.size();
        if (fault_ == Fault::kBadCheckValue) reply[n - 1] ^= 0x01;
        if (fault_ == Fault::kCheckValueSwapped) std::swap(reply[n - 2], reply[n - 1]);
    }
    if (fault_ == Fault::kNoiseBeforeFrame) {
        reply.insert(reply.begin(), std::begin(kNoisePrefix), std::end(kNoisePrefix));
    }
    bool disconnect = false;
    if (fault_ == Fault::kTruncatedFrame) reply.resize(reply.size() / 2);
    if (fault_ == Fault::kDisconnectMidFrame && one_shot_armed_) {
        one_shot_armed_ = false;
        reply.resize(reply.size() / 2);
        disconnect = true;
    }

    const double bt = ByteTime_s();
    double start = now_s + (config_.pace ? kTurnaround_s : 0.0);
    if (fault_ == Fault::kLateReply) start = now_s + kLateReplyDelay_s;
    // Queues behind earlier replies, which keeps due times in ascending order; Poll looks only at
    // the front and relies on that.
    if (!out_.empty()) start = std::max(start, out_.back().due_s + (config_.pace ? bt : 0.0));
    double due = start;
    for (std::uint8_t b : reply) {
        // A full queue cuts off the rest of the reply.
        if (out_.size() >= kMaxQueuedBytes) break;
        out_.push_back({due, b});
        if (config_.pace) due += bt;
    }
    if (disconnect) {
        const double last = out_.empty() ? start : out_.back().due_s;
        disconnect_at_s_ = last + kDisconnectAfterHalf_s;
    }
}

Emission Simulator::Poll(double now_s, bool peer_present) {
    Emission e;
    // Runs first because it may complete a Modbus telegram, whose reply, when sent without pacing
    // or delay, leaves in this same call.
    CheckSilence(now_s);
    while (!out_.empty() && out_.front().due_s <= now_s) {
        e.bytes.push_back(out_.front().byte);
        out_.pop_front();
    }
    // Bytes released above still go out with the disconnect; whatever is queued for later is
    // discarded.
    if (disconnect_at_s_ && *disconnect_at_s_ <= now_s) {
        e.disconnect = true;
        disconnect_at_s_.reset();
        out_.clear();
        return e;
    }
    if (fault_ != Fault::kEndlessNoise) {
        noise_clock_s_.reset();
        return e;
    }
    if (!peer_present) {
        noise_clock_s_ = now_s;  // nothing is owed for the time nobody listened
        return e;
    }
    // Starting one byte time back makes the first byte due at once.
    if (!noise_clock_s_) noise_clock_s_ = now_s - ByteTime_s();
    const double bt = ByteTime_s();
    // Only whole bytes are sent and the remainder stays on the clock: 10 ms in Zeta mode is 9.6
    // byte times, so 9 bytes go now and 0.6 carries over. The 1e-6 keeps rounding from losing a
    // byte when polled exactly at NextDue_s.
    std::size_t n = static_cast<std::size_t>(std::floor((now_s - *noise_clock_s_) / bt + 1e-6));
    if (n > kMaxNoisePerPoll) {
        n = kMaxNoisePerPoll;
        *noise_clock_s_ = now_s;  // a caller that slept long gets a burst, not a flood
    } else {
        *noise_clock_s_ += static_cast<double>(n) * bt;
    }
    for (std::size_t i = 0; i < n; ++i) {
        noise_state_ ^= noise_state_ << 13;
        noise_state_ ^= noise_state_ >> 17;
        noise_state_ ^= noise_state_ << 5;
        std::uint8_t b = static_cast<std::uint8_t>(noise_state_);
        if (b == kZetaStart) b = 0x18;  // the noise must never look like a frame start
        e.bytes.push_back(b);
    }
    return e;
}

double Simulator::NextDue_s() const {
    double next = std::numeric_limits<double>::infinity();
    if (!out_.empty()) next = out_.front().due_s;
    if (disconnect_at_s_) next = std::min(next, *disconnect_at_s_);
    if (zeta_rx_.HasPartialFrame()) next = std::min(next, last_rx_s_ + kInterByteTimeout_s);
    if (modbus_rx_.HasPartialTelegram()) {
        // First the moment a pause would break the telegram, then the moment it ends.
        const ModbusCharTimes times = ModbusCharTimesAt(kBaud);
        next = std::min(next, last_rx_s_ + (modbus_rx_.paused() ? times.t35_s : times.t15_s));
    }
    if (fault_ == Fault::kEndlessNoise) {
        // With no clock yet, 0.0 makes a caller whose time is not negative poll at once, and that
        // poll starts the clock.
        next = std::min(next, noise_clock_s_ ? *noise_clock_s_ + ByteTime_s() : 0.0);
    }
    return next;
}

}  // namespace solvanti::sim
