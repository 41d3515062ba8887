// Real serial devices on Windows: \\.\COMn through CreateFile, DCB and COMMTIMEOUTS.
#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cmath>

#include "platform/clock.h"
#include "platform/serial.h"
#include "platform/serial_backend.h"
#include "platform/wait_hook.h"

namespace solvanti::serial {
namespace {

// Drives a Windows COM port through synchronous Win32 calls. The backend opens the device, hands
// the handle to a connection that owns it, and applies the line settings before the caller gets
// it. Reads and writes share the port's one set of timeouts, so each transfer installs its own
// just before it starts. Deadlines for reading and for draining the output are measured on the
// clock seam, with the blocked-wait hook run between slices, while the driver itself times the
// writes.
class Win32Connection : public Connection {
  public:
    explicit Win32Connection(HANDLE h) : handle_(h) {}
    ~Win32Connection() override { CloseHandle(handle_); }

    int apply(const LineSettings& s) {
        SetupComm(handle_, static_cast<DWORD>(s.input_queue), static_cast<DWORD>(s.output_queue));
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        // Starts from the driver's current state, so DCB fields not assigned below keep their
        // values.
        if (!GetCommState(handle_, &dcb)) return kComIoError;
        dcb.BaudRate = static_cast<DWORD>(s.baud);
        dcb.ByteSize = static_cast<BYTE>(s.data_bits);
        dcb.Parity = s.parity == kParityEven  ? EVENPARITY
                     : s.parity == kParityOdd ? ODDPARITY
                                              : NOPARITY;
        dcb.StopBits = s.stop_bits == 2 ? TWOSTOPBITS : ONESTOPBIT;
        dcb.fBinary = TRUE;
        dcb.fParity = s.parity != kParityNone;
        // No handshake input may hold back output or drop received bytes, so a cable without CTS
        // or DSR wired still works.
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        dcb.fDsrSensitivity = FALSE;
        // With XON/XOFF on, data bytes equal to those characters would be taken as flow control;
        // fNull would likewise drop received zero bytes.
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        // If this were set, a line error would stop all reads and writes until ClearCommError is
        // called, which the read and write paths do not do.
        dcb.fAbortOnError = FALSE;
        if (!SetCommState(handle_, &dcb)) return kComOpenFailed;
        return 0;
    }

    // Reads wait in slices of the blocked-wait hook: each ReadFile returns after one slice
    // at most, so the UI keeps painting and the deadline stays on the clock seam.
    int read_byte(double timeout_s) override {
        auto& clock = platform::clock();
        const double deadline = clock.now_s() + timeout_s;
        // Needed on every call: a write in between replaces the whole COMMTIMEOUTS, read fields
        // included.
        if (!set_read_slice()) return kComIoError;
        for (;;) {
            std::uint8_t byte = 0;
            DWORD got = 0;
            const double before = clock.now_s();
            // Any failure of ReadFile here means the device is gone or unusable (a pulled
            // USB adapter gives ERROR_ACCESS_DENIED or ERROR_GEN_FAILURE): report at once.
            if (!ReadFile(handle_, &byte, 1, &got, nullptr)) return kComIoError;
            // Checked before the deadline, so even a time-out of 0 makes one read attempt and a
            // byte that arrived late still counts.
            if (got == 1) return byte;
            const double now = clock.now_s();
            if (now >= deadline) return kComTimeout;
            // A fake clock does not move while ReadFile waits for real.
            if (now - before < platform::kBlockedWaitSlice_s * 0.5) {
                clock.sleep_s(std::fmin(deadline - now, platform::kBlockedWaitSlice_s));
            }
            platform::run_blocked_wait_hook();
        }
    }

    int write_byte(std::uint8_t byte, double timeout_s) override {
        COMMTIMEOUTS t{};
        t.WriteTotalTimeoutConstant = to_ms(timeout_s);
        if (!SetCommTimeouts(handle_, &t)) return kComIoError;
        DWORD put = 0;
        if (!WriteFile(handle_, &byte, 1, &put, nullptr)) return kComIoError;
        // A write that times out still succeeds in WriteFile; only the count shows that the byte
        // was not taken.
        return put == 1 ? 1 : kComTimeout;
    }

    // One WriteFile for all of them: the bytes leave back to back.
    std::size_t write_bytes(const std::uint8_t* bytes, std::size_t count, double timeout_s,
                            int& error) override {
        error = 0;
        if (count == 0) return 0;
        COMMTIMEOUTS t{};
        t.WriteTotalTimeoutConstant = to_ms(timeout_s);
        if (!SetCommTimeouts(handle_, &t)) {
            error = kComIoError;
            return 0;
        }
        DWORD put = 0;
        if (!WriteFile(handle_, bytes, static_cast<DWORD>(count), &put, nullptr)) {
            error = kComIoError;
            return put;
        }
        // A short count is a time-out; the caller learns from the return value how many bytes were
        // accepted.
        if (put < count) error = kComTimeout;
        return put;
    }

    int out_queue_len() override {
        DWORD errors = 0;
        COMSTAT stat{};
        if (!ClearCommError(handle_, &errors, &stat)) return kComIoError;
        return static_cast<int>(stat.cbOutQue);
    }

    int wait_out_empty(double timeout_s) override {
        auto& clock = platform::clock();
        const double deadline = clock.now_s() + timeout_s;
        for (;;) {
            const int n = out_queue_len();
            // Ends on an empty queue (0) and also passes on the error code, which relies on that
            // code being negative.
            if (n <= 0) return n;
            const double before = clock.now_s();
            if (before >= deadline) return kComTimeout;
            Sleep(2);
            // Sleep passes real time only; if the seam's clock did not advance with it, it is
            // moved on here so the deadline can be reached.
            if (clock.now_s() - before < 0.001) clock.sleep_s(0.002);
            platform::run_blocked_wait_hook();
        }
    }

    void flush_in() override { PurgeComm(handle_, PURGE_RXCLEAR | PURGE_RXABORT); }
    void flush_out() override { PurgeComm(handle_, PURGE_TXCLEAR | PURGE_TXABORT); }
    int reconfigure(const LineSettings& settings) override { return apply(settings); }

  private:
    static DWORD to_ms(double s) {
        if (!(s > 0)) return 0;
        // Rounds up so that a short positive wait does not become 0: 0.0004 s is 0.4 ms and gives
        // 1. The cap keeps the cast within a DWORD and below MAXDWORD.
        const double ms = std::ceil(s * 1000.0);
        return ms > 4.0e9 ? 4000000000u : static_cast<DWORD>(ms);
    }

    bool set_read_slice() {
        COMMTIMEOUTS t{};
        // Return at once with what is there, else after one slice with nothing.
        t.ReadIntervalTimeout = MAXDWORD;
        t.ReadTotalTimeoutMultiplier = MAXDWORD;
        t.ReadTotalTimeoutConstant = to_ms(platform::kBlockedWaitSlice_s);
        return SetCommTimeouts(handle_, &t) != 0;
    }

    HANDLE handle_;
};

class Win32Backend : public Backend {
  public:
    std::unique_ptr<Connection> open(int, const std::string& device, const LineSettings& settings,
                                     int& error) override {
        // Share mode 0 makes the open exclusive, so a port already in use fails and is reported as
        // kComOpenFailed. Without the overlapped flag, ReadFile and WriteFile block, and their
        // timeouts bound them.
        const HANDLE h = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD err = GetLastError();
            error = (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) ? kComNoDevice
                                                                                 : kComOpenFailed;
            return nullptr;
        }
        // From here the connection owns the handle, so the early return below closes it.
        auto connection = std::make_unique<Win32Connection>(h);
        const int rc = connection->apply(settings);
        if (rc != 0) {
            error = rc;
            return nullptr;
        }
        error = 0;
        return connection;
    }
};

}  // namespace

Backend& device_backend() {
    static Win32Backend backend;
    return backend;
}

}  // namespace solvanti::serial

#endif  // _WIN32
