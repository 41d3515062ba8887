// --sensor descriptions: what a test or a technician writes to get several different sensors.
#include <gtest/gtest.h>

#include "sim/sensor_spec.h"

namespace solvanti::sim::test {
namespace {

// Parsing fills the spec and applying it carries serial, slave, mode and fault into the simulator;
// the link stays in the spec for the caller to use.
TEST(SensorSpec, TakesEveryKeyAndKeepsDefaultsForTheRest) {
    SensorSpec spec;
    std::string error;
    ASSERT_TRUE(
        ParseSensorSpec("serial=SV-9,slave=17,mode=modbus,fault=silent,link=/tmp/x", spec, error))
        << error;
    Simulator sim;
    ApplySensorSpec(spec, sim);
    EXPECT_EQ(sim.sensor().serial_number, "SV-9");
    EXPECT_EQ(sim.sensor().modbus_slave, 17);
    EXPECT_EQ(sim.mode(), Mode::kModbus);
    EXPECT_EQ(sim.fault(), Fault::kSilent);
    EXPECT_EQ(spec.link, "/tmp/x");

    // Empty text parses successfully, and applying the untouched spec must leave the simulator's
    // own defaults in place.
    SensorSpec empty;
    ASSERT_TRUE(ParseSensorSpec("", empty, error));
    Simulator plain;
    ApplySensorSpec(empty, plain);
    EXPECT_EQ(plain.sensor().serial_number, SensorModel().serial_number);
    EXPECT_EQ(plain.mode(), Mode::kZeta);
}

// Every entry must both fail and give a reason. The slave cases sit on either side of the accepted
// range 1 to 247, and "5x" shows that a leading number is not enough.
TEST(SensorSpec, RefusesWhatASensorCannotBe) {
    const char* const bad[] = {
        "slave=0",
        "slave=248",
        "slave=5x",
        "mode=rtu",
        "fault=gone",
        "serial=",
        "serial=has blank",
        "colour=blue",
        "serial",
        "link=",
        "serial=0123456789012345678901234567890123456789X",
    };
    for (const char* text : bad) {
        SensorSpec spec;
        // Set before parsing so that a refusal which had already overwritten the serial would show
        // up.
        spec.serial_number = "kept";
        std::string error;
        EXPECT_FALSE(ParseSensorSpec(text, spec, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_EQ(spec.serial_number, "kept") << text;
    }
}

}  // namespace
}  // namespace solvanti::sim::test
