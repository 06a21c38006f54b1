// vantorel-desktop: the desktop program.
#include "apps/desktop/run/run.hpp"

int main(int argc, char** argv) { return vantorel::apps::desktop::run::run(argc, argv); }
