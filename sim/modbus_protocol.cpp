#include "modbus_protocol.h"

#include <algorithm>

#include "checksums.h"

namespace solvanti::sim {
namespace {

// 0 while the length is not known yet (or never will be: ends at silence).
std::size_t ExpectedLength(const std::vector<std::uint8_t>& buf) {
    if (buf.size() < 2) return 0;
    const std::uint8_t fc = buf[1];
    if (fc >= 1 && fc <= 6) return 8;
    if (fc == 15 || fc == 16) return buf.size() >= 7 ? 9u + buf[6] : 0u;
    return 0;
}

bool CrcOk(std::span<const std::uint8_t> t) {
    if (t.size() < 4) return false;
    const std::uint16_t crc = ModbusCrc(t.first(t.size() - 2));
    return t[t.size() - 2] == (crc & 0xFF) && t[t.size() - 1] == (crc >> 8);
}

std::uint16_t Clamp16(std::int64_t v) {
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(v, 0, 65535));
}

std::uint16_t Word(std::span<const std::uint8_t> t, std::size_t at) {
    return static_cast<std::uint16_t>(t[at] << 8 | t[at + 1]);
}

constexpr std::uint8_t kZeta[] = {'Z', 'E', 'T', 'A'};

std::vector<std::uint8_t> Exception(std::uint8_t address, std::uint8_t fc, std::uint8_t code) {
    return {address, static_cast<std::uint8_t>(fc | 0x80), code};
}

}  // namespace

void ModbusReceiver::Feed(std::span<const std::uint8_t> bytes,
                          std::vector<std::vector<std::uint8_t>>& out) {
    for (std::uint8_t b : bytes) {
        buf_.push_back(b);
        const std::size_t expected = ExpectedLength(buf_);
        if (expected != 0 && buf_.size() >= expected) {
            if (CrcOk(buf_)) out.push_back(buf_);
            buf_.clear();
        } else if (buf_.size() >= kMaxTelegram) {
            buf_.clear();  // nobody sends telegrams this long; start over
        }
    }
}

void ModbusReceiver::EndAtSilence(std::vector<std::vector<std::uint8_t>>& out) {
    if (ExpectedLength(buf_) == 0 && buf_.size() >= 4 && CrcOk(buf_)) out.push_back(buf_);
    buf_.clear();
}

bool AddressedToSensor(std::span<const std::uint8_t> telegram, const SensorModel& model) {
    return !telegram.empty() &&
           (telegram[0] == model.modbus_slave || telegram[0] == kModbusServiceAddress);
}

std::uint16_t TemperatureRegister(const Reading& r) {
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
    const std::uint8_t address = t[0];
    const std::uint8_t fc = t[1];
    switch (fc) {
        case 3: {
            const std::uint16_t reg = Word(t, 2);
            const std::uint16_t count = Word(t, 4);
            if (count != 1 || (reg != 0 && reg != 1 && reg != 3)) {
                answer.body = Exception(address, fc, 2);
                break;
            }
            const Reading r = model.Sample();
            const std::uint16_t value = reg == 0   ? TemperatureRegister(r)
                                        : reg == 1 ? WaterContentRegister(r)
                                                   : CountsRegister(r);
            answer.body = {address, fc, 2, static_cast<std::uint8_t>(value >> 8),
                           static_cast<std::uint8_t>(value)};
            break;
        }
        case 6: {
            const std::uint16_t reg = Word(t, 2);
            const std::uint16_t value = Word(t, 4);
            if (reg != 4) {
                answer.body = Exception(address, fc, 2);
            } else if (value < 1 || value > 247) {
                answer.body = Exception(address, fc, 3);
            } else {
                model.modbus_slave = static_cast<std::uint8_t>(value);
                answer.body.assign(t.begin(), t.begin() + 6);  // the echo
            }
            break;
        }
        case 16: {
            const std::uint16_t start = Word(t, 2);
            const std::uint16_t count = Word(t, 4);
            if (start != 5 || count != 2) {
                answer.body = Exception(address, fc, 2);
            } else if (t.size() != 13 || t[6] != 4 ||
                       !std::equal(t.begin() + 7, t.begin() + 11, kZeta)) {
                answer.body = Exception(address, fc, 3);
            } else {
                answer.body.assign(t.begin(), t.begin() + 6);
                answer.switch_to_zeta = true;
            }
            break;
        }
        default:
            answer.body = Exception(address, fc, 1);
    }
    return answer;
}

void AppendModbusCrc(std::vector<std::uint8_t>& bytes) {
    const std::uint16_t crc = ModbusCrc(bytes);
    bytes.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
}

}  // namespace solvanti::sim
