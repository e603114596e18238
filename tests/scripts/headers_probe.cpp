// Built only by the test TheBuild.SeesOnlyTheHeadersOfTheLibrariesLinked,
// which expects it to fail (headers_probe.h).
#include "tests/scripts/headers_probe.h"
