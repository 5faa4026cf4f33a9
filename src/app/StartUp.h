#pragma once
// The program's life: start-up, the event loop, close handling and shutdown.

namespace app {

// Everything up to and including showing MainWindow, on an existing QApplication.
void StartUp();
// Runs the event loop until MainWindow's close request has been handled.
void RunEventLoop();
// After the loop: stops the timers, destroys every window and shuts the engine down so that
// no thread of ours is left running.
void ShutDown();

// For a close request of any window: the volume is saved first, then the window is destroyed;
// MainWindow's request also ends the event loop.
void HandleCloseRequest(int window);

// The whole program for main(): always returns exit code 0.
int RunProgram(const char* programPath);

} // namespace app
