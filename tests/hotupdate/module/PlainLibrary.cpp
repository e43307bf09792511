// A shared library that exports no type table: loadable, yet no code module.
extern "C" int dz_test_plain_answer() { return 42; }
