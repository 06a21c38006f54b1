#pragma once
// How many threads paint the page's content with the GPU. WebKit gives
// each painting thread a GL context of its own, and on a software
// rasterizer every context compiles its own shaders and keeps its own
// atlases and scratch images in the page's process: with two threads the
// page rested 14-23 MB higher after its start and about 10 MB higher after
// a few imports of a drawing, for content of the page's size that one
// thread paints as soon. WebKit reads its switch
// (WEBKIT_SKIA_GPU_PAINTING_THREADS) in the page's process, which inherits
// the program's environment.
namespace vantorel::apps::desktop::run {

// Called in main before the window exists: asks for one painting thread
// unless the user set the switch, whose value stands.
void paint_page_on_one_thread();

}  // namespace vantorel::apps::desktop::run
