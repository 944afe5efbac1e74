#pragma once

class QThreadPool;

namespace quillmar {

// The threads the program's own work off the main thread runs on (a search
// fold, a folder scan, an import), as many as the machine has cores. Never
// QThreadPool::globalInstance(): the toolkit hands parts of a large fill or
// image scaling to that pool while the main thread paints, and waits for
// them, so a long task of ours there would stop the window until it ended.
QThreadPool& backgroundPool();

} // namespace quillmar
