// --sensor descriptions: what a test or a technician writes to get several different sensors.
#include <gtest/gtest.h>

#include "sim/sensor_setup.h"

namespace solvanti::sim::test {
namespace {

TEST(SensorSetup, TakesEveryKeyAndKeepsDefaultsForTheRest) {
    SensorSetup setup;
    std::string error;
    ASSERT_TRUE(
        ParseSensorSetup("serial=SV-9,slave=17,mode=modbus,fault=silent,link=/tmp/x", setup, error))
        << error;
    Simulator sim;
    ApplySensorSetup(setup, sim);
    EXPECT_EQ(sim.sensor().serial_number, "SV-9");
    EXPECT_EQ(sim.sensor().modbus_slave, 17);
    EXPECT_EQ(sim.mode(), Mode::kModbus);
    EXPECT_EQ(sim.fault(), Fault::kSilent);
    EXPECT_EQ(setup.link, "/tmp/x");

    SensorSetup empty;
    ASSERT_TRUE(ParseSensorSetup("", empty, error));
    Simulator plain;
    ApplySensorSetup(empty, plain);
    EXPECT_EQ(plain.sensor().serial_number, SensorModel().serial_number);
    EXPECT_EQ(plain.mode(), Mode::kZeta);
}

TEST(SensorSetup, RefusesWhatASensorCannotBe) {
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
        SensorSetup setup;
        setup.serial_number = "kept";
        std::string error;
        EXPECT_FALSE(ParseSensorSetup(text, setup, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_EQ(setup.serial_number, "kept") << text;
    }
}

}  // namespace
}  // namespace solvanti::sim::test
