// Many small files read at once through one io_uring of the thread's own: for
// each file a linked chain of open (by its name, in a handle of its folder
// kept for the folder's other files), read and close, all of a round in
// flight together.
#pragma once

#include <memory>

#include "platform/batch_reader.h"

namespace tandrel::platform {

// nullptr where io_uring cannot be had (an old kernel, a sandbox that
// refuses it) or TANDREL_NO_URING is set in the environment (the way to
// have every file read the ordinary way, as where it is refused).
std::unique_ptr<BatchReader> NewRingReader();

}  // namespace tandrel::platform
