#pragma once
// Thread: the process's main thread, which becomes the GUI thread.

#include <functional>

namespace Tessary {

/**
 * The whole main program: makes the application object from @p argc and
 * @p argv (its options, logging and settings), the shut-down executor, the
 * platform, the UI controller and the main window, installs the devices and
 * applets, shows the start screen and runs the event loop until the program
 * ends in order. Returns the exit status.
 *
 * @p running, when set, is called once from the event loop as it starts to
 * turn, with the start screen shown: a host that drives the instrument from
 * inside the process (the program-level tests) does its work there; when it
 * returns, the loop goes on until something ends it.
 *
 * Call once per process, with no application object yet.
 */
int runTessaryApp(int& argc, char** argv, const std::function<void()>& running = {});

} // namespace Tessary
