// Our Modbus telegrams against Modbus RTU servers nobody here wrote (libmodbus in this process,
// pymodbus as a process), over a pseudo-terminal pair made by socat: the server must accept our
// bytes, and we its answers; and a server that misbehaves on purpose (the way libmodbus's own
// test server does) must never make us take a wrong answer.
#include <gtest/gtest.h>
#include <modbus.h>

#include <poll.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/child_process.h"
#include "link/link_errors.h"
#include "link/modbus_dump.h"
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

    // How the server's next responses go out.
    enum class Misbehave { kNone, kForeignSlave, kTrailingByte, kLateOnce };

    void serve() {
        std::uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
        while (!stop_) {
            const int n = modbus_receive(ctx_, query);
            if (n <= 0) continue;
            const Misbehave how = misbehave_.load();
            if (how == Misbehave::kLateOnce) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2100));
                misbehave_ = Misbehave::kNone;
            }
            // libmodbus answers as the slave the query names: naming another makes the
            // response come from it.
            if (how == Misbehave::kForeignSlave) query[0] = kSlave + 1;
            {
                std::lock_guard lock(map_mutex_);
                modbus_reply(ctx_, query, n, map_);
            }
            if (how == Misbehave::kTrailingByte) {
                const std::uint8_t extra = 0x00;
                if (write(modbus_get_socket(ctx_), &extra, 1) != 1) ADD_FAILURE() << "extra byte";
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
    std::atomic<Misbehave> misbehave_{Misbehave::kNone};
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

// The tool's side of what a server may do, as a table for both servers below.
struct Seen {
    int result = 0;
    int value = 0;
    double took_s = 0;
    std::vector<std::string> dump;
    ModbusResponseNote note;
};

Seen read_register(int port, int slave, int reg) {
    Seen seen;
    set_modbus_dump_observer([&seen](const char* line) { seen.dump.emplace_back(line); });
    const auto start = std::chrono::steady_clock::now();
    if (SendModbusTelegram(port, slave, 3, reg, 1) == 0) {
        int second = 0;
        seen.result = ReceiveModbusTelegram7(port, seen.value, second);
    } else {
        seen.result = kPortNotOpened;
    }
    seen.took_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    seen.note = last_modbus_response();
    set_modbus_dump_observer({});
    return seen;
}

// An exception response ends the reading at once, shown and named.
void expect_exception_at_once(int port, int slave) {
    const Seen s = read_register(port, slave, 40);
    EXPECT_EQ(s.result, kReplyIncomplete);
    EXPECT_EQ(s.value, 0);
    EXPECT_LT(s.took_s, 0.1);
    EXPECT_EQ(s.note.exception_code, 2);
    ASSERT_EQ(s.dump.size(), 2U);
    EXPECT_EQ(s.dump[1].substr(0, 27),
              "Sensor --> PC    : " + std::string(slave == 1 ? "01" : "FD") + " 83 02");
}

// A response from slave 2 to a request for slave 1 is not the answer: -3, its bytes shown.
void expect_foreign_refused(int port) {
    const Seen s = read_register(port, 1, 3);
    EXPECT_EQ(s.result, kReplyIncomplete);
    EXPECT_EQ(s.value, 0);
    EXPECT_TRUE(s.note.foreign);
    ASSERT_EQ(s.dump.size(), 2U);
    EXPECT_EQ(s.dump[1], "Sensor --> PC    : 02 03 02 03 2C FD 69\n");
}

// A byte after a right answer is never taken for the next one.
void expect_trailing_byte_left_behind(int port) {
    const Seen first = read_register(port, 1, 3);
    EXPECT_EQ(first.result, 0);
    EXPECT_EQ(first.value, 812);
    // The time a master leaves between frames. On a real line the extra byte follows the reply
    // at once; here the server thread writes it with a write() of its own, which a loaded
    // machine can delay past a next request sent at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const Seen second = read_register(port, 1, 1);
    EXPECT_EQ(second.result, 0);
    EXPECT_EQ(second.value, 2345);
}

// An answer 2.1 s after the request is past the time-out: no value, and the next reading gets
// its own register's value, not the late one.
void expect_late_answer_never_taken(int port) {
    const Seen late = read_register(port, 1, 0);
    EXPECT_EQ(late.result, kReplyIncomplete);
    EXPECT_EQ(late.value, 0);
    EXPECT_GE(late.took_s, 2.0);
    EXPECT_EQ(late.dump.size(), 1U);  // only the request
    const Seen next = read_register(port, 1, 3);
    EXPECT_EQ(next.result, 0);
    EXPECT_EQ(next.value, 812);
}

TEST_F(ModbusInterop, ExceptionResponseEndsTheReadingAtOnce) {
    expect_exception_at_once(kPort, kSlave);
}

TEST_F(ModbusInterop, WhatAMisbehavingServerSendsIsNeverTakenForAnAnswer) {
    set_reg(0, 12345);
    set_reg(1, 2345);
    set_reg(3, 812);
    misbehave_ = Misbehave::kForeignSlave;
    expect_foreign_refused(kPort);
    misbehave_ = Misbehave::kTrailingByte;
    expect_trailing_byte_left_behind(kPort);
    misbehave_ = Misbehave::kLateOnce;
    expect_late_answer_never_taken(kPort);
}

// pymodbus's RTU server as a process on the other end of a socat pair, one per behaviour.
class PymodbusServer : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        if (!testproc::on_path("socat")) GTEST_SKIP() << "socat is not installed";
        if (std::system("/usr/bin/python3 -c 'import pymodbus' 2>/dev/null") != 0) {
            GTEST_SKIP() << "python3-pymodbus is not installed";
        }
        dir_ = std::filesystem::temp_directory_path() /
               ("solvanti-pymodbus-" + std::to_string(getpid()) + "-" + testproc::test_dir_name());
        std::filesystem::create_directories(dir_);
        const std::string ours = (dir_ / "tool").string();
        const std::string theirs = (dir_ / "server").string();
        socat_ = std::make_unique<testproc::Child>(std::vector<std::string>{
            "socat", "pty,raw,echo=0,link=" + ours, "pty,raw,echo=0,link=" + theirs});
        ASSERT_TRUE(socat_->started());
        ASSERT_TRUE(testproc::wait_for_paths({ours, theirs}, 10.0)) << "socat made no ptys";
        server_ = std::make_unique<testproc::Child>(
            std::vector<std::string>{"/usr/bin/python3",
                                     SOLVANTI_TEST_SOURCE_DIR "/interop/pymodbus_server.py", theirs,
                                     GetParam()},
            &out_fd_);
        ASSERT_TRUE(server_->started());
        ASSERT_TRUE(wait_ready(20.0)) << "the pymodbus server did not start";
        setenv(("SOLVANTI_COM" + std::to_string(kPort)).c_str(), ours.c_str(), 1);
        solvanti::serial::set_backend(nullptr);
    }
    void TearDown() override {
        CloseCom(kPort);
        server_.reset();
        if (out_fd_ >= 0) close(out_fd_);
        socat_.reset();
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    bool wait_ready(double limit_s) {
        std::string got;
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_s);
        while (got.find("ready\n") == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd fd{out_fd_, POLLIN, 0};
            if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
            char buf[256];
            const ssize_t n = read(out_fd_, buf, sizeof buf);
            if (n <= 0) return false;
            got.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }
    std::filesystem::path dir_;
    std::unique_ptr<testproc::Child> socat_;
    std::unique_ptr<testproc::Child> server_;
    int out_fd_ = -1;
};

TEST_P(PymodbusServer, NothingButTheAnswerIsTaken) {
    const std::string mode = GetParam();
    if (mode == "normal") {
        const Seen s = read_register(kPort, 253, 3);  // any slave address, the service one too
        EXPECT_EQ(s.result, 0);
        EXPECT_EQ(s.value, 812);
        expect_exception_at_once(kPort, 253);
    } else if (mode == "foreign") {
        expect_foreign_refused(kPort);
    } else if (mode == "trailing") {
        expect_trailing_byte_left_behind(kPort);
    } else {
        expect_late_answer_never_taken(kPort);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, PymodbusServer,
                         ::testing::Values("normal", "foreign", "trailing", "late"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
