// The program's entry: one run of the plug-in between start-up and
// shut-down (plugin/entry.h).
#include "plugin/entry.h"
#include "plugin/vok_plugins.h"

int main() { return RunEntry(RunPlugin); }
