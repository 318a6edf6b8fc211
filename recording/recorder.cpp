#include "recording/recorder.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "codec/file_name.h"

namespace fpdrv::recording {

namespace {

std::ofstream opened(const std::string& path) {
  std::ofstream file(codec::file_path(path), std::ios::binary | std::ios::trunc);
  if (!file) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  return file;
}

// The header names the fpdrv that wrote the file.
Header stamped(Header header) {
  if (header.fpdrv_version.empty()) header.fpdrv_version = FPDRV_VERSION_TEXT;
  return header;
}

}  // namespace

Recorder::Recorder(const std::string& path, const Header& header, emu::Nanos slack)
    : path_(path),
      file_(opened(path)),
      writer_(file_, stamped(header)),
      byte_time_(header.line.byte_time()),
      slack_(slack) {
  burst_.reserve(64);
}

Recorder::~Recorder() {
  if (!finished_) finish(last_at_);
}

void Recorder::end_burst() {
  if (burst_.empty()) return;
  writer_.burst(direction_, first_at_, burst_);
  burst_.clear();
}

void Recorder::on_event(const emu::LineEvent& event) {
  if (finished_) return;
  end_burst();
  writer_.event(event);
}

void Recorder::flush() {
  if (finished_) return;
  errno = 0;
  file_.flush();
  if (!file_ && error_number_ == 0) error_number_ = errno != 0 ? errno : EIO;
}

void Recorder::finish(emu::Nanos end) {
  if (finished_) return;
  end_burst();
  errno = 0;
  writer_.finish(end < last_at_ ? last_at_ : end);
  if (!file_ && error_number_ == 0) error_number_ = errno != 0 ? errno : EIO;
  file_.close();
  finished_ = true;
}

std::optional<std::string> Recorder::failure() const {
  if (error_number_ == 0 && file_.good()) return std::nullopt;
  return "the recording to " + path_ + " was not written in full" +
         (error_number_ != 0 ? std::string(": ") + std::strerror(error_number_) : std::string());
}

std::string local_time_text() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

}  // namespace fpdrv::recording
