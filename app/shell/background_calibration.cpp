#include "background_calibration.h"

#include <chrono>

namespace corvane {

BackgroundCalibration::BackgroundCalibration(Run run, std::function<void()> finished)
    : thread_([this, run = std::move(run), finished = std::move(finished)] {
        const std::int32_t timing = run([this](int ms) { Sleep(ms); });
        {
          const std::lock_guard<std::mutex> lock(mutex_);
          timing_ = timing;
          finished_ = true;
        }
        changed_.notify_all();
        if (finished) finished();
      }) {}

BackgroundCalibration::~BackgroundCalibration() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    dropping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool BackgroundCalibration::Finished() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return finished_;
}

std::int32_t BackgroundCalibration::Wait() const {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return finished_; });
  return timing_;
}

void BackgroundCalibration::Sleep(int milliseconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return dropping_; });
}

}  // namespace corvane
