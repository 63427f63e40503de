// The floor for the window's start-up, measured as a whole process: a bare
// main window of the window's size that quits after its first frame, as
// `pellmoor --diagnose-startup` does.

#include <QApplication>
#include <QMainWindow>
#include <cstdio>
#include <cstdlib>

#include "scraper/first_frame.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QMainWindow window;
  window.resize(1100, 620);
  window.show();
  pellmoor::scraper::after_first_frame(window, [] {
    std::puts("bare window: first frame");
    // Ends as the window program's diagnostic does, without tearing down.
    std::fflush(nullptr);
    std::_Exit(0);
  });
  return QApplication::exec();
}
