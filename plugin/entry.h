// The program's entry around one run: start-up (the processor's
// floating-point set-up, the user's decimal separator, the component
// services), the run with its errors reported (RunPluginReported), the hint
// for a host that was not found, shut-down. Twinfold's main runs it around
// RunPlugin; the entry's tests around runs of their own.
#pragma once

// Returns the program's exit code: 0 after an orderly end, 1 after a report.
int RunEntry(void (*run)());
