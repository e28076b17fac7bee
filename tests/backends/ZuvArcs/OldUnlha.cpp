// A library that reports version 1.44 under the LHA library's file name, for the
// adapter's version check.
#include "ZuvArcApi.h"

extern "C" __attribute__((visibility("default"))) WORD UnlhaGetVersion() { return 144; }
extern "C" __attribute__((visibility("default"))) BOOL UnlhaCheckArchive(const char*, int) { return 1; }
