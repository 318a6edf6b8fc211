// Serial ports on Windows, through the Win32 communications API: COMn (any n) opened as
// \\.\COMn for this program alone, with overlapped reads and writes, so that nothing
// blocks and the pacer waits on the read's event (see win32_waitable.h).
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "line/device.h"
#include "line/win32_waitable.h"

namespace fpdrv::line {

namespace {

constexpr std::size_t kReadChunk = 1024;
constexpr std::size_t kWriteChunk = 4096;

bool is_com_name(const std::string& name) {
  if (name.size() < 4 || name.size() > 6) return false;
  if (std::toupper(static_cast<unsigned char>(name[0])) != 'C' ||
      std::toupper(static_cast<unsigned char>(name[1])) != 'O' ||
      std::toupper(static_cast<unsigned char>(name[2])) != 'M') {
    return false;
  }
  return std::all_of(name.begin() + 3, name.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// COM1 to COM9 open by their plain names, COM10 on only as \\.\COM10: every COMn gets
// the device namespace prefix. Other names (\\.\..., a path) are taken as given.
std::string device_name(const std::string& path) {
  if (!is_com_name(path)) return path;
  std::string upper = path;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "\\\\.\\" + upper;
}

std::string open_error_text(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_UNIT:
      return "no such port (the Device Manager lists the computer's COM ports)";
    case ERROR_ACCESS_DENIED:
      // Windows says this both for a port another program has open and for one this
      // account may not use.
      return "access denied: another program has it open, or this account may not use it";
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
      return "busy: another program has it open";
    default:
      return win32::error_text(error);
  }
}

BYTE parity_of(emu::Parity parity) {
  switch (parity) {
    case emu::Parity::none:
      return NOPARITY;
    case emu::Parity::odd:
      return ODDPARITY;
    case emu::Parity::even:
      return EVENPARITY;
    case emu::Parity::mark:
      return MARKPARITY;
    case emu::Parity::space:
      return SPACEPARITY;
  }
  return NOPARITY;
}

// Raw bytes: no flow control, no character replacement, no stop on a line error; DTR
// and RTS under the program's control.
void make_raw(DCB& dcb) {
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fTXContinueOnXoff = TRUE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  dcb.fAbortOnError = FALSE;
}

class ComPortDevice final : public Device {
 public:
  ComPortDevice(std::string path, HANDLE port) : Device(std::move(path)), port_(port) {
    read_event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    write_event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (read_event_ == nullptr || write_event_ == nullptr) {
      const DWORD error = GetLastError();
      release();
      throw DeviceError(this->path() + ": " + win32::error_text(error));
    }
    read_number_ = win32::number_for(read_event_);
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    applied(GetCommState(port_, &dcb), "read the line settings");
    make_raw(dcb);
    applied(SetCommState(port_, &dcb), "set the line to raw bytes");
    // No time-outs: a read ends when it has all it asked for. The read left waiting asks
    // for one byte; what follows it is read by the count the driver says is there.
    COMMTIMEOUTS timeouts{};
    applied(SetCommTimeouts(port_, &timeouts), "set the time-outs");
    DWORD status = 0;
    has_modem_lines_ = GetCommModemStatus(port_, &status) != 0;
    set_modem_outputs(false, false);
    opened_ = true;
    start_read();
  }
  ~ComPortDevice() override { release(); }

  int fd() const override { return port_ == INVALID_HANDLE_VALUE ? -1 : read_number_; }

  std::size_t read_available(std::span<std::uint8_t> buffer) override {
    std::size_t copied = 0;
    while (copied < buffer.size() && port_ != INVALID_HANDLE_VALUE) {
      if (read_start_ < read_end_) {
        const std::size_t count = std::min(buffer.size() - copied, read_end_ - read_start_);
        std::copy_n(read_buffer_.begin() + static_cast<std::ptrdiff_t>(read_start_), count,
                    buffer.begin() + static_cast<std::ptrdiff_t>(copied));
        read_start_ += count;
        copied += count;
        continue;
      }
      if (!read_pending_) start_read();
      if (port_ == INVALID_HANDLE_VALUE) break;
      DWORD got = 0;
      if (!GetOverlappedResult(port_, &read_overlapped_, &got, FALSE)) {
        const DWORD error = GetLastError();
        if (error == ERROR_IO_INCOMPLETE) break;
        read_pending_ = false;
        mark_lost(win32::error_text(error));
        break;
      }
      read_pending_ = false;
      read_start_ = 0;
      read_end_ = got;
      if (got == 0) {  // ended with nothing (a cancelled wait): out again, for later
        start_read();
        break;
      }
      read_what_is_there();
    }
    return copied;
  }

  void configure(const emu::LineFormat& format) override {
    if (port_ == INVALID_HANDLE_VALUE) return;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!applied(GetCommState(port_, &dcb), "read the line settings")) return;
    make_raw(dcb);
    dcb.BaudRate = format.bits_per_second;
    dcb.ByteSize = format.data_bits;
    dcb.Parity = parity_of(format.parity);
    dcb.StopBits = format.stop_bits >= 2 ? TWOSTOPBITS : ONESTOPBIT;
    applied(SetCommState(port_, &dcb), "set the line's speed and format");
  }

  ModemInputs modem_inputs() override {
    DWORD status = 0;
    if (!has_modem_lines_) return {};
    if (port_ == INVALID_HANDLE_VALUE || !GetCommModemStatus(port_, &status)) return last_inputs_;
    last_inputs_ = {(status & MS_CTS_ON) != 0, (status & MS_DSR_ON) != 0};
    return last_inputs_;
  }

  void set_modem_outputs(bool dtr, bool rts) override {
    if (port_ == INVALID_HANDLE_VALUE) return;
    EscapeCommFunction(port_, dtr ? SETDTR : CLRDTR);
    EscapeCommFunction(port_, rts ? SETRTS : CLRRTS);
  }

  // A port whose driver gives no modem status (Wine's COM port over a pseudo-terminal)
  // has none: CTS and DSR read as asserted.
  bool has_modem_lines() const override { return has_modem_lines_; }

 private:
  // The read left waiting: one byte, which sets the event when it comes.
  void start_read() { read_into(1); }

  // Reads count bytes into the buffer; they are there, or the one byte waited for.
  void read_into(std::size_t count) {
    read_start_ = read_end_ = 0;
    read_overlapped_ = OVERLAPPED{};
    read_overlapped_.hEvent = read_event_;
    if (ReadFile(port_, read_buffer_.data(), static_cast<DWORD>(count), nullptr,
                 &read_overlapped_) ||
        GetLastError() == ERROR_IO_PENDING) {
      read_pending_ = true;  // done at once or later: GetOverlappedResult tells
      return;
    }
    mark_lost(win32::error_text(GetLastError()));
  }

  // After the byte waited for, what else the driver holds, without waiting.
  void read_what_is_there() {
    COMSTAT status{};
    DWORD errors = 0;
    if (!ClearCommError(port_, &errors, &status) || status.cbInQue == 0) return;
    const std::size_t count =
        std::min<std::size_t>(status.cbInQue, read_buffer_.size() - read_end_);
    OVERLAPPED overlapped{};
    overlapped.hEvent = read_event_;
    DWORD got = 0;
    if (!ReadFile(port_, read_buffer_.data() + read_end_, static_cast<DWORD>(count), nullptr,
                  &overlapped) &&
        GetLastError() != ERROR_IO_PENDING) {
      return;
    }
    if (GetOverlappedResult(port_, &overlapped, &got, TRUE)) read_end_ += got;
  }

  long write_some(std::span<const std::uint8_t> bytes) override {
    if (port_ == INVALID_HANDLE_VALUE) return static_cast<long>(bytes.size());
    if (write_pending_) {
      DWORD done = 0;
      if (!GetOverlappedResult(port_, &write_overlapped_, &done, FALSE)) {
        const DWORD error = GetLastError();
        if (error == ERROR_IO_INCOMPLETE) {
          errno = EAGAIN;
          return -1;
        }
        write_pending_ = false;
        mark_lost(win32::error_text(error));
        errno = EIO;
        return -1;
      }
      write_pending_ = false;
    }
    const std::size_t count = std::min(bytes.size(), write_buffer_.size());
    std::copy_n(bytes.begin(), count, write_buffer_.begin());
    write_overlapped_ = OVERLAPPED{};
    write_overlapped_.hEvent = write_event_;
    if (WriteFile(port_, write_buffer_.data(), static_cast<DWORD>(count), nullptr,
                  &write_overlapped_) ||
        GetLastError() == ERROR_IO_PENDING) {
      write_pending_ = true;
      return static_cast<long>(count);
    }
    mark_lost(win32::error_text(GetLastError()));
    errno = EIO;
    return -1;
  }

  void close_device() override { release(); }
  // Whether a setting took. While opening, a failed one is a DeviceError naming the device
  // and the setting; later (the emulated UART changing its format in the middle of a
  // driver call) it makes the device lost for that reason instead of throwing through the
  // driver.
  bool applied(BOOL done, const char* setting) {
    if (done) return true;
    const std::string reason =
        std::string("cannot ") + setting + ": " + win32::error_text(GetLastError());
    if (!opened_) {
      release();
      throw DeviceError(path() + ": " + reason);
    }
    mark_lost(reason);
    return false;
  }

  // Cancels what is under way and waits for it, so the kernel no longer writes into our
  // buffers, then closes everything.
  void release() {
    if (port_ != INVALID_HANDLE_VALUE) {
      CancelIoEx(port_, nullptr);
      DWORD ignored = 0;
      if (read_pending_) GetOverlappedResult(port_, &read_overlapped_, &ignored, TRUE);
      if (write_pending_) GetOverlappedResult(port_, &write_overlapped_, &ignored, TRUE);
      read_pending_ = write_pending_ = false;
      CloseHandle(port_);
      port_ = INVALID_HANDLE_VALUE;
    }
    if (read_number_ >= 0) win32::forget(read_number_);
    read_number_ = -1;
    for (HANDLE* event : {&read_event_, &write_event_}) {
      if (*event != nullptr) CloseHandle(*event);
      *event = nullptr;
    }
  }

  HANDLE port_;
  HANDLE read_event_ = nullptr;
  HANDLE write_event_ = nullptr;
  int read_number_ = -1;
  OVERLAPPED read_overlapped_{};
  OVERLAPPED write_overlapped_{};
  std::array<std::uint8_t, kReadChunk> read_buffer_{};
  std::array<std::uint8_t, kWriteChunk> write_buffer_{};
  std::size_t read_start_ = 0;
  std::size_t read_end_ = 0;
  bool read_pending_ = false;
  bool write_pending_ = false;
  bool has_modem_lines_ = false;
  bool opened_ = false;  // set once the constructor has applied its settings
  ModemInputs last_inputs_{};
};

}  // namespace

std::unique_ptr<Device> open_device(const std::string& path) {
  const std::wstring name = win32::widened(device_name(path));
  HANDLE port = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED, nullptr);
  if (port == INVALID_HANDLE_VALUE)
    throw DeviceError(path + ": " + open_error_text(GetLastError()));
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(port, &dcb)) {
    CloseHandle(port);
    throw DeviceError(path + ": not a serial port (it takes no line settings)");
  }
  return std::make_unique<ComPortDevice>(path, port);
}

}  // namespace fpdrv::line
