/*
 * Hands the command line to run, which does not return.
 */
#include "platform/shell/startup.h"

int main(int argc, char** argv) { tessavolta::run(argc, argv); }
