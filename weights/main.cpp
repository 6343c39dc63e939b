/*
 * Passes the weights routine to rec::start_run, whose return value becomes the exit status.
 */
#include "record.hpp"
#include "weights.hpp"

int main() { return rec::start_run(&weights::weights); }
