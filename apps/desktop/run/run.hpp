#pragma once
// The whole start of the desktop program, and its end.
namespace vantorel::apps::desktop::run {

// Starts the program and runs it until it ends; answers the process's exit
// code (a restart does not come back).
int run(int argc, char** argv);

}  // namespace vantorel::apps::desktop::run
