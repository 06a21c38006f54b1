/*
 * Sets WebKit's switch through setenv with overwrite 0, so even an empty existing value stays.
 */
#include "apps/desktop/run/page_painting.hpp"

#include <cstdlib>

namespace vantorel::apps::desktop::run {

void paint_page_on_one_thread() { ::setenv("WEBKIT_SKIA_GPU_PAINTING_THREADS", "1", 0); }

}  // namespace vantorel::apps::desktop::run
