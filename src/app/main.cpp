/*
 * Hands the process arguments to zl::runApplication and returns its exit code.
 */
#include "startup/app_entry.h"

int main(int argc, char *argv[])
{
    return zl::runApplication(argc, argv);
}
