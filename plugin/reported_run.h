// One run of the plug-in as the program makes it: an error that leaves the
// run is reported in a message box and ends the program with exit code 1.
// The entry uses it, and so do the tests that run the plug-in inside their
// own process, so that both report every kind of error alike.
#pragma once

// Runs `run` (RunPlugin, for the program). The program's own error kinds
// are reported as they are; the run-time's as "EOutOfMemory"
// (std::bad_alloc) or "Exception" (any other). Returns the exit code: 0
// after an orderly end, 1 after a report.
int RunPluginReported(void (*run)());
