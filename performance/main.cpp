/*
 * Passes the calculation to rec::start_run, whose result becomes the exit status.
 */
#include "performance.hpp"
#include "record.hpp"

int main() { return rec::start_run(&performance::performance); }
