#pragma once
// The Modbus address change, made safe for a bus. The change is sent to the service address
// 253, which every sensor on the line answers: on a bus of several, every one of them would
// take the new address. So before anything is written, the line is asked at 253 whether
// exactly one sensor is there, and afterwards the sensor must answer at its new address.
// The window and solvanti-cli both change addresses through here; the words are here once.
//
// The write itself is the one it always was: FD 06 00 04 00 NN and the CRC, the 8-byte echo
// read back (modbus_exchange.h).

#include <cstdint>
#include <string>
#include <vector>

#include "link/link_result.h"
#include "link/modbus_bus.h"

// The slave address every sensor answers, whatever its own.
constexpr int kModbusServiceSlave = 253;

// After the echo of the new address and before it is asked for: time for the sensor to take it.
constexpr double kAddressTakePause_s = 0.1;

enum class ServiceAnswer {
    kOne,            // one clean answer at 253, and nothing after it
    kNone,           // nothing came within the time-out
    kSeveral,        // garbled bytes, a wrong CRC, or a second answer: more than one sensor
    kPortNotOpened,  // the port could not be opened; nothing was sent
    kNotWritten,     // the question could not be written
};

struct ServiceCheck {
    ServiceAnswer answer = ServiceAnswer::kNone;
    ModbusRegisters read;             // the question: the counts (register 3) at 253
    std::vector<std::uint8_t> after;  // bytes that came after the first answer ended
    bool one() const { return answer == ServiceAnswer::kOne; }
};

// Asks 253 for its counts (function 3, register 3, one register) and waits `timeout_s` for
// the first byte; after an answer it listens on until the line has been quiet (late_input.h),
// so that a sensor that answers later than another is heard too. An exception response counts
// as an answer. Opens and closes the port.
[[nodiscard]] ServiceCheck check_one_sensor_at_service_address(int port, double timeout_s);

// What the check found, for people: "one sensor answers at 253", "no sensor answers at 253",
// "more than one sensor answers at 253 (their answers collide: wrong CRC)".
std::string service_check_text(const ServiceCheck& check);

enum class AddressChangeStep {
    kVerified,     // written, echoed, and the sensor answers at its new address
    kRefused,      // the check found no single sensor (and no force): nothing was written
    kNotSent,      // the check or the write could not be sent (port, write): see `write`
    kNotEchoed,    // the write got no well-formed echo (`write` says how)
    kEchoDiffers,  // the echo names another register or value than was written
    kNotVerified,  // echoed, but nothing answers at the new address (`verify` says how)
};

struct AddressChange {
    AddressChangeStep step = AddressChangeStep::kRefused;
    ServiceCheck check;
    bool forced = false;    // written although the check found no single sensor
    LinkResult write;       // the write of register 4 and its echo
    int echo_register = 0;  // the echo's register and value, when it came
    int echo_value = 0;
    ModbusRegisters verify;  // the counts asked at the new address
    bool ok() const { return step == AddressChangeStep::kVerified; }
};

// Checks (check_one_sensor_at_service_address), refuses unless exactly one sensor answers or
// `force` is set, writes `new_address` into register 4 at 253, reads the echo, waits
// kAddressTakePause_s and asks the counts at the new address. Each exchange opens and closes the
// port; every telegram shows its dump line (modbus_dump.h).
[[nodiscard]] AddressChange change_modbus_address_checked(int port, int new_address, bool force,
                                                          double timeout_s);

// Why a change did not end verified, in words; "" when it did. The refusal says to connect one
// sensor at a time.
std::string address_change_text(const AddressChange& change, int new_address);
