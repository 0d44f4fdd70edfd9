// Only carries the suites' precompiled headers (SuiteHeaders.h).
