// The start-up calibration on a thread of its own, so that the main window shows at once and the
// calibration's 1.5 s pass while the user already sees it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace corvane {

class BackgroundCalibration {
 public:
  // Gives the TimingCount. `sleep` waits so many milliseconds, or less once the calibration is
  // being dropped (the window closed before it ended).
  using Run = std::function<std::int32_t(const std::function<void(int)>& sleep)>;

  // Starts `run` on its own thread; `finished` is called on that thread once the figure is known.
  BackgroundCalibration(Run run, std::function<void()> finished);
  // Cuts the sleeps short and waits for the thread; a figure still coming is dropped.
  ~BackgroundCalibration();

  BackgroundCalibration(const BackgroundCalibration&) = delete;
  BackgroundCalibration& operator=(const BackgroundCalibration&) = delete;

  bool Finished() const;
  // The figure; waits for it while the calibration still runs.
  std::int32_t Wait() const;

 private:
  void Sleep(int milliseconds);

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool dropping_ = false;
  bool finished_ = false;
  std::int32_t timing_ = 0;
  std::thread thread_;  // last: starts once the rest is built
};

}  // namespace corvane
