/*
 * Passes the command line to RunEntryPoint, whose result becomes the exit status.
 */
#include "application/entry_point.h"

int main(int argc, char** argv) { return tavrin::RunEntryPoint(argc, argv); }
