// Modbus masters nobody here wrote, libmodbus (in this process), mbpoll and pymodbus (as
// processes), against solvanti-sim on a pseudo-terminal: what a conforming slave must do for
// them, from reads of several registers to the framing of requests by silence.
#include <gtest/gtest.h>
#include <modbus.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "sim_process.h"
#include "sim_test_util.h"

namespace solvanti::sim::test {
namespace {

// The steady sensor's registers 0 to 3: (21.50 + 100) x 100, 6.66 % x 100, unused, 812 counts.
const std::vector<int> kRegisters{12150, 666, 0, 812};

std::pair<std::string, int> RunShell(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return {"", -1};
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    const int status = pclose(p);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

class SimClients : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sim.start({"--steady"}, false));
        ASSERT_EQ(sim.answer("mode modbus"), "ok mode modbus");
    }
    SimProcess sim;
};

class LibmodbusClient : public SimClients {
  protected:
    void SetUp() override {
        SimClients::SetUp();
        ctx = modbus_new_rtu(sim.device().c_str(), 9600, 'E', 8, 1);
        ASSERT_NE(ctx, nullptr);
        ASSERT_EQ(modbus_connect(ctx), 0) << modbus_strerror(errno);
        modbus_set_response_timeout(ctx, 0, 500000);
        modbus_set_slave(ctx, 1);
    }
    void TearDown() override {
        if (ctx != nullptr) {
            modbus_close(ctx);
            modbus_free(ctx);
        }
    }
    // Writes raw bytes onto the line in the given chunks, `pause_s` apart, and waits for a
    // confirmation: true when a valid response came.
    bool SendInChunks(const std::vector<Bytes>& chunks, double pause_s) {
        const int fd = modbus_get_socket(ctx);
        modbus_flush(ctx);
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            if (i > 0) std::this_thread::sleep_for(std::chrono::duration<double>(pause_s));
            if (write(fd, chunks[i].data(), chunks[i].size()) !=
                static_cast<ssize_t>(chunks[i].size())) {
                return false;
            }
        }
        std::uint8_t rsp[MODBUS_RTU_MAX_ADU_LENGTH];
        return modbus_receive_confirmation(ctx, rsp) > 0;
    }
    modbus_t* ctx = nullptr;
};

TEST_F(LibmodbusClient, ReadsOneToFourRegistersFromEachStart) {
    for (int first = 0; first < 4; ++first) {
        for (int count = 1; first + count <= 4; ++count) {
            SCOPED_TRACE("registers " + std::to_string(first) + " + " + std::to_string(count));
            std::uint16_t values[4] = {};
            ASSERT_EQ(modbus_read_registers(ctx, first, count, values), count)
                << modbus_strerror(errno);
            for (int i = 0; i < count; ++i) EXPECT_EQ(values[i], kRegisters[first + i]);
        }
    }
}

TEST_F(LibmodbusClient, ExceptionsOneTwoAndThree) {
    std::uint16_t values[8];
    EXPECT_EQ(modbus_read_input_registers(ctx, 3, 1, values), -1);
    EXPECT_EQ(errno, EMBXILFUN);
    EXPECT_EQ(modbus_read_registers(ctx, 4, 1, values), -1);
    EXPECT_EQ(errno, EMBXILADD);
    EXPECT_EQ(modbus_read_registers(ctx, 2, 3, values), -1);  // past the map
    EXPECT_EQ(errno, EMBXILADD);
    // libmodbus will not ask for 0 or 126 registers itself: the raw requests.
    for (const std::uint8_t count : {0, 126}) {
        const std::uint8_t request[] = {1, 3, 0, 0, 0, count};
        ASSERT_GT(modbus_send_raw_request(ctx, request, sizeof request), 0);
        std::uint8_t rsp[MODBUS_RTU_MAX_ADU_LENGTH];
        ASSERT_EQ(modbus_receive_confirmation(ctx, rsp), 5) << int(count);
        EXPECT_EQ(rsp[1], 0x83) << int(count);
        EXPECT_EQ(rsp[2], MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE) << int(count);
    }
    // The slave address is written at the service address only (253, which libmodbus cannot
    // address): at the sensor's own address the register is not there.
    EXPECT_EQ(modbus_write_register(ctx, 4, 9), -1);
    EXPECT_EQ(errno, EMBXILADD);
}

TEST_F(LibmodbusClient, FramesRequestsBySilence) {
    const Bytes request = ModbusRequest(1, 3, 3, 1);
    const Bytes head(request.begin(), request.begin() + 3);
    const Bytes tail(request.begin() + 3, request.end());
    EXPECT_TRUE(SendInChunks({request}, 0));
    EXPECT_FALSE(SendInChunks({head, tail}, 0.010)) << "a request split by 10 ms";
    EXPECT_FALSE(SendInChunks({head, tail}, 0.080)) << "a request split by 80 ms";
    EXPECT_FALSE(SendInChunks({Concat(request, request)}, 0)) << "two requests back to back";
    EXPECT_TRUE(SendInChunks({Hex("00 55 80 FF 7E"), request}, 0.010)) << "noise, then a request";
    EXPECT_TRUE(SendInChunks({request}, 0)) << "after all of it";
}

TEST_F(LibmodbusClient, BroadcastWriteIsCarriedOutWithoutAnAnswer) {
    modbus_set_slave(ctx, MODBUS_BROADCAST_ADDRESS);
    const int rc = modbus_write_register(ctx, 4, 17);
    // libmodbus 3.1.6 waits for an answer even to a broadcast: none must come.
    EXPECT_TRUE(rc == 1 || (rc == -1 && errno == ETIMEDOUT)) << modbus_strerror(errno);
    EXPECT_EQ(sim.answer("status"), "status mode=modbus fault=none slave=17 counts=812");
    modbus_set_slave(ctx, 17);
    std::uint16_t value = 0;
    EXPECT_EQ(modbus_read_registers(ctx, 3, 1, &value), 1) << modbus_strerror(errno);
    EXPECT_EQ(value, 812);
}

class MbpollClient : public SimClients {
  protected:
    void SetUp() override {
        if (RunShell("command -v mbpoll >/dev/null 2>&1").second != 0)
            GTEST_SKIP() << "mbpoll not installed";
        SimClients::SetUp();
    }
    // mbpoll counts registers from 1; -t 4: holding registers, -t 3: input registers.
    std::pair<std::string, int> Mbpoll(const std::string& args) {
        return RunShell("timeout 20 mbpoll -m rtu -b 9600 -P even -1 -o 1 " + args + " " +
                        sim.device() + " 2>&1");
    }
};

TEST_F(MbpollClient, ReadsFourRegistersAndGetsExceptionsOneAndTwo) {
    const auto [out, code] = Mbpoll("-a 1 -t 4 -r 1 -c 4");
    EXPECT_EQ(code, 0) << out;
    for (int i = 0; i < 4; ++i) {
        const std::string line =
            "[" + std::to_string(i + 1) + "]: \t" + std::to_string(kRegisters[i]);
        EXPECT_NE(out.find(line), std::string::npos) << line << " in " << out;
    }
    EXPECT_NE(Mbpoll("-a 1 -t 4 -r 5 -c 1").first.find("Illegal data address"), std::string::npos);
    EXPECT_NE(Mbpoll("-a 1 -t 3 -r 4 -c 1").first.find("Illegal function"), std::string::npos);
}

TEST_F(SimClients, PymodbusClient) {
    if (RunShell("/usr/bin/python3 -c 'import pymodbus' 2>/dev/null").second != 0)
        GTEST_SKIP() << "python3-pymodbus not installed";
    const auto [out, code] = RunShell("timeout 60 /usr/bin/python3 " SOLVANTI_TEST_SOURCE_DIR
                                      "/interop/pymodbus_client.py " +
                                      sim.device() + " 2>&1");
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("all passed"), std::string::npos) << out;
    EXPECT_EQ(sim.answer("status"), "status mode=modbus fault=none slave=17 counts=812");
}

}  // namespace
}  // namespace solvanti::sim::test
