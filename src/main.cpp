/*
 * Hands the command line to run, which ends the process itself.
 */
#include "lib/run.h"

int main(int argc, char** argv) { tessavolta::run(argc, argv); }
