// The endgame tables the build makes for the tests (TARVELO_TEST_TABLES). A ThreadSanitizer build
// does not make them, and the tests that read them skip there.
#pragma once

#include <gtest/gtest.h>

#ifdef TARVELO_NO_TEST_TABLES
#define SKIP_WITHOUT_TEST_TABLES() GTEST_SKIP() << "this build makes no test tables"
#else
#define SKIP_WITHOUT_TEST_TABLES() static_cast<void>(0)
#endif
