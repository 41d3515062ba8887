// Our Modbus telegrams against a Modbus RTU server nobody here wrote (libmodbus), over a
// pseudo-terminal pair made by socat: the server must accept our bytes, and we its answers.
#include <gtest/gtest.h>
#include <modbus.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "link/child_process.h"
#include "link/link_errors.h"
#include "link/modbus_exchange.h"
#include "link/modbus_telegram.h"
#include "platform/serial.h"
#include "platform/serial_backend.h"

namespace {

constexpr int kPort = 41;
// libmodbus serves only the standard addresses 1 to 247, so the sensor's service address 253
// cannot be used here; what the requests to it are made of is the same.
constexpr int kSlave = 1;

class ModbusInterop : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testproc::on_path("socat")) GTEST_SKIP() << "socat is not installed";
        dir_ = std::filesystem::temp_directory_path() /
               ("solvanti-interop-" + std::to_string(getpid()) + "-" + testproc::test_dir_name());
        std::filesystem::create_directories(dir_);
        ours_ = (dir_ / "tool").string();
        theirs_ = (dir_ / "server").string();
        socat_ = std::make_unique<testproc::Child>(std::vector<std::string>{
            "socat", "pty,raw,echo=0,link=" + ours_, "pty,raw,echo=0,link=" + theirs_});
        ASSERT_TRUE(socat_->started());
        ASSERT_TRUE(testproc::wait_for_paths({ours_, theirs_}, 10.0)) << "socat made no ptys";

        ctx_ = modbus_new_rtu(theirs_.c_str(), 9600, 'E', 8, 1);
        ASSERT_NE(ctx_, nullptr);
        modbus_set_slave(ctx_, kSlave);
        modbus_set_debug(ctx_, std::getenv("SOLVANTI_MODBUS_DEBUG") != nullptr);
        ASSERT_EQ(modbus_connect(ctx_), 0) << modbus_strerror(errno);
        modbus_set_indication_timeout(ctx_, 0, 100000);  // so the loop sees `stop_` soon
        map_ = modbus_mapping_new(0, 0, 16, 0);
        ASSERT_NE(map_, nullptr);
        server_ = std::thread([this] { serve(); });

        setenv(("SOLVANTI_COM" + std::to_string(kPort)).c_str(), ours_.c_str(), 1);
        solvanti::serial::set_backend(nullptr);  // the real device layer
    }

    void TearDown() override {
        CloseCom(kPort);
        stop_ = true;
        if (server_.joinable()) server_.join();
        if (map_ != nullptr) modbus_mapping_free(map_);
        if (ctx_ != nullptr) {
            modbus_close(ctx_);
            modbus_free(ctx_);
        }
        socat_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    void serve() {
        std::uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
        while (!stop_) {
            const int n = modbus_receive(ctx_, query);
            if (n > 0) {
                std::lock_guard lock(map_mutex_);
                modbus_reply(ctx_, query, n, map_);
            }
        }
    }

    int reg(int i) {
        std::lock_guard lock(map_mutex_);
        return map_->tab_registers[i];
    }
    void set_reg(int i, int v) {
        std::lock_guard lock(map_mutex_);
        map_->tab_registers[i] = static_cast<std::uint16_t>(v);
    }

    std::filesystem::path dir_;
    std::string ours_, theirs_;
    std::unique_ptr<testproc::Child> socat_;
    modbus_t* ctx_ = nullptr;
    modbus_mapping_t* map_ = nullptr;
    std::mutex map_mutex_;
    std::atomic<bool> stop_{false};
    std::thread server_;
};

TEST_F(ModbusInterop, ReadsHoldingRegisters) {
    set_reg(0, 12345);
    set_reg(1, 2345);
    set_reg(3, 65535);
    for (const auto& [r, expected] : {std::pair{0, 12345}, {1, 2345}, {3, 65535}}) {
        ASSERT_EQ(SendModbusTelegram(kPort, kSlave, 3, r, 1), 0);
        int value = -1, second = -1;
        EXPECT_EQ(ReceiveModbusTelegram7(kPort, value, second), 0) << "register " << r;
        EXPECT_EQ(value, expected) << "register " << r;
    }
}

TEST_F(ModbusInterop, WritesTheAddressRegister) {
    ASSERT_EQ(SendModbusTelegram(kPort, kSlave, 6, 4, 5), 0);
    int first = -1, second = -1;
    EXPECT_EQ(ReceiveModbusTelegram(kPort, first, second), 0);
    EXPECT_EQ(first, 4);
    EXPECT_EQ(second, 5);
    EXPECT_EQ(reg(4), 5);
}

TEST_F(ModbusInterop, ModeSelectWriteIsAValidWriteMultiple) {
    // The mode-select request with the server's address in place of 253.
    const std::uint16_t zeta[] = {0x5A45, 0x5441};
    const auto request = build_modbus_write_multiple(kSlave, 5, zeta);
    ASSERT_EQ(SendModbusRequest(kPort, request), 0);
    int first = -1, second = -1;
    EXPECT_EQ(ReceiveModbusTelegram(kPort, first, second), 0);  // the server's confirmation
    EXPECT_EQ(first, 5);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(reg(5), 0x5A45);  // "ZE"
    EXPECT_EQ(reg(6), 0x5441);  // "TA"
}

TEST_F(ModbusInterop, ExceptionResponseIsAnIncompleteReply) {
    // Register 40 lies outside the server's map: it answers with a 5-byte exception.
    ASSERT_EQ(SendModbusTelegram(kPort, kSlave, 3, 40, 1), 0);
    int value = -1, second = -1;
    EXPECT_EQ(ReceiveModbusTelegram7(kPort, value, second), kReplyIncomplete);
    EXPECT_EQ(value, 0);
}

}  // namespace
