/*
 * Passes the arguments to pelura::run and exits with its status.
 */
#include "app/startup.h"

int main(int argc, char** argv) { return pelura::run(argc, argv); }
