#pragma once
// Which allocator WebKit uses inside the program's own process. There
// WebKit's own allocator commits pages and waits for its locks by yielding
// the processor, on the main loop; on a loaded machine that held the main
// loop now and then for 0.1-0.25 s, and with it the reads of a mesh the page
// was waiting for. On the system allocator those stalls are gone. WebKit
// reads its switch ("Malloc" in the environment) as it loads, before main,
// so the program starts itself once more with the switch set, and the
// restarted program drops it again: the page's process, started later,
// keeps WebKit's own allocator, and its memory is as before.
namespace vantorel::apps::desktop::run {

// Called first thing in main: starts the program again in this process's
// place with the switch set, or returns when the program goes on here (the
// restarted program, with the switch dropped; a user's own switch, which
// stands for every process; a restart that failed, on WebKit's allocator
// as before).
void start_on_system_allocator(char** argv);

}  // namespace vantorel::apps::desktop::run
