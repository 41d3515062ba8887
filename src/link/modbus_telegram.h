#pragma once
// Modbus RTU telegrams as pure functions on bytes: the CRC, the requests the tool sends and
// the hex dump lines it shows.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

constexpr unsigned kModbusPolynomial = 0xA001;  // 0x8005 reflected
constexpr unsigned kModbusCrcStart = 0xFFFF;

// Function codes the tool uses, and the bit a slave sets in the function code of an exception
// response.
constexpr int kModbusReadHoldingRegisters = 3;
constexpr int kModbusWriteSingleRegister = 6;
constexpr int kModbusWriteMultipleRegisters = 16;
constexpr std::uint8_t kModbusExceptionBit = 0x80;

// The first of the two holding registers (5 and 6) that the mode-select request writes "ZETA"
// into. The rest of the sensor's register map is the sensor core's (sensor/sensor_protocol.h).
constexpr int kRegisterModeSelect = 5;

// Offsets in a telegram, and the lengths of the responses the tool reads (CRC included).
constexpr std::size_t kModbusAtSlave = 0;
constexpr std::size_t kModbusAtFunction = 1;
constexpr std::size_t kModbusAtRegister = 2;       // request: first register, high byte first
constexpr std::size_t kModbusAtCountOrValue = 4;   // request: count or value, high byte first
constexpr std::size_t kModbusAtByteCount = 2;      // function 3 response
constexpr std::size_t kModbusAtValue = 3;          // function 3 response: first value
constexpr std::size_t kModbusAtExceptionCode = 2;  // exception response
constexpr std::size_t kModbusRequestSize = 8;
constexpr std::size_t kModbusEchoSize = 8;     // the echo of function 6 (and answer to 16)
constexpr std::size_t kModbusReadOneSize = 7;  // the answer to a one-register read
constexpr std::size_t kModbusExceptionSize = 5;

// The name the application protocol gives an exception code ("illegal data address" for 2),
// "unknown exception" for a code it does not define. Static storage.
const char* modbus_exception_name(int code);
// "exception 2: illegal data address".
std::string describe_modbus_exception(int code);

// One step of the Modbus CRC: folds the low 8 bits of `byte` into `crc`, least significant
// bit first, with `polynomial`. Starting from kModbusCrcStart with kModbusPolynomial and
// applying it to each byte gives CRC-16/MODBUS.
unsigned calcCRC16(unsigned crc, unsigned byte, unsigned polynomial);

// CRC-16/MODBUS of the bytes. It goes on the wire low byte first.
std::uint16_t modbus_crc16(std::span<const std::uint8_t> bytes);

// True when the last two bytes are the CRC (low byte first) of the bytes before them.
// False for fewer than three bytes.
bool modbus_crc_ok(std::span<const std::uint8_t> telegram);

// The 8-byte request: slave and function cut to 8 bits, register and value (or count) cut to
// 16 bits and sent high byte first, then the CRC low byte first.
std::array<std::uint8_t, kModbusRequestSize> build_modbus_request(int slave, int function, int reg,
                                                                  int value);

// Function 16 (Write Multiple Registers): slave, 16, first register, register count, byte
// count, the values high byte first, CRC. Empty when values is empty or holds more than 123
// registers (the most one RTU telegram can carry).
std::vector<std::uint8_t> build_modbus_write_multiple(int slave, int first_register,
                                                      std::span<const std::uint16_t> values);

// The 13-byte request that puts the sensor into its framed mode: "ZETA" into holding
// registers 5 and 6 of slave 253, FD 10 00 05 00 02 04 5A 45 54 41 and the CRC.
std::array<std::uint8_t, 13> build_zeta_mode_select_request();

constexpr const char* kModbusRequestPrefix = "PC     --> Sensor: ";
constexpr const char* kModbusResponsePrefix = "Sensor --> PC    : ";

// A dump line: the prefix, each byte as two upper-case hex digits, separated by one blank,
// and "\n". Formats into out (capacity bytes, NUL-terminated, cut short if it must be);
// returns out.
char* format_modbus_dump(char* out, std::size_t capacity, const char* prefix,
                         std::span<const std::uint8_t> bytes);
std::string format_modbus_dump(const char* prefix, std::span<const std::uint8_t> bytes);
