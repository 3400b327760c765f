#pragma once

namespace zl {
// Initialises the toolkit, routes uncaught errors to the error log and runs MyApp.
int runApplication(int argc, char *argv[]);
}
