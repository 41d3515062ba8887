/*
 * Collects request telegrams from the line and answers them from the sensor model. Bytes go in
 * through Feed and quiet time through NoteSilence, which hands out the telegrams that are whole
 * and have a right CRC. HandleModbusTelegram then picks a handler by function code; the handlers
 * finish their checks before they change anything and return a reply or an exception. These bodies
 * carry no CRC, so AppendModbusCrc has to run before one is sent.
 */
#include "modbus_protocol.h"

#include <algorithm>

#include "checksums.h"

namespace solvanti::sim {
namespace {

bool CrcOk(std::span<const std::uint8_t> t) {
    // Address, function and two CRC bytes are the least a telegram can have. The CRC travels low
    // byte first, unlike the register words.
    if (t.size() < 4) return false;
    const std::uint16_t crc = ModbusCrc(t.first(t.size() - 2));
    return t[t.size() - 2] == (crc & 0xFF) && t[t.size() - 1] == (crc >> 8);
}

// Holds a value at the end of the range instead of letting it wrap: 70000 becomes 65535, not 4464.
std::uint16_t Clamp16(std::int64_t v) {
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(v, 0, 65535));
}

// Reads high byte first, so 01 F4 is 500. The caller must have checked that both bytes exist.
std::uint16_t Word(std::span<const std::uint8_t> t, std::size_t at) {
    return static_cast<std::uint16_t>(t[at] << 8 | t[at + 1]);
}

constexpr std::uint8_t kZeta[] = {'Z', 'E', 'T', 'A'};

// Telegram offsets (CRC excluded from the sizes).
constexpr std::size_t kAtSlave = 0;
constexpr std::size_t kAtFunction = 1;
constexpr std::size_t kAtRegister = 2;
constexpr std::size_t kAtCountOrValue = 4;
constexpr std::size_t kAtByteCount = 6;
constexpr std::size_t kAtData = 7;
constexpr std::size_t kFixedRequestSize = 8;  // functions 3 and 6, CRC included

std::vector<std::uint8_t> Exception(std::uint8_t address, std::uint8_t fc, std::uint8_t code) {
    // The top bit marks the exception: function 3 comes back as 0x83.
    return {address, static_cast<std::uint8_t>(fc | kExceptionBit), code};
}

std::vector<std::uint8_t> ReadRegisters(std::span<const std::uint8_t> t, SensorModel& model) {
    const std::uint8_t address = t[kAtSlave];
    if (t.size() != kFixedRequestSize)
        return Exception(address, t[kAtFunction], kExIllegalDataValue);
    const std::uint16_t first = Word(t, kAtRegister);
    const std::uint16_t count = Word(t, kAtCountOrValue);
    if (count < 1 || count > kMaxReadCount) {
        return Exception(address, kFnReadHoldingRegisters, kExIllegalDataValue);
    }
    // The sum is computed as int and cannot wrap at 65535. Two registers from 3 give 5, which is
    // over 4, so exception 2; 126 registers from 0 already failed above with exception 3.
    if (first + count > kReadableRegisters) {
        return Exception(address, kFnReadHoldingRegisters, kExIllegalDataAddress);
    }
    const Reading r = model.Sample();  // one sample: the registers of one read belong together
    std::vector<std::uint8_t> body{address, kFnReadHoldingRegisters,
                                   static_cast<std::uint8_t>(2 * count)};
    for (std::uint16_t reg = first; reg < first + count; ++reg) {
        const std::uint16_t value = reg == kRegTemperature    ? TemperatureRegister(r)
                                    : reg == kRegWaterContent ? WaterContentRegister(r)
                                    : reg == kRegCounts       ? CountsRegister(r)
                                                              : 0;
        body.push_back(static_cast<std::uint8_t>(value >> 8));
        body.push_back(static_cast<std::uint8_t>(value));
    }
    return body;
}

std::vector<std::uint8_t> WriteAddress(std::span<const std::uint8_t> t, SensorModel& model,
                                       bool service) {
    const std::uint8_t address = t[kAtSlave];
    if (t.size() != kFixedRequestSize)
        return Exception(address, kFnWriteSingleRegister, kExIllegalDataValue);
    const std::uint16_t reg = Word(t, kAtRegister);
    const std::uint16_t value = Word(t, kAtCountOrValue);
    if (reg != kRegSlaveAddress || !service) {
        return Exception(address, kFnWriteSingleRegister, kExIllegalDataAddress);
    }
    if (value < 1 || value > 247) {
        return Exception(address, kFnWriteSingleRegister, kExIllegalDataValue);
    }
    model.modbus_slave = static_cast<std::uint8_t>(value);
    // The echo keeps the address of the request, so a change made at 253 is answered from 253 and
    // not from the new address.
    return {t.begin(), t.begin() + 6};  // the echo
}

std::vector<std::uint8_t> WriteModeSelect(std::span<const std::uint8_t> t, bool service,
                                          bool& switch_to_zeta) {
    const std::uint8_t address = t[kAtSlave];
    // Makes sure the byte count at offset 6 exists before it is read.
    if (t.size() < kAtData + 2)
        return Exception(address, kFnWriteMultipleRegisters, kExIllegalDataValue);
    const std::uint16_t first = Word(t, kAtRegister);
    const std::uint16_t count = Word(t, kAtCountOrValue);
    const std::size_t bytes = t[kAtByteCount];
    // The three lengths must agree: two registers need a byte count of 4 and 7 + 4 + 2 = 13 bytes
    // in all.
    if (count < 1 || count > kMaxWriteCount || bytes != 2u * count ||
        t.size() != kAtData + bytes + 2) {
        return Exception(address, kFnWriteMultipleRegisters, kExIllegalDataValue);
    }
    if (first != kRegModeSelect || count != 2 || !service) {
        return Exception(address, kFnWriteMultipleRegisters, kExIllegalDataAddress);
    }
    // Four data bytes are certain here, because a count of 2 has passed the length check.
    if (!std::equal(t.begin() + kAtData, t.begin() + kAtData + 4, kZeta)) {
        return Exception(address, kFnWriteMultipleRegisters, kExIllegalDataValue);
    }
    // Only reports the switch; the caller carries it out, so the reply can still leave in Modbus
    // mode.
    switch_to_zeta = true;
    return {t.begin(), t.begin() + 6};
}

}  // namespace

ModbusCharTimes ModbusCharTimesAt(double baud) {
    if (baud > 19200) return {0.00075, 0.00175};
    // At 9600 baud a character lasts about 1.146 ms, giving limits of about 1.72 ms and 4.01 ms.
    const double character_s = 11.0 / baud;
    return {1.5 * character_s, 3.5 * character_s};
}

void ModbusReceiver::Feed(std::span<const std::uint8_t> bytes) {
    // Bytes after a pause of 1.5 characters: the telegram was interrupted.
    if (!bytes.empty() && paused_) broken_ = true;
    paused_ = false;
    for (std::uint8_t b : bytes) {
        if (buf_.size() >= kMaxTelegram) {
            overflow_ = true;  // nobody sends telegrams this long; drop it at its end
            continue;
        }
        buf_.push_back(b);
    }
}

void ModbusReceiver::NoteSilence(double now_s, double last_byte_s, const ModbusCharTimes& times,
                                 std::vector<std::vector<std::uint8_t>>& out) {
    if (buf_.empty()) return;
    // The longer limit is tested first, since a silence of 3.5 characters also meets the shorter
    // one.
    if (now_s >= last_byte_s + times.t35_s) {
        if (!broken_ && !overflow_ && CrcOk(buf_)) out.push_back(buf_);
        // Runs for good and dropped telegrams alike, so a broken or overlong one leaves no mark on
        // the next.
        Reset();
    } else if (now_s >= last_byte_s + times.t15_s) {
        // A pause alone does no harm; it breaks the telegram only if Feed brings more bytes before
        // the longer limit.
        paused_ = true;
    }
}

void ModbusReceiver::Reset() {
    buf_.clear();
    paused_ = false;
    broken_ = false;
    overflow_ = false;
}

bool AddressedToSensor(std::span<const std::uint8_t> telegram, const SensorModel& model) {
    return !telegram.empty() &&
           (telegram[0] == model.modbus_slave || telegram[0] == kModbusServiceAddress ||
            telegram[0] == kModbusBroadcastAddress);
}

std::uint16_t TemperatureRegister(const Reading& r) {
    // The offset keeps temperatures down to -100.00 C unsigned: 21.50 C is 2150 hundredths and
    // becomes 12150.
    return Clamp16(static_cast<std::int64_t>(r.temperature_centi) + 10000);
}
std::uint16_t WaterContentRegister(const Reading& r) {
    return Clamp16(r.water_centi);
}
std::uint16_t CountsRegister(const Reading& r) {
    return Clamp16(r.counts);
}

ModbusAnswer HandleModbusTelegram(std::span<const std::uint8_t> t, SensorModel& model) {
    ModbusAnswer answer;
    if (!AddressedToSensor(t, model) || t.size() < 4) return answer;
    const bool broadcast = t[kAtSlave] == kModbusBroadcastAddress;
    // A broadcast reaches every sensor on the line, each also at its service address.
    const bool service = broadcast || t[kAtSlave] == kModbusServiceAddress;
    const std::uint8_t fc = t[kAtFunction];
    switch (fc) {
        case kFnReadHoldingRegisters:
            if (broadcast) return answer;  // reads are never broadcast
            answer.body = ReadRegisters(t, model);
            break;
        case kFnWriteSingleRegister:
            answer.body = WriteAddress(t, model, service);
            break;
        case kFnWriteMultipleRegisters:
            answer.body = WriteModeSelect(t, service, answer.switch_to_zeta);
            break;
        default:
            answer.body = Exception(t[kAtSlave], fc, kExIllegalFunction);
    }
    // Clears only the body, so switch_to_zeta still reaches the caller after a broadcast mode
    // select.
    if (broadcast) answer.body.clear();  // carried out, never answered
    return answer;
}

void AppendModbusCrc(std::vector<std::uint8_t>& bytes) {
    // Computed before the first push_back, since the CRC must not cover its own bytes.
    const std::uint16_t crc = ModbusCrc(bytes);
    bytes.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
}

}  // namespace solvanti::sim
