// One Modbus register read, our link against libmodbus, on the same simulator and device:
// slave 1, holding register 3, count 1, 9600 8E1, the simulator paced at the byte rate.
//   modbus_rtt_bench [rounds]   (default 200)
// Alternating, round by round (who goes first turns every round):
//   ours:      SendModbusTelegram(port, 1, 3, 3, 1) + ReceiveModbusTelegram7, which open the
//              port, send, read and close it, as every Modbus exchange of the tool does, on a
//              held port (HoldComPort), as the window and solvanti-cli hold theirs: the
//              device lock is taken once, not at every exchange;
//   ours, the port not held: the same, the device lock (flock and the UUCP lock file) taken
//              at the open and let go at the close of every exchange - a cost libmodbus,
//              which takes no lock, does not have;
//   libmodbus: modbus_new_rtu + modbus_connect + modbus_read_registers(ctx, 3, 1) +
//              modbus_close + modbus_free, the same open-read-close; its read alone is timed
//              too.
// The link runs here without the window (no dump lines into ModbusLog; the exchange bench
// times the operations with them). Both read the same value; a round where either fails is
// reported and the run fails.
#include <modbus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "link/link_trace.h"
#include "link/modbus_exchange.h"
#include "platform/serial.h"

namespace {

constexpr int kPort = 7;
constexpr int kSlave = 1;
constexpr int kRegister = 3;

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("solvanti-mbench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string link = (dir / "com").string();
    bench::SimProcess sim(bench::executable_dir() + "/solvanti-sim", link, {"--pace", "--steady"});
    if (!sim.started() || sim.command("mode modbus").rfind("ok", 0) != 0) {
        std::fprintf(stderr, "modbus_rtt_bench: the simulator did not start in Modbus mode\n");
        return 1;
    }
    // Both sides open and close the device each round; the line stays up (see LineHolder).
    bench::LineHolder holder(sim.device());
    setenv(("SOLVANTI_COM" + std::to_string(kPort)).c_str(), link.c_str(), 1);

    std::vector<double> ours, ours_open_send, ours_reply, unheld, unheld_open_send, theirs,
        theirs_read, bare_whole, bare_per_byte;
    // When our request was written and our response read (the link's trace reports both).
    double sent_at = 0;
    double read_at = 0;
    set_link_trace_observer([&](LinkDirection d, std::span<const std::uint8_t>) {
        (d == LinkDirection::kSent ? sent_at : read_at) = bench::now_s();
    });
    int failures = 0;
    if (HoldComPort(kPort) != 0) {
        std::fprintf(stderr, "modbus_rtt_bench: COM %d could not be held\n", kPort);
        return 1;
    }
    const auto run_ours = [&](int r, bool held) {
        // The hold is let go and taken again outside the timed span.
        if (!held) ReleaseComPort(kPort);
        int value = -1;
        int second = -1;
        const double t0 = bench::now_s();
        int rc = SendModbusTelegram(kPort, kSlave, 3, kRegister, 1);
        if (rc == 0) rc = ReceiveModbusTelegram7(kPort, value, second);
        const double t1 = bench::now_s();
        if (!held) (void)HoldComPort(kPort);
        if (rc != 0) {
            std::fprintf(stderr, "ours%s: round %d failed with %d\n", held ? "" : " (not held)", r,
                         rc);
            ++failures;
            return;
        }
        if (held) {
            ours.push_back(t1 - t0);
            ours_open_send.push_back(sent_at - t0);
            ours_reply.push_back(read_at - sent_at);
        } else {
            unheld.push_back(t1 - t0);
            unheld_open_send.push_back(sent_at - t0);
        }
    };
    const auto run_libmodbus = [&](int r) {
        const double t0 = bench::now_s();
        modbus_t* ctx = modbus_new_rtu(link.c_str(), 9600, 'E', 8, 1);
        std::uint16_t value = 0;
        int rc = -1;
        double read_s = 0;
        if (ctx != nullptr && modbus_set_slave(ctx, kSlave) == 0 && modbus_connect(ctx) == 0) {
            const double r0 = bench::now_s();
            rc = modbus_read_registers(ctx, kRegister, 1, &value);
            read_s = bench::now_s() - r0;
            modbus_close(ctx);
        }
        if (ctx != nullptr) modbus_free(ctx);
        const double t1 = bench::now_s();
        if (rc != 1) {
            std::fprintf(stderr, "libmodbus: round %d failed: %s\n", r, modbus_strerror(errno));
            ++failures;
            return;
        }
        theirs.push_back(t1 - t0);
        theirs_read.push_back(read_s);
    };
    for (int r = 0; r < rounds; ++r) {
        // Who goes first turns every round, so none always finds the line just used; a quiet
        // line between two reads, as between two user actions.
        for (int i = 0; i < 3; ++i) {
            switch ((r + i) % 3) {
                case 0:
                    run_ours(r, true);
                    break;
                case 1:
                    run_libmodbus(r);
                    break;
                default:
                    run_ours(r, false);
                    break;
            }
            usleep(5000);
        }
    }
    ReleaseComPort(kPort);
    // What writing the request a byte at a time costs by itself on this rig: a bare client,
    // the same request in one write and in eight. The simulator wakes for each byte on a pty.
    if (const int fd = bench::open_bare_line(sim.device()); fd >= 0) {
        const auto request = bench::modbus_read_request(kSlave, kRegister);
        for (int r = 0; r < rounds / 2; ++r) {
            const double whole =
                bench::bare_exchange(fd, request, false, bench::modbus_read_length);
            usleep(5000);
            const double split = bench::bare_exchange(fd, request, true, bench::modbus_read_length);
            usleep(5000);
            if (whole > 0) bare_whole.push_back(whole);
            if (split > 0) bare_per_byte.push_back(split);
        }
        close(fd);
    }

    const double floor_ms = (0.005 + 6 * 11.0 / 9600.0) * 1e3;
    const double m_ours = bench::median(ours) * 1e3;
    const double m_theirs = bench::median(theirs) * 1e3;
    const double m_read = bench::median(theirs_read) * 1e3;
    std::printf(
        "modbus_rtt_bench: %d rounds on %s (rig floor of one read %.2f ms: 5 ms "
        "turnaround + 6 byte times at 8E1)\n",
        rounds, sim.device().c_str(), floor_ms);
    std::printf(
        "  ours      SendModbusTelegram + ReceiveModbusTelegram7: median %.2f ms  p10 %.2f  "
        "p90 %.2f  (n=%zu)\n",
        m_ours, bench::percentile(ours, 0.1) * 1e3, bench::percentile(ours, 0.9) * 1e3,
        ours.size());
    std::printf("    of which open + send %.3f ms, request written to response read %.2f ms\n",
                bench::median(ours_open_send) * 1e3, bench::median(ours_reply) * 1e3);
    std::printf(
        "  libmodbus connect + read_registers + close:         median %.2f ms  p10 %.2f  "
        "p90 %.2f  (n=%zu)\n",
        m_theirs, bench::percentile(theirs, 0.1) * 1e3, bench::percentile(theirs, 0.9) * 1e3,
        theirs.size());
    const double m_unheld = bench::median(unheld) * 1e3;
    std::printf(
        "  ours, port not held (device lock at every open):    median %.2f ms  p10 %.2f  "
        "p90 %.2f  (n=%zu), open + send %.3f ms\n",
        m_unheld, bench::percentile(unheld, 0.1) * 1e3, bench::percentile(unheld, 0.9) * 1e3,
        unheld.size(), bench::median(unheld_open_send) * 1e3);
    std::printf("  libmodbus read_registers alone:                     median %.2f ms\n", m_read);
    std::printf("  ratio of medians ours / libmodbus: %.3f (read alone: %.3f)\n", m_ours / m_theirs,
                m_ours / m_read);
    std::printf(
        "  bare client, request in one write: median %.2f ms; one write per byte: %.2f ms "
        "(+%.3f ms)\n",
        bench::median(bare_whole) * 1e3, bench::median(bare_per_byte) * 1e3,
        (bench::median(bare_per_byte) - bench::median(bare_whole)) * 1e3);
    if (!holder.active()) std::printf("  (line not held open: both include the hang-up beat)\n");
    bench::table_row(
        "2. Modbus read, ours (port held, as the tool's) / libmodbus (same sim, "
        "open-read-close)",
        bench::format("%.2f / %.2f ms = %.3f (vs libmodbus read alone %.3f)", m_ours, m_theirs,
                      m_ours / m_theirs, m_ours / m_read),
        "<= 1.0", m_ours / m_theirs <= 1.0 ? "met" : "MISSED");
    // What the lock costs where a port is not held: flock, the lock file made and removed.
    bench::table_row("2. of it: the same read on a port not held (device lock at every exchange)",
                     bench::format("%.2f ms = x%.3f of libmodbus (the lock %+.3f ms)", m_unheld,
                                   m_unheld / m_theirs, m_unheld - m_ours),
                     "-", "-");
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return failures == 0 ? 0 : 1;
}
