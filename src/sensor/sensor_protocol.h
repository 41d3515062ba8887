#pragma once
// What the rest of the sensor's protocol is made of, beside the command lists of
// zeta_commands.h: the curve and mode-switch commands, the sensor's refusal, the Modbus
// register map and the pauses of the mode switches. Constants only.

namespace solvanti::sensor {

// Read the calibration curve; the reply is "c1,w1,c2,w2,..." (calibration_commands.h).
constexpr const char* kGetCpsCommand = "GetCPs!";
// Sent once with no reply read; the sensor then speaks Modbus RTU.
constexpr const char* kSwitchToModbusCommand = "SwitchToModbus!";
// The reply of a sensor to a command it cannot take (an unknown command, a value it refuses).
constexpr const char* kRefusalReply = "ERROR";

// The Modbus slave address that the address change and both mode switches are sent to,
// whatever address the sensor's readings answer at.
constexpr int kModbusServiceAddress = 253;

// Modbus function codes the operations use.
constexpr int kReadHoldingRegisters = 3;
constexpr int kWriteSingleRegister = 6;

// Holding registers, each an unsigned 16-bit value (modbus_scaling.h shows them).
constexpr int kTemperatureRegister = 0;   // raw / 100 - 100
constexpr int kWaterContentRegister = 1;  // raw / 100
constexpr int kCountsRegister = 3;        // raw; also the test read of the switch to Modbus
constexpr int kSlaveAddressRegister = 4;  // written at kModbusServiceAddress only

// The pause between "SwitchToModbus!" and the Modbus test read of the counts.
constexpr double kModbusTestPause_s = 0.1;
// The pause that lets the sensor leave Modbus mode before it is asked in the framed protocol.
constexpr double kModeChangePause_s = 2.0;

}  // namespace solvanti::sensor
