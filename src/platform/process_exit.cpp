#include "platform/process_exit.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>

namespace pellmoor::platform {
namespace {

struct SaveGate {
  std::mutex mutex;
  std::condition_variable changed;
  int saves = 0;
  bool ending = false;
};

// Never destroyed: a save may still wait on it while the process ends.
SaveGate& save_gate() {
  static auto* gate = new SaveGate;
  return *gate;
}

}  // namespace

SaveInProgress::SaveInProgress() {
  SaveGate& gate = save_gate();
  std::unique_lock lock(gate.mutex);
  gate.changed.wait(lock, [&] { return !gate.ending; });
  ++gate.saves;
}

SaveInProgress::~SaveInProgress() {
  SaveGate& gate = save_gate();
  const std::lock_guard lock(gate.mutex);
  --gate.saves;
  gate.changed.notify_all();
}

void end_process_after_saves(int status, std::chrono::milliseconds patience) noexcept {
  SaveGate& gate = save_gate();
  {
    std::unique_lock lock(gate.mutex);
    gate.ending = true;
    // A save stuck on a dead network drive must not keep the process alive;
    // the next save into that folder removes what it leaves.
    gate.changed.wait_for(lock, patience, [&] { return gate.saves == 0; });
  }
  try {
    std::cout.flush();
    std::cerr.flush();
  } catch (...) {
    // The process ends all the same.
  }
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace pellmoor::platform
