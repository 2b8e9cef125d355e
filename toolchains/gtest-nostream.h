// Forced into the GoogleTest library of the static Linux builds. Its streaming of results to a
// socket calls getaddrinfo, which glibc warns about in every static link; no test streams.
#pragma once
#include "gtest/internal/gtest-port.h"
#undef GTEST_CAN_STREAM_RESULTS_
#define GTEST_CAN_STREAM_RESULTS_ 0
