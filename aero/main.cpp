/*
 * Runs the aero routine through rec::start_run, whose result becomes the exit status.
 */
#include "aero.hpp"
#include "record.hpp"

int main() { return rec::start_run(&aero::aero); }
