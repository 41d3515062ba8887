// --sensor descriptions: what a test or a technician writes to get several different sensors.
#include <gtest/gtest.h>

#include "sim/sensor_setup.h"

namespace solvanti::sim::test {
namespace {

// Serial, slave, mode and fault are checked on the simulator after applying the setup, while the
// link is read back from the setup itself.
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

    // An empty description is valid and changes nothing. The serial is compared with a fresh
    // SensorModel, so this test needs no edit when that default changes.
    SensorSetup empty;
    ASSERT_TRUE(ParseSensorSetup("", empty, error));
    Simulator plain;
    ApplySensorSetup(empty, plain);
    EXPECT_EQ(plain.sensor().serial_number, SensorModel().serial_number);
    EXPECT_EQ(plain.mode(), Mode::kZeta);
}

// Covers slave numbers just outside 1 to 247, digits with trailing text, unknown keys and values,
// a key without '=', empty values, and a serial that has a blank or runs to 41 characters.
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
        // A preset value shows that a refused description leaves the caller's serial as it was.
        setup.serial_number = "kept";
        std::string error;
        EXPECT_FALSE(ParseSensorSetup(text, setup, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_EQ(setup.serial_number, "kept") << text;
    }
}

// Commas separate both slave addresses and keys, so the list runs on until an item with a new key.
// The range 7-9 includes both ends.
TEST(BusSetup, ListsAndRangesThenTheOtherKeys) {
    BusSetup bus;
    std::string error;
    ASSERT_TRUE(ParseBusSetup("slaves=3,7-9,11,link=/tmp/bus,mode=zeta", bus, error)) << error;
    EXPECT_EQ(bus.slaves, (std::vector<std::uint8_t>{3, 7, 8, 9, 11}));
    EXPECT_EQ(bus.link, "/tmp/bus");
    EXPECT_EQ(bus.mode, Mode::kZeta);
    // The index counts from 0 through the expanded list 3, 7, 8, 9, 11, so 2 selects address 8.
    const SensorSetup third = BusSensorSetup(bus, 2);
    EXPECT_EQ(third.slave, 8);
    EXPECT_EQ(third.serial_number, "SV23-000459");

    // Repeated addresses are kept in the order written, not merged. Without mode= a bus starts in
    // Modbus, whereas a single sensor starts in Zeta.
    BusSetup plain;
    ASSERT_TRUE(ParseBusSetup("slaves=1,247,1", plain, error)) << error;
    EXPECT_EQ(plain.slaves, (std::vector<std::uint8_t>{1, 247, 1})) << "two sensors at 1";
    EXPECT_EQ(plain.mode, Mode::kModbus);
    EXPECT_FALSE(plain.link);
}

TEST(BusSetup, RefusesWhatNoBusCanBe) {
    const char* const bad[] = {
        "slaves=3",        // one sensor is no bus: --sensor
        "slaves=0,5",      // 0 is the broadcast address
        "slaves=5,248",    //
        "slaves=9-5",      // reversed range
        "slaves=3,,7",     // empty item
        "slaves=3,7,",     //
        "mode=modbus",     // no slaves
        "3,7,slaves=1,2",  // addresses before slaves=
        "slaves=3,7,bogus=1", "slaves=1,2,slaves=3,4", "slaves=1,2,link=", "",
    };
    for (const char* text : bad) {
        BusSetup bus;
        // Several of the bad texts begin with valid addresses, such as 5 in "slaves=5,248", so the
        // preset 42 shows that no partial list reaches the caller.
        bus.slaves = {42};
        std::string error;
        EXPECT_FALSE(ParseBusSetup(text, bus, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_EQ(bus.slaves, std::vector<std::uint8_t>{42}) << text;
    }
}

}  // namespace
}  // namespace solvanti::sim::test
