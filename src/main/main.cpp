/*
 * Hands the command line to app_main and returns its exit code.
 */
#include "main/app_main.h"

int main(int argc, char** argv) {
  return halvorine::app::app_main(argc, argv);
}
