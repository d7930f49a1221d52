// Compiles the test code's precompiled header (see veltra_test_code); nothing of its own.
